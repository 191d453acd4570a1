// The library scan: listing the sample folders and the sample pools into library entries, in a fixed order.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "library/Categorise.h"
#include "library/LibraryEntry.h"

namespace tessaline {

constexpr int32_t kMaxScanDepth = 6;      // a scan root is depth 0: seven levels are listed
constexpr int kMaxPoolDepth = 3;          // pools lie at most four levels below the user root
constexpr size_t kMaxPools = 256;
constexpr const char* kPoolSuffix = "_[ProjectData]";

// A pool of samples: a folder whose name ends in "_[ProjectData]", and that name without the ending.
struct PoolFolder {
    std::string path;
    std::string name;
};

// The name order of files and folders: bytes compared as unsigned after lowering ASCII letters, the shorter
// of two names that agree first; names that differ only in case are ordered by their raw bytes, so the order
// is total and the same on every machine.
bool nameBefore(const std::string& a, const std::string& b);

// Why the scan passed over a name or a folder.
enum class ScanSkip {
    Hidden,        // the name begins with '.'
    MacMetadata,   // "__MACOSX"
    NotWave,       // a file whose name does not end in ".wav"
    NotFile,       // neither a regular file nor a folder (a pipe, a device), or its status cannot be read
    CannotOpen,    // a folder that cannot be listed
    FolderLoop,    // a folder already on the path being walked (a link back up)
    TooDeep,       // a folder more than seven levels down
    LibraryFull,   // the library already holds kMaxLibraryEntries entries
};

// Told what the scan does, for tools that explain a scan; the plug-in passes none. Paths are full paths.
struct ScanObserver {
    virtual ~ScanObserver() = default;
    // A folder is about to be listed.
    virtual void listing(const std::string& /*folder*/) {}
    // An entry is being appended: relPath is its path below the root, indexed whether the root's index
    // file has a line for it, rule what decided its category.
    virtual void added(const LibraryEntry& /*entry*/, const std::string& /*relPath*/, bool /*indexed*/,
                       CategoryRule /*rule*/) {}
    virtual void skipped(const std::string& /*path*/, ScanSkip /*reason*/) {}
};

// Appends the sample files below root to entries: depth first in name order, a folder's files before its
// subfolders, seven levels at most, until entries holds kMaxLibraryEntries. The root's index file supplies
// categories and roots; otherwise the names decide (the top folder's only when byTopFolder is set). Symbolic
// links are followed, but a folder already on the path being walked is not entered again. Only regular files
// (or links to them) become entries. Stops at the next folder once *stop is set.
void scanFolder(const std::string& root, const std::string& label, std::vector<LibraryEntry>& entries,
                bool byTopFolder, const std::atomic<bool>* stop = nullptr, ScanObserver* observer = nullptr);

// Appends the pools found in folder and up to three levels of its subfolders (not inside a pool, not in
// "VST2 Plugins"); pools in the order the folder lists them, subfolders searched in name order.
void findPools(const std::string& folder, std::vector<PoolFolder>& pools, int depth = 0,
               const std::atomic<bool>* stop = nullptr);

// The whole scan: Content/Samples, then (with a user root) "Tessaline Samples", "One Shots", "Samples" and
// the pools, in that order. Entries past what the library can hold are not collected.
std::vector<LibraryEntry> scanSampleFolders(const std::string& contentFolder, const std::string& userRoot,
                                            const std::atomic<bool>* stop = nullptr);

} // namespace tessaline

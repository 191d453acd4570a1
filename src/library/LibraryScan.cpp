// The library scan: listing the sample folders and the sample pools into library entries, in a fixed order.
#include "library/LibraryScan.h"

#include <algorithm>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

#include "library/Categorise.h"
#include "library/IndexFile.h"
#include "library/WaveReader.h"

namespace tessaline {
namespace {

// A real folder, whatever path or link reached it.
struct FolderId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FolderId&) const = default;
};

// A folder waiting on the walk's stack. It carries its own ancestor list because the stack holds
// folders from different branches at the same time.
struct ScanFolder {
    std::string path;
    std::string relPath;  // relative to the scan root, "" for the root
    int32_t depth = 0;
    std::vector<FolderId> ancestors;  // the folders on the path from the root, this one excluded
};

struct Listing {
    std::vector<std::string> files;    // sample file names
    std::vector<std::string> folders;  // subfolder names
};

constexpr const char* kIgnoredFolder = "__MACOSX";

bool stopping(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(std::memory_order_relaxed); }

// Bytes from 128 up pass unchanged, so UTF-8 names stay intact and the result does not depend on
// the locale.
unsigned char lowerByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

std::string lowerAscii(std::string text)
{
    for (char& c : text) c = char(lowerByte(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The length test asks for a stem: "a.WAV" passes, ".wav" alone does not.
bool isSampleName(const std::string& name) { return name.size() > 4 && endsWith(lowerAscii(name), ".wav"); }

enum class Kind { Other, File, Folder };

// readdir's type answers for most entries; only links and unknown types need a stat (which follows links).
// The 64-bit forms throughout: on the 32-bit target a large inode number or file would otherwise end a listing.
Kind kindOf(const std::string& folder, const dirent64& entry)
{
    if (entry.d_type == DT_DIR) return Kind::Folder;
    if (entry.d_type == DT_REG) return Kind::File;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return Kind::Other;
    struct stat64 status;
    // A link whose target is gone fails here and counts as Other, so it costs one entry and not
    // the whole listing.
    if (::stat64((folder + "/" + entry.d_name).c_str(), &status) != 0) return Kind::Other;
    if (S_ISDIR(status.st_mode)) return Kind::Folder;
    if (S_ISREG(status.st_mode)) return Kind::File;
    return Kind::Other;
}

// Opens a folder unless it is one of `ancestors` (a link back up the walk); lists it through `visit`.
template <typename Visit>
bool listFolder(const std::string& path, const std::vector<FolderId>& ancestors, FolderId& id, Visit visit,
                bool* looped = nullptr)
{
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    struct stat64 status;
    // The status comes from the open handle, not from the path, so the identity checked below is
    // that of the folder really being read.
    if (::fstat64(::dirfd(dir), &status) != 0) {
        ::closedir(dir);
        return false;
    }
    id = {uint64_t(status.st_dev), uint64_t(status.st_ino)};
    // Only folders on the current path are compared. A link in a/b back to a is refused, while two
    // links side by side to one folder are both listed, each under its own path.
    if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) {
        ::closedir(dir);
        // Set on this exit alone, which lets the caller tell a loop from a folder that could not
        // be opened or read.
        if (looped) *looped = true;
        return false;
    }
    while (const dirent64* entry = ::readdir64(dir)) visit(*entry);
    ::closedir(dir);
    return true;
}

void sortNames(std::vector<std::string>& names) { std::sort(names.begin(), names.end(), nameBefore); }

std::string joined(const std::string& base, const std::string& name) { return base.empty() ? name : base + "/" + name; }

// Where a path's last component begins.
size_t lastComponentAt(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Builds one entry from its path, the root's index and the name rules. The observer is told before
// the entry reaches the caller's list.
LibraryEntry fileEntry(const ScanFolder& folder, const std::string& file, const std::string& label,
                       const LibraryIndex& index, bool byTopFolder, ScanObserver* observer)
{
    LibraryEntry entry;
    entry.path = folder.path + "/" + file;
    entry.name = fileStem(entry.path);
    entry.source = label;
    entry.rootNote = -1.0f;
    int32_t indexCategory = -1;
    const std::string relPath = joined(folder.relPath, file);
    // Index keys are lower-cased, so "Bass/Sub.WAV" is looked up as "bass/sub.wav".
    const auto found = index.find(lowerAscii(relPath));
    if (found != index.end()) {
        // The two values are independent: a line without a known category leaves -1 here, so the
        // names decide the category, yet its root note still applies.
        indexCategory = found->second.category;
        entry.rootNote = found->second.rootNote;
    }
    CategoryRule rule;
    entry.category = categoryForFile(indexCategory, entry.name, folder.relPath, byTopFolder, &rule);
    if (observer) observer->added(entry, relPath, found != index.end(), rule);
    return entry;
}

} // namespace

bool nameBefore(const std::string& a, const std::string& b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const unsigned char x = lowerByte(static_cast<unsigned char>(a[i]));
        const unsigned char y = lowerByte(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    // "Bass" and "bass 2" agree over four bytes, so the shorter "Bass" comes first.
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // same letters in different case: the raw bytes (compared as unsigned) decide
}

// Walks with an explicit stack instead of recursion. The limit counts what entries already held on
// the call, so earlier roots use up room that later ones then lack.
void scanFolder(const std::string& root, const std::string& label, std::vector<LibraryEntry>& entries,
                bool byTopFolder, const std::atomic<bool>* stop, ScanObserver* observer)
{
    auto skip = [observer](const std::string& path, ScanSkip reason) {
        if (observer) observer->skipped(path, reason);
    };
    const size_t limit = size_t(kMaxLibraryEntries);
    const LibraryIndex index = readIndexFile(root);
    std::vector<ScanFolder> stack;
    stack.push_back({root, "", 0, {}});
    while (!stack.empty()) {
        // Moved out before the pop because the pushes further down may reallocate the stack, which
        // would leave a reference to its element dangling.
        ScanFolder folder = std::move(stack.back());
        stack.pop_back();
        if (stopping(stop)) return;
        // Once the library is full the loop goes on emptying the stack without opening anything,
        // so that the observer hears of each folder left out.
        if (folder.depth > kMaxScanDepth || entries.size() >= limit) {
            skip(folder.path, folder.depth > kMaxScanDepth ? ScanSkip::TooDeep : ScanSkip::LibraryFull);
            continue;
        }
        if (observer) observer->listing(folder.path);

        Listing listing;
        FolderId id;
        bool looped = false;
        const bool listed = listFolder(folder.path, folder.ancestors, id, [&](const dirent64& entry) {
            const std::string name = entry.d_name;
            if (name.empty() || name == "." || name == "..") return;
            if (name[0] == '.' || name == kIgnoredFolder) {
                // Testing observer first spares a scan without one from building a path string for
                // each ignored name.
                if (observer) skip(folder.path + "/" + name, name[0] == '.' ? ScanSkip::Hidden : ScanSkip::MacMetadata);
                return;
            }
            // A file that is not a sample is never stat'ed: only its name is looked at.
            if (entry.d_type == DT_REG && !isSampleName(name)) {
                if (observer) skip(folder.path + "/" + name, ScanSkip::NotWave);
                return;
            }
            // A link or an entry of unknown type may be a folder whatever its name says, so its
            // kind is settled before the name is judged.
            const Kind kind = kindOf(folder.path, entry);
            if (kind == Kind::Folder) listing.folders.push_back(name);
            else if (kind == Kind::File && isSampleName(name)) listing.files.push_back(name);
            else if (observer) skip(folder.path + "/" + name, kind == Kind::File ? ScanSkip::NotWave : ScanSkip::NotFile);
        }, &looped);
        if (!listed) {
            // A root that does not exist also ends here: it adds no entries and the scan carries
            // on.
            skip(folder.path, looped ? ScanSkip::FolderLoop : ScanSkip::CannotOpen);
            continue;
        }
        // The file system lists names in no dependable order. Sorting fixes both the entry order
        // and which files are dropped at the limit.
        sortNames(listing.files);
        sortNames(listing.folders);

        for (const std::string& file : listing.files) {
            if (entries.size() >= limit) skip(folder.path + "/" + file, ScanSkip::LibraryFull);
            else entries.push_back(fileEntry(folder, file, label, index, byTopFolder, observer));
        }
        std::vector<FolderId> ancestors = folder.ancestors;
        ancestors.push_back(id);
        // Pushed in reverse because the stack gives back the last one first: A, B, C go on as C,
        // B, A, and all of A is finished before B begins.
        for (auto name = listing.folders.rbegin(); name != listing.folders.rend(); ++name)
            stack.push_back({folder.path + "/" + *name, joined(folder.relPath, *name), folder.depth + 1, ancestors});
    }
}

namespace {

// Adds this folder's pools while listing it, then searches the other subfolders. The pool count is
// tested only on entering a folder, so one folder's pools are all added even if they pass
// kMaxPools.
void findPoolsBelow(const std::string& folder, std::vector<PoolFolder>& pools, int depth,
                    const std::vector<FolderId>& ancestors, const std::atomic<bool>* stop)
{
    if (depth > kMaxPoolDepth || pools.size() > kMaxPools || stopping(stop)) return;
    const std::string suffix = kPoolSuffix;
    std::vector<std::string> subfolders;
    FolderId id;
    const bool listed = listFolder(folder, ancestors, id, [&](const dirent64& entry) {
        const std::string name = entry.d_name;
        if (name.empty() || name[0] == '.' || name == "VST2 Plugins" || name == kIgnoredFolder) return;
        if (kindOf(folder, entry) != Kind::Folder) return;
        // "Drums_[ProjectData]" becomes a pool named "Drums". A folder called only
        // "_[ProjectData]" would have an empty pool name, so it is searched like an ordinary
        // subfolder. The ending must match in case.
        if (name.size() > suffix.size() && endsWith(name, suffix))
            pools.push_back({folder + "/" + name, name.substr(0, name.size() - suffix.size())});
        else
            subfolders.push_back(name);
    });
    if (!listed) return;
    sortNames(subfolders);
    std::vector<FolderId> below = ancestors;
    below.push_back(id);
    // listFolder has closed this folder by now, so the recursion holds one directory handle open
    // at a time at any depth.
    for (const std::string& name : subfolders) findPoolsBelow(folder + "/" + name, pools, depth + 1, below, stop);
}

} // namespace

void findPools(const std::string& folder, std::vector<PoolFolder>& pools, int depth, const std::atomic<bool>* stop)
{
    findPoolsBelow(folder, pools, depth, {}, stop);
}

// After a stop the remaining roots return before listing anything, and the caller receives the
// entries gathered so far.
std::vector<LibraryEntry> scanSampleFolders(const std::string& contentFolder, const std::string& userRoot,
                                            const std::atomic<bool>* stop)
{
    std::vector<LibraryEntry> entries;
    // Each root's files, with where their part that another machine shares begins: the Content folder, the
    // user folder's own name, the pool folder's name.
    auto scanRoot = [&](const std::string& root, const std::string& label, bool byTopFolder, size_t portableFrom) {
        // Entries before this position belong to earlier roots and must keep their own offset.
        const size_t first = entries.size();
        scanFolder(root, label, entries, byTopFolder, stop);
        for (size_t n = first; n < entries.size(); ++n) entries[n].portableFrom = uint32_t(portableFrom);
    };
    // For "/opt/Content" the offset is 5, so the portable part of a path reads
    // "Content/Samples/...".
    scanRoot(contentFolder + "/Samples", "My Samples", true, lastComponentAt(contentFolder));
    // With an empty user root the paths below would become "/Samples" and the like, at the top of
    // the file system.
    if (userRoot.empty()) return entries;
    for (const char* name : {"Tessaline Samples", "One Shots", "Samples"})
        scanRoot(userRoot + "/" + name, "My Samples", true, userRoot.size() + 1);
    std::vector<PoolFolder> pools;
    findPools(userRoot, pools, 0, stop);
    for (const PoolFolder& pool : pools) scanRoot(pool.path, "Pool: " + pool.name, false, lastComponentAt(pool.path));
    return entries;
}

} // namespace tessaline

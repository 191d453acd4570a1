// A sample folder as the instrument sees it: the entries its scan lists, how each one loads, and what it skips.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/Categorise.h"
#include "library/LibraryEntry.h"
#include "library/LibraryScan.h"
#include "library/SampleLoader.h"

namespace tessaline {

// One file the scan lists, with what the loader makes of it.
struct FileReport {
    int32_t number = 0;        // the library entry number when this folder is the instrument's only sample folder
    LibraryEntry entry;        // as the scan lists it
    std::string relPath;       // below the folder, '/' between names
    bool indexed = false;      // the folder's index file has a line for it
    CategoryRule categoryRule = CategoryRule::Other;
    bool loaded = false;
    LoadReport load;           // why it failed, or how the root was decided
    float rootNote = 60.0f;    // as loaded
    bool rootKnown = false;
    int32_t frames = 0;        // kept frames (at most 8 seconds)
    double sampleRate = 0.0;
};

// A name the scan passes over, or a file it lists but the library has no room for.
struct SkippedName {
    std::string relPath;       // below the folder ("" for the folder itself)
    ScanSkip reason;
};

struct FolderReport {
    std::string folder;
    std::string source;        // "My Samples", or "Pool: " and the pool's name
    bool pool = false;
    std::vector<FileReport> files;
    std::vector<SkippedName> skipped;
};

// Told after every file is loaded: how many are done of how many.
using LoadProgress = std::function<void(size_t done, size_t total)>;

// The pool name of a folder: its last component without a "_[ProjectData]" ending.
std::string poolNameOf(const std::string& folder);

// Lists folder exactly as the instrument's scan does (as a "My Samples" root, or as a pool), then loads each
// listed file as a slot would, one after the other. The folder's own index file is not reported as skipped.
FolderReport reportFolder(const std::string& folder, bool pool, const LoadProgress& progress = {});

// Words for the rules and reasons, as the tool prints them.
const char* categoryRuleText(CategoryRule rule);
const char* rootRuleText(RootRule rule);
const char* skipText(ScanSkip reason);
std::string loadProblemText(const LoadReport& report);

} // namespace tessaline

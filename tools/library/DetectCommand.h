// index --detect: measures the roots of the files a folder's index does not name yet and writes the confident
// ones into the index, so the instrument plays them at the measured root.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "LibraryReport.h"
#include "RootEstimator.h"

namespace tessaline {

// One file the index did not name: what the instrument decides on its own, and what was measured.
struct DetectedRoot {
    const FileReport* file = nullptr;
    RootEstimate estimate;
    bool written = false;     // a root line is (or, on a dry run, would be) written for it
    std::string difference;   // why the measured root differs from the instrument's own, "" when they agree
};

// Measures every loadable file of the report that its index does not name; progress is told per file.
std::vector<DetectedRoot> detectRoots(const FolderReport& report, const LoadProgress& progress = {});

// Why the instrument's own root differs from a measured one, in words; "" when they are within half a semitone.
std::string rootDifference(const FileReport& file, double measured);

// Measures, then appends the confident roots to the index (or, with dryRun, prints the lines it would append)
// and reports every file as text or, with json, as one JSON object. 0, or 1 when the index cannot be written.
int runDetect(const FolderReport& report, bool dryRun, bool json, const LoadProgress& progress, std::ostream& out,
              std::ostream& err);

} // namespace tessaline

// One sound of the library: a built-in sound or a sample file found by the scan.
#pragma once

#include <cstdint>
#include <string>

namespace tessaline {

// The library never holds more entries than this, built-in sounds included.
constexpr int32_t kMaxLibraryEntries = 4095;

struct LibraryEntry {
    std::string path;    // full path of the file; empty for a built-in sound
    std::string name;    // the file's stem or the built-in sound's name
    std::string source;  // "Built-in", "My Samples" or "Pool: " and the pool's name
    int32_t category = 15;  // 1 to 15, never "Any"
    float rootNote = -1.0f; // from the index file (0 < root < 128), -1 for none; 60 for built-in sounds
    // Where in `path` the part begins that stays the same when the sample folders move to another disk or user
    // folder: "Content/Samples/...", the user folder's own name ("Samples/...") or the pool folder's name
    // ("Drums_[ProjectData]/..."). 0 when the whole path is that part (and for a built-in sound).
    uint32_t portableFrom = 0;
};

} // namespace tessaline

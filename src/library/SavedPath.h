// Finding the library entry a saved sample path names, on this machine or after the sample folders moved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/LibraryEntry.h"

namespace tessaline {

// The number of bytes at the end of both paths that they share, counted in whole path components only.
size_t sharedTail(const std::string& a, const std::string& b);

// The 1-based number of the entry a saved path names, or 0 when none does. An entry with exactly this path
// comes first; otherwise an entry whose part below its sample root (`portableFrom`) ends the saved path, so
// the same files under another mount point or user folder are found; of those, the one sharing the longest
// tail with the saved path. Several entries with an equally good path (a pool folder inside a user folder
// lists its files twice) are told apart by what the slot stored: `preferred`, the entry at the saved position,
// when it is one of them, else one of the saved category (0 for any), the nearest to `preferred`.
int32_t findSavedPath(const std::string& saved, const std::vector<LibraryEntry>& entries, int32_t preferred,
                      int32_t category);

} // namespace tessaline

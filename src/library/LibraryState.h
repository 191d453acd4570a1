// The sample library an instance holds: its entries in library order and their lists by category.
#pragma once

#include "library/CategoryList.h"
#include "library/LibraryEntry.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tessaline {

// Built-in entries first, then the scan's result, appended once; entry numbers are 1-based. Filled on the
// constructing thread and then on the worker; the audio thread only ever tries the lock, never waits for it.
struct LibraryState {
    std::mutex mutex;  // guards the library, the category lists, scanComplete and the instrument's slot texts
    std::vector<LibraryEntry> entries;
    // List 0 holds every entry number, list c the numbers of category c's entries, in library order.
    std::array<std::vector<int32_t>, kNumCategories> categoryLists;
    bool scanComplete = false;

    // Refills categoryLists from entries; the caller holds mutex.
    void rebuildCategoryLists();
    // Appends the scan's entries up to the library's limit and marks the scan complete; the caller holds mutex
    // and rebuilds the lists.
    void appendScanned(std::vector<LibraryEntry>& found);
    // 1-based number of the entry whose path is exactly this one, or 0.
    int32_t findEntryByPath(const std::string& path);
    // The entry a slot's sound value names under its category value: with a category the value is a position in
    // that category's list (0 past its end), with "Any" the entry number. The caller holds mutex.
    int32_t entryForLocked(int32_t categoryValue, int32_t soundValue) const;
};

} // namespace tessaline

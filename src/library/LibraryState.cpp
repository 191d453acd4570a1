// The library's entries and category lists, rebuilt whole whenever entries are added.
#include "library/LibraryState.h"

#include <algorithm>

namespace tessaline {

void LibraryState::rebuildCategoryLists()
{
    for (auto& list : categoryLists) {
        list.clear();
        list.reserve(size_t(kMaxLibraryEntries));
    }
    for (size_t n = 1; n <= entries.size(); ++n) {
        categoryLists[0].push_back(int32_t(n));
        // The clamp keeps the index inside the array and off list 0, where a category of 0 would
        // enter the number twice.
        categoryLists[size_t(std::clamp(entries[n - 1].category, 1, kNumCategories - 1))].push_back(int32_t(n));
    }
}

void LibraryState::appendScanned(std::vector<LibraryEntry>& found)
{
    for (LibraryEntry& entry : found) {
        if (entries.size() >= size_t(kMaxLibraryEntries)) break;
        entries.push_back(std::move(entry));
    }
    scanComplete = true;
}

// Takes the mutex itself, so a caller must not already hold it.
int32_t LibraryState::findEntryByPath(const std::string& path)
{
    // Built-in sounds have empty paths, so an empty search would match one of them.
    if (path.empty()) return 0;
    const std::lock_guard<std::mutex> lock(mutex);
    for (size_t n = 0; n < entries.size(); ++n)
        if (entries[n].path == path) return int32_t(n + 1);
    return 0;
}

int32_t LibraryState::entryForLocked(int32_t c, int32_t soundValue) const
{
    // With category 5 and value 3 the result is the third number in list 5; values below 1 are
    // returned unchanged.
    if (soundValue < 1 || c == 0) return soundValue;
    const std::vector<int32_t>& list = categoryLists[size_t(std::clamp(c, 0, kNumCategories - 1))];
    return size_t(soundValue) <= list.size() ? list[size_t(soundValue - 1)] : 0;
}

} // namespace tessaline

// The slot dice's index of the library, rebuilt with its category lists, and the search for candidates.
#include "dice/DiceIndex.h"

#include <algorithm>

namespace tessaline {

void DiceIndex::rebuild(const std::vector<LibraryEntry>& entries)
{
    keys.clear();
    keys.reserve(size_t(kMaxLibraryEntries));
    for (const LibraryEntry& entry : entries) keys.push_back(diceKeyOf(entry));
    // A counting sort of the entry numbers by source, which keeps library order within each source.
    entriesBySourceStart.fill(0);
    for (DiceKey key : keys) ++entriesBySourceStart[size_t(key >> 4) + 1];
    for (size_t s = 1; s < entriesBySourceStart.size(); ++s) entriesBySourceStart[s] += entriesBySourceStart[s - 1];
    entriesBySource.assign(keys.size(), 0);
    std::array<int32_t, 4> next{};
    std::copy(entriesBySourceStart.begin(), entriesBySourceStart.begin() + 4, next.begin());
    for (size_t i = 0; i < keys.size(); ++i) entriesBySource[size_t(next[keys[i] >> 4]++)] = int32_t(i + 1);
}

// A category's list holds every entry that may qualify for it, and a source's group every entry of that source,
// so neither needs the whole library looked at.
int32_t DiceIndex::findCandidates(const LibraryState& library, int32_t source, int32_t category)
{
    const size_t count = std::min(library.entries.size(), candidates.size());
    int32_t found = 0;
    if (keys.size() == library.entries.size() && entriesBySource.size() == library.entries.size() &&
        library.entries.size() <= candidates.size()) {
        if (category == 0 && source == 0) {
            for (size_t i = 0; i < count; ++i) candidates[i] = int32_t(i + 1);
            return int32_t(count);
        }
        if (category == 0 && source >= 1 && source <= 3) {
            const int32_t* group = entriesBySource.data() + entriesBySourceStart[size_t(source)];
            const int32_t size = entriesBySourceStart[size_t(source) + 1] - entriesBySourceStart[size_t(source)];
            std::copy(group, group + size, candidates.data());
            return size;
        }
        if (category >= 1 && category < kNumCategories) {
            // Branch-free: every number is written, and the count moves on past the ones that qualify.
            const std::vector<int32_t>& list = library.categoryLists[size_t(category)];
            const DiceKey* entryKeys = keys.data();
            int32_t* out = candidates.data();
            for (int32_t number : list) {
                out[found] = number;
                found += keyQualifiesForDice(entryKeys[size_t(number) - 1], source, category) ? 1 : 0;
            }
            return found;
        }
        if (category == 0) return 0;  // a source choice no entry answers to
    }
    for (size_t i = 0; i < count; ++i) {
        if (qualifiesForDice(library.entries[i], source, category)) candidates[size_t(found++)] = int32_t(i + 1);
    }
    return found;
}

} // namespace tessaline

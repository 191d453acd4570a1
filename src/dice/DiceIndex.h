// The library as the slot dice search it: each entry's key, the entries grouped by source, and the candidates found.
#pragma once

#include "dice/DiceRules.h"
#include "library/LibraryState.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tessaline {

struct DiceIndex {
    // Each entry's source and category for the slot dice, in library order; and every entry number grouped by
    // the source choice it answers to (0 for none, then 1 to 3), each group in library order, group s starting
    // at entriesBySourceStart[s].
    std::vector<DiceKey> keys;
    std::vector<int32_t> entriesBySource;
    std::array<int32_t, 5> entriesBySourceStart{};
    // The slot dice's candidate entry numbers: room for the whole library, made once, so a roll never allocates.
    std::vector<int32_t> candidates;

    // Refills the keys and groups from the library's entries; the caller holds the library's mutex.
    void rebuild(const std::vector<LibraryEntry>& entries);
    // The slot dice's candidates for a source choice and a dice category: their entry numbers, in library order,
    // into candidates, and their count. The caller holds the library's mutex.
    int32_t findCandidates(const LibraryState& library, int32_t source, int32_t category);
};

} // namespace tessaline

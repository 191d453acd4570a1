// Finding the library entry a saved sample path names, on this machine or after the sample folders moved.
#include "library/SavedPath.h"

#include <algorithm>
#include <cstdlib>

namespace tessaline {

size_t sharedTail(const std::string& a, const std::string& b)
{
    size_t n = 0, whole = 0;
    while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) {
        ++n;
        const bool aStarts = n == a.size() || a[a.size() - 1 - n] == '/';
        const bool bStarts = n == b.size() || b[b.size() - 1 - n] == '/';
        if (aStarts && bStarts) whole = n;
    }
    return whole;
}

int32_t findSavedPath(const std::string& saved, const std::vector<LibraryEntry>& entries, int32_t preferred,
                      int32_t category)
{
    if (saved.empty()) return 0;
    // Rank: an exact path above any other; then the longer shared tail.
    std::vector<int32_t> best;
    size_t bestRank = 0;
    for (size_t n = 0; n < entries.size(); ++n) {
        const LibraryEntry& entry = entries[n];
        if (entry.path.empty()) continue;
        size_t rank = 0;
        if (entry.path == saved) {
            rank = saved.size() + 1;
        } else {
            const size_t portable = entry.path.size() - std::min<size_t>(entry.portableFrom, entry.path.size());
            const size_t tail = sharedTail(saved, entry.path);
            if (portable == 0 || tail < portable) continue;
            rank = tail;
        }
        if (rank > bestRank) {
            bestRank = rank;
            best.clear();
        }
        if (rank == bestRank) best.push_back(int32_t(n + 1));
    }
    if (best.empty()) return 0;
    if (std::find(best.begin(), best.end(), preferred) != best.end()) return preferred;
    if (category > 0) {
        auto other = [&](int32_t e) { return entries[size_t(e - 1)].category != category; };
        if (std::any_of(best.begin(), best.end(), [&](int32_t e) { return !other(e); }))
            best.erase(std::remove_if(best.begin(), best.end(), other), best.end());
    }
    // The nearest to the saved position; the first in library order of two as near.
    int32_t chosen = best.front();
    for (int32_t e : best)
        if (std::abs(e - preferred) < std::abs(chosen - preferred)) chosen = e;
    return chosen;
}

} // namespace tessaline

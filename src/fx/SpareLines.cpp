// Zeroed spare delay lines: allocation, the swap on reset and the zeroing of the lines swapped out.
#include "fx/SpareLines.h"

#include <algorithm>
#include <thread>

namespace tessaline {

void SpareLines::allocateLike(const Lines& live)
{
    // Claimed from any state but kBusy, so a zeroing on another thread never sees its vectors reallocated.
    for (;;) {
        uint8_t seen = state.load(std::memory_order_acquire);
        if (seen != kBusy && state.compare_exchange_weak(seen, kBusy, std::memory_order_acq_rel)) break;
        std::this_thread::yield();
    }
    for (int i = 0; i < kLines; ++i) spares[size_t(i)].assign(live[size_t(i)]->samples.size(), 0.0f);
    state.store(kZeroed, std::memory_order_release);
}

bool SpareLines::swapInto(const Lines& live)
{
    if (state.load(std::memory_order_acquire) != kZeroed) return false;
    for (int i = 0; i < kLines; ++i) {
        // Sizes differ before the first allocateLike, or when a line was resized without it.
        if (spares[size_t(i)].size() != live[size_t(i)]->samples.size()) return false;
    }
    for (int i = 0; i < kLines; ++i) live[size_t(i)]->samples.swap(spares[size_t(i)]);
    state.store(kUsed, std::memory_order_release);
    return true;
}

void SpareLines::zeroUsed()
{
    uint8_t expected = kUsed;
    if (!state.compare_exchange_strong(expected, kBusy, std::memory_order_acq_rel)) return;
    for (std::vector<float>& line : spares) std::fill(line.begin(), line.end(), 0.0f);
    state.store(kZeroed, std::memory_order_release);
}

void SpareLines::makeReady()
{
    for (;;) {
        zeroUsed();
        if (state.load(std::memory_order_acquire) == kZeroed) return;
        std::this_thread::yield();  // another thread is zeroing or resizing them, for well under a millisecond
    }
}

} // namespace tessaline

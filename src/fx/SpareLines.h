// Zeroed delay lines kept beside the effect chain's own, so that a reset on the audio thread swaps them in
// instead of zeroing megabytes there; another thread zeroes the lines swapped out, ready for the next reset.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "fx/DelayBuffer.h"

namespace tessaline {

class SpareLines {
public:
    // The chain's lines: the chorus's two, the delay's, the reverb's combs, all-passes and pre-delay.
    static constexpr int kLines = 6;
    using Lines = std::array<DelayBuffer*, kLines>;

    // The chain's own thread, while the chain does not run: one zeroed spare the size of each line. Waits
    // (briefly) for a zeroing in progress on another thread.
    void allocateLike(const Lines& live);
    // The chain's own thread: exchanges the lines with the zeroed spares, without allocating or zeroing; false,
    // with nothing changed, when the spares are not zeroed yet or not of the lines' sizes.
    bool swapInto(const Lines& live);
    // Any other thread, any time: zeroes the spares a swap left behind. Returns at once when there is nothing to
    // zero or another thread is at it. Allocates nothing.
    void zeroUsed();
    // Any thread but the chain's: returns once the spares are zeroed, zeroing them here or waiting for the thread
    // that is at it. Allocates nothing.
    void makeReady();
    // True when the next swapInto would swap.
    bool ready() const { return state.load(std::memory_order_acquire) == kZeroed; }

private:
    // kZeroed: the spares are zeroed and belong to the chain's thread; kUsed: they hold a swap's old lines
    // and wait for zeroUsed; kBusy: a thread is zeroing or resizing them.
    enum : uint8_t { kZeroed, kUsed, kBusy };
    std::array<std::vector<float>, kLines> spares;
    std::atomic<uint8_t> state{kZeroed};
};

} // namespace tessaline

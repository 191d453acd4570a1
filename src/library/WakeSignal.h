// A wake-up one thread posts and another waits for, posted without a lock: safe on the audio thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace tessaline {

// One waiter at a time. post() never blocks: it sets the word and, only when the waiter is asleep, makes one
// futex wake call. A post while nobody waits is kept until the next wait, which then returns at once; several
// posts before a wait count as one.
class WakeSignal {
public:
    void post();
    // Sleeps until a post or until the timeout; true when woken by a post (the post is consumed).
    bool waitFor(int32_t milliseconds);

private:
    std::atomic<uint32_t> posted{0};
    std::atomic<uint32_t> sleeping{0};
};

} // namespace tessaline

// The XY strip's last-seen value as a load sets it on its own thread and the audio thread takes it.
#pragma once

#include <atomic>
#include <cstdint>

namespace tessaline {

// A load posts the strip value it leaves behind; the audio thread takes the newest post at its next block and
// compares the strip with it, so a load never moves `cutoff` and `space`. Only the audio thread keeps the value
// it compares with, so a post can never be lost under the audio thread's own update.
class StripHandOver {
public:
    // Any thread: the strip's value after a load.
    void post(float x)
    {
        value.store(x, std::memory_order_seq_cst);
        generation.fetch_add(1, std::memory_order_seq_cst);  // after the value: a reader of this count sees it
    }
    StripHandOver& operator=(float x)
    {
        post(x);
        return *this;
    }
    // The value last posted (0 before any).
    operator float() const { return value.load(std::memory_order_seq_cst); }
    uint32_t posts() const { return generation.load(std::memory_order_seq_cst); }

private:
    std::atomic<float> value{0.0f};
    std::atomic<uint32_t> generation{0};
};

} // namespace tessaline

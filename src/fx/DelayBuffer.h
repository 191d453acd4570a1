// Power-of-two sample buffer for the delay lines of the effects, indexed with a mask.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tessaline {

// Smallest power of two not below n (1 for n below 1).
inline uint32_t nextPowerOfTwo(int64_t n)
{
    uint32_t size = 1;
    while (int64_t(size) < n)
        size <<= 1;
    return size;
}

struct DelayBuffer {
    std::vector<float> samples;
    uint32_t mask = 0;

    // Allocates and zeroes; the only place a line allocates. Reuses the capacity when the size repeats.
    void allocate(int64_t minimumSize)
    {
        const uint32_t size = nextPowerOfTwo(minimumSize);
        samples.assign(size, 0.0f);
        mask = size - 1;
    }
    void clear() { std::fill(samples.begin(), samples.end(), 0.0f); }
    uint32_t size() const { return uint32_t(samples.size()); }
};

// Linear interpolation at `delay` samples (0 or more) behind position `newest` of a masked line:
// between the sample floor(delay) behind and the one before it.
inline float readFractional(const float* line, uint32_t mask, uint32_t newest, double delay)
{
    const uint32_t whole = uint32_t(delay);
    const float fraction = float(delay - double(whole));
    const float a = line[(newest - whole) & mask];
    const float b = line[(newest - whole - 1u) & mask];
    return a + (b - a) * fraction;
}

} // namespace tessaline

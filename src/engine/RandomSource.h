// The engine's random numbers (xorshift32): one stream shared by slot picking, voice starts, the arpeggiator and
// the LFO, so the order of the draws is part of what a render sounds like.
#pragma once

#include <cstdint>

namespace tessaline {

struct RandomSource {
    uint32_t state = 0x9E3779B9u;

    uint32_t next() {
        uint32_t x = state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        state = x;
        return x;
    }
    float uniform() { return float(next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
    float bipolar() { return uniform() * 2.0f - 1.0f; }                   // [-1, 1)
};

} // namespace tessaline

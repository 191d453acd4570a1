// The built-in sounds' noise: a 32-bit linear congruential generator giving floats uniform in [-1, 1).
#pragma once

#include <cstdint>

namespace tessaline::sounds {

struct RenderNoise {
    uint32_t state;

    explicit RenderNoise(uint32_t seed) : state(seed) {}

    // Every draw advances the state, so the number and order of draws fix the sound.
    float next() {
        state = 1664525u * state + 1013904223u;
        return static_cast<float>(state >> 9) * 0x1p-22f - 1.0f;
    }
};

// Each render seeds its own generator from the catalogue index.
inline uint32_t renderNoiseSeed(uint32_t index) { return 131u * index + 77u; }

} // namespace tessaline::sounds

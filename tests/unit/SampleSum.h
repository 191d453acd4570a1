// The checksum the bit-exactness guards take of rendered samples, and the inputs they render, made with integer
// arithmetic only so that they are the same on every target.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/Sample.h"

namespace tessaline::test {

// FNV-1a over the bytes of each float, low byte first: any change of any bit of any sample changes the sum.
struct SampleSum {
    uint64_t hash = 0xcbf29ce484222325ull;
    void add(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b) {
            hash ^= (bits >> (8 * b)) & 0xFFu;
            hash *= 0x100000001b3ull;
        }
    }
    void add(const float* samples, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) add(samples[i]);
    }
};

// A sawtooth of `period` frames with xorshift noise on top (`grain` its amplitude, added on the left and taken off
// on the right), rooted at C4.
inline std::shared_ptr<Sample> grainyTone(int32_t frames, uint32_t seed, int32_t period, float grain, float leftSaw,
                                          float rightSaw)
{
    auto s = std::make_shared<Sample>();
    uint32_t noise = seed;
    for (int32_t i = 0; i < frames; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const float saw = float(i % period) * (2.0f / float(period)) - 1.0f;
        const float g = float(int32_t(noise >> 8) - 8388608) * (grain / 8388608.0f);
        s->left.push_back(leftSaw * saw + g);
        s->right.push_back(rightSaw * saw - g);
    }
    s->frames = frames;
    s->rootNote = 60.0f;
    s->rootKnown = true;
    return s;
}

} // namespace tessaline::test

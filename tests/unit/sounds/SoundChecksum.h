// 64-bit FNV-1a over the float bits of a sound's two channels, left first, for change detection in tests.
#pragma once

#include "engine/Sample.h"

#include <cstdint>
#include <cstring>

namespace tessaline::soundtest {

inline uint64_t sampleChecksum(const Sample& sample) {
    uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&hash](const std::vector<float>& channel) {
        for (float v : channel) {
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int b = 0; b < 4; ++b) {
                hash ^= (bits >> (8 * b)) & 0xFFu;
                hash *= 0x100000001b3ull;
            }
        }
    };
    add(sample.left);
    add(sample.right);
    return hash;
}

} // namespace tessaline::soundtest

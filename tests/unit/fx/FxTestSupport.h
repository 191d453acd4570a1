// Fixtures shared by the effect tests: neutral settings, a prepared chain, noise and block helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/EngineSettings.h"
#include "fx/EffectChain.h"

namespace tessaline::fxtest {

// Every switchable stage off, unity level, no limiter: the chain passes the signal unchanged.
inline EngineSettings neutralSettings()
{
    EngineSettings s;
    s.level = 1.0f;
    s.limiter = false;
    return s;
}

// An effect chain prepared at a rate, 44.1 kHz unless another is named.
struct PreparedChain : EffectChain {
    explicit PreparedChain(double rate = 44100.0) { prepare(rate); }
};

// Deterministic white noise in [-amplitude, amplitude).
struct Noise {
    uint32_t state = 0x2545F491u;
    float next(float amplitude = 1.0f)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return amplitude * (float(state >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
};

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
    size_t size() const { return left.size(); }
};

// A block of interleaved-draw noise, the same on every call.
inline Stereo noiseBlock(size_t n, float amplitude = 0.7f)
{
    Noise noise;
    Stereo io(n);
    for (size_t i = 0; i < n; ++i) {
        io.left[i] = noise.next(amplitude);
        io.right[i] = noise.next(amplitude);
    }
    return io;
}

// Runs the chain over the whole buffer in blocks of at most blockSize frames, updating before every block.
inline void render(EffectChain& chain, const EngineSettings& s, Stereo& io, int32_t blockSize = 256,
                   double tempo = 120.0)
{
    for (size_t start = 0; start < io.size(); start += size_t(blockSize)) {
        const int32_t n = int32_t(std::min(io.size() - start, size_t(blockSize)));
        chain.update(s, tempo);
        chain.process(io.left.data() + start, io.right.data() + start, n);
    }
}

// A block holding one value on the left and one on the right (a DC input).
inline Stereo constantBlock(size_t n, float left, float right)
{
    Stereo io(n);
    std::fill(io.left.begin(), io.left.end(), left);
    std::fill(io.right.begin(), io.right.end(), right);
    return io;
}

inline Stereo impulse(size_t n, float left = 1.0f, float right = 1.0f)
{
    Stereo io(n);
    io.left[0] = left;
    io.right[0] = right;
    return io;
}

// Names parameterised cases after their `name` field.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param)
{
    return param.param.name;
}

// The largest output magnitude of a fresh chain fed a minute of full-scale noise at 44.1 kHz.
inline float peakOverAMinuteOfNoise(const EngineSettings& s)
{
    EffectChain chain;
    chain.prepare(44100.0);
    Noise noise;
    float peak = 0.0f;
    Stereo io(4096);
    for (int block = 0; block < 44100 * 60 / 4096; ++block) {
        for (size_t i = 0; i < io.size(); ++i) {
            io.left[i] = noise.next();
            io.right[i] = noise.next();
        }
        render(chain, s, io, 4096);
        for (size_t i = 0; i < io.size(); ++i) peak = std::max({peak, std::fabs(io.left[i]), std::fabs(io.right[i])});
    }
    return peak;
}

} // namespace tessaline::fxtest

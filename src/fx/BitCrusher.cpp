// Bit-crush: per-block levels and hold rate, and the quantise-and-hold loop.
#include "fx/BitCrusher.h"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.h"

namespace tessaline {

namespace {
constexpr double kMinimumHoldRate = 20.0;  // Hz
}

void BitCrusher::update(const EngineSettings& s, double sampleRate)
{
    const float bits = s.crushBits;
    levels = bits >= 1.0f ? float(std::pow(2.0, double(std::min(bits, 24.0f)) - 1.0)) : 1.0f;
    const double rate = std::max(std::min(double(s.crushRate), sampleRate), kMinimumHoldRate);
    phaseIncrement = rate / sampleRate;
    quantiseMix = holdMix = std::clamp(s.crushMix, 0.0f, 1.0f);
    on = s.crushMix > 0.001f;
}

void BitCrusher::clear()
{
    phase = 0.0;
    heldL = heldR = 0.0f;
}

namespace {

// The quantiser of one sample, or of four in lanes.
template <class T>
[[gnu::always_inline]] inline T quantise(T x, T levels, T mix)
{
    return x + (roundExact(x * levels) / levels - x) * mix;
}

} // namespace

void BitCrusher::process(float* left, float* right, int32_t n)
{
    const float lv = levels, qMix = quantiseMix, hMix = holdMix;
    const double increment = phaseIncrement;
    double ph = phase;
    float hL = heldL, hR = heldR;
    // The hold of one frame, whose quantised samples are l and r.
    auto hold = [&](float l, float r, float& outL, float& outR) {
        ph += increment;
        if (ph >= 1.0) {
            hL = l;
            hR = r;
            ph -= floorExact(ph);
        }
        outL = l + (hL - l) * hMix;
        outR = r + (hR - r) * hMix;
    };
    if constexpr (lanes::kSse2) {
        // The quantiser has no memory, so it runs over the whole block first, four lanes at a time; the hold, with
        // its serial phase, follows. (NEON has no division.)
        int32_t i = 0;
        {
            using namespace lanes;
            const Float4 lv4 = splat4(lv), qMix4 = splat4(qMix);
            for (; i + 4 <= n; i += 4) {
                store(left + i, quantise(load4(left + i), lv4, qMix4));
                store(right + i, quantise(load4(right + i), lv4, qMix4));
            }
        }
        for (; i < n; ++i) {
            left[i] = quantise(left[i], lv, qMix);
            right[i] = quantise(right[i], lv, qMix);
        }
        for (i = 0; i < n; ++i)
            hold(left[i], right[i], left[i], right[i]);
    } else {
        for (int32_t i = 0; i < n; ++i)
            hold(quantise(left[i], lv, qMix), quantise(right[i], lv, qMix), left[i], right[i]);
    }
    phase = ph;
    heldL = hL;
    heldR = hR;
}

} // namespace tessaline

// Bit-crush: per-block levels and hold rate, and the quantise-and-hold loop.
#include "fx/BitCrusher.h"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.h"
#include "fx/FloatLanes.h"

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

[[gnu::always_inline]] inline float quantise(float x, float levels, float mix)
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
#if defined(TESSALINE_FLOAT_LANES)
    // The quantiser has no memory, so it runs over the whole block first, four lanes at a time; the hold, with
    // its serial phase, follows.
    int32_t i = 0;
    {
        using namespace lanes;
        const Float4 lv4 = splat(lv), qMix4 = splat(qMix);
        auto quantise4 = [&](float* p) {
            const Float4 x = load(p);
            store(p, add(x, mul(sub(div(roundExact(mul(x, lv4)), lv4), x), qMix4)));
        };
        for (; i + 4 <= n; i += 4) {
            quantise4(left + i);
            quantise4(right + i);
        }
    }
    for (; i < n; ++i) {
        left[i] = quantise(left[i], lv, qMix);
        right[i] = quantise(right[i], lv, qMix);
    }
    for (i = 0; i < n; ++i)
        hold(left[i], right[i], left[i], right[i]);
#else
    for (int32_t i = 0; i < n; ++i)
        hold(quantise(left[i], lv, qMix), quantise(right[i], lv, qMix), left[i], right[i]);
#endif
    phase = ph;
    heldL = hL;
    heldR = hR;
}

} // namespace tessaline

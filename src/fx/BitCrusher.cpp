// Bit-crush: per-block levels and hold rate, and the quantise-and-hold loop.
#include "fx/BitCrusher.h"

#include <algorithm>
#include <cmath>

#include "engine/FastMath.h"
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

void BitCrusher::process(float* left, float* right, int32_t n)
{
    // The quantiser has no memory, so it runs over the whole block first (four lanes at a time where the processor
    // has them); the hold, with its serial phase, follows.
    const float lv = levels, qMix = quantiseMix, hMix = holdMix;
    int32_t i = 0;
#if defined(TESSALINE_FLOAT_LANES)
    {
        using namespace lanes;
        const Float4 lv4 = splat(lv), qMix4 = splat(qMix);
        auto quantise = [&](float* p) {
            const Float4 x = load(p);
            store(p, add(x, mul(sub(div(roundExact(mul(x, lv4)), lv4), x), qMix4)));
        };
        for (; i + 4 <= n; i += 4) {
            quantise(left + i);
            quantise(right + i);
        }
    }
#endif
    for (; i < n; ++i) {
        const float l = left[i], r = right[i];
        left[i] = l + (roundExact(l * lv) / lv - l) * qMix;
        right[i] = r + (roundExact(r * lv) / lv - r) * qMix;
    }
    const double increment = phaseIncrement;
    double ph = phase;
    float hL = heldL, hR = heldR;
    for (i = 0; i < n; ++i) {
        const float l = left[i], r = right[i];
        ph += increment;
        if (ph >= 1.0) {
            hL = l;
            hR = r;
            ph -= floorExact(ph);
        }
        left[i] = l + (hL - l) * hMix;
        right[i] = r + (hR - r) * hMix;
    }
    phase = ph;
    heldL = hL;
    heldR = hR;
}

} // namespace tessaline

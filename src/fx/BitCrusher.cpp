// Bit-crush: per-block levels and hold rate, and the quantise-and-hold loop.
#include "fx/BitCrusher.h"

#include <algorithm>
#include <cmath>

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
    const float lv = levels, qMix = quantiseMix, hMix = holdMix;
    const double increment = phaseIncrement;
    double ph = phase;
    float hL = heldL, hR = heldR;
    for (int32_t i = 0; i < n; ++i) {
        float l = left[i], r = right[i];
        l = l + (std::round(l * lv) / lv - l) * qMix;
        r = r + (std::round(r * lv) / lv - r) * qMix;
        ph += increment;
        if (ph >= 1.0) {
            hL = l;
            hR = r;
            ph -= std::floor(ph);
        }
        left[i] = l + (hL - l) * hMix;
        right[i] = r + (hR - r) * hMix;
    }
    phase = ph;
    heldL = hL;
    heldR = hR;
}

} // namespace tessaline

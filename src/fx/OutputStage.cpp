// Output stage: per-block coefficients and one loop per step, each chosen per block.
#include "fx/OutputStage.h"
#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaline {
namespace {

float onePoleCoefficient(double hz, double sampleRate)
{
    return float(1.0 - std::exp(-kTwoPi * hz / sampleRate));
}

void applyWidth(float width, float* left, float* right, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        const float mid = (left[i] + right[i]) / 2.0f;
        const float side = (left[i] - right[i]) / 2.0f * width;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

// The filter states always run; the flags decide only whether their outputs are used. One channel per loop:
// GCC 12's SLP vectoriser, pairing the two channels, drops the rounding of the low-cut output to float.
template <bool LowCut, bool HighCut>
void applyCuts(double lowC, double highC, double& lowState, double& highState, float* x, int32_t n)
{
    double low = lowState, high = highState;
    for (int32_t i = 0; i < n; ++i) {
        float v = x[i];
        low += (v - low) * lowC;
        if constexpr (LowCut)
            v = float(v - low);
        high += (v - high) * highC;
        if constexpr (HighCut)
            v = float(high);
        x[i] = v;
    }
    // A state that took a value that is not finite would hold it for good; it starts again from silence.
    lowState = std::isfinite(low) ? low : 0.0;
    highState = std::isfinite(high) ? high : 0.0;
}

template <bool LowCut, bool HighCut>
void applyCuts(OutputStage& o, float* left, float* right, int32_t n)
{
    applyCuts<LowCut, HighCut>(o.lowCutCoefficient, o.highCutCoefficient, o.lowL, o.highL, left, n);
    applyCuts<LowCut, HighCut>(o.lowCutCoefficient, o.highCutCoefficient, o.lowR, o.highR, right, n);
}

void applyGain(float gain, float* left, float* right, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        left[i] *= gain;
        right[i] *= gain;
    }
}

// Instantaneous attack: the envelope jumps to any higher peak, so the output never exceeds the ceiling. A frame
// that is not finite (the safety stage silences it) leaves the envelope alone, and an envelope that is not a
// number takes the next peak: either would otherwise switch the limiting off for good.
void applyLimiter(OutputStage& o, float* left, float* right, int32_t n)
{
    const float ceiling = o.limiterCeiling, makeUp = o.limiterMakeUp, release = o.limiterRelease;
    float envelope = o.limiterEnvelope;
    for (int32_t i = 0; i < n; ++i) {
        float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        if (!(peak <= std::numeric_limits<float>::max()))
            peak = 0.0f;
        if (!(peak <= envelope))
            envelope = peak;
        else
            envelope += (peak - envelope) * release;
        const float gain = envelope > ceiling ? ceiling / envelope : 1.0f;
        left[i] *= makeUp * gain;
        right[i] *= makeUp * gain;
    }
    o.limiterEnvelope = envelope;
}

void applySafety(float* left, float* right, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        float l = left[i], r = right[i];
        if (!std::isfinite(l) || !std::isfinite(r))
            l = r = 0.0f;
        if (std::fabs(l) < OutputStage::kSilenceThreshold)
            l = 0.0f;
        if (std::fabs(r) < OutputStage::kSilenceThreshold)
            r = 0.0f;
        left[i] = l;
        right[i] = r;
    }
}

} // namespace

void OutputStage::prepare(double rateHz)
{
    sampleRate = rateHz;
    limiterRelease = float(1.0 - std::exp(-1.0 / (rateHz * kLimiterReleaseSeconds)));
    lowL = lowR = highL = highR = 0.0;
}

void OutputStage::clear()
{
    lowL = lowR = highL = highR = 0.0;
    limiterEnvelope = 0.0f;
}

void OutputStage::update(const EngineSettings& s)
{
    width = s.width;
    lowCutCoefficient = onePoleCoefficient(std::clamp(double(s.lowCut), 10.0, 2000.0), sampleRate);
    highCutCoefficient = onePoleCoefficient(std::clamp(double(s.highCut), 500.0, 20000.0), sampleRate);
    lowCutOn = s.lowCut > kLowCutBypassHz;
    highCutOn = s.highCut < kHighCutBypassHz;
    outputGain = float(std::pow(10.0, double(s.output) / 20.0));
    limiterOn = s.limiter;
    limiterCeiling = kLimiterCeiling;
    limiterMakeUp = 1.0f;
}

void OutputStage::process(float* left, float* right, int32_t n)
{
    if (width != 1.0f)
        applyWidth(width, left, right, n);
    if (lowCutOn)
        highCutOn ? applyCuts<true, true>(*this, left, right, n) : applyCuts<true, false>(*this, left, right, n);
    else
        highCutOn ? applyCuts<false, true>(*this, left, right, n) : applyCuts<false, false>(*this, left, right, n);
    applyGain(outputGain, left, right, n);
    if (limiterOn)
        applyLimiter(*this, left, right, n);
    applySafety(left, right, n);
}

} // namespace tessaline

// Output stage: per-block coefficients and one loop per step, each chosen per block.
#include "fx/OutputStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/FastMath.h"
#include "dsp/Lanes.h"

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

// A state that took a value that is not finite would hold it for good; it starts again from silence.
double finiteOrSilence(double state) { return std::isfinite(state) ? state : 0.0; }

// One frame of the cuts on one channel, or on both with left in one lane and right in the other: the filter states
// always run, the flags decide only whether their outputs are used, and the low-cut output is rounded to float
// before the high cut takes it.
template <bool LowCut, bool HighCut, class T>
[[gnu::always_inline]] inline T cutStep(T v, T& low, T& high, T lowC, T highC)
{
    low = low + (v - low) * lowC;
    if constexpr (LowCut)
        v = lanes::roundToFloat(v - low);
    high = high + (v - high) * highC;
    if constexpr (HighCut)
        v = high;
    return v;
}

// Both channels in one loop where there are double lanes (SSE2); one channel per loop otherwise (armv7 NEON has
// none, and the VFP keeps one channel's states in registers).
template <bool LowCut, bool HighCut>
void applyCuts(OutputStage& o, float* left, float* right, int32_t n)
{
    if constexpr (lanes::kSse2) {
        using namespace lanes;
        const Double2 lowC = splat2(double(o.lowCutCoefficient)), highC = splat2(double(o.highCutCoefficient));
        Double2 low = pairOf(o.lowL, o.lowR), high = pairOf(o.highL, o.highR);
        for (int32_t i = 0; i < n; ++i) {
            const Double2 v = cutStep<LowCut, HighCut>(widen(pairOf(left[i], right[i])), low, high, lowC, highC);
            if constexpr (LowCut || HighCut) {  // with both off the samples stay exactly as they came
                const Float2 out = narrow(v);
                left[i] = lanes::left(out);
                right[i] = lanes::right(out);
            }
        }
        o.lowL = finiteOrSilence(lanes::left(low));
        o.lowR = finiteOrSilence(lanes::right(low));
        o.highL = finiteOrSilence(lanes::left(high));
        o.highR = finiteOrSilence(lanes::right(high));
    } else {
        const double lowC = o.lowCutCoefficient, highC = o.highCutCoefficient;
        auto channel = [&](double& lowState, double& highState, float* x) {
            double low = lowState, high = highState;
            for (int32_t i = 0; i < n; ++i) {
                const double v = cutStep<LowCut, HighCut>(double(x[i]), low, high, lowC, highC);
                if constexpr (LowCut || HighCut)
                    x[i] = float(v);
            }
            lowState = finiteOrSilence(low);
            highState = finiteOrSilence(high);
        };
        channel(o.lowL, o.highL, left);
        channel(o.lowR, o.highR, right);
    }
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
// With lanes that divide (SSE2), in chunks: the frames' peaks and gains do not depend on each other, only the
// envelope runs from frame to frame, so the peaks of a chunk are taken four frames at a time, its envelopes in a
// loop of their own, and the gains applied four frames at a time again, every lane doing the scalar operations.
// Otherwise frame by frame.
constexpr int32_t kLimiterChunk = 64;

// std::max(|l|, |r|) is |r| > |l| ? |r| : |l| (maxOf(|r|, |l|)), a NaN on the left included; a peak that is not
// finite counts as 0.
template <class T>
[[gnu::always_inline]] inline T limiterPeak(T l, T r)
{
    using namespace lanes;
    const T peak = maxOf(abs(r), abs(l));
    return keepOrZero(peak <= constant<T>(std::numeric_limits<float>::max()), peak);
}

template <class T>
[[gnu::always_inline]] inline T limiterGain(T envelope, T ceiling)
{
    return lanes::select(envelope > ceiling, ceiling / envelope, lanes::constant<T>(1.0f));
}

void limiterPeaks(const float* left, const float* right, float* peaks, int32_t n)
{
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        lanes::store(peaks + i, limiterPeak(lanes::load4(left + i), lanes::load4(right + i)));
    for (; i < n; ++i)
        peaks[i] = limiterPeak(left[i], right[i]);
}

void limiterEnvelopes(float release, float& envelope, const float* peaks, float* envelopes, int32_t n)
{
    float e = envelope;
    for (int32_t i = 0; i < n; ++i) {
        const float peak = peaks[i];
        e = !(peak <= e) ? peak : e + (peak - e) * release;
        envelopes[i] = e;
    }
    envelope = e;
}

void limiterGains(float ceiling, float makeUp, const float* envelopes, float* left, float* right, int32_t n)
{
    using namespace lanes;
    const Float4 c = splat4(ceiling), m = splat4(makeUp);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Float4 g = m * limiterGain(load4(envelopes + i), c);
        store(left + i, load4(left + i) * g);
        store(right + i, load4(right + i) * g);
    }
    for (; i < n; ++i) {
        const float gain = limiterGain(envelopes[i], ceiling);
        left[i] *= makeUp * gain;
        right[i] *= makeUp * gain;
    }
}

void applyLimiter(OutputStage& o, float* left, float* right, int32_t n)
{
    if constexpr (lanes::kSse2) {
        float peaks[kLimiterChunk], envelopes[kLimiterChunk];
        for (int32_t start = 0; start < n; start += kLimiterChunk) {
            const int32_t m = std::min(n - start, kLimiterChunk);
            limiterPeaks(left + start, right + start, peaks, m);
            limiterEnvelopes(o.limiterRelease, o.limiterEnvelope, peaks, envelopes, m);
            limiterGains(o.limiterCeiling, o.limiterMakeUp, envelopes, left + start, right + start, m);
        }
    } else {
        const float ceiling = o.limiterCeiling, makeUp = o.limiterMakeUp, release = o.limiterRelease;
        float envelope = o.limiterEnvelope;
        for (int32_t i = 0; i < n; ++i) {
            const float peak = limiterPeak(left[i], right[i]);
            if (!(peak <= envelope))
                envelope = peak;
            else
                envelope += (peak - envelope) * release;
            const float gain = limiterGain(envelope, ceiling);
            left[i] *= makeUp * gain;
            right[i] *= makeUp * gain;
        }
        o.limiterEnvelope = envelope;
    }
}

// On the bit patterns: a magnitude at or above the infinity pattern is not finite, one below the threshold's
// pattern is below the threshold (the patterns of non-negative floats order as their values, subnormals
// included), and the frame or sample is replaced by +0. Exact on every target whatever the flush-to-zero mode.
constexpr uint32_t kMagnitudeBits = 0x7FFFFFFFu, kInfinityBits = 0x7F800000u;

uint32_t silenceBits()
{
    uint32_t bits;
    const float threshold = OutputStage::kSilenceThreshold;
    std::memcpy(&bits, &threshold, sizeof bits);
    return bits;
}

void applySafetyScalar(float* left, float* right, int32_t n)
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

// Four frames at a time in lanes (integer operations, exact in every floating-point mode), the rest one by one.
void applySafety(float* left, float* right, int32_t n)
{
    int32_t i = 0;
    if constexpr (lanes::kSimd) {
        using namespace lanes;
        const Bits4 magnitude = splatBits4(kMagnitudeBits);
        const Bits4 infinity = splatBits4(kInfinityBits), silence = splatBits4(silenceBits());
        for (; i + 4 <= n; i += 4) {
            const Bits4 l = loadBits4(left + i), r = loadBits4(right + i);
            const Bits4 al = l & magnitude, ar = r & magnitude;
            const Bits4 finite = below(al, infinity) & below(ar, infinity);
            store(left + i, l & andNot(finite, below(al, silence)));
            store(right + i, r & andNot(finite, below(ar, silence)));
        }
    }
    applySafetyScalar(left + i, right + i, n - i);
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
    if (outputGain != 1.0f)  // a unit gain leaves every sample as it is
        applyGain(outputGain, left, right, n);
    if (limiterOn)
        applyLimiter(*this, left, right, n);
    applySafety(left, right, n);
}

} // namespace tessaline

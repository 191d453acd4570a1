// Output stage: per-block coefficients and one loop per step, each chosen per block.
#include "fx/OutputStage.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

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

#if defined(__SSE2__)
// The filter states always run; the flags decide only whether their outputs are used. Both channels at once, left
// in the low lane and right in the high one: every lane does exactly the double operations of the one-channel loop
// below, in the same order, with the low-cut output rounded to float before the high cut takes it.
template <bool LowCut, bool HighCut>
void applyCuts(OutputStage& o, float* left, float* right, int32_t n)
{
    const __m128d lowC = _mm_set1_pd(double(o.lowCutCoefficient)), highC = _mm_set1_pd(double(o.highCutCoefficient));
    __m128d low = _mm_setr_pd(o.lowL, o.lowR), high = _mm_setr_pd(o.highL, o.highR);
    for (int32_t i = 0; i < n; ++i) {
        __m128d v = _mm_cvtps_pd(_mm_setr_ps(left[i], right[i], 0.0f, 0.0f));
        low = _mm_add_pd(low, _mm_mul_pd(_mm_sub_pd(v, low), lowC));
        if constexpr (LowCut)
            v = _mm_cvtps_pd(_mm_cvtpd_ps(_mm_sub_pd(v, low)));
        high = _mm_add_pd(high, _mm_mul_pd(_mm_sub_pd(v, high), highC));
        if constexpr (HighCut)
            v = high;
        if constexpr (LowCut || HighCut) {  // with both off the samples stay exactly as they came
            const __m128 out = _mm_cvtpd_ps(v);
            left[i] = _mm_cvtss_f32(out);
            right[i] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
        }
    }
    o.lowL = finiteOrSilence(_mm_cvtsd_f64(low));
    o.lowR = finiteOrSilence(_mm_cvtsd_f64(_mm_unpackhi_pd(low, low)));
    o.highL = finiteOrSilence(_mm_cvtsd_f64(high));
    o.highR = finiteOrSilence(_mm_cvtsd_f64(_mm_unpackhi_pd(high, high)));
}
#else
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
        if constexpr (LowCut || HighCut)
            x[i] = v;
    }
    lowState = finiteOrSilence(low);
    highState = finiteOrSilence(high);
}

template <bool LowCut, bool HighCut>
void applyCuts(OutputStage& o, float* left, float* right, int32_t n)
{
    applyCuts<LowCut, HighCut>(o.lowCutCoefficient, o.highCutCoefficient, o.lowL, o.highL, left, n);
    applyCuts<LowCut, HighCut>(o.lowCutCoefficient, o.highCutCoefficient, o.lowR, o.highR, right, n);
}
#endif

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
#if defined(__SSE2__)
// In chunks: the frames' peaks and gains do not depend on each other, only the envelope runs from frame to frame,
// so the peaks of a chunk are taken four frames at a time, its envelopes in a loop of their own, and the gains
// applied four frames at a time again, every lane doing the scalar operations.
constexpr int32_t kLimiterChunk = 64;

// std::max(|l|, |r|) is |r| > |l| ? |r| : |l|, which is what maxps does with the operands in this order, a NaN on
// the left included.
void limiterPeaks(const float* left, const float* right, float* peaks, int32_t n)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 l = _mm_and_ps(_mm_loadu_ps(left + i), magnitude);
        const __m128 r = _mm_and_ps(_mm_loadu_ps(right + i), magnitude);
        const __m128 peak = _mm_max_ps(r, l);
        _mm_storeu_ps(peaks + i, _mm_and_ps(peak, _mm_cmple_ps(peak, largest)));
    }
    for (; i < n; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        peaks[i] = peak <= std::numeric_limits<float>::max() ? peak : 0.0f;
    }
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
    const __m128 c = _mm_set1_ps(ceiling), m = _mm_set1_ps(makeUp), one = _mm_set1_ps(1.0f);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 e = _mm_loadu_ps(envelopes + i);
        const __m128 over = _mm_cmpgt_ps(e, c);
        const __m128 gain = _mm_or_ps(_mm_and_ps(over, _mm_div_ps(c, e)), _mm_andnot_ps(over, one));
        const __m128 g = _mm_mul_ps(m, gain);
        _mm_storeu_ps(left + i, _mm_mul_ps(_mm_loadu_ps(left + i), g));
        _mm_storeu_ps(right + i, _mm_mul_ps(_mm_loadu_ps(right + i), g));
    }
    for (; i < n; ++i) {
        const float gain = envelopes[i] > ceiling ? ceiling / envelopes[i] : 1.0f;
        left[i] *= makeUp * gain;
        right[i] *= makeUp * gain;
    }
}

void applyLimiter(OutputStage& o, float* left, float* right, int32_t n)
{
    float peaks[kLimiterChunk], envelopes[kLimiterChunk];
    for (int32_t start = 0; start < n; start += kLimiterChunk) {
        const int32_t m = std::min(n - start, kLimiterChunk);
        limiterPeaks(left + start, right + start, peaks, m);
        limiterEnvelopes(o.limiterRelease, o.limiterEnvelope, peaks, envelopes, m);
        limiterGains(o.limiterCeiling, o.limiterMakeUp, envelopes, left + start, right + start, m);
    }
}
#else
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
#endif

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

#if defined(__SSE2__)
void applySafety(float* left, float* right, int32_t n)
{
    const __m128i magnitude = _mm_set1_epi32(int32_t(kMagnitudeBits));
    const __m128i infinity = _mm_set1_epi32(int32_t(kInfinityBits)), silence = _mm_set1_epi32(int32_t(silenceBits()));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + i));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right + i));
        const __m128i al = _mm_and_si128(l, magnitude), ar = _mm_and_si128(r, magnitude);
        const __m128i finite = _mm_and_si128(_mm_cmplt_epi32(al, infinity), _mm_cmplt_epi32(ar, infinity));
        const __m128i keepL = _mm_andnot_si128(_mm_cmplt_epi32(al, silence), finite);
        const __m128i keepR = _mm_andnot_si128(_mm_cmplt_epi32(ar, silence), finite);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(left + i), _mm_and_si128(l, keepL));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(right + i), _mm_and_si128(r, keepR));
    }
    applySafetyScalar(left + i, right + i, n - i);
}
#elif defined(__ARM_NEON)
void applySafety(float* left, float* right, int32_t n)
{
    const uint32x4_t magnitude = vdupq_n_u32(kMagnitudeBits);
    const uint32x4_t infinity = vdupq_n_u32(kInfinityBits), silence = vdupq_n_u32(silenceBits());
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const uint32x4_t l = vreinterpretq_u32_f32(vld1q_f32(left + i));
        const uint32x4_t r = vreinterpretq_u32_f32(vld1q_f32(right + i));
        const uint32x4_t al = vandq_u32(l, magnitude), ar = vandq_u32(r, magnitude);
        const uint32x4_t finite = vandq_u32(vcltq_u32(al, infinity), vcltq_u32(ar, infinity));
        const uint32x4_t keepL = vandq_u32(vcgeq_u32(al, silence), finite);
        const uint32x4_t keepR = vandq_u32(vcgeq_u32(ar, silence), finite);
        vst1q_f32(left + i, vreinterpretq_f32_u32(vandq_u32(l, keepL)));
        vst1q_f32(right + i, vreinterpretq_f32_u32(vandq_u32(r, keepR)));
    }
    applySafetyScalar(left + i, right + i, n - i);
}
#else
void applySafety(float* left, float* right, int32_t n) { applySafetyScalar(left, right, n); }
#endif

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

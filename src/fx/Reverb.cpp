// Reverb: line sizes from the sample rate, per-block feedback and gains, and the comb and all-pass loop.
#include "fx/Reverb.h"

#include <algorithm>
#include <cmath>

#include "dsp/FpuMode.h"
#if defined(__SSE2__)
#include <xmmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace tessaline {
namespace {

constexpr float kInputGain = 0.12f;
constexpr float kAllPassGain = 0.5f;
constexpr double kReferenceRate = 44100.0;

} // namespace

float Reverb::feedbackForSize(float size)
{
    const double s = std::max(double(size), 0.2);
    return float(0.7 + 0.28 * std::min(std::log(s / 0.2) / std::log(75.0), 1.0));
}

void Reverb::prepare(double rateHz)
{
    sampleRate = rateHz;
    const double f = rateHz / kReferenceRate;
    int32_t longestComb = 0, longestAllPass = 0;
    for (int32_t k = 0; k < kNumCombs; ++k) {
        combLength[k] = int32_t(f * kCombBaseLength[k]);
        longestComb = std::max(longestComb, combLength[k]);
        combFilterL[k] = combFilterR[k] = 0.0f;
    }
    for (int32_t j = 0; j < kNumAllPasses; ++j) {
        allPassLength[j] = int32_t(f * kAllPassBaseLength[j]);
        longestAllPass = std::max(longestAllPass, allPassLength[j]);
    }
    const uint32_t combSize = nextPowerOfTwo(int64_t(longestComb) + kRightCombOffset + kLineHeadroom);
    const uint32_t allPassSize = nextPowerOfTwo(int64_t(longestAllPass) + kRightAllPassOffset + kLineHeadroom);
    combLines.allocate(int64_t(combSize) * kCombLanes);
    allPassLines.allocate(int64_t(allPassSize) * kAllPassLanes);
    combLineMask = combSize - 1;
    allPassLineMask = allPassSize - 1;
    preDelayLine.allocate(int64_t(kPreDelayBufferSeconds * rateHz));
    position = 0;
    outputL = outputR = 0.0f;
}

void Reverb::clear()
{
    combLines.clear();
    allPassLines.clear();
    for (int32_t k = 0; k < kNumCombs; ++k)
        combFilterL[k] = combFilterR[k] = 0.0f;
    preDelayLine.clear();
    position = 0;
    outputL = outputR = 0.0f;
}

void Reverb::update(const EngineSettings& s)
{
    feedback = feedbackForSize(s.reverbSize);
    damp = std::clamp(s.reverbDamp, 0.0f, 0.95f);
    width = std::clamp(s.reverbWidth, 0.0f, 1.0f);
    mix = std::clamp(s.reverbMix, 0.0f, 1.0f);
    bright = std::clamp(s.reverbBright, 0.0f, 1.0f);
    preDelay = std::clamp(double(s.reverbPre), 0.0, kMaximumPreDelaySeconds) * sampleRate;
    on = s.reverbMix > 0.001f;
}

// On ARM the combs damp in NEON lanes only where those give the VFP's results (neonMatchesVfp): the plug-in's
// mode for every call. Anywhere else the scalar loop runs.
void Reverb::process(float* left, float* right, int32_t n)
{
#if defined(__ARM_NEON) && !defined(__SSE2__)
    if (!neonMatchesVfp()) {
        processBlock<false>(left, right, n);
        return;
    }
#endif
    processBlock<true>(left, right, n);
}

template <bool Lanes>
void Reverb::processBlock(float* left, float* right, int32_t n)
{
    float* combs = combLines.samples.data();
    float* allPasses = allPassLines.samples.data();
    const uint32_t combMask = combLineMask, allPassMask = allPassLineMask;
    // How far behind the write each lane reads its line.
    uint32_t combDelay[kCombLanes], allPassDelay[kAllPassLanes];
    for (int32_t k = 0; k < kNumCombs; ++k) {
        combDelay[k] = uint32_t(combLength[k]);
        combDelay[kNumCombs + k] = uint32_t(combLength[k] + kRightCombOffset);
    }
    for (int32_t j = 0; j < kNumAllPasses; ++j) {
        allPassDelay[2 * j] = uint32_t(allPassLength[j]);
        allPassDelay[2 * j + 1] = uint32_t(allPassLength[j] + kRightAllPassOffset);
    }
    float* preLine = preDelayLine.samples.data();
    const uint32_t preMask = preDelayLine.mask;
    const double preRead = std::clamp(preDelay, 0.0, double(preMask) - 2.0);
    const float fb = feedback, dampGain = damp, dryGain = 1.0f - damp, spread = width, wet = mix;
    const float smoothing = 0.15f + 0.85f * bright;
    float outL = outputL, outR = outputR;
    uint32_t pos = position;
#if defined(__SSE2__)
    // The four combs of a channel in the four lanes, each doing exactly the scalar operations.
    const __m128 dry4 = _mm_set1_ps(dryGain), damp4 = _mm_set1_ps(dampGain), fb4 = _mm_set1_ps(fb);
    __m128 filterL = _mm_loadu_ps(combFilterL), filterR = _mm_loadu_ps(combFilterR);
#else
#if defined(__ARM_NEON)
    // Likewise, where NEON flushes subnormals as the VFP instructions do.
    const float32x4_t dry4 = vdupq_n_f32(dryGain), damp4 = vdupq_n_f32(dampGain), fb4 = vdupq_n_f32(fb);
    float32x4_t filterL = vld1q_f32(combFilterL), filterR = vld1q_f32(combFilterR);
#endif
    float filter[kCombLanes];
    for (int32_t k = 0; k < kNumCombs; ++k) {
        filter[k] = combFilterL[k];
        filter[kNumCombs + k] = combFilterR[k];
    }
#endif

    for (int32_t i = 0; i < n; ++i) {
        const float l = left[i], r = right[i];
        const uint32_t preNewest = pos & preMask;
        preLine[preNewest] = (l + r) / 2.0f;
        const float in = readFractional(preLine, preMask, preNewest, preRead) * kInputGain;

        float read[kCombLanes];
        for (int32_t k = 0; k < kCombLanes; ++k)
            read[k] = combs[size_t((pos - combDelay[k]) & combMask) * kCombLanes + size_t(k)];
        float* combRow = combs + size_t(pos & combMask) * kCombLanes;
#if defined(__SSE2__)
        const __m128 in4 = _mm_set1_ps(in);
        filterL = _mm_add_ps(_mm_mul_ps(_mm_setr_ps(read[0], read[1], read[2], read[3]), dry4),
                             _mm_mul_ps(filterL, damp4));
        filterR = _mm_add_ps(_mm_mul_ps(_mm_setr_ps(read[4], read[5], read[6], read[7]), dry4),
                             _mm_mul_ps(filterR, damp4));
        _mm_storeu_ps(combRow, _mm_add_ps(in4, _mm_mul_ps(filterL, fb4)));
        _mm_storeu_ps(combRow + kNumCombs, _mm_add_ps(in4, _mm_mul_ps(filterR, fb4)));
#else
#if defined(__ARM_NEON)
        if constexpr (Lanes) {
            const float32x4_t in4 = vdupq_n_f32(in);
            filterL = vaddq_f32(vmulq_f32(vld1q_f32(read), dry4), vmulq_f32(filterL, damp4));
            filterR = vaddq_f32(vmulq_f32(vld1q_f32(read + kNumCombs), dry4), vmulq_f32(filterR, damp4));
            vst1q_f32(combRow, vaddq_f32(in4, vmulq_f32(filterL, fb4)));
            vst1q_f32(combRow + kNumCombs, vaddq_f32(in4, vmulq_f32(filterR, fb4)));
        } else
#endif
        {
            for (int32_t k = 0; k < kCombLanes; ++k) {
                filter[k] = read[k] * dryGain + filter[k] * dampGain;
                combRow[k] = in + filter[k] * fb;
            }
        }
#endif
        float xL = 0.0f, xR = 0.0f;
        for (int32_t k = 0; k < kNumCombs; ++k) {
            xL += read[k];
            xR += read[kNumCombs + k];
        }
        // w = x + g d is written, d - g w comes out.
        float* allPassRow = allPasses + size_t(pos & allPassMask) * kAllPassLanes;
        for (int32_t j = 0; j < kNumAllPasses; ++j) {
            const float dL = allPasses[size_t((pos - allPassDelay[2 * j]) & allPassMask) * kAllPassLanes + size_t(2 * j)];
            const float dR =
                allPasses[size_t((pos - allPassDelay[2 * j + 1]) & allPassMask) * kAllPassLanes + size_t(2 * j + 1)];
            const float wL = xL + kAllPassGain * dL, wR = xR + kAllPassGain * dR;
            allPassRow[2 * j] = wL;
            allPassRow[2 * j + 1] = wR;
            xL = dL - kAllPassGain * wL;
            xR = dR - kAllPassGain * wR;
        }
        outL += (xL - outL) * smoothing;
        outR += (xR - outR) * smoothing;

        const float mid = (outL + outR) / 2.0f;
        const float side = spread * (outL - outR) / 2.0f;
        left[i] = l + (mid + side - l) * wet;
        right[i] = r + (mid - side - r) * wet;
        ++pos;
    }
#if defined(__SSE2__)
    _mm_storeu_ps(combFilterL, filterL);
    _mm_storeu_ps(combFilterR, filterR);
#else
#if defined(__ARM_NEON)
    if constexpr (Lanes) {
        vst1q_f32(combFilterL, filterL);
        vst1q_f32(combFilterR, filterR);
    } else
#endif
    {
        for (int32_t k = 0; k < kNumCombs; ++k) {
            combFilterL[k] = filter[k];
            combFilterR[k] = filter[kNumCombs + k];
        }
    }
#endif
    outputL = outL;
    outputR = outR;
    position = pos;
}

} // namespace tessaline

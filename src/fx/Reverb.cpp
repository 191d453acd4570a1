// Reverb: line sizes from the sample rate, per-block feedback and gains, and the comb and all-pass loop.
#include "fx/Reverb.h"

#include <algorithm>
#include <cmath>

namespace tessaline {
namespace {

constexpr float kInputGain = 0.12f;
constexpr float kAllPassGain = 0.5f;
constexpr double kReferenceRate = 44100.0;

// w = x + g d is written, d - g w comes out.
inline float allPass(float x, float d, float* line, uint32_t index)
{
    const float w = x + kAllPassGain * d;
    line[index] = w;
    return d - kAllPassGain * w;
}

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
    for (int32_t k = 0; k < kNumCombs; ++k) {
        combLength[k] = int32_t(f * kCombBaseLength[k]);
        combL[k].allocate(int64_t(combLength[k]) + kLineHeadroom);
        combR[k].allocate(int64_t(combLength[k]) + kLineHeadroom);
        combFilterL[k] = combFilterR[k] = 0.0f;
    }
    for (int32_t j = 0; j < kNumAllPasses; ++j) {
        allPassLength[j] = int32_t(f * kAllPassBaseLength[j]);
        allPassL[j].allocate(int64_t(allPassLength[j]) + kLineHeadroom);
        allPassR[j].allocate(int64_t(allPassLength[j]) + kLineHeadroom);
    }
    preDelayLine.allocate(int64_t(kPreDelayBufferSeconds * rateHz));
    position = 0;
    outputL = outputR = 0.0f;
}

void Reverb::clear()
{
    for (int32_t k = 0; k < kNumCombs; ++k) {
        combL[k].clear();
        combR[k].clear();
        combFilterL[k] = combFilterR[k] = 0.0f;
    }
    for (int32_t j = 0; j < kNumAllPasses; ++j) {
        allPassL[j].clear();
        allPassR[j].clear();
    }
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

void Reverb::process(float* left, float* right, int32_t n)
{
    float* combLineL[kNumCombs];
    float* combLineR[kNumCombs];
    uint32_t combMaskL[kNumCombs], combMaskR[kNumCombs];
    uint32_t combDelayL[kNumCombs], combDelayR[kNumCombs];
    float filterL[kNumCombs], filterR[kNumCombs];
    for (int32_t k = 0; k < kNumCombs; ++k) {
        combLineL[k] = combL[k].samples.data();
        combLineR[k] = combR[k].samples.data();
        combMaskL[k] = combL[k].mask;
        combMaskR[k] = combR[k].mask;
        combDelayL[k] = uint32_t(combLength[k]);
        combDelayR[k] = uint32_t(combLength[k] + kRightCombOffset);
        filterL[k] = combFilterL[k];
        filterR[k] = combFilterR[k];
    }
    float* apLineL[kNumAllPasses];
    float* apLineR[kNumAllPasses];
    uint32_t apMaskL[kNumAllPasses], apMaskR[kNumAllPasses];
    uint32_t apDelayL[kNumAllPasses], apDelayR[kNumAllPasses];
    for (int32_t j = 0; j < kNumAllPasses; ++j) {
        apLineL[j] = allPassL[j].samples.data();
        apLineR[j] = allPassR[j].samples.data();
        apMaskL[j] = allPassL[j].mask;
        apMaskR[j] = allPassR[j].mask;
        apDelayL[j] = uint32_t(allPassLength[j]);
        apDelayR[j] = uint32_t(allPassLength[j] + kRightAllPassOffset);
    }
    float* preLine = preDelayLine.samples.data();
    const uint32_t preMask = preDelayLine.mask;
    const double preRead = std::clamp(preDelay, 0.0, double(preMask) - 2.0);
    const float fb = feedback, dampGain = damp, dryGain = 1.0f - damp, spread = width, wet = mix;
    const float smoothing = 0.15f + 0.85f * bright;
    float outL = outputL, outR = outputR;
    uint32_t pos = position;

    for (int32_t i = 0; i < n; ++i) {
        const float l = left[i], r = right[i];
        const uint32_t preNewest = pos & preMask;
        preLine[preNewest] = (l + r) / 2.0f;
        const float in = readFractional(preLine, preMask, preNewest, preRead) * kInputGain;

        float sumL = 0.0f, sumR = 0.0f;
        for (int32_t k = 0; k < kNumCombs; ++k) {
            const float readL = combLineL[k][(pos - combDelayL[k]) & combMaskL[k]];
            const float readR = combLineR[k][(pos - combDelayR[k]) & combMaskR[k]];
            filterL[k] = readL * dryGain + filterL[k] * dampGain;
            filterR[k] = readR * dryGain + filterR[k] * dampGain;
            combLineL[k][pos & combMaskL[k]] = in + filterL[k] * fb;
            combLineR[k][pos & combMaskR[k]] = in + filterR[k] * fb;
            sumL += readL;
            sumR += readR;
        }
        float xL = sumL, xR = sumR;
        for (int32_t j = 0; j < kNumAllPasses; ++j) {
            xL = allPass(xL, apLineL[j][(pos - apDelayL[j]) & apMaskL[j]], apLineL[j], pos & apMaskL[j]);
            xR = allPass(xR, apLineR[j][(pos - apDelayR[j]) & apMaskR[j]], apLineR[j], pos & apMaskR[j]);
        }
        outL += (xL - outL) * smoothing;
        outR += (xR - outR) * smoothing;

        const float mid = (outL + outR) / 2.0f;
        const float side = spread * (outL - outR) / 2.0f;
        left[i] = l + (mid + side - l) * wet;
        right[i] = r + (mid - side - r) * wet;
        ++pos;
    }
    for (int32_t k = 0; k < kNumCombs; ++k) {
        combFilterL[k] = filterL[k];
        combFilterR[k] = filterR[k];
    }
    outputL = outL;
    outputR = outR;
    position = pos;
}

} // namespace tessaline

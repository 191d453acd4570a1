// Reverb: line sizes from the sample rate, per-block feedback and gains, and the comb and all-pass loop.
#include "fx/Reverb.h"

#include <algorithm>
#include <cmath>

#include "dsp/Lanes.h"

namespace tessaline {
namespace {

constexpr float kInputGain = 0.12f;
constexpr float kAllPassGain = 0.5f;
constexpr double kReferenceRate = 44100.0;

// One comb's damping filter and the sample written back into its line, for one comb or four in lanes.
template <class T>
[[gnu::always_inline]] inline T combStep(T read, T& filter, T dryGain, T dampGain, T in, T fb)
{
    filter = read * dryGain + filter * dampGain;
    return in + filter * fb;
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
    preDelayLine.clear();
    clearState();
}

void Reverb::clearState()
{
    for (int32_t k = 0; k < kNumCombs; ++k)
        combFilterL[k] = combFilterR[k] = 0.0f;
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

// The combs damp in lanes where those give the scalar results (lanesExact: always on SSE2, in the plug-in's mode
// on NEON); anywhere else the scalar loop runs.
void Reverb::process(float* left, float* right, int32_t n)
{
    if (lanes::lanesExact())
        processBlock<true>(left, right, n);
    else
        processBlock<false>(left, right, n);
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
    // The four combs of a channel in the four lanes, each doing exactly the scalar operations.
    using lanes::Float4;
    const Float4 dry4 = lanes::splat4(dryGain), damp4 = lanes::splat4(dampGain), fb4 = lanes::splat4(fb);
    Float4 filterL = lanes::load4(combFilterL), filterR = lanes::load4(combFilterR);
    float filter[kCombLanes];
    for (int32_t k = 0; k < kNumCombs; ++k) {
        filter[k] = combFilterL[k];
        filter[kNumCombs + k] = combFilterR[k];
    }

    for (int32_t i = 0; i < n; ++i) {
        const float l = left[i], r = right[i];
        const uint32_t preNewest = pos & preMask;
        preLine[preNewest] = (l + r) / 2.0f;
        const float in = readFractional(preLine, preMask, preNewest, preRead) * kInputGain;

        float read[kCombLanes];
        for (int32_t k = 0; k < kCombLanes; ++k)
            read[k] = combs[size_t((pos - combDelay[k]) & combMask) * kCombLanes + size_t(k)];
        float* combRow = combs + size_t(pos & combMask) * kCombLanes;
        if constexpr (Lanes) {
            // Four reads into lanes: built from the loaded samples on SSE2, loaded from the row on NEON.
            auto row = [](const float* x) {
                return lanes::kSse2 ? lanes::set4(x[0], x[1], x[2], x[3]) : lanes::load4(x);
            };
            const Float4 in4 = lanes::splat4(in);
            lanes::store(combRow, combStep(row(read), filterL, dry4, damp4, in4, fb4));
            lanes::store(combRow + kNumCombs, combStep(row(read + kNumCombs), filterR, dry4, damp4, in4, fb4));
        } else {
            for (int32_t k = 0; k < kCombLanes; ++k)
                combRow[k] = combStep(read[k], filter[k], dryGain, dampGain, in, fb);
        }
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
    if constexpr (Lanes) {
        lanes::store(combFilterL, filterL);
        lanes::store(combFilterR, filterR);
    } else {
        for (int32_t k = 0; k < kNumCombs; ++k) {
            combFilterL[k] = filter[k];
            combFilterR[k] = filter[kNumCombs + k];
        }
    }
    outputL = outL;
    outputR = outR;
    position = pos;
}

} // namespace tessaline

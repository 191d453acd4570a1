// Output stage: stereo width, the always-running low and high cut one-poles, output gain, limiter and safety.
#pragma once

#include <cstdint>

#include "dsp/EngineSettings.h"

namespace tessaline {

struct OutputStage {
    static constexpr float kLimiterCeiling = 0.94406086f;   // -0.5 dB, bit pattern 0x3F71ADF9
    static constexpr double kLimiterReleaseSeconds = 0.08;
    static constexpr float kLowCutBypassHz = 21.0f;         // at or below: the low cut is bypassed
    static constexpr float kHighCutBypassHz = 19900.0f;     // at or above: the high cut is bypassed
    static constexpr float kSilenceThreshold = 1e-15f;

    double sampleRate = 44100.0;
    float width = 1.0f;
    float lowCutCoefficient = 0.0f, highCutCoefficient = 1.0f;
    double lowL = 0.0, lowR = 0.0, highL = 0.0, highR = 0.0;
    bool lowCutOn = false, highCutOn = false;
    float outputGain = 1.0f;
    bool limiterOn = true;
    float limiterEnvelope = 0.0f;
    float limiterCeiling = kLimiterCeiling;
    float limiterMakeUp = 1.0f;
    float limiterRelease = 0.0f;

    void prepare(double rateHz);   // release coefficient; clears the cut filters
    void clear();                  // cut filters and limiter envelope
    void update(const EngineSettings& s);
    // Width (when not 1), cuts, output gain, limiter (when on) and the safety stage, in that order.
    void process(float* left, float* right, int32_t n);
};

} // namespace tessaline

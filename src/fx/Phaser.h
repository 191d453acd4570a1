// Phaser: 2 to 12 first-order all-pass stages per channel swept by an LFO, with feedback.
#pragma once

#include <cstdint>

#include "dsp/EngineSettings.h"

namespace tessaline {

struct Phaser {
    static constexpr int32_t kMaxStages = 12;
    static constexpr int32_t kCoefficientInterval = 32;  // samples between coefficient updates

    float stateL[kMaxStages] = {};
    float stateR[kMaxStages] = {};
    float coefficientL[kMaxStages] = {};
    float coefficientR[kMaxStages] = {};
    double sampleRate = 44100.0;
    double phase = 0.0;
    double rate = 0.3;        // Hz
    double centre = 900.0;    // Hz
    double depth = 2.0;       // octaves of sweep, both ways together
    float feedback = 0.3f;
    int32_t stages = 6;
    int32_t countdown = 0;    // samples until the next coefficient update
    float mix = 0.0f;
    float lastL = 0.0f, lastR = 0.0f;
    bool on = false;          // skipped while the mix is at most 0.001

    // Break frequency of stage i for a sweep factor m, kept within 20 Hz and 0.45 x the sample rate.
    static double stageFrequency(double centreHz, double m, int32_t stage, double rateHz);
    // First-order all-pass coefficient (w - 1) / (w + 1), w = tan(pi f / sample rate).
    static float allPassCoefficient(double frequency, double rateHz);

    void prepare(double rateHz);
    void clear();  // all-pass states and feedback memories
    void update(const EngineSettings& s);
    void process(float* left, float* right, int32_t n);
    void updateCoefficients();
    // The pieces of an update: the two channels' sweep factors at an LFO phase, and one stage's coefficient.
    void sweepFactors(double atPhase, double& mL, double& mR) const;
    float stageCoefficient(double m, int32_t stage) const;
};

} // namespace tessaline

// Drive: four wave shapers with make-up gain, a DC blocker, a tone low-pass and a dry/wet mix.
#pragma once

#include <cstdint>

#include "dsp/EngineSettings.h"

namespace tessaline {

enum class DriveShape : int32_t { soft = 0, hard = 1, fold = 2, tube = 3 };

float driveShaper(DriveShape shape, float x);

struct Drive {
    float preGain = 1.0f;          // shared by both channels
    float postGain = 1.0f;         // 1 / sqrt(preGain)
    int32_t shape = 0;             // DriveShape, already reduced to 0..3
    float mix = 0.0f;
    float toneCoefficient = 0.0f;
    float toneL = 0.0f, toneR = 0.0f;
    float dcL = 0.0f, dcR = 0.0f;
    float lastShapedL = 0.0f, lastShapedR = 0.0f;
    bool on = false;               // skipped while the amount is at most 0.001

    void update(const EngineSettings& s, double sampleRate);
    void clear();  // tone, DC blocker and previous shaped sample
    void process(float* left, float* right, int32_t n);
};

} // namespace tessaline

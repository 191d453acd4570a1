// Bit-crush: quantisation to a continuous bit depth followed by a sample-and-hold at a reduced rate.
#pragma once

#include <cstdint>

#include "dsp/EngineSettings.h"

namespace tessaline {

struct BitCrusher {
    float levels = 32768.0f;       // 2^(bits - 1), need not be a whole power of two
    float quantiseMix = 0.0f;
    double phaseIncrement = 1.0;   // hold rate / sample rate
    double phase = 0.0;
    float heldL = 0.0f, heldR = 0.0f;
    float holdMix = 0.0f;
    bool on = false;               // skipped while the mix is at most 0.001

    void update(const EngineSettings& s, double sampleRate);
    void clear();  // hold phase and held values
    void process(float* left, float* right, int32_t n);
};

} // namespace tessaline

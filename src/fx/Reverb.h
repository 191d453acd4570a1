// Reverb: four damped feedback combs and two all-passes per channel, fed with a pre-delayed mono sum.
#pragma once

#include <cstdint>

#include "dsp/EngineSettings.h"
#include "fx/DelayBuffer.h"

namespace tessaline {

struct Reverb {
    static constexpr int32_t kNumCombs = 4;
    static constexpr int32_t kNumAllPasses = 2;
    static constexpr int32_t kCombBaseLength[kNumCombs] = {1116, 1188, 1277, 1356};  // samples at 44.1 kHz
    static constexpr int32_t kAllPassBaseLength[kNumAllPasses] = {556, 441};
    static constexpr int32_t kRightCombOffset = 23;     // right lines longer, for decorrelation
    static constexpr int32_t kRightAllPassOffset = 11;
    static constexpr int32_t kLineHeadroom = 64;
    static constexpr double kPreDelayBufferSeconds = 1.1;
    static constexpr double kMaximumPreDelaySeconds = 1.0;

    // The comb lines side by side, one row of kCombLanes per position (left combs then right combs, the lanes of
    // the comb loop), and the all-pass lines likewise (each all-pass's left then right, run one channel at a
    // time): a frame writes one row of each. Every line has the size of the longest, which leaves every read as it
    // would be with lines of their own, since each still lies less than a line behind its write.
    static constexpr int32_t kCombLanes = 2 * kNumCombs;
    static constexpr int32_t kAllPassLanes = 2 * kNumAllPasses;
    DelayBuffer combLines, allPassLines;
    uint32_t combLineMask = 0, allPassLineMask = 0;  // positions within a line
    DelayBuffer preDelayLine;
    uint32_t position = 0;   // common write position of every line, masked per line
    int32_t combLength[kNumCombs] = {};
    int32_t allPassLength[kNumAllPasses] = {};
    float combFilterL[kNumCombs] = {}, combFilterR[kNumCombs] = {};
    double sampleRate = 44100.0;
    double preDelay = 0.0;   // samples
    float feedback = 0.7f;
    float damp = 0.0f;
    float width = 1.0f;
    float mix = 0.0f;
    float bright = 0.6f;
    float outputL = 0.0f, outputR = 0.0f;
    bool on = false;         // skipped while the mix is at most 0.001

    // Comb feedback for a reverb size in seconds: 0.7 up to 0.98 on a logarithmic scale.
    static float feedbackForSize(float size);

    void prepare(double rateHz);
    void clear();  // empties every line and filter state, without allocating
    void clearState();  // the filter states and the write position, the lines left as they are
    void update(const EngineSettings& s);
    void process(float* left, float* right, int32_t n);
    template <bool Lanes>  // process, with or without lanes where that is a choice
    void processBlock(float* left, float* right, int32_t n);
    uint32_t combLineSize() const { return combLineMask + 1; }        // positions in each comb line
    uint32_t allPassLineSize() const { return allPassLineMask + 1; }  // positions in each all-pass line
};

} // namespace tessaline

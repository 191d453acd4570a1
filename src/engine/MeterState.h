// Output meters for the host's display: peak meters, a 12-band half-rate spectrum analyser, the pacing of the
// visual outputs and the values they last sent.
#pragma once

#include <cstdint>

namespace tessaline {

constexpr int32_t kNumAnalyserBands = 12;
constexpr int32_t kNumMeteredSlots = 8;
constexpr int32_t kOutputLevelSteps = 15;    // `vis_out` 0..15
constexpr int32_t kSpectrumLevelSteps = 11;  // `vis_spec_N` 0..11
constexpr int32_t kSlotFlashLength = 7;      // a slot that sounds shows 7, then counts down per update
constexpr int32_t kNotSent = -1;

// A duration in frames as an int32, saturating; 0 for a rate that is not a positive number.
int32_t framesIn(double seconds, double sampleRate);

// The analyser's bands, each a state-variable band pass and its peak envelope; stored field by field so that
// one frame updates all twelve bands in a loop the compiler can vectorise.
struct AnalyserBands {
    float g[kNumAnalyserBands] = {};
    float k[kNumAnalyserBands] = {};
    float a1[kNumAnalyserBands] = {};
    float a2[kNumAnalyserBands] = {};
    float a3[kNumAnalyserBands] = {};
    float ic1[kNumAnalyserBands] = {};
    float ic2[kNumAnalyserBands] = {};
    float envelope[kNumAnalyserBands] = {};
};

struct MeterState {
    float peakL = 0.0f, peakR = 0.0f;
    float peakDecay = 0.0f;
    bool analyserPhase = false;  // toggles every frame, across blocks; true frames are analysed
    AnalyserBands bands;
    float bandDecay = 0.0f;
    float bandWeight[kNumAnalyserBands] = {};
    int32_t visualCount = 0;
    int32_t visualInterval = 0;
    double sampleRate = 0.0;  // the usable rate last set up

    uint32_t lastSeenTrigger[kNumMeteredSlots] = {};
    int32_t flash[kNumMeteredSlots] = {};
    int32_t sentSlot[kNumMeteredSlots] = {kNotSent, kNotSent, kNotSent, kNotSent,
                                          kNotSent, kNotSent, kNotSent, kNotSent};
    int32_t sentNow = kNotSent, sentOrbit = kNotSent, sentArp = kNotSent, sentOut = kNotSent;
    int32_t sentSpec[kNumAnalyserBands] = {kNotSent, kNotSent, kNotSent, kNotSent, kNotSent, kNotSent,
                                           kNotSent, kNotSent, kNotSent, kNotSent, kNotSent, kNotSent};

    MeterState() { setUp(44100.0); }

    // Coefficients for a sample rate; meters and bands start from silence. A rate that is not a positive
    // number keeps the last usable one.
    void setUp(double rate);

    // Meters n output frames. A sample that is not a finite number counts as silence, so it can neither stick
    // a meter nor poison the analyser's filter states.
    void measure(const float* left, const float* right, int32_t n);

    // Counts n frames towards the next visual update; true when one is due.
    bool pace(int32_t n);

    // The output level on the 16-step 48 dB scale, and band k's level on the 12-step scale.
    int32_t outputLevel() const;
    int32_t spectrumLevel(int32_t band) const;

    // Sets peaks, band states and envelopes that have decayed below audibility to 0.
    void flushTiny();

    // Forgets what was sent, so the next update writes every output again.
    void forgetSent();
};

} // namespace tessaline

// Chorus: a multi-voice modulated delay with five modes (chorus, ensemble, flanger, vibrato, doubler).
#pragma once

#include <cstdint>

#include "dsp/EngineSettings.h"
#include "fx/DelayBuffer.h"

namespace tessaline {

constexpr int32_t kNumChorusModes = 5;  // "Chorus", "Ensemble", "Flanger", "Vibrato", "Doubler"

// One mode's fixed character.
struct ChorusModeInfo {
    double baseSeconds;
    double depthSeconds;
    int32_t voices;
    float feedbackOffset;   // feedback = offset + scale x knob
    float feedbackScale;
    bool wetOnly;           // any mix above 0 gives the delayed signal alone (pitch vibrato)
};

extern const ChorusModeInfo kChorusModes[kNumChorusModes];

struct Chorus {
    static constexpr double kBufferSeconds = 0.12;
    static constexpr double kMaximumDepthSeconds = 0.05;

    DelayBuffer bufferL, bufferR;
    uint32_t writeL = 0, writeR = 0;
    double sampleRate = 44100.0;
    double phase = 0.0;
    double rate = 0.6;          // Hz
    double baseDelay = 0.0;     // samples
    double depth = 0.0;         // samples
    double feedback = 0.0;
    double voiceSpread = 0.5;   // voices a quarter cycle apart
    double width = 0.8;         // right LFO up to half a cycle behind the left
    int32_t voices = 2;
    float wet = 0.0f;
    float lastWetL = 0.0f, lastWetR = 0.0f;
    bool on = false;            // skipped while the mix is at most 0.001

    void prepare(double rateHz);
    void clear();  // empties the lines and the feedback memories, without allocating
    void clearState();  // the feedback memories and write positions, the lines left as they are
    void update(const EngineSettings& s);
    void process(float* left, float* right, int32_t n);
};

} // namespace tessaline

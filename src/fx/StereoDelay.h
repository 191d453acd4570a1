// Stereo feedback delay: tempo-synced or free time, spread or ping-pong right line, tone low-pass on the input.
#pragma once

#include <cstdint>

#include "dsp/EngineSettings.h"
#include "fx/DelayBuffer.h"

namespace tessaline {

constexpr int32_t kNumDelayDivisions = 12;
extern const double kDelayDivisionBeats[kNumDelayDivisions];  // "1/32" ... "1 Bar"

// Left and right delay times in seconds for the settings at a tempo in beats per minute.
struct DelayTimes {
    double left;
    double right;
};
DelayTimes delayTimes(const EngineSettings& s, double tempo);

struct StereoDelay {
    static constexpr double kBufferSeconds = 4.2;
    static constexpr double kMaximumSeconds = 4.0;

    // The two lines side by side, left then right at each position: a frame writes both at once.
    DelayBuffer lines;
    uint32_t lineMask = 0;   // positions within a line
    uint32_t write = 0;      // the common write position of both lines
    double sampleRate = 44100.0;
    double delayL = 22050.0, delayR = 22050.0;  // samples
    float feedbackL = 0.0f, feedbackR = 0.0f;
    float wetL = 0.0f, wetR = 0.0f;
    float toneCoefficient = 1.0f;
    float toneL = 0.0f, toneR = 0.0f;
    bool pingPong = false;   // both lines take the mono sum
    bool on = false;         // runs while the mix is above 0.001 or a throw is above 0.01

    void prepare(double rateHz);
    void clear();  // empties the lines and the tone filters, without allocating
    void clearState();  // the tone filters and the write position, the lines left as they are
    // delayThrow is the chain's throw amount; the wet includes it and it decays here.
    void update(const EngineSettings& s, double tempo, float& delayThrow);
    void process(float* left, float* right, int32_t n);
};

} // namespace tessaline

// The engine's own oscillators, shared by all voices: filter LFO, vibrato, tremolo and auto-pan.
#pragma once

#include <cstdint>

#include "dsp/EngineSettings.h"

namespace tessaline {

// `lfoShape` choice indices.
enum LfoShape : int32_t {
    kLfoSine = 0,
    kLfoTriangle = 1,
    kLfoSawUp = 2,
    kLfoSawDown = 3,
    kLfoSquare = 4,
    kLfoRandom = 5,
    kLfoSmoothRandom = 6,
};

// "Smooth Rnd" follows its random target by this fraction per frame (a 2000-frame time constant).
constexpr float kSmoothRandomStep = 0.0005f;

// Per-frame phase increments for one renderBlock call.
struct ModulatorRates {
    double lfo = 0.0;
    double vibrato = 0.0;
    double tremolo = 0.0;
    double autoPan = 0.0;
    // kSmoothRandomStep under "Smooth Rnd", 0 otherwise: the smoothed value then holds still without a branch.
    float smoothing = 0.0f;
};

ModulatorRates modulatorRatesFor(const EngineSettings& settings, double tempo, double sampleRate);

// The filter LFO's output for its shape at the given phase.
float lfoShapeValue(int32_t shape, double phase, float holdValue, float smoothedValue);

// Vibrato, tremolo and auto-pan phases: advance, then wrap once they reach a full cycle.
inline void advancePhase(double& phase, double increment) {
    phase += increment;
    if (phase >= 1.0) phase -= 1.0;
}

// Tremolo gain from the tremolo sine: 1 at the trough, 1 − depth at the crest.
inline float tremoloGain(float depth, float sine) { return 1.0f - depth * 0.5f * (sine + 1.0f); }

} // namespace tessaline

// Rates and shapes of the engine's filter LFO, vibrato, tremolo and auto-pan oscillators.
#include "engine/EngineModulators.h"

#include "dsp/FastMath.h"
#include "engine/LfoSyncs.h"

namespace tessaline {

ModulatorRates modulatorRatesFor(const EngineSettings& settings, double tempo, double sampleRate) {
    ModulatorRates rates;
    // A negative choice counts as free running, so the zero length at index 0 of the beat table
    // never becomes a divisor below.
    const int32_t sync = settings.lfoSync < 0 ? 0 : settings.lfoSync;
    if (sync == 0) {
        rates.lfo = settings.lfoRate / sampleRate;
    } else {
        // Cycles per frame: 120 BPM at 48000 Hz with choice 5, one beat long, gives 2 / 48000 / 1,
        // a cycle every 24000 frames.
        rates.lfo = tempo / 60.0 / sampleRate / lfoSyncBeats(sync);
    }
    rates.vibrato = settings.vibRate / sampleRate;
    rates.tremolo = settings.tremRate / sampleRate;
    rates.autoPan = settings.panRate / sampleRate;
    rates.smoothing = settings.lfoShape == kLfoSmoothRandom ? kSmoothRandomStep : 0.0f;
    return rates;
}

// The triangle and saws need a phase in [0, 1) to stay within -1..1; only the sine wraps it
// itself.
float lfoShapeValue(int32_t shape, double phase, float holdValue, float smoothedValue) {
    const double p = phase;
    switch (shape) {
    case kLfoTriangle: return float(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    case kLfoSawUp: return float(2.0 * p - 1.0);
    case kLfoSawDown: return float(1.0 - 2.0 * p);
    case kLfoSquare: return p < 0.5 ? 1.0f : -1.0f;
    case kLfoRandom: return holdValue;
    case kLfoSmoothRandom: return smoothedValue;
    // Shape values outside the list also come out as a sine.
    default: return fastSine(phase);
    }
}

} // namespace tessaline

// The two modulation LFOs of the mod matrix: free or locked to the host position, with fresh random values
// at every cycle.
#include "engine/ModLfo.h"

#include <cmath>

#include "engine/EngineModulators.h"
#include "dsp/FastMath.h"
#include "engine/LfoSyncs.h"

namespace tessaline {
namespace {

constexpr double kFallbackTempo = 120.0;
constexpr double kFallbackSampleRate = 44100.0;

bool usable(double x) { return std::isfinite(x) && x > 0.0; }

} // namespace

bool ModLfo::advance(const ModLfoClock& clock, int32_t sync, double rateHz)
{
    // One NaN in the phase would keep it NaN for good, so unusable host values never reach it.
    const double sampleRate = usable(clock.sampleRate) ? clock.sampleRate : kFallbackSampleRate;
    const double tempo = usable(clock.tempo) ? clock.tempo : kFallbackTempo;
    const bool running = clock.running && std::isfinite(clock.position);
    const int32_t division = sync < 0 ? 0 : sync;
    const double beats = lfoSyncBeats(division);
    const double frames = clock.frames > 0 ? double(clock.frames) : 0.0;

    double g;
    bool crossed = false;  // the host position is in another cycle than at the last locked block
    if (running && division > 0) {
        // The phase within the cycle also while a count-in runs at negative positions, where the remainder of a
        // division would be negative and every block would look like a jump.
        const double cycles = clock.position / beats;
        double whole = std::floor(cycles);
        g = cycles - whole;
        if (!std::isfinite(g)) return false;  // a position so large that its cycle count overflows
        if (g >= 1.0) {                       // just below a cycle line the difference rounds up to the line
            whole += 1.0;
            g = 0.0;
        }
        crossed = locked && whole != hostCycle;
        hostCycle = whole;
        locked = true;
    } else {
        const double f = division > 0 ? (tempo / 60.0) / beats : rateHz;
        g = phase + frames / sampleRate * f;
        if (!std::isfinite(g)) return false;
        locked = false;
    }

    // A step back by more than half a cycle is a jump of the host position, also within one cycle.
    const bool wrapped = crossed || g >= 1.0 || g < phase - 0.5;
    phase = g - std::floor(g);
    if (phase >= 1.0) phase = 0.0;  // a tiny negative g rounds up to a whole cycle
    return wrapped;
}

float ModLfo::value(int32_t shape) const
{
    switch (shape) {
    case kLfoSine:
        return float(std::sin(kTwoPi * phase));
    case kLfoSmoothRandom: {
        const double t = phase;
        return float(double(previousTarget) + double(target - previousTarget) * (t * t * (3.0 - 2.0 * t)));
    }
    default:
        // Triangle, the saws, square and sample-and-hold have the filter LFO's shapes.
        return lfoShapeValue(shape, phase, held, 0.0f);
    }
}

} // namespace tessaline

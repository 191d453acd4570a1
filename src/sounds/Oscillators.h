// Phase accumulators and the oscillator shapes of the built-in sounds: polyBLEP saw and pulse, stepped triangle, square.
#pragma once

#include <cmath>

namespace tessaline::sounds {

// A phase in cycles. The recipe advances it before reading it in the same sample; every increment a recipe uses is
// below one cycle, so a single subtraction wraps it.
struct PhaseAccumulator {
    double phase = 0.0;

    double advance(double increment) {
        phase = phase + increment;
        if (phase >= 1.0) phase = phase - 1.0;
        return phase;
    }
};

// Polynomial band-limited step residual around the wrap of a phase p with increment dt.
inline double polyBlep(double p, double dt) {
    if (p < dt) {
        const double u = p / dt;
        return 2.0 * u - u * u - 1.0;
    }
    if (p > 1.0 - dt) {
        const double u = (p - 1.0) / dt;
        return u * u + 2.0 * u + 1.0;
    }
    return 0.0;
}

// Band-limited saw -1..1 at phase p.
inline double blepSaw(double p, double dt) { return (2.0 * p - 1.0) - polyBlep(p, dt); }

// Band-limited pulse of duty w: +1 while p < w, the falling edge at w smoothed by the residual of the shifted phase.
inline double blepPulse(double p, double dt, double w) {
    double q = p - w;
    if (q < 0.0) q = q + 1.0;
    const double level = p < w ? 1.0 : -1.0;
    return level + polyBlep(p, dt) - polyBlep(q, dt);
}

// Triangle stepped to eighths: sixteen levels from -1 to 7/8 (1 only at exactly half a cycle).
inline double quantisedTriangle(double p) {
    const double tri = p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    return std::floor(8.0 * tri) / 8.0;
}

// Square of amplitude a from the phase alone, +a in the first half of the cycle; no residual.
inline double naiveSquare(double p, double a) { return p < 0.5 ? a : -a; }

// A band-limited saw on its own accumulator at a fixed frequency.
struct BlepSawOsc {
    PhaseAccumulator phase;
    double dt;

    BlepSawOsc(double hz, double rate) : dt(hz / rate) {}
    double next() { return blepSaw(phase.advance(dt), dt); }
};

// A band-limited pulse on its own accumulator; the increment (hz / rate) is the caller's where the pitch moves.
struct BlepPulseOsc {
    PhaseAccumulator phase;

    double next(double dt, double w) { return blepPulse(phase.advance(dt), dt, w); }
};

} // namespace tessaline::sounds

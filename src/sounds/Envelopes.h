// Envelope shapes of the built-in sounds, as functions of the time t in seconds.
#pragma once

#include <algorithm>
#include <cmath>

namespace tessaline::sounds {

// exp(-t / tau): a decay with time constant tau that starts at 1.
inline double decay(double t, double tau) { return std::exp(-t / tau); }

// Linear rise over a seconds, then an exponential decay with time constant d starting from 1.
inline double adEnvelope(double t, double a, double d) { return t < a ? t / a : std::exp(-(t - a) / d); }

// Attack ramp: linear from 0 to 1 over a seconds, then 1.
inline double attackRamp(double t, double a) { return std::min(1.0, t / a); }

// Hold at 1 until the release time, then restart from 0, climb back to 1 within 1 ms and decay with time constant d.
inline double holdRelease(double t, double releaseTime, double d) {
    return t < releaseTime ? 1.0 : adEnvelope(t - releaseTime, 0.001, d);
}

} // namespace tessaline::sounds

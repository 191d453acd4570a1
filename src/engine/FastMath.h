// Cheap waveshaping helpers shared by the engine oscillators and the effects: parabolic sine and soft clip.
#pragma once

#include <cmath>

namespace tessaline {

// Sine of a phase in cycles, from two parabolas; error below 0.1 % of full scale.
inline float fastSine(double phase) {
    const double p = phase - std::floor(phase);
    const double a = p >= 0.5 ? p - 0.5 : p;
    const float t = float(2.0 * a);
    const float y = 4.0f * t * (1.0f - t);
    const float s = y + 0.225f * (y * y - y);
    return p < 0.5 ? s : -s;
}

// Rational soft clipper: unity slope at 0, reaches ±1 at ±3 and stays there.
inline float softClip(float y) {
    if (y > 3.0f) return 1.0f;
    if (y < -3.0f) return -1.0f;
    return y * (y * y + 27.0f) / (9.0f * y * y + 27.0f);
}

} // namespace tessaline

// Cheap sine, soft clipper, exact floor and round, and the circle constants shared by the voice path and the
// effect chain.
#pragma once

#include <cmath>
#include <cstdint>

namespace tessaline {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// std::floor without a library call for the values phases take; the same result for every input.
[[gnu::always_inline]] inline double floorExact(double x)
{
    if (!(std::fabs(x) < 2147483648.0))
        return std::floor(x);   // huge or not a number
    const double t = double(int32_t(x));   // toward zero
    return t > x ? t - 1.0 : std::copysign(t, x);
}

// std::round of a float (halves away from zero) without a library call; the same result for every input.
// Selects rather than branches, so that a loop of them can be vectorised.
[[gnu::always_inline]] inline float roundExact(float x)
{
    const bool fractional = std::fabs(x) < 8388608.0f;   // from 2^23 on (and for inf and NaN) x is its own round
    const float t = float(int32_t(fractional ? x : 0.0f));   // toward zero; x - t is exact below 2^23
    const float away = t + std::copysign(1.0f, x);
    const float r = std::copysign(std::fabs(x - t) >= 0.5f ? away : t, x);
    return fractional ? r : x;
}

// The parabola of fastSine for the phase less its floor, evaluated in single precision.
[[gnu::always_inline]] inline float sineOfReducedPhase(double p)
{
    const double a = p >= 0.5 ? p - 0.5 : p;
    const float t = float(2.0 * a);
    const float y = 4.0f * t * (1.0f - t);
    const float s = y + 0.225f * (y * y - y);
    return p < 0.5 ? s : -s;
}

// Parabolic approximation of sin(2 pi phase), phase in cycles (any real value). The phase is reduced
// in double precision, the parabola itself is evaluated in single precision.
[[gnu::always_inline]] inline float fastSine(double phase)
{
    return sineOfReducedPhase(phase - floorExact(phase));
}

// fastSine, bit for bit, for a phase known to lie in [0, 2^31) (not -0): there the floor is a truncation.
[[gnu::always_inline]] inline float fastSineOfNonNegative(double phase)
{
    return sineOfReducedPhase(phase - double(int32_t(phase)));
}

// Rational tanh-like saturation: odd, reaches exactly +-1 at +-3 and stays there beyond.
[[gnu::always_inline]] inline float softClip(float y)
{
    if (y > 3.0f)
        return 1.0f;
    if (y < -3.0f)
        return -1.0f;
    const float y2 = y * y;
    return y * (y2 + 27.0f) / (9.0f * y2 + 27.0f);
}

} // namespace tessaline

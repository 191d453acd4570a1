// Cheap sine, soft clipper, exact floor and round, and the circle constants shared by the voice path and the
// effect chain. The kernels are written once over a scalar or a lane type (dsp/Lanes.h); the float and double
// instances are their definitions, and every lane gives exactly what they give.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/Lanes.h"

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
// Selects rather than branches, so that it runs in lanes as well.
template <class T>
[[gnu::always_inline]] inline T roundExact(T x)
{
    using namespace lanes;
    const auto fractional = abs(x) < constant<T>(8388608.0f);  // from 2^23 on (and for inf and NaN) x is its own round
    const T t = truncate(keepOrZero(fractional, x));   // toward zero; x - t is exact below 2^23
    const T away = t + copysign(constant<T>(1.0f), x);
    const T r = copysign(select(abs(x - t) >= constant<T>(0.5f), away, t), x);
    return select(fractional, r, x);
}

// The parabola of fastSine for t = 2 × (the phase less its floor, less a half in the upper half cycle), in single
// precision; negated (select) for the upper half.
template <class T>
[[gnu::always_inline]] inline T sineParabola(T t)
{
    using namespace lanes;
    const T y = constant<T>(4.0f) * t * (constant<T>(1.0f) - t);
    return y + constant<T>(0.225f) * (y * y - y);
}

// The parabola of fastSine for the phase less its floor, evaluated in single precision.
[[gnu::always_inline]] inline float sineOfReducedPhase(double p)
{
    const double a = p >= 0.5 ? p - 0.5 : p;
    const float s = sineParabola(float(2.0 * a));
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
template <class T>
[[gnu::always_inline]] inline T softClip(T y)
{
    using namespace lanes;
    if constexpr (std::is_same_v<T, float>) {  // a scalar skips the rational beyond the corners
        if (y > 3.0f)
            return 1.0f;
        if (y < -3.0f)
            return -1.0f;
    }
    const T y2 = y * y;
    const T v = y * (y2 + constant<T>(27.0f)) / (constant<T>(9.0f) * y2 + constant<T>(27.0f));
    return select(y > constant<T>(3.0f), constant<T>(1.0f), select(y < constant<T>(-3.0f), constant<T>(-1.0f), v));
}

} // namespace tessaline

// Trapezoidal state-variable filter, low-pass output, in double precision.
#pragma once

#include "sounds/SoundConstants.h"

#include <algorithm>
#include <cmath>

namespace tessaline::sounds {

struct SvfLowPass {
    double k;            // damping, 1 / Q
    double g = 0.0;      // warped cutoff
    double a1 = 1.0;
    double ga1 = 0.0;    // g * a1
    double g2a1 = 0.0;   // g^2 * a1
    double ic1 = 0.0;
    double ic2 = 0.0;

    explicit SvfLowPass(double q) : k(1.0 / q) {}

    // The cutoff is clamped to 0.45 of the rate. A fixed cutoff is set once; a moving one before every sample.
    void setCutoff(double fc, double rate) {
        g = std::tan(std::min(fc, 0.45 * rate) * kWarpPi / rate);
        a1 = 1.0 / (1.0 + g * (g + k));
        ga1 = g * a1;
        g2a1 = g * g * a1;
    }

    double process(double x) {
        const double d = x - ic2;
        const double band = a1 * ic1 + ga1 * d;
        const double low = ic2 + ga1 * ic1 + g2a1 * d;
        ic1 = 2.0 * band - ic1;
        ic2 = 2.0 * low - ic2;
        return low;
    }

    double process(double x, double fc, double rate) {
        setCutoff(fc, rate);
        return process(x);
    }
};

} // namespace tessaline::sounds

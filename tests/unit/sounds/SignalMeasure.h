// Pitch measurements on rendered signals for the built-in sound tests: zero crossings and autocorrelation.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace tessaline::soundtest {

// Times (in samples, linearly interpolated) where the signal rises through zero within [begin, end).
inline std::vector<double> risingCrossings(const std::vector<float>& x, size_t begin, size_t end) {
    std::vector<double> crossings;
    for (size_t i = begin + 1; i < end && i < x.size(); ++i) {
        const double a = x[i - 1], b = x[i];
        if (a < 0.0 && b >= 0.0) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    return crossings;
}

// Mean frequency from the first to the last rising zero crossing in [begin, end); 0 when there are fewer than two.
inline double crossingFrequency(const std::vector<float>& x, size_t begin, size_t end, double rate) {
    const std::vector<double> c = risingCrossings(x, begin, end);
    if (c.size() < 2) return 0.0;
    return static_cast<double>(c.size() - 1) * rate / (c.back() - c.front());
}

// Period in samples of the window [begin, begin + length) by normalised autocorrelation: the shortest lag whose peak
// reaches 90 % of the best one (so a sub-octave never wins), refined by a parabola.
inline double autocorrelationPeriod(const std::vector<float>& x, size_t begin, size_t length, size_t minLag,
                                    size_t maxLag) {
    std::vector<double> r(maxLag + 2, 0.0);
    for (size_t lag = minLag - 1; lag <= maxLag + 1; ++lag) {
        double sxy = 0.0, sxx = 0.0, syy = 0.0;
        for (size_t i = begin; i < begin + length; ++i) {
            const double a = x[i], b = x[i + lag];
            sxy += a * b;
            sxx += a * a;
            syy += b * b;
        }
        r[lag] = sxx > 0.0 && syy > 0.0 ? sxy / std::sqrt(sxx * syy) : 0.0;
    }
    double best = 0.0;
    for (size_t lag = minLag; lag <= maxLag; ++lag) best = std::max(best, r[lag]);
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            const double l = r[lag - 1], m = r[lag], h = r[lag + 1];
            const double f = l - 2.0 * m + h;
            return static_cast<double>(lag) + (std::fabs(f) > 1e-12 ? 0.5 * (l - h) / f : 0.0);
        }
    }
    return 0.0;
}

// Fundamental in Hz of the window [t0, t1) seconds, searched between 40 Hz and 2 kHz.
inline double autocorrelationPitch(const std::vector<float>& x, double rate, double t0, double t1) {
    const auto begin = static_cast<size_t>(t0 * rate);
    const auto maxLag = static_cast<size_t>(rate / 40.0);
    const auto length = static_cast<size_t>((t1 - t0) * rate) - maxLag - 2;
    const double period = autocorrelationPeriod(x, begin, length, static_cast<size_t>(rate / 2000.0), maxLag);
    return period > 0.0 ? rate / period : 0.0;
}

} // namespace tessaline::soundtest

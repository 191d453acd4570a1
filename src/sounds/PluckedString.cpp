// Karplus-Strong plucked string: period and excitation.
#include "sounds/PluckedString.h"

#include <cmath>

namespace tessaline::sounds {

namespace {
uint32_t periodFor(double hz, double rate) {
    const double p = std::round(rate / hz);
    // A rate too low for one sample per period still gets a one-sample loop rather than an empty one.
    if (!(p >= 1.0)) return 1;
    if (p > 16777216.0) return 16777216;
    return static_cast<uint32_t>(p);
}
} // namespace

PluckedString::PluckedString(double hz, double rate) : period(periodFor(hz, rate)), line(period, 0.0f) {}

void PluckedString::excite(RenderNoise& noise, bool smooth) {
    line.assign(period, 0.0f);
    for (uint32_t i = 0; i < period; ++i) line[i] = noise.next();
    if (smooth) {
        for (uint32_t i = 1; i < period; ++i) line[i] = static_cast<float>((static_cast<double>(line[i]) + static_cast<double>(line[i - 1])) * 0.5);
    }
    readIndex = 0;
}

} // namespace tessaline::sounds

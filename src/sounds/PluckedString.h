// Karplus-Strong plucked string: a noise-filled delay line of one period with a two-point averaging loop.
#pragma once

#include "sounds/RenderNoise.h"

#include <cstdint>
#include <vector>

namespace tessaline::sounds {

class PluckedString {
public:
    // The period is rate / hz rounded half away from zero (169 samples for middle C at 44,100 Hz), at least 1.
    PluckedString(double hz, double rate);

    // Fills the delay line with one period of noise draws in order; if smooth, each value is averaged in place with
    // the already smoothed one before it. The read position returns to the start.
    void excite(RenderNoise& noise, bool smooth);

    // One sample: the value read, times gain; the loop writes c * (value + next value) in its place.
    double next(double c, double gain) {
        const float cur = line[readIndex];
        const uint32_t j = readIndex + 1 == period ? 0 : readIndex + 1;
        line[readIndex] = static_cast<float>(c * (static_cast<double>(cur) + static_cast<double>(line[j])));
        readIndex = j;
        return gain * cur;
    }

    uint32_t periodSamples() const { return period; }

private:
    uint32_t period;
    uint32_t readIndex = 0;
    std::vector<float> line;
};

} // namespace tessaline::sounds

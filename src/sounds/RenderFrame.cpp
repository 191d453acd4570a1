// Normalisation and end fade of a rendered built-in sound.
#include "sounds/RenderFrame.h"

#include <algorithm>

namespace tessaline::sounds {

void normaliseAndFade(float* left, float* right, int32_t frames, double rate) {
    if (frames <= 0) return;
    float peak = 1e-6f;
    for (int32_t n = 0; n < frames; ++n) peak = std::max(peak, std::max(std::fabs(left[n]), std::fabs(right[n])));
    const float gain = kBuiltinPeak / peak;

    // The frame count is valid, so rate * 0.05 (below rate * length) fits too.
    const int32_t fadeLen = static_cast<int32_t>(rate * kBuiltinFadeSeconds);
    const int32_t fullGainEnd = std::min(frames, frames - fadeLen + 1);  // frames from here on are faded
    for (int32_t n = 0; n < fullGainEnd; ++n) {
        left[n] *= gain;
        right[n] *= gain;
    }
    for (int32_t n = std::max(fullGainEnd, int32_t{0}); n < frames; ++n) {
        const float g = gain * static_cast<float>(frames - n) / static_cast<float>(fadeLen);
        left[n] *= g;
        right[n] *= g;
    }
}

} // namespace tessaline::sounds

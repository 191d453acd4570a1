// The per-sample frame around a built-in recipe: time, float rounding, stereo widening; then normalisation and fade.
#pragma once

#include "sounds/SoundConstants.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace tessaline::sounds {

class SharedRenderTables;

// What a recipe is built from: its catalogue index (which seeds its noise), the render rate, and the tables of the
// bank it is rendered for (none for a sound rendered alone; the values are the same either way).
struct RecipeContext {
    uint32_t index = 0;
    double rate = 44100.0;
    double c2Hz = pitchFromA440(kSemitonesC2);
    double c4Hz = pitchFromA440(kSemitonesC4);
    const SharedRenderTables* tables = nullptr;
};

// The widening of the Wide sounds: the two channels swing +-12 % against each other at 0.7 Hz.
inline constexpr double kWideDepth = 0.12;
inline constexpr double kWideRateHz = 0.7;

// The widening w at time t: left = x (1 + w), right = x (1 - w).
inline float wideningAt(double t) { return static_cast<float>(kWideDepth * std::sin(kTwoPi * kWideRateHz * t)); }

// Fills frames samples of both channels from the recipe, a callable giving one double value per time t in seconds;
// a recipe that reads shared tables takes the frame number n beside t. The widening comes from the first
// wideningFrames values of widening, and is computed past them.
template <bool Wide, class Recipe>
void renderRecipeFrames(Recipe& recipe, double rate, float* left, float* right, int32_t frames,
                        const float* widening = nullptr, int32_t wideningFrames = 0) {
    for (int32_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        float x;
        if constexpr (std::is_invocable_v<Recipe&, double, int32_t>) {
            x = static_cast<float>(recipe(t, n));
        } else {
            x = static_cast<float>(recipe(t));
        }
        if constexpr (Wide) {
            const float w = n < wideningFrames ? widening[n] : wideningAt(t);
            left[n] = x * (1.0f + w);
            right[n] = x * (1.0f - w);
        } else {
            left[n] = x;
            right[n] = x;
        }
    }
}

// Level every built-in sound peaks at, and the length of its closing fade.
inline constexpr float kBuiltinPeak = 0.707f;
inline constexpr double kBuiltinFadeSeconds = 0.05;

// Scales both channels so the loudest sample sits at 0.707, and fades the last fadeLen - 1 frames out linearly: the
// frame at frames - fadeLen keeps full gain, the last one gets gain / fadeLen.
void normaliseAndFade(float* left, float* right, int32_t frames, double rate);

} // namespace tessaline::sounds

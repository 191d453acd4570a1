// Pitches and literal constants shared by the built-in sound recipes.
#pragma once

#include <cmath>

namespace tessaline::sounds {

// 2 pi as used wherever a phase in cycles or a frequency becomes an angle.
inline constexpr double kTwoPi = 6.283185307179586;
// The pi of the low-pass filter's frequency warping (deliberately the short literal).
inline constexpr double kWarpPi = 3.14159265;

// Middle C (MIDI 60), the pitch of the recipes 0..31, and its angular frequency in rad/s.
inline constexpr double kMiddleCHz = 261.6255653;
inline constexpr double kMiddleCOmega = kTwoPi * kMiddleCHz;  // 1643.8419078755135

// C3 of "Acid Bass", given as a literal.
inline constexpr double kC3Hz = 130.8127826502993;

// The recipes 32..47 tune from A440: 440 * 2^(semitones / 12).
inline double pitchFromA440(double semitones) { return 440.0 * std::pow(2.0, semitones / 12.0); }
inline constexpr double kSemitonesC2 = -33.0;  // MIDI 36
inline constexpr double kSemitonesC4 = -9.0;   // MIDI 60, equal to middle C to within 1e-9 Hz

} // namespace tessaline::sounds

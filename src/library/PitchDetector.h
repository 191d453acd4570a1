// Pitch detection of a sample: a YIN-style period estimator run on up to four windows after the onset.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Sample.h"

namespace tessaline {

constexpr int kPitchWindowFrames = 2048;
constexpr double kPitchMinHz = 30.0;
constexpr double kPitchMaxHz = 1500.0;

// Estimates the period of x in the window [start, start + window). Fails when the window and the longest lag
// do not fit in the signal, or when no lag is periodic enough.
bool estimatePeriod(const std::vector<double>& x, int64_t start, int window, double sampleRate,
                    double& frequency, double& aperiodicity);

// Detects the sample's pitch as a MIDI note (18..108, may be fractional) with a confidence in 0..1.
bool detectPitch(const Sample& sample, float& note, float* confidence = nullptr);

} // namespace tessaline

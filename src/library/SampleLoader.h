// Builds a playable Sample from a library file: length limit, stereo mapping, root decision and end fade.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Sample.h"
#include "library/WaveReader.h"

namespace tessaline {

constexpr int kMinSampleFrames = 64;
constexpr double kMaxSampleSeconds = 8.0;
constexpr double kEndFadeSeconds = 0.01;
constexpr float kConfidentDetection = 0.85f; // a detection this sure keeps its fraction and beats the name
constexpr float kLowestRaisedNote = 36.0f;   // detections below this are taken an octave too low, except bass
constexpr float kNoDetection = -1.0f;

struct RootChoice {
    float rootNote = 60.0f;
    bool rootKnown = false;
};

// Combines a pitch detection (note kNoDetection when none) with the key in the file name (pitch class -1
// when none, octave kNoOctave when the key has no octave digit) for a sample of the given category.
RootChoice decideRoot(float detectedNote, float confidence, int keyClass, int keyOctave, int32_t category);

// Builds a sample named `name` from decoded audio (whose channels it consumes); the rules of loadSampleFile.
SamplePtr buildSample(DecodedAudio& audio, const std::string& name, int32_t category, float rootHint);

// Reads, decodes and analyses a sample file. A root hint above 0 is taken as the root; otherwise the root is
// decided from pitch detection and the file name. Empty when the file cannot be read or decoded or holds
// fewer than 64 frames.
SamplePtr loadSampleFile(const std::string& path, int32_t category, float rootHint);

} // namespace tessaline

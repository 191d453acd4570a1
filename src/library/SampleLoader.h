// Builds a playable Sample from a library file: length limit, stereo mapping, root decision and end fade.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Sample.h"
#include "library/NoteNames.h"
#include "library/WaveLayout.h"
#include "library/WaveReader.h"

namespace tessaline {

constexpr int kMinSampleFrames = 64;
constexpr double kMaxSampleSeconds = 8.0;
constexpr double kEndFadeSeconds = 0.01;
constexpr float kConfidentDetection = 0.85f; // a detection this sure keeps its fraction and beats the name
constexpr float kLowestRaisedNote = 36.0f;   // detections below this are taken an octave too low, except bass
constexpr float kNoDetection = -1.0f;

// What decided a sample's root, for tools that explain a load.
enum class RootRule {
    IndexFile,      // the root hint (the index file's root)
    Detection,      // pitch detection alone, or with a name key it agrees with or is sure enough to overrule
    DetectionToKey, // the detection moved to the nearest note of the name's key
    NameKey,        // the name's key, with nothing detected
    Fallback,       // nothing known: 60, rootKnown false
};

struct RootChoice {
    float rootNote = 60.0f;
    bool rootKnown = false;
    RootRule rule = RootRule::Fallback;
};

// How one file loaded, for tools that explain a load; the plug-in passes none.
struct LoadReport {
    WaveProblem problem = WaveProblem::None; // NoWholeFrame also for a file shorter than kMinSampleFrames
    bool tooShort = false;                   // decoded, but fewer than kMinSampleFrames frames
    WaveFormat format;                       // as the file states it
    int channels = 0;                        // the file's channel count
    RootRule rule = RootRule::Fallback;
    float detectedNote = kNoDetection;       // kNoDetection when the detector found nothing (or did not run)
    float confidence = 0.0f;
    int keyClass = -1;                       // the name's key, -1 for none
    int keyOctave = kNoOctave;               // its octave digit, kNoOctave for none
};

// Combines a pitch detection (note kNoDetection when none) with the key in the file name (pitch class -1
// when none, octave kNoOctave when the key has no octave digit) for a sample of the given category.
RootChoice decideRoot(float detectedNote, float confidence, int keyClass, int keyOctave, int32_t category);

// Builds a sample named `name` from decoded audio (whose channels it consumes); the rules of loadSampleFile.
SamplePtr buildSample(DecodedAudio& audio, const std::string& name, int32_t category, float rootHint,
                      LoadReport* report = nullptr);

// Reads, decodes and analyses a sample file. A root hint above 0 is taken as the root; otherwise the root is
// decided from pitch detection and the file name. Empty when the file cannot be read or decoded or holds
// fewer than 64 frames.
// report, when given, receives why a load failed or how the root was decided.
SamplePtr loadSampleFile(const std::string& path, int32_t category, float rootHint, LoadReport* report = nullptr);

} // namespace tessaline

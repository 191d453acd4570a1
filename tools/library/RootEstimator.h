// A sample's root measured over the whole sound: YIN frames across the sustain, their consensus, and octave
// checks against the difference functions of all frames. Slower than the instrument's load-time detection, for
// writing index files ahead of time.
#pragma once

#include <string>
#include <vector>

namespace tessaline {

constexpr double kRootLowestHz = 25.0;      // a little below MIDI 21 (27.5 Hz), so a flat A0 is still seen
constexpr double kRootHighestHz = 4500.0;   // a little above MIDI 108 (4186 Hz)
constexpr double kRootConfident = 0.65;     // at or above this an estimate is written as the root
constexpr double kRootMaxSeconds = 60.0;    // the part of a file that is analysed

struct RootEstimate {
    bool measured = false;    // some frames had a pitch
    double note = 0.0;        // MIDI note, fractional (cents as decimals)
    double confidence = 0.0;  // 0..1: the share of the sound's frames that agree, times their periodicity
    int frames = 0;           // frames with sound in them
    int agreeing = 0;         // frames whose own pitch is the note, in any octave
    int octaves = 0;          // how far the checks over the whole sound moved the frames' consensus, in octaves
    std::string doubt;        // why the estimate is not confident, "" when it is

    bool confident() const { return measured && doubt.empty(); }
};

// Estimates the root of a mono signal at sampleRate.
RootEstimate estimateRoot(const std::vector<double>& mono, double sampleRate);

// Reads the first kRootMaxSeconds of a WAVE file (its first two channels mixed) and estimates its root; a file
// that cannot be read gives no estimate, with the reason as its doubt.
RootEstimate estimateFileRoot(const std::string& path);

} // namespace tessaline

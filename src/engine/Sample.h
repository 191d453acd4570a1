// One playable sound: immutable once it reaches a slot, shared by reference count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaline {

struct Sample {
    std::vector<float> left;   // nominal range -1..+1
    std::vector<float> right;  // same length as left; a mono source fills both with the same data
    double sampleRate = 44100.0;
    int32_t frames = 0;
    float rootNote = 60.0f;    // MIDI note at which the sound plays at its own pitch
    bool rootKnown = false;    // false while rootNote is only the 60.0 fallback
    std::string name;
};

using SamplePtr = std::shared_ptr<const Sample>;

} // namespace tessaline

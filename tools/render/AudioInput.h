// Reads an audio file (anything libsndfile reads: WAV, FLAC, Ogg ...) as the input an effect plug-in is fed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

struct AudioInput {
    int sampleRate = 0;
    std::vector<std::vector<float>> channels;  // one vector per channel, all of `frames` samples
    int64_t frames = 0;
};

// Refuses files longer than maxSeconds, without channels, or that libsndfile cannot read, with a reason.
bool readAudioInput(const std::string& path, double maxSeconds, AudioInput& input, std::string& error);

} // namespace tessaline

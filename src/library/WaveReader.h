// RIFF WAVE reading: whole-file bytes, the WAVE decoder and the display stem of a file name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

// What the decoder hands to the sample loader: the file's rate and its channels, de-interleaved.
struct DecodedAudio {
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;
};

constexpr int kMaxWaveChannels = 16;

// Reads the whole file into bytes (emptied first); false, with bytes empty, when it cannot be opened or read
// or is not a regular file.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

// Decodes RIFF WAVE bytes: 8, 16, 24 or 32-bit integer PCM or 32-bit float, 1 to 16 channels, plain or
// extensible. True when at least one whole frame was decoded; otherwise out holds no channels.
bool decodeWave(const uint8_t* data, size_t size, DecodedAudio& out);
bool decodeWave(const std::vector<uint8_t>& bytes, DecodedAudio& out);

// The part of a path after its last '/' and before the last '.' of that remainder.
std::string fileStem(const std::string& path);

} // namespace tessaline

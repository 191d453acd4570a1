// Writes rendered blocks through libsndfile into a WAV file (32-bit float or 24-bit integer), a FLAC file
// (24-bit) or an Ogg Vorbis file, chosen by the file's extension.
#pragma once

#include "RenderOptions.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace tessaline {

class AudioWriter {
public:
    AudioWriter() = default;
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // format applies to WAV files only.
    bool open(const std::string& path, int sampleRate, int channels, WavFormat format, std::string& error);
    // Non-finite samples are written as 0 and counted.
    bool write(const float* const* channels, int frames, std::string& error);
    bool close(std::string& error);

    int64_t framesWritten() const { return framesWritten_; }
    int64_t nonFiniteSamples() const { return nonFinite_; }

private:
    SNDFILE* file_ = nullptr;
    std::string path_;
    int channels_ = 0;
    int64_t framesWritten_ = 0;
    int64_t nonFinite_ = 0;
    std::vector<float> interleaved_;
};

} // namespace tessaline

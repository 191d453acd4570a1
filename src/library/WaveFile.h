// Reading a sample file from disk without holding more of it than the sample will keep.
#pragma once

#include <cstddef>
#include <string>

#include "library/WaveLayout.h"
#include "library/WaveReader.h"

namespace tessaline {

// How much of a file to keep: the first `seconds` at the file's own rate, but never fewer than `minFrames`
// frames (so a length check after reading sees what a whole decode would), of the first `channels` channels.
struct WaveExtent {
    double seconds;
    size_t minFrames;
    size_t channels;
};

// Decodes the kept extent of the WAVE file at path, reading only the chunk headers and those frames, so a file
// of any size costs no more than the part that is kept. The result equals decodeWave of the whole file cut to
// the extent. False, with no channels,
// when the file cannot be opened (or is not a regular file), is not a supported WAVE file or holds no whole
// frame; a file that shrinks while it is read keeps the whole frames read before the cut.
// problem and format, when given, receive why it failed and the format the file states (zeros when none).
bool readWaveFile(const std::string& path, const WaveExtent& extent, DecodedAudio& out,
                  WaveProblem* problem = nullptr, WaveFormat* format = nullptr);

} // namespace tessaline

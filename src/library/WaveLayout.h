// Where a RIFF WAVE file keeps its frames: the chunk walk, shared by the in-memory decoder and the file reader.
#pragma once

#include <cstdint>
#include <cstring>

#include "library/WaveReader.h"

namespace tessaline {

struct WaveFormat {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
};

struct WaveLayout {
    WaveFormat format;
    uint64_t frameStart = 0;   // byte offset of the first frame
    uint64_t usableBytes = 0;  // frame bytes present in the file, at most the data chunk's size

    uint64_t bytesPerSample() const { return format.bitsPerSample / 8u; }
    uint64_t frameBytes() const { return uint64_t(format.channels) * bytesPerSample(); }
};

// True for 8, 16, 24 or 32-bit integer PCM and 32-bit float, 1 to 16 channels, a rate above 0.
bool waveFormatSupported(const WaveFormat& format);

// Converts frameCount interleaved frames of a file with fileChannels channels into the first keptChannels
// channels of out, starting at frame firstFrame of each (the vectors are already that long).
void convertWaveFrames(const WaveFormat& format, const uint8_t* frames, size_t frameCount, size_t fileChannels,
                       size_t keptChannels, DecodedAudio& out, size_t firstFrame);

// Why a file gave no frames, for tools that explain a failed load; the plug-in itself reports nothing.
enum class WaveProblem {
    None,
    CannotOpen,         // missing, unreadable or not a regular file
    NotWave,            // no RIFF/WAVE header
    BrokenChunks,       // a chunk runs past the end of the file before the "data" chunk
    UnsupportedFormat,  // no "fmt " chunk before "data", or a format, depth, channel count or rate not read
    NoWholeFrame,       // the data chunk holds less than one frame
};

// Walks the chunks of a file of source.size() bytes, read through source.read(offset, bytes, count) (false
// when those bytes cannot be read), up to the "data" chunk; true when the format found before it is supported.
// problem, when given, receives why it failed; layout.format holds what was found even then.
template <typename Source>
bool walkWave(const Source& source, WaveLayout& layout, WaveProblem* problem = nullptr)
{
    WaveProblem ignored;
    WaveProblem& why = problem ? *problem : ignored;
    why = WaveProblem::NotWave;
    constexpr uint16_t kFormatExtensible = 0xFFFE;
    auto u16 = [](const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); };
    auto u32 = [](const uint8_t* p) {
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    };
    const uint64_t size = source.size();
    uint8_t head[12];
    if (size < 12 || !source.read(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0 || size < 20)
        return false;

    // Offsets are 64-bit so that a chunk size near 4 GiB cannot wrap on a 32-bit target.
    WaveFormat format;
    uint64_t header = 12;
    uint64_t dataOffset = 20;
    for (;;) {
        uint8_t chunk[8];
        why = WaveProblem::BrokenChunks;
        if (!source.read(header, chunk, 8))
            return false;
        const uint32_t chunkSize = u32(chunk + 4);
        const uint64_t remainder = size - dataOffset;
        if (std::memcmp(chunk, "data", 4) == 0) {
            layout.frameStart = dataOffset;
            layout.usableBytes = chunkSize < remainder ? chunkSize : remainder;
            break;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && chunkSize >= 16 && remainder >= 16) {
            uint8_t fmt[26];
            const bool extended = chunkSize >= 26 && remainder >= 26;
            if (!source.read(dataOffset, fmt, extended ? 26 : 16))
                return false;
            format.tag = u16(fmt);
            format.channels = u16(fmt + 2);
            format.sampleRate = u32(fmt + 4);
            format.bitsPerSample = u16(fmt + 14);
            if (extended && format.tag == kFormatExtensible)
                format.tag = u16(fmt + 24);
        }
        header = dataOffset + chunkSize + (chunkSize & 1u);
        dataOffset = header + 8;
        if (dataOffset > size)
            return false;
    }
    layout.format = format;
    why = waveFormatSupported(format) ? WaveProblem::None : WaveProblem::UnsupportedFormat;
    return why == WaveProblem::None;
}

// A whole file already in memory, as a source for walkWave.
struct MemorySource {
    const uint8_t* data;
    size_t bytes;
    uint64_t size() const { return bytes; }
    bool read(uint64_t offset, uint8_t* out, size_t count) const
    {
        if (offset > bytes || count > bytes - offset)
            return false;
        std::memcpy(out, data + offset, count);
        return true;
    }
};

} // namespace tessaline

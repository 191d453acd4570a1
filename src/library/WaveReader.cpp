// RIFF WAVE reading: whole-file bytes, the chunk walk, format checks and sample conversion.
#include "library/WaveReader.h"

#include "library/RegularFile.h"
#include "library/WaveLayout.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tessaline {

namespace {

constexpr size_t kReadChunkBytes = 16384;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;

// Builds the value byte by byte, low byte first as RIFF stores it, so the result depends neither
// on the machine's byte order nor on the alignment of p.
uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// One converter per sample format, chosen once per file so the frame loop has no format branch.
struct Pcm8 {
    static constexpr size_t bytes = 1;
    // 8-bit WAVE samples are unsigned with 128 as silence: byte 0 gives -1.0, 128 gives 0.0 and
    // 255 gives 0.9921875.
    static float convert(const uint8_t* p) { return float(int(p[0]) - 128) * 0.0078125f; }
};
struct Pcm16 {
    static constexpr size_t bytes = 2;
    // The cast to int16_t brings the sign back before scaling by 1/32768, so 0x8000 becomes -1.0
    // and 0x4000 becomes 0.5.
    static float convert(const uint8_t* p) { return float(int16_t(readU16(p))) * 0.000030517578125f; }
};
struct Pcm24 {
    static constexpr size_t bytes = 3;
    static float convert(const uint8_t* p)
    {
        int32_t v = int32_t(p[0]) | (int32_t(p[1]) << 8) | (int32_t(p[2]) << 16);
        // Bit 23 is the sign of a 24-bit sample. Subtracting 2^24 extends it: 0xFFFFFF is 16777215
        // and becomes -1, and 0x800000 becomes -8388608, which scales to exactly -1.0.
        if (v & 0x800000)
            v -= 0x1000000;
        return float(v) * 1.1920928955078125e-7f;
    }
};
struct Pcm32 {
    static constexpr size_t bytes = 4;
    // A float holds 24 significant bits, so large values are rounded: 0x7FFFFFFF comes out as
    // exactly 1.0.
    static float convert(const uint8_t* p) { return float(int32_t(readU32(p))) * 4.656612873077392578125e-10f; }
};
struct Float32 {
    static constexpr size_t bytes = 4;
    // A NaN or infinity would poison every recursive filter and effect it reaches, so it reads as silence.
    static float convert(const uint8_t* p)
    {
        const uint32_t bits = readU32(p);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return std::isfinite(v) ? v : 0.0f;
    }
};

// De-interleaves one channel at a time: src starts at the channel's sample in the first frame and
// then steps by whole frames. With 16-bit stereo a frame is 4 bytes, so channel 1 reads at bytes
// 2, 6, 10. keptChannels must not exceed fileChannels, or src would run into the next frame.
template <typename Format>
void convertFrames(const uint8_t* frames, size_t frameCount, size_t fileChannels, size_t keptChannels,
                   DecodedAudio& out, size_t firstFrame)
{
    const size_t frameBytes = fileChannels * Format::bytes;
    for (size_t c = 0; c < keptChannels; ++c) {
        float* dst = out.channels[c].data() + firstFrame;
        const uint8_t* src = frames + c * Format::bytes;
        for (size_t i = 0; i < frameCount; ++i, src += frameBytes)
            dst[i] = Format::convert(src);
    }
}

} // namespace

// A format that passes has at least one channel and at least one byte per sample, so the frame
// size that callers divide by cannot be zero.
bool waveFormatSupported(const WaveFormat& f)
{
    if (f.channels < 1 || f.channels > kMaxWaveChannels || f.sampleRate == 0)
        return false;
    if (f.tag == kFormatFloat)
        return f.bitsPerSample == 32;
    if (f.tag == kFormatPcm)
        return f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32;
    return false;
}

// Expects a format that passed waveFormatSupported: the last branch takes whatever is left as
// 32-bit integer PCM without checking the depth.
void convertWaveFrames(const WaveFormat& format, const uint8_t* frames, size_t frameCount, size_t fileChannels,
                       size_t keptChannels, DecodedAudio& out, size_t firstFrame)
{
    if (format.tag == kFormatFloat)
        convertFrames<Float32>(frames, frameCount, fileChannels, keptChannels, out, firstFrame);
    else if (format.bitsPerSample == 8)
        convertFrames<Pcm8>(frames, frameCount, fileChannels, keptChannels, out, firstFrame);
    else if (format.bitsPerSample == 16)
        convertFrames<Pcm16>(frames, frameCount, fileChannels, keptChannels, out, firstFrame);
    else if (format.bitsPerSample == 24)
        convertFrames<Pcm24>(frames, frameCount, fileChannels, keptChannels, out, firstFrame);
    else
        convertFrames<Pcm32>(frames, frameCount, fileChannels, keptChannels, out, firstFrame);
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    std::FILE* file = openRegularFile(path);
    if (!file)
        return false;
    uint8_t chunk[kReadChunkBytes];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end of the file and on an error, so only ferror tells them
    // apart, and it has to be asked before the file is closed. After an error the bytes read so
    // far are dropped.
    const bool failed = std::ferror(file) != 0;
    if (failed)
        bytes.clear();
    std::fclose(file);
    return !failed;
}

bool decodeWave(const uint8_t* data, size_t size, DecodedAudio& out)
{
    out.sampleRate = 44100.0;
    out.channels.clear();
    const MemorySource source{data, size};
    WaveLayout layout;
    if (!walkWave(source, layout))
        return false;
    out.sampleRate = double(layout.format.sampleRate);
    // The division drops an incomplete last frame: 10 usable bytes with 4-byte frames give 2
    // frames. In a truncated file usableBytes counts only what is present, so the conversion stays
    // inside data.
    const size_t frameCount = size_t(layout.usableBytes / layout.frameBytes());
    if (frameCount == 0)
        return false;
    const size_t channelCount = layout.format.channels;
    out.channels.assign(channelCount, std::vector<float>(frameCount, 0.0f));
    convertWaveFrames(layout.format, data + layout.frameStart, frameCount, channelCount, channelCount, out, 0);
    return true;
}

bool decodeWave(const std::vector<uint8_t>& bytes, DecodedAudio& out)
{
    return decodeWave(bytes.data(), bytes.size(), out);
}

std::string fileStem(const std::string& path)
{
    // The directory is cut off before the dot is searched, so a dot in a folder name cannot
    // shorten the result: "kits.v2/Bass.C2.wav" gives "Bass.C2", and "kits.v2/Bass" gives "Bass".
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

} // namespace tessaline

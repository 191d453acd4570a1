// RIFF WAVE reading: whole-file bytes, the chunk walk, format checks and sample conversion.
#include "library/WaveReader.h"

#include "library/RegularFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tessaline {

namespace {

constexpr size_t kReadChunkBytes = 16384;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool idIs(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

struct WaveFormat {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
};

bool formatSupported(const WaveFormat& f)
{
    if (f.channels < 1 || f.channels > kMaxWaveChannels || f.sampleRate == 0)
        return false;
    if (f.tag == kFormatFloat)
        return f.bitsPerSample == 32;
    if (f.tag == kFormatPcm)
        return f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 24 || f.bitsPerSample == 32;
    return false;
}

// One converter per sample format, chosen once per file so the frame loop has no format branch.
struct Pcm8 {
    static constexpr size_t bytes = 1;
    static float convert(const uint8_t* p) { return float(int(p[0]) - 128) * 0.0078125f; }
};
struct Pcm16 {
    static constexpr size_t bytes = 2;
    static float convert(const uint8_t* p) { return float(int16_t(readU16(p))) * 0.000030517578125f; }
};
struct Pcm24 {
    static constexpr size_t bytes = 3;
    static float convert(const uint8_t* p)
    {
        int32_t v = int32_t(p[0]) | (int32_t(p[1]) << 8) | (int32_t(p[2]) << 16);
        if (v & 0x800000)
            v -= 0x1000000;
        return float(v) * 1.1920928955078125e-7f;
    }
};
struct Pcm32 {
    static constexpr size_t bytes = 4;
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

template <typename Format>
void convertFrames(const uint8_t* frames, size_t frameCount, size_t channelCount, DecodedAudio& out)
{
    const size_t frameBytes = channelCount * Format::bytes;
    for (size_t c = 0; c < channelCount; ++c) {
        float* dst = out.channels[c].data();
        const uint8_t* src = frames + c * Format::bytes;
        for (size_t i = 0; i < frameCount; ++i, src += frameBytes)
            dst[i] = Format::convert(src);
    }
}

} // namespace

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
    if (size < 12 || !idIs(data, "RIFF") || !idIs(data + 8, "WAVE") || size < 20)
        return false;

    // Offsets are 64-bit so that a chunk size near 4 GiB cannot wrap on a 32-bit target.
    WaveFormat format;
    uint64_t header = 12;
    uint64_t dataOffset = 20;
    uint64_t frameStart = 0;
    uint64_t usableBytes = 0;
    bool foundData = false;
    while (!foundData) {
        const uint8_t* chunk = data + header;
        const uint32_t chunkSize = readU32(chunk + 4);
        const uint64_t remainder = uint64_t(size) - dataOffset;
        if (idIs(chunk, "data")) {
            frameStart = dataOffset;
            usableBytes = chunkSize < remainder ? chunkSize : remainder;
            foundData = true;
            break;
        }
        if (idIs(chunk, "fmt ") && chunkSize >= 16 && remainder >= 16) {
            const uint8_t* fmt = data + dataOffset;
            format.tag = readU16(fmt);
            format.channels = readU16(fmt + 2);
            format.sampleRate = readU32(fmt + 4);
            format.bitsPerSample = readU16(fmt + 14);
            if (chunkSize >= 26 && format.tag == kFormatExtensible && remainder >= 26)
                format.tag = readU16(fmt + 24);
        }
        header = dataOffset + chunkSize + (chunkSize & 1u);
        dataOffset = header + 8;
        if (dataOffset > size)
            return false;
    }

    if (!formatSupported(format))
        return false;
    out.sampleRate = double(format.sampleRate);
    const size_t channelCount = format.channels;
    const size_t frameBytes = channelCount * (format.bitsPerSample / 8u);
    const size_t frameCount = size_t(usableBytes / frameBytes);
    if (frameCount == 0)
        return false;

    out.channels.assign(channelCount, std::vector<float>(frameCount, 0.0f));
    const uint8_t* frames = data + frameStart;
    if (format.tag == kFormatFloat)
        convertFrames<Float32>(frames, frameCount, channelCount, out);
    else if (format.bitsPerSample == 8)
        convertFrames<Pcm8>(frames, frameCount, channelCount, out);
    else if (format.bitsPerSample == 16)
        convertFrames<Pcm16>(frames, frameCount, channelCount, out);
    else if (format.bitsPerSample == 24)
        convertFrames<Pcm24>(frames, frameCount, channelCount, out);
    else
        convertFrames<Pcm32>(frames, frameCount, channelCount, out);
    return true;
}

bool decodeWave(const std::vector<uint8_t>& bytes, DecodedAudio& out)
{
    return decodeWave(bytes.data(), bytes.size(), out);
}

std::string fileStem(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

} // namespace tessaline

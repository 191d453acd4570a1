// Byte-level WAVE fixtures and scratch files for the library tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace tessaline::test {

using Bytes = std::vector<uint8_t>;

inline void putU16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void putU32(Bytes& b, uint32_t v)
{
    putU16(b, v & 0xFFFF);
    putU16(b, v >> 16);
}

inline void putId(Bytes& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(id[i]));
}

// One chunk: id, size (the payload's unless given), payload, and the pad byte after an odd payload.
inline Bytes chunk(const char* id, const Bytes& payload, int64_t declaredSize = -1, bool pad = true)
{
    Bytes b;
    putId(b, id);
    putU32(b, declaredSize < 0 ? uint32_t(payload.size()) : uint32_t(declaredSize));
    b.insert(b.end(), payload.begin(), payload.end());
    if (pad && (payload.size() & 1))
        b.push_back(0);
    return b;
}

// The 16 bytes of a plain "fmt " payload.
inline Bytes fmtPayload(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    Bytes b;
    putU16(b, tag);
    putU16(b, channels);
    putU32(b, rate);
    putU32(b, rate * channels * (bits / 8));
    putU16(b, uint16_t(channels * (bits / 8)));
    putU16(b, bits);
    return b;
}

// The 40 bytes of an extensible "fmt " payload whose sub-format starts with subTag; cut to `length` bytes.
inline Bytes fmtExtensiblePayload(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits,
                                  size_t length = 40)
{
    Bytes b = fmtPayload(0xFFFE, channels, rate, bits);
    putU16(b, 22);        // extension size
    putU16(b, bits);      // valid bits
    putU32(b, 0);         // channel mask
    putU16(b, subTag);    // first two bytes of the sub-format identifier
    const uint8_t guidRest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), guidRest, guidRest + 14);
    b.resize(length);
    return b;
}

// "RIFF", a size (the true one unless given), "WAVE" and the chunks in order.
inline Bytes riff(const std::vector<Bytes>& chunks, int64_t declaredSize = -1)
{
    Bytes body;
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    putId(b, "RIFF");
    putU32(b, declaredSize < 0 ? uint32_t(body.size() + 4) : uint32_t(declaredSize));
    putId(b, "WAVE");
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline Bytes floatBytes(const std::vector<float>& interleaved)
{
    Bytes b(interleaved.size() * 4);
    std::memcpy(b.data(), interleaved.data(), b.size());
    return b;
}

inline Bytes pcm16Bytes(const std::vector<int16_t>& interleaved)
{
    Bytes b;
    for (const int16_t v : interleaved)
        putU16(b, uint16_t(v));
    return b;
}

// A complete 32-bit float file of the given channels (all of one length).
inline Bytes floatWave(const std::vector<std::vector<float>>& channels, uint32_t rate)
{
    std::vector<float> interleaved;
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    for (size_t i = 0; i < frames; ++i)
        for (const auto& c : channels)
            interleaved.push_back(c[i]);
    return riff({chunk("fmt ", fmtPayload(3, uint16_t(channels.size()), rate, 32)),
                 chunk("data", floatBytes(interleaved))});
}

inline std::vector<float> sineTone(double hz, double rate, size_t frames, double amplitude = 0.5,
                                   size_t silentLead = 0)
{
    std::vector<float> v(frames, 0.0f);
    for (size_t i = silentLead; i < frames; ++i)
        v[i] = float(amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * double(i - silentLead) / rate));
    return v;
}

// A scratch folder removed with its files when the fixture goes.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp")
                              + "/tessaline-test-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        path_ = mkdtemp(buffer.data()) ? buffer.data() : "";
    }
    ~ScratchFolder()
    {
        for (const std::string& f : files_)
            std::remove(f.c_str());
        rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }

    std::string write(const std::string& name, const void* data, size_t size)
    {
        const std::string full = path_ + "/" + name;
        if (std::FILE* f = std::fopen(full.c_str(), "wb")) {
            if (size > 0)
                std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        files_.push_back(full);
        return full;
    }
    void adopt(const std::string& path) { files_.push_back(path); } // removed with the folder

    std::string write(const std::string& name, const Bytes& bytes) { return write(name, bytes.data(), bytes.size()); }
    std::string write(const std::string& name, const std::string& text)
    {
        return write(name, text.data(), text.size());
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

} // namespace tessaline::test

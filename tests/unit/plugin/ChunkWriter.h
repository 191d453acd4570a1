// Builds state chunks byte by byte for tests, independent of the plug-in's own writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testing_plugin {

// Appends fields to one byte vector; each call returns the writer, so a chunk reads as a chain:
// header first, then its entries. The count in the header is whatever the caller passes and need
// not match the entries that follow. The free read functions decode the same little-endian layout.
struct ChunkWriter {
    std::vector<uint8_t> bytes;

    ChunkWriter& raw(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    ChunkWriter& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    ChunkWriter& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    ChunkWriter& header(uint32_t version, uint32_t count) { return raw("MPCP").u32(version).u32(count); }
    ChunkWriter& entry(const std::string& id, float plain)
    {
        // One byte holds the length, so an id of 256 characters would be written with length 0.
        bytes.push_back(uint8_t(id.size()));
        return raw(id).f32(plain);
    }
    ChunkWriter& entry(const std::string& id, float plain, float normalised) { return entry(id, plain).f32(normalised); }
};

inline uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

inline float readF32(const uint8_t* p)
{
    const uint32_t bits = readU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

} // namespace testing_plugin

// A state chunk as the tests read it, independently of the plug-in's own code: entries by id and slot paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaline::test {

struct ChunkEntry {
    std::string id;
    uint32_t plainBits = 0;
    uint32_t normalisedBits = 0;  // version 2 only
    float plain() const;
    float normalised() const;
};

struct ChunkView {
    uint32_t version = 0;
    std::vector<ChunkEntry> entries;
    bool hasSlotPaths = false;        // the instrument's block, "TSL1" and its paths, was present
    std::vector<std::string> paths;   // one per slot present in the block
    // The entry with this id, or null.
    const ChunkEntry* find(const std::string& id) const;
};

// Reads a whole chunk; false (with a reason) when it is not one complete chunk in the format the plug-in writes.
bool readChunk(const std::vector<uint8_t>& bytes, ChunkView& view, std::string& reason);

// The slot paths of a chunk (eight empty strings when it has none).
std::vector<std::string> slotPaths(const std::vector<uint8_t>& bytes);

} // namespace tessaline::test

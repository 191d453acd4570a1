// Reading state chunks byte by byte, little-endian whatever the machine.
#include "common/ChunkView.h"

#include <cstring>

namespace tessaline::test {
namespace {

// Decodes a serialized parameter state into a ChunkView, moving one Reader cursor forward through
// header, entries and extra block. Reader.u32 and Reader.text do no bounds checks of their own, so
// readChunk has to ask has() or compare against the block's end before each read. Any failure
// fills in the reason and returns false, leaving whatever was decoded so far in the view.
constexpr size_t kSlots = 8;

struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;

    // Testing n against the size first keeps the subtraction from wrapping; at + n is avoided
    // because it could overflow for a huge n.
    bool has(size_t n) const { return n <= bytes.size() && at <= bytes.size() - n; }
    uint32_t u32()
    {
        const uint32_t v = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                           uint32_t(bytes[at + 3]) << 24;
        at += 4;
        return v;
    }
    std::string text(size_t n)
    {
        std::string s(reinterpret_cast<const char*>(bytes.data() + at), n);
        at += n;
        return s;
    }
};

float fromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

float ChunkEntry::plain() const { return fromBits(plainBits); }
float ChunkEntry::normalised() const { return fromBits(normalisedBits); }

const ChunkEntry* ChunkView::find(const std::string& id) const
{
    for (const ChunkEntry& e : entries)
        if (e.id == id) return &e;
    return nullptr;
}

bool readChunk(const std::vector<uint8_t>& bytes, ChunkView& view, std::string& reason)
{
    view = ChunkView{};
    Reader r{bytes};
    if (!r.has(12) || std::memcmp(bytes.data(), "MPCP", 4) != 0) {
        reason = "no chunk header";
        return false;
    }
    r.at = 4;
    view.version = r.u32();
    const uint32_t count = r.u32();
    for (uint32_t i = 0; i < count; ++i) {
        if (!r.has(1)) {
            reason = "cut before entry " + std::to_string(i);
            return false;
        }
        const size_t n = bytes[r.at++];
        // Checks id and values in one go: a 5-byte id needs 13 more bytes in version 2 and 9 in
        // version 1.
        if (!r.has(n + (view.version >= 2 ? 8 : 4))) {
            reason = "cut inside entry " + std::to_string(i);
            return false;
        }
        ChunkEntry e;
        e.id = r.text(n);
        e.plainBits = r.u32();
        if (view.version >= 2) e.normalisedBits = r.u32();
        view.entries.push_back(e);
    }
    if (!r.has(4)) {
        reason = "no extra block length";
        return false;
    }
    const uint32_t extra = r.u32();
    if (!r.has(extra)) {
        reason = "extra block cut";
        return false;
    }
    const size_t end = r.at + extra;
    if (extra >= 4 && std::memcmp(bytes.data() + r.at, "TSL1", 4) == 0) {
        view.hasSlotPaths = true;
        r.at += 4;
        while (r.at + 4 <= end) {
            const uint32_t p = r.u32();
            // The loop condition guarantees that the cursor is still at or before end after the
            // length is read, so this subtraction cannot wrap.
            if (p > end - r.at) {
                reason = "slot path cut";
                return false;
            }
            view.paths.push_back(r.text(p));
        }
    }
    if (end != bytes.size()) {
        reason = "bytes after the extra block";
        return false;
    }
    return true;
}

std::vector<std::string> slotPaths(const std::vector<uint8_t>& bytes)
{
    ChunkView view;
    std::string reason;
    if (!readChunk(bytes, view, reason)) return std::vector<std::string>(kSlots);
    // Pads a short list with empty strings and drops paths beyond the eighth, so callers can index
    // all eight slots.
    view.paths.resize(kSlots);
    return view.paths;
}

} // namespace tessaline::test

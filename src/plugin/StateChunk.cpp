// The plug-in state chunk: every parameter keyed by its id, then the plug-in's own extra block.
#include "plugin/ParamMapping.h"
#include "plugin/Plugin.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace mpc {
namespace {

constexpr uint8_t kChunkMagic[4] = {'M', 'P', 'C', 'P'};
constexpr uint32_t kChunkVersion = 2;
constexpr uint32_t kFirstVersionWithNormalised = 2;
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kMaxIdBytes = 255;
constexpr float kPlainAgreement = 0.0001f;  // relative tolerance between a stored plain and normalised value

void appendU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(v >> shift));
}

void appendFloat(std::vector<uint8_t>& out, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    appendU32(out, bits);
}

uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float readFloat(const uint8_t* p)
{
    const uint32_t bits = readU32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

const std::vector<uint8_t>& Plugin::buildChunk()
{
    chunkBuffer.clear();
    for (const uint8_t byte : kChunkMagic) chunkBuffer.push_back(byte);
    appendU32(chunkBuffer, kChunkVersion);
    appendU32(chunkBuffer, uint32_t(params.size()));
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string& id = params[i].id;
        const std::size_t n = id.size() < kMaxIdBytes ? id.size() : kMaxIdBytes;
        chunkBuffer.push_back(uint8_t(n));
        chunkBuffer.insert(chunkBuffer.end(), id.begin(), id.begin() + std::ptrdiff_t(n));
        appendFloat(chunkBuffer, toPlain(params[i], loadCell(values[i])));
        appendFloat(chunkBuffer, loadCell(values[i]));
    }
    std::vector<uint8_t> extra;
    saveExtraState(extra);
    appendU32(chunkBuffer, uint32_t(extra.size()));
    chunkBuffer.insert(chunkBuffer.end(), extra.begin(), extra.end());
    return chunkBuffer;
}

namespace {

// The normalised value to store for a parameter's entry. The stored position wins while it agrees with the plain
// value; after a range change the plain value decides.
float normalisedFor(const ParamInfo& info, float plain, bool hasStored, float stored)
{
    if (hasStored && stored >= 0.0f && stored <= 1.0f &&
        std::fabs(toPlain(info, stored) - plain) <= (std::fabs(plain) + 1.0f) * kPlainAgreement) {
        return stored;
    }
    return clampNormalised(toNormalised(info, plain));
}

// Where a chunk's extra block lies; null when it is missing or cut.
struct ExtraBlock {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Walks every entry of the parameter list in order, handing each known parameter's index and normalised value to
// `apply`. False, with the walk stopped, when the bytes are not a chunk or the list is cut.
template <typename Apply>
bool walkChunk(const uint8_t* bytes, std::size_t size, const std::vector<ParamInfo>& params, ExtraBlock& extra,
               Apply&& apply)
{
    if (bytes == nullptr || size < kHeaderBytes || std::memcmp(bytes, kChunkMagic, sizeof kChunkMagic) != 0) {
        return false;
    }
    const uint32_t chunkVersion = readU32(bytes + 4);
    const uint32_t entryCount = readU32(bytes + 8);
    const bool hasNormalised = chunkVersion >= kFirstVersionWithNormalised;
    const uint64_t entryValueBytes = hasNormalised ? 8 : 4;
    const uint64_t end = size;
    uint64_t p = kHeaderBytes;
    std::size_t next = 0;  // the parameter the next entry most likely names
    for (uint32_t e = 0; e < entryCount; ++e) {
        if (p >= end) return false;
        const uint64_t n = bytes[p];
        const uint64_t valueAt = p + 1 + n;
        if (valueAt + entryValueBytes > end) return false;
        const char* id = reinterpret_cast<const char*>(bytes + p + 1);
        const auto holdsId = [&params, id, n](std::size_t i) {
            return params[i].id.size() == n && std::memcmp(params[i].id.data(), id, std::size_t(n)) == 0;
        };
        // A chunk lists the parameters in registry order, so the one after the last match is tried first (ids
        // are unique, so a match there is the only one); an entry out of that order falls back to the search.
        std::size_t i = next < params.size() && holdsId(next) ? next : 0;
        while (i < params.size() && !holdsId(i)) ++i;
        if (i < params.size()) {
            const float stored = hasNormalised ? readFloat(bytes + valueAt + 4) : 0.0f;
            apply(i, normalisedFor(params[i], readFloat(bytes + valueAt), hasNormalised, stored));
            next = i + 1;
        }
        p = valueAt + entryValueBytes;
    }
    // The extra block is the plug-in's own: a complete parameter list with a missing or cut block still loads.
    if (p + 4 <= end) {
        const uint32_t extraLength = readU32(bytes + p);
        if (extraLength != 0 && p + 4 + extraLength <= end) extra = ExtraBlock{bytes + p + 4, extraLength};
    }
    return true;
}

} // namespace

// All or nothing: the whole chunk is checked before any of it is applied, so a chunk that is cut or is no chunk
// changes nothing, and the host's "failed" is the truth.
bool Plugin::loadChunk(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    ExtraBlock extra;
    if (!walkChunk(bytes, size, params, extra, [](std::size_t, float) {})) return false;
    const StateLoadScope loading(*this);
    walkChunk(bytes, size, params, extra, [this](std::size_t index, float normalised) {
        storeCell(values[index], normalised);
        if (hooksChange(index)) parameterChanged(int32_t(index), toPlain(params[index], normalised));
    });
    if (extra.data != nullptr) loadExtraState(extra.data, extra.size);
    markStateDirty();
    return true;
}

} // namespace mpc

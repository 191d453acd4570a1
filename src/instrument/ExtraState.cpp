// The instrument's block in the state chunk: the sample file behind each slot.
#include "instrument/Tessaline.h"

#include <cstring>

#include "plugin/HostQuirks.h"

namespace tessaline {
namespace {

constexpr uint8_t kExtraMagic[4] = {'T', 'S', 'L', '1'};

void appendU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(v >> shift));
}

uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void clearRequest(std::atomic<uint32_t>& word)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    word.store(0, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

} // namespace

void Tessaline::saveExtraState(std::vector<uint8_t>& buffer)
{
    const std::lock_guard<std::mutex> lock(loadMutex);
    buffer.assign(std::begin(kExtraMagic), std::end(kExtraMagic));
    // A slot still waiting for its restored sample (the start-up scan is not done) keeps the restored path,
    // unless the slot's sound was changed since.
    const uint32_t stale = stalePendingMask.load(std::memory_order_seq_cst);
    for (size_t k = 0; k < loadedPaths.size(); ++k) {
        const bool pending = !pendingPaths[k].empty() && (stale & (1u << k)) == 0;
        const std::string& path = pending ? pendingPaths[k] : loadedPaths[k];
        appendU32(buffer, uint32_t(path.size()));
        buffer.insert(buffer.end(), path.begin(), path.end());
    }
}

void Tessaline::loadExtraState(const uint8_t* data, uint32_t size)
{
    const std::lock_guard<std::mutex> lock(loadMutex);
    // A host that exports right after loading a state, without saying it renders offline, gets the state's
    // sounds from the first block.
    if ((hostQuirks() & mpc::kExportsWithoutOfflineLevel) != 0) awaitAfterStateLoad.store(true, std::memory_order_seq_cst);
    visualHoldOff.store(visualHoldOffFrames(), std::memory_order_relaxed);
    clearRequest(diceRequests);
    clearRequest(categoryRequests);
    clearRequest(fxPresetRequests);
    clearRequest(stepTapRequests);
    xyStripPosition = plainValue(param.xyStrip);
    // A new state replaces every path still waiting from an earlier one.
    for (std::string& path : pendingPaths) path.clear();
    stalePendingMask.store(0, std::memory_order_seq_cst);
    if (data == nullptr || size < sizeof kExtraMagic || std::memcmp(data, kExtraMagic, sizeof kExtraMagic) != 0) {
        return;
    }
    uint64_t q = sizeof kExtraMagic;
    for (int32_t k = 0; k < kNumSlots && q + 4 <= size; ++k) {
        const uint64_t length = readU32(data + q);
        if (q + 4 + length > size) break;
        pendingPaths[std::size_t(k)].assign(reinterpret_cast<const char*>(data + q + 4), std::size_t(length));
        if (length != 0) slotReloadMask.fetch_or(1u << k, std::memory_order_seq_cst);
        q += 4 + length;
    }
    wakeWorker();
}

} // namespace tessaline

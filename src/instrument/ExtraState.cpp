// The instrument's block in the state chunk: the sample file behind each slot.
#include "instrument/Tessaline.h"

#include <cstring>

#include "plugin/HostQuirks.h"

namespace tessaline {
namespace {

// Opens the block. After it comes one entry per path in slot order: a 32-bit length, low byte
// first, then that many bytes with no terminator. An empty path is just four zero bytes.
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

bool Tessaline::pendingRestoreLocked(size_t k) const
{
    return !pendingPaths[k].empty() && pendingLoad == stateLoadsSoFar() &&
           (stalePendingMask.load(std::memory_order_seq_cst) & (1u << k)) == 0;
}

std::string Tessaline::selectedEntryPath(int32_t slot)
{
    const int32_t v = roundedPlain(param.slots[size_t(slot)].sound);
    const int32_t c = roundedPlain(param.slotCategory[size_t(slot)]);
    const std::lock_guard<std::mutex> lock(library.mutex);
    // A slot kept silent for a file found nowhere saves that file's path again.
    if (const std::string* missing = missingPathLocked(slot, v, c)) return *missing;
    const int32_t entry = library.entryForLocked(c, v);
    if (entry <= int32_t(builtinSamples.size()) || size_t(entry) > library.entries.size()) return {};
    return library.entries[size_t(entry - 1)].path;
}

// The paths as the parameters stand at this moment, whatever the worker has loaded yet: a save right after a
// sound change names the new file. Only the small locks of the paths and the library are taken, never the
// worker's, which it holds while it reads files.
void Tessaline::saveExtraState(std::vector<uint8_t>& buffer)
{
    std::array<std::string, kNumSlots> paths;
    {
        // A slot still waiting for its restored sample (the start-up scan is not done, say) keeps the restored
        // path, unless the slot's sound was changed or another state loaded since.
        const std::lock_guard<std::mutex> lock(pathsMutex);
        for (size_t k = 0; k < paths.size(); ++k)
            if (pendingRestoreLocked(k)) paths[k] = pendingPaths[k];
    }
    for (size_t k = 0; k < paths.size(); ++k)
        if (paths[k].empty()) paths[k] = selectedEntryPath(int32_t(k));
    buffer.assign(std::begin(kExtraMagic), std::end(kExtraMagic));
    for (const std::string& path : paths) {
        appendU32(buffer, uint32_t(path.size()));
        buffer.insert(buffer.end(), path.begin(), path.end());
    }
}

void Tessaline::loadExtraState(const uint8_t* data, uint32_t size)
{
    // A host that exports right after loading a state, without saying it renders offline, gets the state's
    // sounds from the first block.
    if ((hostQuirks() & mpc::kExportsWithoutOfflineLevel) != 0) awaitAfterStateLoad.store(true, std::memory_order_seq_cst);
    visualHoldOff.store(visualHoldOffFrames(), std::memory_order_relaxed);
    // Requests raised before the load; the load's own raised none, and another thread's during it are held apart.
    clearRequest(diceRequests);
    clearRequest(categoryRequests);
    clearRequest(fxPresetRequests);
    clearRequest(stepTapRequests);
    xyStripPosition = plainValue(param.xyStrip);
    {
        // And every file an earlier one could not find: the new state's own paths and parameters decide, so
        // such a slot is looked at again even where its values are the same.
        const std::lock_guard<std::mutex> libraryLock(library.mutex);
        for (size_t k = 0; k < missingFiles.size(); ++k) {
            if (missingFiles[k].path.empty()) continue;
            missingFiles[k] = MissingFile{};
            slotReloadMask.fetch_or(1u << k, std::memory_order_seq_cst);
        }
    }
    std::array<std::string, kNumSlots> paths;
    uint32_t restore = 0;
    const bool tagged = data != nullptr && size >= sizeof kExtraMagic &&
                        std::memcmp(data, kExtraMagic, sizeof kExtraMagic) == 0;
    uint64_t q = sizeof kExtraMagic;
    for (int32_t k = 0; tagged && k < kNumSlots && q + 4 <= size; ++k) {
        const uint64_t length = readU32(data + q);
        if (q + 4 + length > size) break;
        paths[size_t(k)].assign(reinterpret_cast<const char*>(data + q + 4), std::size_t(length));
        if (length != 0) restore |= 1u << k;
        q += 4 + length;
    }
    {
        // A new state replaces every path still waiting from an earlier one.
        const std::lock_guard<std::mutex> lock(pathsMutex);
        pendingPaths.swap(paths);
        pendingLoad = stateLoadsSoFar();
        stalePendingMask.store(0, std::memory_order_seq_cst);
    }
    if (restore != 0) slotReloadMask.fetch_or(restore, std::memory_order_seq_cst);
    worker.wake();
}

} // namespace tessaline

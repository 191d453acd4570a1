// The instrument's background worker: its lifecycle, its passes over the requests, and slot loading.
#include "instrument/Tessaline.h"

#include <chrono>
#include <cmath>

#include "instrument/MidiInput.h"
#include "library/CategoryList.h"
#include "library/NoteNames.h"
#include "sounds/BuiltinCatalogue.h"
#include "text/NumberText.h"

namespace tessaline {
namespace {

// The text shown for a slot: root note (with "?" when only guessed), length and category.
std::string slotInfoText(const Sample& sample, int32_t category)
{
    char text[64];
    const double seconds = sample.sampleRate > 0.0 ? double(sample.frames) / sample.sampleRate : 0.0;
    formatText(text, sizeof text, "%s%s  %.1fs  %s", noteName(sample.rootNote).c_str(),
                  sample.rootKnown ? "" : "?", seconds, kCategoryNames[std::clamp(category, 0, kNumCategories - 1)]);
    return text;
}

} // namespace

void Tessaline::startWorker()
{
    workerThread = std::thread([this] { workerMain(); });
}

void Tessaline::workerMain()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(waitMutex);
            // A broadcast, the timeout or a spurious wake-up all lead to one pass.
            workerWake.wait_for(lock, std::chrono::milliseconds(kWorkerWaitMs));
            if (stopWorker) return;
        }
        const std::lock_guard<std::mutex> load(loadMutex);
        serveWorkerRequests();
    }
}

// One pass, with loadMutex held.
void Tessaline::serveWorkerRequests()
{
    const uint32_t mask = slotReloadMask.exchange(0, std::memory_order_seq_cst);
    for (int32_t i = 0; i < kNumSlots; ++i) {
        // A restored path is looked up among the library's file entries; until a file is in the library it
        // is dropped and the slot keeps what its parameters select.
        pendingPaths[size_t(i)].clear();
        if ((mask & (1u << i)) == 0) continue;
        const int32_t v = int32_t(std::lround(plainValue(param.slots[i].sound)));
        const int32_t c = int32_t(std::lround(plainValue(param.slotCategory[i])));
        const bool failedBefore = slotSamples[size_t(i)] == nullptr && loadedSoundValues[size_t(i)] != 0;
        if (v != loadedSoundValues[size_t(i)] || c != loadedCategoryValues[size_t(i)] || failedBefore) loadSlot(i);
    }
    releaseRetiredSamples(int64_t(monotonicNanoseconds()));
}

void Tessaline::loadSlot(int32_t slot)
{
    const size_t i = size_t(slot);
    const int32_t v = int32_t(std::lround(plainValue(param.slots[i].sound)));
    const int32_t c = int32_t(std::lround(plainValue(param.slotCategory[i])));

    // With a category the sound value is a position in that category's list, which the library builds;
    // with "Any" it is the entry number, built-in sounds first.
    const int32_t entry = (v >= 1 && c != 0) ? 0 : v;
    SamplePtr next;
    int32_t category = kCategoryOther;
    if (entry >= 1 && entry <= int32_t(builtinSamples.size())) {
        next = builtinSamples[size_t(entry - 1)];
        category = builtinCategoryOf(uint32_t(entry - 1));
    }

    if (slotSamples[i]) retiredSamples.push_back({slotSamples[i], int64_t(monotonicNanoseconds())});
    slotSamples[i] = next;
    loadedPaths[i].clear();
    loadedSoundValues[i] = v;
    loadedCategoryValues[i] = int32_t(std::lround(plainValue(param.slotCategory[i])));

    std::atomic_thread_fence(std::memory_order_seq_cst);
    engine.slotSample[i].store(next.get(), std::memory_order_release);

    const std::string text = next ? slotInfoText(*next, category) : std::string();
    bool changed = false;
    {
        const std::lock_guard<std::mutex> lock(libraryMutex);
        changed = text != slotInfoTexts[i];
        slotInfoTexts[i] = text;
    }
    if (changed) updateHostDisplay();
}

// A voice can read a sample for longer than the retirement period (a long sample played far below its root),
// so a sample is released only once no voice reads it any more.
void Tessaline::releaseRetiredSamples(int64_t now)
{
    auto expired = [&](const RetiredSample& r) {
        return now - r.retiredAt > kRetireNanoseconds && !engine.sampleInUse(r.sample.get());
    };
    retiredSamples.erase(std::remove_if(retiredSamples.begin(), retiredSamples.end(), expired), retiredSamples.end());
}

} // namespace tessaline

// What the background worker does for the instrument: the scan, its passes over the requests, and slot loading.
#include "instrument/Tessaline.h"

#include <chrono>
#include <cmath>

#include "instrument/MidiInput.h"
#include "library/CategoryList.h"
#include "library/LibraryScan.h"
#include "library/NoteNames.h"
#include "library/PluginFolders.h"
#include "library/SampleLoader.h"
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

int32_t roundedValue(float plain) { return int32_t(std::lround(plain)); }

} // namespace

void Tessaline::startWorker()
{
    worker.start([this] { scanLibrary(); }, [this] { return serveWorkerRequests(); },
                 [this] {
                     // Only now, with no lock held: a host may read or load the state when asked to redraw.
                     if (displayChanged.exchange(false, std::memory_order_seq_cst) && !worker.destroying.load())
                         updateHostDisplay();
                     // The effect lines that a reset on the audio thread swapped out, zeroed for the next reset
                     // (unless the thread of a load has done it already).
                     engine.effects.zeroSpareLines();
                 });
}

void Tessaline::scanLibrary()
{
    std::vector<LibraryEntry> found;
    try {
        found = scanSampleFolders(contentFolder(), userRootFolder(), &worker.destroying);
    } catch (...) {
        // Out of memory while listing: the library keeps its built-in sounds and the worker goes on.
        found.clear();
    }
    {
        const std::lock_guard<std::mutex> lock(library.mutex);
        library.appendScanned(found);
        rebuildCategoryLists();
    }
    // A host closing the plug-in is not asked to redraw it.
    if (!worker.destroying.load(std::memory_order_seq_cst)) updateHostDisplay();
}

// One pass, with worker.loadMutex held.
bool Tessaline::serveWorkerRequests()
{
    restoreDeferred = false;
    const uint32_t mask = slotReloadMask.exchange(0, std::memory_order_seq_cst);
    {
        // Paths that a later load or a write of their slot's sound has superseded are dropped.
        const std::lock_guard<std::mutex> lock(pathsMutex);
        const uint32_t stale = stalePendingMask.exchange(0, std::memory_order_seq_cst);
        const bool superseded = pendingLoad != stateLoadsSoFar();
        for (size_t i = 0; i < pendingPaths.size(); ++i)
            if (superseded || (stale & (1u << i)) != 0) pendingPaths[i].clear();
    }
    for (int32_t i = 0; i < kNumSlots; ++i) {
        const uint32_t bit = 1u << i;
        if (restorePendingSlot(i)) continue;
        if ((mask & bit) == 0) continue;
        const int32_t v = roundedValue(plainValue(param.slots[i].sound));
        const int32_t c = roundedValue(plainValue(param.slotCategory[i]));
        {
            // A restored file found nowhere: no other file plays in its place while the slot still selects it.
            const std::lock_guard<std::mutex> lock(library.mutex);
            if (missingPathLocked(i, v, c) != nullptr) continue;
        }
        const bool failedBefore = slotSamples[size_t(i)] == nullptr && loadedSoundValues[size_t(i)] != 0;
        if (v != loadedSoundValues[size_t(i)] || c != loadedCategoryValues[size_t(i)] || failedBefore) loadSlot(i);
    }
    releaseRetiredSamples(int64_t(monotonicNanoseconds()));
    return !restoreDeferred;
}

// Points the slot's parameters at the library entry of its restored path and loads it; false when the slot
// has no path waiting. A path no entry answers to leaves the parameters as they are and the slot silent, the path
// kept for the next save. The parameters are written only while no state load runs and only if the path is still
// the one waiting: a state that arrives meanwhile replaces the restore whole, so nothing of the earlier state is
// written over it.
bool Tessaline::restorePendingSlot(int32_t slot)
{
    const size_t i = size_t(slot);
    std::string path;
    {
        const std::lock_guard<std::mutex> lock(pathsMutex);
        if (!pendingRestoreLocked(i)) return false;
        path = pendingPaths[i];
    }
    const int32_t entry = findRestoredEntry(slot, path);
    {
        const mpc::OutsideStateLoad section(*this);
        const std::lock_guard<std::mutex> lock(pathsMutex);
        if (!section.entered() || !pendingRestoreLocked(i) || pendingPaths[i] != path) {
            // A load runs or has replaced the path: the slot is looked at again in the next pass, and this one
            // has not served it.
            slotReloadMask.fetch_or(1u << i, std::memory_order_seq_cst);
            restoreDeferred = true;
            return true;
        }
        pendingPaths[i].clear();
        if (entry < 1) {
            // Found nowhere: the slot stays silent on the parameters as they were restored, its path kept. Marked
            // while no load can run, so a state that follows finds the mark and looks at the slot again.
            loadSlot(slot, &path);
            return true;
        }
        const InternalWriteScope bulk(*this);
        const int32_t c = std::clamp(roundedValue(plainValue(param.slotCategory[i])), 0, kNumCategories - 1);
        int32_t value = entry;
        bool toAny = false;
        if (c != 0) {
            const std::lock_guard<std::mutex> libraryLock(library.mutex);
            const std::vector<int32_t>& list = library.categoryLists[size_t(c)];
            const auto at = std::find(list.begin(), list.end(), entry);
            if (at != list.end()) value = int32_t(at - list.begin()) + 1;
            else toAny = true;
        }
        if (toAny) setParameterPlain(param.slotCategory[i], float(kCategoryAny));
        setParameterPlain(param.slots[i].sound, float(value));
    }
    loadSlot(slot);
    return true;
}

int32_t Tessaline::slotEntryLocked(int32_t slot, int32_t soundValue) const
{
    return library.entryForLocked(roundedValue(plainValue(param.slotCategory[size_t(slot)])), soundValue);
}

void Tessaline::loadSlot(int32_t slot, const std::string* missingPath)
{
    const size_t i = size_t(slot);
    // Both read once: a host writing them meanwhile raises another reload, which then sees what this one used.
    const int32_t v = roundedValue(plainValue(param.slots[i].sound));
    const int32_t c = roundedValue(plainValue(param.slotCategory[i]));
    const int32_t builtinCount = int32_t(builtinSamples.size());

    // With a category the sound value is a position in that category's list; with "Any" it is the entry
    // number, built-in sounds first.
    int32_t entry = 0;
    int32_t category = kCategoryOther;
    std::string path;
    float rootHint = -1.0f;
    if (missingPath != nullptr) {
        path = *missingPath;
    } else {
        const std::lock_guard<std::mutex> lock(library.mutex);
        entry = library.entryForLocked(c, v);
        if (entry > builtinCount && size_t(entry) <= library.entries.size()) {
            const LibraryEntry& found = library.entries[size_t(entry - 1)];
            path = found.path;
            category = found.category;
            rootHint = found.rootNote;
        }
    }
    SamplePtr next;
    if (entry >= 1 && entry <= builtinCount) {
        next = builtinSamples[size_t(entry - 1)];
        category = builtinCategoryOf(uint32_t(entry - 1));
    } else if (!path.empty() && missingPath == nullptr) {
        // Only worker.loadMutex is held while the file is read: texts and the audio thread's library reads go on.
        try {
            next = loadSampleFile(path, category, rootHint);
        } catch (...) {
            next = nullptr;  // out of memory, say: a failed load like any other, tried again on the next request
        }
    }

    SamplePtr old = std::move(slotSamples[i]);
    slotSamples[i] = next;
    // The entry's path even when its file failed to load, so that a save made while a drive is briefly
    // missing still names the sample.
    loadedPaths[i] = path;
    loadedSoundValues[i] = v;
    loadedCategoryValues[i] = c;

    std::atomic_thread_fence(std::memory_order_seq_cst);
    engine.slotSample[i].store(next.get(), std::memory_order_release);
    // Read after the new pointer is out (the fence pairs with the one a processing call makes on entry): only a
    // call already running at this count can have picked up the old one.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (old) retiredSamples.push_back({std::move(old), int64_t(monotonicNanoseconds()),
                                       processingEdges.load(std::memory_order_seq_cst)});

    // A file slot with no sound says why: its file is missing or cannot be read.
    const std::string text = next ? slotInfoText(*next, category) : silentSlotText(path, missingPath != nullptr);
    bool changed = false;
    {
        const std::lock_guard<std::mutex> lock(library.mutex);
        changed = text != slotInfoTexts[i];
        slotInfoTexts[i] = text;
        missingFiles[i] = missingPath != nullptr ? MissingFile{*missingPath, v, c} : MissingFile{};
    }
    if (changed) displayChanged.store(true, std::memory_order_seq_cst);
}

// A sample leaves memory once no voice reads it and no processing call that could still pick it up is running:
// at once when none was running as it left its slot (the host has stopped processing, or is between blocks),
// else as soon as that call has returned, and at the latest after the retirement period. A voice can read a
// sample for longer than the period (a long sample played far below its root), so the in-use check stays.
void Tessaline::releaseRetiredSamples(int64_t now)
{
    const uint32_t edges = processingEdges.load(std::memory_order_seq_cst);
    auto expired = [&](const RetiredSample& r) {
        const bool unreachable = !retiredSampleReachable(r.retiredEdges, edges) || now - r.retiredAt > kRetireNanoseconds;
        return unreachable && !engine.sampleInUse(r.sample.get());
    };
    retiredSamples.erase(std::remove_if(retiredSamples.begin(), retiredSamples.end(), expired), retiredSamples.end());
}

} // namespace tessaline

// The instrument: the plug-in object the host talks to, owning the parameter set and everything behind it.
#pragma once

#include "dice/DiceIndex.h"
#include "dice/DiceRules.h"
#include "engine/Engine.h"
#include "dsp/EngineSettings.h"
#include "engine/MeterState.h"
#include "engine/ModLfo.h"
#include "engine/ModMatrix.h"
#include "engine/Sample.h"
#include "instrument/MidiInput.h"
#include "instrument/ModSources.h"
#include "instrument/ParameterIndices.h"
#include "instrument/PresetTables.h"
#include "instrument/SettingsSnapshot.h"
#include "instrument/StripHandOver.h"
#include "library/CategoryList.h"
#include "library/LibraryEntry.h"
#include "library/LibraryState.h"
#include "library/SampleRetirement.h"
#include "library/Worker.h"
#include "plugin/Plugin.h"
#include "sounds/BuiltinBank.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaline {

// After a reset or a state load the visual outputs pause this long.
constexpr double kVisualHoldOffSeconds = 2.0;
// The longest a processing call waits for the worker, when the host renders offline or has just loaded a state
// it is about to export.
constexpr int64_t kOfflineWaitNanoseconds = 10000000000;
// The rate at which the built-in sounds are rendered, whatever the host's rate.
constexpr double kBuiltinSampleRate = 44100.0;

class Tessaline;

// The info text of a file slot that plays nothing: "Missing: " or "Unreadable: " and the file's name; "" for
// no file. missing: the file is known to be absent, whatever the disk says.
std::string silentSlotText(const std::string& path, bool missing = false);

// Brackets a bulk write by the instrument itself on the calling thread. Lock-free and allocation-free, so the
// audio thread may use it.
class InternalWriteScope {
public:
    explicit InternalWriteScope(Tessaline& instrument);
    ~InternalWriteScope();
    InternalWriteScope(const InternalWriteScope&) = delete;
    InternalWriteScope& operator=(const InternalWriteScope&) = delete;

private:
    Tessaline& owner;
    int slot = -1;
};

class Tessaline : public mpc::Plugin {
public:
    Tessaline();
    ~Tessaline() override;

    void prepare(double newSampleRate, int32_t newMaxBlockSize) override;
    void reset() override;
    void process(mpc::ProcessBlock& block) override;
    void parameterChanged(int32_t index, float plain) override;
    void saveExtraState(std::vector<uint8_t>& buffer) override;
    void loadExtraState(const uint8_t* data, uint32_t size) override;
    bool parameterText(int32_t index, std::string& text) override;
    void readyForReset() override;

    // The shown text of a library entry number (1-based): "Empty", "Scanning...", "-", or the entry's name
    // (with its pool in parentheses).
    std::string entryText(int32_t entry);
    // Worker: lists the sample folders and appends them to the library, then asks the host to redraw.
    void scanLibrary();

    // Audio thread, first thing in every block: the dice switches act as momentary buttons.
    void pollTriggerSwitches();
    // Audio thread: takes the request words in their fixed order and hands each to its consumer.
    void takeRequests();
    // Audio thread: the step taps edit the arpeggiator pattern (bit i = step i + 1).
    void applyStepTaps(uint32_t bits);

    // Loads factory preset n (0-based, limited to the table) on the calling thread: every parameter back to its
    // default, the slots emptied, then the preset's settings.
    void loadFactoryPreset(int32_t n);
    // Audio thread: applies the entry each requested effect's preset choice selects (bit e = effect e).
    void applyEffectPresets(uint32_t bits);
    // Audio thread: the dice parts named by the bits (DicePart). False, with nothing drawn or written, when the
    // library is busy: the caller keeps the request for the next block.
    bool rollDice(uint32_t bits);
    // Audio thread: slots whose category changed (bit k-1 = slot k) get a sound of their new category. False,
    // with nothing written, when the library is busy.
    bool repickSlotCategories(uint32_t bits);
    // The next value in [0, 1) of the generator the dice share with the note-ons.
    float diceDraw();
    // A choice or integer parameter's plain value, rounded.
    int32_t roundedPlain(int32_t index) const { return int32_t(std::lroundf(plainValue(index))); }

    // Audio thread, before the settings snapshot: the strip moves `cutoff` and `space` when it was moved.
    void updateXyStrip();
    // Audio thread, before the settings snapshot: LFO A and B, the arpeggiator's random value and the mod
    // matrix's offsets. running: host transport running with a valid position; position in quarter notes.
    void updateModulation(int32_t frames, bool running, double position, double tempo);
    // Audio thread, after rendering: meters the block and, paced, writes the visual outputs.
    void meterBlock(const float* left, const float* right, int32_t frames);
    void publishVisuals();

    // Resolves slot i's sound and category parameters into a sample, publishes it to the engine and refreshes
    // the slot's info text. Runs on the constructing thread before the worker starts, then on the worker.
    // With missingPath the slot is left silent instead, keeping that path (a restored file found nowhere).
    void loadSlot(int32_t slot, const std::string* missingPath = nullptr);
    // The library entry a restored path of the slot names now (found where the sample folders moved to), or 0.
    int32_t findRestoredEntry(int32_t slot, const std::string& path);
    // Audio thread, before the settings snapshot: when the host renders offline (or has just loaded a state it
    // exports without saying so), waits until the worker has served every request raised so far, at most
    // kOfflineWaitNanoseconds. Real-time processing never waits.
    void awaitWorkerWhenOffline();
    // Worker: drops retired samples that no voice reads any more and that the audio thread can no longer pick up.
    void releaseRetiredSamples(int64_t now);

    // Parameter bookkeeping
    ParamIndices param;

    // Modulation bookkeeping: the parameter behind each mod destination (-1 when none), and the mod matrix's
    // per-parameter offsets in normalised units.
    std::vector<int32_t> modDestinations;
    std::vector<float> modOffsets;

    // Audio-thread state
    ModSources modSources;
    // The clock whose low bits salt every draw of the dice; tests put a fixed clock here to repeat a roll.
    uint64_t (*diceClock)() = monotonicNanoseconds;
    // The thread that last ran the processing call.
    std::atomic<std::thread::id> audioThread{};
    Engine engine;
    SettingsSnapshot snapshot;
    std::array<ModLfo, kNumModLfos> modLfos;
    ModMatrix modMatrix;
    MeterState meters;
    // The strip value a load leaves behind, posted by the loading thread; the audio thread takes it into
    // lastSeenStrip, the value it compares the strip with.
    StripHandOver xyStripPosition;
    float lastSeenStrip = 0.0f;
    uint32_t stripPostsTaken = 0;
    // Frames during which the visual outputs are not written; a state load on the control thread sets it while
    // the audio thread counts it down.
    std::atomic<int32_t> visualHoldOff{0};

    // Requests between threads: raised by atomic OR, taken by exchange with 0
    std::atomic<uint32_t> diceRequests{0};
    std::atomic<uint32_t> categoryRequests{0};
    std::atomic<uint32_t> fxPresetRequests{0};
    std::atomic<uint32_t> stepTapRequests{0};
    std::atomic<uint32_t> slotReloadMask{0};
    // Requests raised on another thread while a state load runs, kept apart from the words the load clears; the
    // audio thread takes them with the words once the load is over.
    struct HeldRequests {
        std::atomic<uint32_t> dice{0}, category{0}, fxPreset{0}, stepTap{0};
    } heldRequests;
    // Raises bits in a request word for the audio thread: dropped when a state load's own write raises them (the
    // load sets every parameter itself), held apart when another thread raises them during a load.
    void raiseRequest(std::atomic<uint32_t>& word, std::atomic<uint32_t>& held, uint32_t bits);
    // The number of the instrument's own bulk writes in progress (a factory preset, the dice, a slot restore),
    // and the threads running them: only the bulk writer's own writes are kept from raising requests, so a
    // host's write on another thread meanwhile still counts.
    std::atomic<uint8_t> internalParamWrite{0};
    static constexpr int kMaxBulkWriters = 8;
    std::array<std::atomic<std::thread::id>, kMaxBulkWriters> bulkWriters{};
    // True while the calling thread runs one of this instrument's bulk writes.
    bool internalWriteActive() const;

    // Sounds: the 48 built-in sounds, shared with other instances at the same rate
    std::shared_ptr<const BuiltinBank> builtinBank;
    std::vector<SamplePtr> builtinSamples;

    // The factory presets, effect presets and dice rows with their parameter indices, shared by all instances
    const PresetTables* presets = nullptr;

    // The sample library; its mutex also guards slotInfoTexts and missingFiles.
    LibraryState library;
    // The library as the slot dice search it, rebuilt with the category lists.
    DiceIndex diceIndex;
    // Refills the library's category lists and the dice index from its entries; the caller holds library.mutex.
    void rebuildCategoryLists();

    // Slots and worker
    std::array<SamplePtr, kNumSlots> slotSamples;     // the worker's owning reference to each slot's sample
    std::vector<RetiredSample> retiredSamples;
    std::array<int32_t, kNumSlots> loadedSoundValues{};
    std::array<int32_t, kNumSlots> loadedCategoryValues{};
    std::array<std::string, kNumSlots> slotInfoTexts;  // guarded by library.mutex
    std::array<int32_t, kNumArpSteps> rememberedStepTypes;  // step types kept by "On / Off" taps
    std::array<std::string, kNumSlots> loadedPaths;   // file of each slot's sample; empty for built-in or none
    std::array<std::string, kNumSlots> pendingPaths;  // paths restored from a state chunk, waiting for the worker
    bool restoreDeferred = false;  // worker only: this pass left a restore for the next one (a load was running)
    // Guards pendingPaths and pendingLoad, and the worker's restore writes of a slot's parameters together with
    // the clearing of its path; held only for a few writes, never while a file is read.
    std::mutex pathsMutex;
    uint32_t pendingLoad = 0;  // the state load (by count) whose chunk named pendingPaths
    // True while slot k's pending path still stands: no later load, no other write of the slot's sound. The
    // caller holds pathsMutex.
    bool pendingRestoreLocked(size_t k) const;
    // The path of the library entry slot k's sound and category parameters select; "" for a built-in sound,
    // none, or an entry the library does not hold (yet).
    std::string selectedEntryPath(int32_t slot);
    // A slot whose restored file was found nowhere: its path, kept for the next save, and the sound and category
    // values the slot was restored with. The slot stays silent while they are unchanged. Guarded by library.mutex.
    struct MissingFile {
        std::string path;
        int32_t soundValue = 0;
        int32_t categoryValue = 0;
    };
    std::array<MissingFile, kNumSlots> missingFiles;
    // The slot's missing file while the slot's sound and category values still select it, else null. The
    // caller holds library.mutex.
    const std::string* missingPathLocked(int32_t slot, int32_t soundValue, int32_t categoryValue) const;
    // The background worker: its thread, the lock it holds for each pass, and the requests it has served.
    Worker worker;
    // Set by a state load on a host that exports without an offline answer: the next block waits for the worker.
    std::atomic<bool> awaitAfterStateLoad{false};
    // The worker's count of raised requests when an offline wait last ran out of time; waits stop until the
    // worker has passed it, so a stuck load costs one wait, not one per block.
    uint32_t offlineWaitGaveUpAt = 0;
    bool offlineWaitGaveUp = false;
    // Slots whose pending path is out of date: the slot's sound was written by anyone but the worker's own
    // restore (the host, a preset, a program change, the dice) after the path was stored.
    std::atomic<uint32_t> stalePendingMask{0};
    // Set by loadSlot when a slot's text changed; the worker asks the host to redraw once it holds no lock.
    std::atomic<bool> displayChanged{false};
    // Bumped by the audio thread on entry to and on exit from every processing call (odd while one runs), for
    // the release of retired samples: 32 bits, lock-free on every target; it wraps, and only equality is used.
    std::atomic<uint32_t> processingEdges{0};

    double instrumentSampleRate = 44100.0;

private:
    void buildModDestinations();
    void buildInitProgram();
    void addBuiltinLibraryEntries();
    void buildHookRoles();
    void startWorker();
    bool serveWorkerRequests();  // one pass; false when it left a restore for the next pass
    bool restorePendingSlot(int32_t slot);
    std::string entryTextLocked(int32_t entry) const;  // the caller holds library.mutex
    int32_t slotEntryLocked(int32_t slot, int32_t soundValue) const;  // the caller holds library.mutex
    void renderEvents(const mpc::ProcessBlock& block);
    bool copyCategoryListSizes(std::array<int32_t, kNumCategories>& sizes);
    int32_t visualHoldOffFrames() const;

    // What the parameter-change hook does for each parameter index.
    enum class HookRole : uint8_t { None, Preset, Dice, EffectPreset, StepTap, SlotSound, SlotCategory, XyStrip };
    struct HookEntry {
        HookRole role = HookRole::None;
        uint32_t bits = 0;
    };
    std::vector<HookEntry> hookRoles;
};

} // namespace tessaline

// The instrument: identity, construction order, the host program "Init", prepare and reset.
#include "instrument/Tessaline.h"

#include "instrument/ChoiceLists.h"
#include "instrument/ParameterTable.h"
#include "plugin/ParamMapping.h"
#include "sounds/BuiltinCatalogue.h"

#include <algorithm>

namespace tessaline {
namespace {

constexpr int32_t kUniqueId = ('M' << 24) | ('v' << 16) | ('T' << 8) | 's';
constexpr int32_t kVendorVersion = 1200;
constexpr int32_t kTailSamples = 264600;  // six seconds at 44100 Hz

} // namespace

// The engine is constructed with the object, before the body runs; the body keeps the remaining order.
Tessaline::Tessaline()
{
    name = "Tessaline";
    vendor = "MOLTAVEN";
    uniqueId = kUniqueId;
    version = kVendorVersion;
    isSynth = true;
    numInputs = 0;
    numOutputs = 2;
    receivesMidi = false;
    sendsMidi = false;
    initialDelay = 0;
    tailSize = kTailSamples;
    rememberedStepTypes.fill(1);  // "On"

    builtinBank = builtinSampleBank(kBuiltinSampleRate);
    builtinSamples = builtinBank->samples;

    registerParameters(*this, param);
    presets = &presetTables(params);
    diceIndex.candidates.assign(size_t(kMaxLibraryEntries), 0);
    buildModDestinations();
    modOffsets.assign(params.size(), 0.0f);
    buildHookRoles();
    addBuiltinLibraryEntries();
    buildInitProgram();
    loadFactoryPreset(0);

    // The slots are loaded here, so the preset's reload requests are already served.
    for (int32_t slot = 0; slot < kNumSlots; ++slot) loadSlot(slot);
    slotReloadMask.store(0, std::memory_order_seq_cst);

    snapshot.bind(*this);
    snapshot.take(*this, modOffsets.data(), engine.settings);

    startWorker();
}

// The worker goes first: it uses everything else the instrument owns. A scan in progress stops at its next
// folder.
Tessaline::~Tessaline()
{
    worker.stop();
}

void Tessaline::buildModDestinations()
{
    const ChoiceList& destinations = choices::modDestinations;
    modDestinations.assign(std::size_t(destinations.count), kNoParameter);
    for (int32_t d = 0; d < destinations.count; ++d) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (params[i].name == destinations[d]) {
                modDestinations[std::size_t(d)] = int32_t(i);
                break;
            }
        }
    }
}

void Tessaline::addBuiltinLibraryEntries()
{
    const std::lock_guard<std::mutex> lock(library.mutex);
    library.entries.reserve(size_t(kMaxLibraryEntries));
    for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) {
        LibraryEntry entry;
        entry.name = kBuiltinCatalogue[i].name;
        entry.source = "Built-in";
        entry.category = builtinCategoryOf(i);
        entry.rootNote = 60.0f;
        library.entries.push_back(std::move(entry));
    }
    rebuildCategoryLists();
}

void Tessaline::rebuildCategoryLists()
{
    library.rebuildCategoryLists();
    diceIndex.rebuild(library.entries);
}

void Tessaline::buildInitProgram()
{
    mpc::Program init;
    init.name = "Init";
    init.values.reserve(params.size());
    for (int32_t i = 0; i < numParameters(); ++i) init.values.push_back(plainValue(i));
    programs.push_back(std::move(init));
}

// The block size is not used: the engine renders any number of frames per call.
void Tessaline::prepare(double newSampleRate, int32_t)
{
    engine.prepareEngine(newSampleRate);
    instrumentSampleRate = engine.sampleRate;  // the engine keeps its previous rate when given none it can use
    meters.setUp(instrumentSampleRate);
}

// Resume and a state load start the effects from silence too: a tail of what played before, or damage done by
// bad input, does not carry over. The reset after a load runs on the audio thread, so the lines are not zeroed
// there: zeroed spares take their place (the loading thread, or else the worker, has zeroed them).
void Tessaline::reset()
{
    engine.silence();
    engine.effects.clearWithSpareLines();
    visualHoldOff.store(visualHoldOffFrames(), std::memory_order_relaxed);
}

void Tessaline::readyForReset() { engine.effects.readySpareLines(); }

} // namespace tessaline

// Base class of the plug-in object: identity, parameter registry and value cells, host programs, MIDI queue.
#pragma once

#include "plugin/ParamInfo.h"
#include "plugin/ProcessBlock.h"
#include "plugin/Program.h"
#include "plugin/VstAbi.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mpc {

constexpr int32_t kMidiQueueSize = 1024;

// The sample rates a host may set. Anything else (not a number, zero or negative, a few hertz, absurdly high)
// would turn every rate-derived step and length into nonsense, so it is ignored and the previous rate kept.
constexpr double kMinSampleRate = 1000.0;
constexpr double kMaxSampleRate = 1000000.0;
inline bool isUsableSampleRate(double rate) { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }

// Value cells are shared by the host's threads, the audio thread and the worker without a lock: each access
// is a single relaxed 32-bit atomic load or store, so a reader sees either the old or the new value.
inline float loadCell(float* cell) { return std::atomic_ref<float>(*cell).load(std::memory_order_relaxed); }
inline void storeCell(float* cell, float value) { std::atomic_ref<float>(*cell).store(value, std::memory_order_relaxed); }

class Plugin;

// Brackets the writes of one state load (a chunk or a host program). Loads on different threads run one after
// the other, so the last one wins whole. A load begins only once no section of the plug-in's own writes
// (OutsideStateLoad) is running, and none begins until it ends: the load's writes never interleave with them.
class StateLoadScope {
public:
    explicit StateLoadScope(Plugin& plugin);
    ~StateLoadScope();
    StateLoadScope(const StateLoadScope&) = delete;
    StateLoadScope& operator=(const StateLoadScope&) = delete;

private:
    Plugin& owner;
    std::lock_guard<std::mutex> oneAtATime;
};

// A section of parameter writes by one of the plug-in's own threads (the audio thread acting on requests, the
// worker restoring a slot) that must not overlap a state load: it is not entered while a load runs, and a load
// waits for it to end. It never waits itself, so the audio thread may use it.
class OutsideStateLoad {
public:
    explicit OutsideStateLoad(Plugin& plugin);
    ~OutsideStateLoad();
    OutsideStateLoad(const OutsideStateLoad&) = delete;
    OutsideStateLoad& operator=(const OutsideStateLoad&) = delete;
    // False when a load runs: the caller leaves its writes for later.
    bool entered() const { return inside; }

private:
    Plugin& owner;
    bool inside = false;
};

class Plugin {
public:
    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // The virtual operations, in this order: the hooks between the host bridge and the instrument.
    virtual ~Plugin();
    virtual void prepare(double newSampleRate, int32_t newMaxBlockSize);
    virtual void reset();
    virtual void process(ProcessBlock& block) = 0;
    virtual void parameterChanged(int32_t index, float plain);
    virtual void saveExtraState(std::vector<uint8_t>& buffer);  // the bridge passes an empty buffer
    virtual void loadExtraState(const uint8_t* data, uint32_t size);
    virtual bool parameterText(int32_t index, std::string& text);  // false: use the default text
    // On the thread that asks the next processing call for a reset (a state or program load), before the
    // request is raised: readies off the audio thread what that reset needs, so the reset itself stays cheap.
    virtual void readyForReset();

    // Registry
    int32_t addParameter(const ParamInfo& info);
    int32_t numParameters() const { return int32_t(params.size()); }
    bool isValidParameter(int32_t index) const { return index >= 0 && index < numParameters(); }
    float plainValue(int32_t index) const;  // 0 for a bad index
    float normalisedValue(int32_t index) const { return loadCell(values[std::size_t(index)]); }  // index must be valid

    // Parameter writes: each stores the cell and then tells parameterChanged the plain value.
    void setParameterNormalised(int32_t index, float normalised);
    void setParameterPlain(int32_t index, float plain);
    std::string parameterDisplay(int32_t index);

    // Loads host program n; false (and nothing changed) when there is no such program.
    bool setProgram(int32_t n);

    // State chunk: buildChunk fills chunkBuffer; loadChunk returns true when the chunk was accepted and fully read.
    const std::vector<uint8_t>& buildChunk();
    bool loadChunk(const void* data, std::size_t size);

    // Host events and the processing call.
    void queueEvents(const vst::VstEvents* events);
    void runProcessingCall(float** inputs, float** outputs, int32_t frames);

    // Every dispatcher opcode except effClose, which the entry glue handles because it destroys this object.
    intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // Asks the next processing call to reset the plug-in first.
    void markStateDirty();

    // True while a state chunk or a host program is being written into the cells, on any thread: the audio
    // thread tells a load's parameter writes from a host's single changes by it.
    bool stateLoadActive() const
    {
        return stateLoadsBegun.load(std::memory_order_seq_cst) != stateLoadsEnded.load(std::memory_order_seq_cst);
    }
    uint32_t stateLoadsSoFar() const { return stateLoadsBegun.load(std::memory_order_seq_cst); }
    // True on the thread that runs the state load in progress, while it runs.
    bool stateLoadOnThisThread() const
    {
        return stateLoader.load(std::memory_order_seq_cst) == std::this_thread::get_id();
    }

    // The entry point attaches the record and the host callback after construction, while the plug-in's own
    // threads may already run; those threads reach the host only through updateHostDisplay.
    void attachHost(vst::AEffect* record, vst::HostCallback callback);
    // Asks the host to redraw the parameters (audioMasterUpdateDisplay), once it is attached.
    void updateHostDisplay();
    // The attached host's known habits (HostQuirk bits), from its vendor and product strings; asked of the host
    // on the first call, which comes from a dispatcher call on the host's control thread.
    uint32_t hostQuirks();
    // True when the attached host answers that it is processing offline. One host call; the audio thread makes
    // it only when it would wait for something.
    bool hostProcessesOffline();

    vst::AEffect* effect = nullptr;
    vst::HostCallback hostCallback = nullptr;
    const char* name = nullptr;
    const char* vendor = nullptr;
    int32_t uniqueId = 0;
    int32_t version = 0;
    bool isSynth = false;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    bool receivesMidi = false;
    bool sendsMidi = false;
    int32_t initialDelay = 0;
    int32_t tailSize = 0;
    std::vector<ParamInfo> params;
    std::vector<float*> values;  // one separately allocated cell per parameter; cells never move
    // Which parameters' writes reach parameterChanged (non-zero: they do); a parameter past its end does, so the
    // default, empty, sends every write. A plug-in whose hook ignores most parameters marks only the others, and
    // a write of the rest skips the plain value and the call.
    std::vector<uint8_t> changeHooked;
    bool hooksChange(std::size_t index) const { return index >= changeHooked.size() || changeHooked[index] != 0; }
    std::vector<Program> programs;
    int32_t currentProgram = 0;
    double sampleRate = 44100.0;
    int32_t maxBlockSize = 128;
    bool prepared = false;
    std::atomic<uint8_t> stateDirty{0};
    std::atomic<uint32_t> stateLoadsBegun{0};
    std::atomic<uint32_t> stateLoadsEnded{0};
    std::mutex stateLoadMutex;                   // held by a state load from start to end
    std::atomic<std::thread::id> stateLoader{};  // the thread of the load in progress
    std::atomic<uint32_t> sectionsOutsideLoads{0};  // OutsideStateLoad sections entered, or trying to
    std::atomic<int64_t> knownHostQuirks{-1};  // -1 until the host was asked
    std::vector<uint8_t> chunkBuffer;
    std::array<QueuedMidiEvent, kMidiQueueSize> inEvents{};
    int32_t inEventCount = 0;
};

} // namespace mpc

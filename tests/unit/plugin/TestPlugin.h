// A small plug-in and host stub for driving the bridge through its effect record in-process.
#pragma once

#include "plugin/Entry.h"
#include "plugin/FlushToZero.h"
#include "plugin/ParamMapping.h"
#include "plugin/Plugin.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testing_plugin {

// Records everything the bridge hands it.
class RecordingPlugin : public mpc::Plugin {
public:
    // The values double as parameter indices, so their order must match the order of the
    // addParameter calls in the constructor.
    enum Index { kGain, kSteps, kBypass, kMode };

    RecordingPlugin()
    {
        name = "Recorder";
        vendor = "Test Works";
        uniqueId = 0x54657374;
        version = 7;
        numInputs = 2;
        numOutputs = 2;
        tailSize = 99;

        mpc::ParamInfo gain;
        gain.type = mpc::ParamType::Continuous;
        gain.id = "gain";
        gain.name = "Gain";
        gain.label = "dB";
        // The range spans 72, so the default 0 sits at position 60 / 72, about 0.8333. Several
        // state tests rely on these numbers.
        gain.min = -60.0f;
        gain.max = 12.0f;
        gain.defaultValue = 0.0f;
        gain.decimals = 1;
        addParameter(gain);

        mpc::ParamInfo steps;
        steps.type = mpc::ParamType::Integer;
        steps.id = "steps";
        steps.name = "Steps";
        // Deliberately not a whole number, although the parameter is an integer one.
        steps.min = -3.7f;
        steps.max = 16.0f;
        steps.defaultValue = 4.0f;
        addParameter(steps);

        mpc::ParamInfo bypass;
        bypass.type = mpc::ParamType::Switch;
        bypass.id = "bypass";
        bypass.name = "Bypass";
        bypass.automatable = false;
        addParameter(bypass);

        // The default 1 picks "Hard", the middle of three choices, which is position 0.5.
        addParameter(mpc::makeChoiceParameter("mode", "Mode", {"Soft", "Hard", "Shuffle"}, 1.0f));
    }

    void prepare(double rate, int32_t blockSize) override { prepareCalls.emplace_back(rate, blockSize); }
    void reset() override { ++resetCalls; }
    void parameterChanged(int32_t index, float plain) override { changes.emplace_back(index, plain); }

    // Supplies its own text for kSteps alone; for other parameters it returns false and leaves the
    // string untouched. The throw comes first, so it takes effect for whichever index is asked.
    bool parameterText(int32_t index, std::string& text) override
    {
        if (throwFromText) throw std::runtime_error("text");
        if (index != kSteps) return false;
        text = "Step count " + std::to_string(int(plainValue(index)));
        return true;
    }

    // Takes its records before the optional throw at the end, so a failing call can be inspected
    // like a successful one. It reads sample 0 of each present channel and therefore needs a block
    // of at least one frame.
    void process(mpc::ProcessBlock& block) override
    {
        ++processCalls;
        // A shallow copy: the channel and event pointers inside still refer to the caller's
        // memory. That is why the events are copied separately on the next line.
        lastBlock = block;
        events.assign(block.events, block.events + block.eventCount);
        flushToZeroInside = mpc::ScopedFlushToZero::active();
        firstOutputSamples.clear();
        for (int32_t c = 0; c < block.numOutputs; ++c) {
            const float* channel = block.outputs != nullptr ? block.outputs[c] : nullptr;
            // -1 marks a null channel or a missing output array; the tests use no such sample
            // value themselves.
            firstOutputSamples.push_back(channel != nullptr ? channel[0] : -1.0f);
        }
        if (throwFromProcess) throw std::runtime_error("process");
    }

    std::vector<std::pair<double, int32_t>> prepareCalls;
    int resetCalls = 0;
    int processCalls = 0;
    // Parameter index and plain value, in the order of notification.
    std::vector<std::pair<int32_t, float>> changes;
    mpc::ProcessBlock lastBlock;
    std::vector<mpc::QueuedMidiEvent> events;
    std::vector<float> firstOutputSamples;
    bool flushToZeroInside = false;
    bool throwFromProcess = false;
    bool throwFromText = false;
};

// What the host stub answers and what it was asked.
struct HostStub {
    intptr_t versionAnswer = 2400;
    // Not owned. A test points it at a local struct, and null means the host has no time to offer.
    vst::VstTimeInfo* timeInfo = nullptr;
    std::vector<std::pair<int32_t, intptr_t>> calls;  // opcode, value
};

HostStub& host();
intptr_t hostCallback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

// An effect record around a fresh RecordingPlugin, closed again at the end of the test.
class RecordingEffect {
public:
    // Resets the shared host stub, so set up the stub's answers after constructing this and use
    // one instance at a time when they matter. Passing nullptr models a host without a callback.
    explicit RecordingEffect(vst::HostCallback callback = hostCallback);
    ~RecordingEffect();
    // The destructor closes the effect, so a copy would close the same one twice.
    RecordingEffect(const RecordingEffect&) = delete;
    RecordingEffect& operator=(const RecordingEffect&) = delete;

    vst::AEffect* effect = nullptr;
    // The cast relies on the constructor's factory, which creates a RecordingPlugin and nothing
    // else. The effect must not be null.
    RecordingPlugin& plugin() const { return *static_cast<RecordingPlugin*>(effect->object); }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) const
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
};

// Builds host event lists: MIDI events with offsets and bytes, plus whatever else a host may send.
class EventList {
public:
    void midi(int32_t deltaFrames, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0);
    void sysex(int32_t deltaFrames);
    void nullEntry();
    // The result points into block and storage. It stays valid until the list is changed, get() is
    // called again or the EventList is destroyed.
    vst::VstEvents* get();

private:
    std::vector<vst::VstMidiEvent> storage;
    std::vector<int> order;  // index into storage, or -1 for a null pointer
    std::vector<unsigned char> block;
};

} // namespace testing_plugin

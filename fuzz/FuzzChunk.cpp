// Fuzz target: a project file's bytes through effSetChunk of one instrument, then effGetChunk and a processing
// call, as a host that restores a project would.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "plugin/VstAbi.h"

extern "C" vst::AEffect* VSTPluginMain(vst::HostCallback hostCallback);

namespace {

constexpr int32_t kFrames = 64;

intptr_t host(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

intptr_t dispatch(vst::AEffect* effect, int32_t opcode, intptr_t value = 0, void* ptr = nullptr)
{
    return effect->dispatcher(effect, opcode, 0, value, ptr, 0.0f);
}

std::vector<uint8_t> getChunk(vst::AEffect* effect)
{
    void* address = nullptr;
    const intptr_t size = dispatch(effect, vst::effGetChunk, 0, &address);
    if (size < 12 || address == nullptr) std::abort();
    const auto* bytes = static_cast<const uint8_t*>(address);
    return std::vector<uint8_t>(bytes, bytes + size);
}

intptr_t setChunk(vst::AEffect* effect, std::vector<uint8_t>& bytes)
{
    return dispatch(effect, vst::effSetChunk, intptr_t(bytes.size()), bytes.data());
}

// One instance for the whole run, as a host that opens project after project in the same plug-in: building the
// built-in sounds for every input would leave no time to fuzz. `fresh` is the chunk it saved when it was opened
// and `freshValues` its parameters then; `changed` tells that an input since has loaded.
struct Session {
    vst::AEffect* effect = nullptr;
    std::vector<uint8_t> fresh;
    std::vector<float> freshValues;
    bool changed = false;
};

std::vector<float> parameterValues(vst::AEffect* effect)
{
    std::vector<float> values(size_t(effect->numParams));
    for (int32_t i = 0; i < effect->numParams; ++i) values[size_t(i)] = effect->getParameter(effect, i);
    return values;
}

Session& session()
{
    static Session s = [] {
        Session opened;
        opened.effect = VSTPluginMain(host);
        if (opened.effect == nullptr) std::abort();
        opened.effect->dispatcher(opened.effect, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        dispatch(opened.effect, vst::effSetBlockSize, kFrames);
        dispatch(opened.effect, vst::effMainsChanged, 1);
        opened.fresh = getChunk(opened.effect);
        opened.freshValues = parameterValues(opened.effect);
        return opened;
    }();
    return s;
}

void playABlock(vst::AEffect* effect, uint8_t note)
{
    vst::VstMidiEvent on{};
    on.type = vst::kVstMidiType;
    on.byteSize = sizeof on;
    on.midiData[0] = char(0x90);
    on.midiData[1] = char(note & 0x7F);
    on.midiData[2] = 100;
    vst::VstEvents list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<vst::VstEvent*>(&on);
    dispatch(effect, vst::effProcessEvents, 0, &list);
    float left[kFrames] = {}, right[kFrames] = {};
    float* outputs[2] = {left, right};
    effect->processReplacing(effect, nullptr, outputs, kFrames);
    for (int32_t i = 0; i < kFrames; ++i)
        if (!std::isfinite(left[i]) || !std::isfinite(right[i])) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Session& s = session();
    vst::AEffect* effect = s.effect;
    // Every input starts from the state the instance was opened in, whatever the one before loaded: every
    // parameter and the slot paths come back with the saved chunk, and the load's reset at the next processing
    // call silences the voices and clears the effects. A crash then reproduces from its input alone.
    if (s.changed && setChunk(effect, s.fresh) != 1) std::abort();
    s.changed = false;

    std::vector<uint8_t> bytes(data, data + size);  // the host's buffer, exactly as long as the project says
    const intptr_t accepted = setChunk(effect, bytes);
    if (accepted == 0) {
        // A refused chunk changes nothing: the instance is as it was opened, and nothing is left to play.
        if (parameterValues(effect) != s.freshValues) std::abort();
        return 0;
    }
    if (accepted != 1) std::abort();
    s.changed = true;
    // Whatever the bytes, every value stays inside the normalised range.
    for (int32_t i = 0; i < effect->numParams; ++i) {
        const float v = effect->getParameter(effect, i);
        if (!(v >= 0.0f && v <= 1.0f)) std::abort();
    }
    playABlock(effect, data[size - 1]);
    // What the instrument writes it must read back, every parameter as it was. (The slot paths may differ: a path
    // still waiting for the worker is saved as it came, and the worker drops it when no library holds it.)
    const std::vector<float> values = parameterValues(effect);
    std::vector<uint8_t> own = getChunk(effect);
    if (setChunk(effect, own) != 1) std::abort();
    if (parameterValues(effect) != values) std::abort();
    return 0;
}

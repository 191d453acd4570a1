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

// One instance for the whole run: building the built-in sounds for every input would leave no time to fuzz.
vst::AEffect* instrument()
{
    static vst::AEffect* const effect = [] {
        vst::AEffect* e = VSTPluginMain(host);
        if (e == nullptr) std::abort();
        e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        dispatch(e, vst::effSetBlockSize, kFrames);
        dispatch(e, vst::effMainsChanged, 1);
        return e;
    }();
    return effect;
}

std::vector<uint8_t> getChunk(vst::AEffect* effect)
{
    void* address = nullptr;
    const intptr_t size = dispatch(effect, vst::effGetChunk, 0, &address);
    if (size < 12 || address == nullptr) std::abort();
    const auto* bytes = static_cast<const uint8_t*>(address);
    return std::vector<uint8_t>(bytes, bytes + size);
}

void playABlock(vst::AEffect* effect, uint8_t note)
{
    vst::VstMidiEvent on{};
    on.type = vst::kVstMidiType;
    on.byteSize = sizeof on;
    on.midiData[0] = char(0x90);
    on.midiData[1] = char(note & 0x7F);
    on.midiData[2] = 100;
    std::vector<unsigned char> storage(sizeof(vst::VstEvents) + sizeof(void*));
    auto* list = reinterpret_cast<vst::VstEvents*>(storage.data());
    list->numEvents = 1;
    list->events[0] = reinterpret_cast<vst::VstEvent*>(&on);
    dispatch(effect, vst::effProcessEvents, 0, list);
    std::vector<float> left(kFrames), right(kFrames);
    float* outputs[2] = {left.data(), right.data()};
    effect->processReplacing(effect, nullptr, outputs, kFrames);
    for (int32_t i = 0; i < kFrames; ++i)
        if (!std::isfinite(left[size_t(i)]) || !std::isfinite(right[size_t(i)])) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vst::AEffect* effect = instrument();
    std::vector<uint8_t> bytes(data, data + size);  // the host's buffer, exactly as long as the project says
    const intptr_t accepted = dispatch(effect, vst::effSetChunk, intptr_t(bytes.size()), bytes.data());
    if (accepted != 0 && accepted != 1) std::abort();
    // Whatever the bytes, every value stays inside the normalised range.
    getChunk(effect);
    for (int32_t i = 0; i < effect->numParams; ++i) {
        const float v = effect->getParameter(effect, i);
        if (!(v >= 0.0f && v <= 1.0f)) std::abort();
    }
    playABlock(effect, size > 0 ? data[size - 1] : 60);
    // What the instrument writes it must read back.
    std::vector<uint8_t> own = getChunk(effect);
    if (dispatch(effect, vst::effSetChunk, intptr_t(own.size()), own.data()) != 1) std::abort();
    dispatch(effect, vst::effMainsChanged, 0);
    dispatch(effect, vst::effMainsChanged, 1);
    return 0;
}

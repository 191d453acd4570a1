// A small plug-in and host stub for driving the bridge through its effect record in-process.
#include "unit/plugin/TestPlugin.h"

#include <cstddef>
#include <cstring>

namespace testing_plugin {

// One stub serves the whole test program, because the callback has no way to receive a per-test
// object.
HostStub& host()
{
    static HostStub stub;
    return stub;
}

// Records the request before answering, so opcodes that merely get 0 are visible to tests as well.
// A null timeInfo turns into the answer 0.
intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t value, void*, float)
{
    host().calls.emplace_back(opcode, value);
    if (opcode == vst::audioMasterVersion) return host().versionAnswer;
    if (opcode == vst::audioMasterGetTime) return reinterpret_cast<intptr_t>(host().timeInfo);
    return 0;
}

RecordingEffect::RecordingEffect(vst::HostCallback callback)
{
    // Resetting comes before creation, so calls made while the effect is being created stay
    // recorded and a timeInfo pointer from an earlier test cannot leak in.
    host() = HostStub{};
    effect = mpc::createEffect(callback, []() -> mpc::Plugin* { return new RecordingPlugin(); });
}

RecordingEffect::~RecordingEffect()
{
    // Closing goes through the dispatcher as a host would do it. Without an effect there is
    // nothing to close.
    if (effect != nullptr) effect->dispatcher(effect, vst::effClose, 0, 0, nullptr, 0.0f);
}

void EventList::midi(int32_t deltaFrames, uint8_t status, uint8_t data1, uint8_t data2)
{
    vst::VstMidiEvent event{};
    event.type = vst::kVstMidiType;
    event.byteSize = sizeof event;
    event.deltaFrames = deltaFrames;
    event.midiData[0] = char(status);
    event.midiData[1] = char(data1);
    event.midiData[2] = char(data2);
    // Keeps an index and not a pointer, since storage may move its elements as it grows.
    order.push_back(int(storage.size()));
    storage.push_back(event);
}

void EventList::sysex(int32_t deltaFrames)
{
    vst::VstMidiEvent event{};
    event.type = vst::kVstSysExType;
    event.deltaFrames = deltaFrames;
    event.midiData[0] = char(0x90);
    order.push_back(int(storage.size()));
    storage.push_back(event);
}

void EventList::nullEntry() { order.push_back(-1); }

vst::VstEvents* EventList::get()
{
    // A header followed by as many event pointers as there are events, laid out as a host does.
    const std::size_t pointersAt = offsetof(vst::VstEvents, events);
    // The additional sizeof(VstEvents) keeps the block at least as large as the full struct, even
    // for an empty list.
    block.assign(pointersAt + order.size() * sizeof(void*) + sizeof(vst::VstEvents), 0);
    auto* events = reinterpret_cast<vst::VstEvents*>(block.data());
    events->numEvents = int32_t(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        vst::VstEvent* event = order[i] < 0 ? nullptr : reinterpret_cast<vst::VstEvent*>(&storage[std::size_t(order[i])]);
        // Copied as bytes because the pointer array may run past the array length declared in the
        // struct.
        std::memcpy(block.data() + pointersAt + i * sizeof(void*), &event, sizeof event);
    }
    return events;
}

} // namespace testing_plugin

// Host events and the processing call: the MIDI queue, transport request, output clearing and the call to process.
#include "plugin/FlushToZero.h"
#include "plugin/Plugin.h"

#include <cstddef>
#include <cstring>

namespace mpc {
namespace {

// Ask the host for ppq position, tempo, bars, cycle and time signature.
constexpr intptr_t kTimeInfoRequest =
    vst::kVstPpqPosValid | vst::kVstTempoValid | vst::kVstBarsValid | vst::kVstCyclePosValid | vst::kVstTimeSigValid;
static_assert(kTimeInfoRequest == 0x3E00);

// The host's event pointers start right after the header and run for numEvents entries,
// however many the record type declares.
const vst::VstEvent* eventAt(const vst::VstEvents* events, int32_t i)
{
    const auto* base = reinterpret_cast<const unsigned char*>(events) + offsetof(vst::VstEvents, events);
    const vst::VstEvent* event;
    std::memcpy(&event, base + std::size_t(i) * sizeof(vst::VstEvent*), sizeof event);
    return event;
}

// Stable: events with equal offsets keep their arrival order.
void sortByOffset(QueuedMidiEvent* events, int32_t count)
{
    for (int32_t i = 1; i < count; ++i) {
        const QueuedMidiEvent moving = events[i];
        int32_t j = i;
        while (j > 0 && events[j - 1].deltaFrames > moving.deltaFrames) {
            events[j] = events[j - 1];
            --j;
        }
        events[j] = moving;
    }
}

void readTransport(const vst::VstTimeInfo& time, ProcessBlock& block)
{
    const int32_t flags = time.flags;
    block.timeInfoValid = true;
    block.samplePosition = time.samplePos;
    block.playing = (flags & vst::kVstTransportPlaying) != 0;
    block.recording = (flags & vst::kVstTransportRecording) != 0;
    block.cycleActive = (flags & vst::kVstTransportCycleActive) != 0;
    block.tempoValid = (flags & vst::kVstTempoValid) != 0;
    block.ppqValid = (flags & vst::kVstPpqPosValid) != 0;
    if (block.tempoValid) block.tempo = time.tempo;
    if (block.ppqValid) block.ppqPosition = time.ppqPos;
    if (flags & vst::kVstBarsValid) block.barStartPosition = time.barStartPos;
    if (flags & vst::kVstCyclePosValid) {
        block.cycleStart = time.cycleStartPos;
        block.cycleEnd = time.cycleEndPos;
    }
    if (flags & vst::kVstTimeSigValid) {
        block.timeSigNumerator = time.timeSigNumerator;
        block.timeSigDenominator = time.timeSigDenominator;
    }
}

bool isInput(float* channel, float** inputs, int32_t numInputs)
{
    if (inputs == nullptr) return false;
    for (int32_t i = 0; i < numInputs; ++i) {
        if (inputs[i] == channel) return true;
    }
    return false;
}

} // namespace

void Plugin::queueEvents(const vst::VstEvents* events)
{
    if (events == nullptr || events->numEvents < 1) return;
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const vst::VstEvent* event = eventAt(events, i);
        if (event == nullptr || event->type != vst::kVstMidiType) continue;
        if (inEventCount >= kMidiQueueSize) return;  // the rest of this call is dropped
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(event);
        QueuedMidiEvent& queued = inEvents[std::size_t(inEventCount++)];
        queued.deltaFrames = midi->deltaFrames < 0 ? 0 : midi->deltaFrames;
        queued.status = uint8_t(midi->midiData[0]);
        queued.data1 = uint8_t(midi->midiData[1]);
        queued.data2 = uint8_t(midi->midiData[2]);
        queued.length = midiMessageLength(queued.status);
    }
}

void Plugin::runProcessingCall(float** inputs, float** outputs, int32_t frames)
{
    if (frames < 1) return;
    const ScopedFlushToZero flushToZero;  // the host's mode comes back on every way out, exceptions included
    if (!prepared) {
        prepare(sampleRate, maxBlockSize > 0 ? maxBlockSize : frames);
        prepared = true;
    }
    if (stateDirty.exchange(0, std::memory_order_seq_cst) != 0) reset();
    if (frames > maxBlockSize) maxBlockSize = frames;

    sortByOffset(inEvents.data(), inEventCount);
    for (int32_t i = 0; i < inEventCount; ++i) {
        if (inEvents[std::size_t(i)].deltaFrames >= frames) inEvents[std::size_t(i)].deltaFrames = frames - 1;
    }

    ProcessBlock block;
    if (hostCallback != nullptr && effect != nullptr) {
        const intptr_t answer = hostCallback(effect, vst::audioMasterGetTime, 0, kTimeInfoRequest, nullptr, 0.0f);
        if (answer != 0) readTransport(*reinterpret_cast<const vst::VstTimeInfo*>(answer), block);
    }
    block.inputs = inputs;
    block.outputs = outputs;
    block.numInputs = numInputs;
    block.numOutputs = numOutputs;
    block.frames = frames;
    block.events = inEvents.data();
    block.eventCount = inEventCount;
    block.sampleRate = sampleRate;

    if (outputs != nullptr) {
        for (int32_t c = 0; c < numOutputs; ++c) {
            float* channel = outputs[c];
            if (channel != nullptr && !isInput(channel, inputs, numInputs)) {
                std::memset(channel, 0, std::size_t(frames) * sizeof(float));
            }
        }
    }

    // The queue is consumed by every call, whatever the plug-in did with it (or if it threw).
    struct QueueReset {
        int32_t& count;
        ~QueueReset() { count = 0; }
    } queueReset{inEventCount};
    process(block);
}

} // namespace mpc

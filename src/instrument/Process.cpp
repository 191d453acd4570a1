// The instrument's processing call: requests, settings snapshot, transport and the sample-accurate event loop.
#include "instrument/Tessaline.h"

#include <algorithm>

#include "instrument/MidiInput.h"

namespace tessaline {
namespace {

constexpr double kMinEngineTempo = 20.0;
constexpr double kMaxEngineTempo = 400.0;
constexpr double kDefaultTempo = 120.0;

} // namespace

void Tessaline::process(mpc::ProcessBlock& block)
{
    if (block.numOutputs < 2 || block.outputs == nullptr || block.outputs[0] == nullptr ||
        block.outputs[1] == nullptr)
        return;

    pollTriggerSwitches();
    takeRequests();
    snapshot.take(*this, modOffsets.data(), engine.settings);

    const bool hostTempo = block.timeInfoValid && block.tempoValid;
    engine.songPosition = block.ppqValid ? block.ppqPosition : 0.0;
    engine.transportRunning = block.timeInfoValid && block.playing && block.ppqValid;
    engine.tempo = std::clamp(hostTempo ? block.tempo : kDefaultTempo, kMinEngineTempo, kMaxEngineTempo);

    renderEvents(block);
    audioBlocksFinished.fetch_add(1, std::memory_order_seq_cst);
}

// Renders in pieces cut at the events' frame offsets, so every note starts on its exact sample.
void Tessaline::renderEvents(const mpc::ProcessBlock& block)
{
    float* left = block.outputs[0];
    float* right = block.outputs[1];
    const int32_t n = block.frames;
    int32_t cursor = 0;
    for (int32_t e = 0; e < block.eventCount; ++e) {
        const mpc::QueuedMidiEvent& event = block.events[e];
        const int32_t t = std::clamp(event.deltaFrames, 0, n);
        if (t > cursor) {
            engine.renderBlock(left + cursor, right + cursor, t - cursor, cursor);
            cursor = t;
        }
        dispatchMidi(event.status, event.data1, event.data2, engine, modSources);
    }
    if (cursor < n) engine.renderBlock(left + cursor, right + cursor, n - cursor, cursor);
}

} // namespace tessaline

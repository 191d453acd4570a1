// The instrument's processing call: requests, settings snapshot, transport and the sample-accurate event loop.
#include "instrument/Tessaline.h"

#include <algorithm>
#include <cmath>

#include "instrument/MidiInput.h"

namespace tessaline {
namespace {

constexpr double kMinEngineTempo = 20.0;
constexpr double kMaxEngineTempo = 400.0;
constexpr double kDefaultTempo = 120.0;

// The tempo the engine runs at. A host tempo that is not a number or not above zero counts as no tempo: clamping
// alone would let NaN through to every step length and delay time.
double usableTempo(const mpc::ProcessBlock& block)
{
    const bool hostTempo = block.timeInfoValid && block.tempoValid && std::isfinite(block.tempo) && block.tempo > 0.0;
    return std::clamp(hostTempo ? block.tempo : kDefaultTempo, kMinEngineTempo, kMaxEngineTempo);
}

// A host position that is not a finite number counts as no position.
bool usablePosition(const mpc::ProcessBlock& block) { return block.ppqValid && std::isfinite(block.ppqPosition); }

} // namespace

void Tessaline::process(mpc::ProcessBlock& block)
{
    const ProcessingScope running(processingEdges);
    if (block.numOutputs < 2 || block.outputs == nullptr || block.outputs[0] == nullptr ||
        block.outputs[1] == nullptr)
        return;

    audioThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    {
        // A state load sees the audio thread as one whole: while one runs, the block neither acts on requests nor
        // reads the half-written parameters; it plays on with the settings of the block before.
        const mpc::OutsideStateLoad section(*this);
        if (section.entered()) {
            pollTriggerSwitches();
            takeRequests();
        }
    }
    // Outside any section: the worker's restores and a host's state load may go on while this waits.
    awaitWorkerWhenOffline();
    {
        const mpc::OutsideStateLoad section(*this);
        if (section.entered()) updateXyStrip();
        updateModulation(block.frames, block.timeInfoValid && block.playing && block.ppqValid,
                         block.ppqValid ? block.ppqPosition : 0.0,
                         block.timeInfoValid && block.tempoValid ? block.tempo : kDefaultTempo);
        if (section.entered()) snapshot.take(*this, modOffsets.data(), engine.settings);
    }

    const bool hostPosition = usablePosition(block);
    engine.songPosition = hostPosition ? block.ppqPosition : 0.0;
    engine.transportRunning = block.timeInfoValid && block.playing && hostPosition;
    engine.tempo = usableTempo(block);

    renderEvents(block);
    meterBlock(block.outputs[0], block.outputs[1], block.frames);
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

// Plays a MIDI sequence through a loaded plug-in with the host transport running, block by block.
#pragma once

#include "AudioInput.h"
#include "MidiFile.h"
#include "PluginHost.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tessaline {

constexpr double kMaxRenderSeconds = 3600.0;  // a longer sequence is almost surely a broken file

// Receives each rendered block: one pointer per output channel, frames samples each.
using BlockSink = std::function<bool(const float* const* channels, int channelCount, int frames, std::string& error)>;
// Told the rendered and total length in frames after every block.
using ProgressSink = std::function<void(int64_t renderedFrames, int64_t totalFrames)>;

// Frames the sequence plus the tail take at the host's sample rate.
int64_t renderLengthFrames(const MidiFile& sequence, double tailSeconds, double sampleRate);

// Renders through a resumed host: the transport starts at 0 and plays, following the sequence's
// tempo and time-signature changes (blocks are cut at them); every message is queued at its own
// frame; at the end of the sequence an all-notes-off goes to each channel that played notes, so the
// tail holds only release and effects. With an input (at the host's rate), the plug-in's inputs play it from
// frame 0 and the render lasts at least as long as it, plus the tail. Fails when the sequence is longer than
// kMaxRenderSeconds or the sink fails.
bool renderSequence(PluginHost& host, const MidiFile& sequence, double tailSeconds, const BlockSink& sink,
                    const ProgressSink& progress, std::string& error, const AudioInput* input = nullptr);

} // namespace tessaline

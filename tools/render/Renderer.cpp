// The render loop: block cutting at tempo and time-signature changes, event stamping, transport.
#include "Renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessaline {

namespace {

// Controller number, sent as data1 of a control-change message (status 0xB0 plus the channel).
constexpr uint8_t kAllNotesOff = 123;

struct TimedMessage {
    int64_t frame;
    uint8_t status, data1, data2;
};

// Rounds to the nearest frame, so 0.5 s at 44100 Hz gives 22050. Zero and negative times both land
// on frame 0.
int64_t frameAt(double seconds, double sampleRate)
{
    return seconds <= 0.0 ? 0 : int64_t(std::llround(seconds * sampleRate));
}

} // namespace

// Rounds the two parts separately, as renderSequence does, so the result equals its total unless
// an audio input outlasts the sequence.
int64_t renderLengthFrames(const MidiFile& sequence, double tailSeconds, double sampleRate)
{
    return frameAt(sequence.lengthSeconds, sampleRate) + frameAt(tailSeconds, sampleRate);
}

bool renderSequence(PluginHost& host, const MidiFile& sequence, double tailSeconds, const BlockSink& sink,
                    const ProgressSink& progress, std::string& error, const AudioInput* input)
{
    // Checked before the host is touched, so a refused sequence leaves the transport and the MIDI
    // queue as they were.
    if (sequence.lengthSeconds > kMaxRenderSeconds) {
        error = "sequence lasts " + std::to_string(int64_t(sequence.lengthSeconds)) +
                " s, more than the limit of " + std::to_string(int64_t(kMaxRenderSeconds)) + " s";
        return false;
    }
    const double rate = host.sampleRate();
    const int64_t inputFrames = input ? input->frames : 0;
    // The tail follows whichever ends later. At 48000 Hz, a 2 s sequence, a 3 s input and a 1 s
    // tail give 144000 + 48000 = 192000 frames.
    const int64_t total = std::max(frameAt(sequence.lengthSeconds, rate), inputFrames) + frameAt(tailSeconds, rate);
    // The loop only queues messages with a frame below total. Without a tail, an event at the very
    // end would fall on total itself and be lost, so times are clamped to this frame.
    const int64_t lastFrame = std::max<int64_t>(0, total - 1);

    std::vector<TimedMessage> messages;
    // The extra 16 leave room for one all-notes-off per channel.
    messages.reserve(sequence.messages.size() + 16);
    bool channelPlayed[16] = {};
    for (const MidiMessage& message : sequence.messages) {
        messages.push_back({std::min(frameAt(message.seconds, rate), lastFrame), message.status, message.data1,
                            message.length == 3 ? message.data2 : uint8_t(0)});
        if ((message.status & 0xF0) == 0x90) channelPlayed[message.status & 0x0F] = true;
    }
    const int64_t endFrame = std::min(frameAt(sequence.lengthSeconds, rate), lastFrame);
    // Appended after the sequence's own messages: the stable sort below then keeps each
    // all-notes-off behind any note-on at the same frame.
    for (int channel = 0; channel < 16; ++channel)
        if (channelPlayed[channel]) messages.push_back({endFrame, uint8_t(0xB0 | channel), kAllNotesOff, 0});
    std::stable_sort(messages.begin(), messages.end(),
                     [](const TimedMessage& a, const TimedMessage& b) { return a.frame < b.frame; });

    // Transport changes as frames, in time order.
    struct Change {
        int64_t frame;
        double bpm;  // 0: a time-signature change
        int numerator, denominator;
    };
    std::vector<Change> changes;
    for (const TempoChange& tempo : sequence.tempoChanges)
        changes.push_back({frameAt(tempo.seconds, rate), tempo.bpm, 0, 0});
    for (const TimeSignatureChange& signature : sequence.timeSignatures)
        changes.push_back({frameAt(signature.seconds, rate), 0.0, signature.numerator, signature.denominator});
    // Stable, so of two tempo changes on one frame the later in the sequence is applied last and
    // wins.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.frame < b.frame; });

    Transport& transport = host.transport();
    transport = Transport{};
    transport.playing = true;

    std::vector<std::vector<float>> inputBlock;
    // Sized for a full block once, since cutting can only make a block shorter.
    if (input) inputBlock.assign(input->channels.size(), std::vector<float>(size_t(host.blockSize())));
    std::vector<const float*> inputPointers(inputBlock.size());

    size_t nextMessage = 0;
    size_t nextChange = 0;
    std::vector<const float*> channels(size_t(std::max(0, host.numOutputs())));
    int64_t position = 0;
    // With a total of 0 the loop never runs: nothing is queued, neither sink is called, and the
    // render succeeds.
    while (position < total) {
        // Takes every change due by now, so the next one left lies beyond position and the cut
        // below can't produce an empty block.
        for (; nextChange < changes.size() && changes[nextChange].frame <= position; ++nextChange) {
            const Change& change = changes[nextChange];
            if (change.bpm > 0.0) {
                transport.tempo = change.bpm;
            } else {
                transport.timeSigNumerator = change.numerator;
                transport.timeSigDenominator = change.denominator;
            }
        }
        int64_t end = std::min(position + host.blockSize(), total);
        // With 512-frame blocks at position 1024 and a change at 1300, this block stops after 276
        // frames and the next starts on the change.
        if (nextChange < changes.size()) end = std::min(end, changes[nextChange].frame);
        // Queued before process, with offsets relative to the block: frame 1200 in a block from
        // 1024 becomes 176. A message on end itself waits for the next block, at offset 0.
        for (; nextMessage < messages.size() && messages[nextMessage].frame < end; ++nextMessage) {
            const TimedMessage& message = messages[nextMessage];
            host.queueMidi(int32_t(message.frame - position), message.status, message.data1, message.data2);
        }
        const int frames = int(end - position);
        // The input's part of this block, padded with silence past its end.
        for (size_t c = 0; c < inputBlock.size(); ++c) {
            // The buffer is reused, so the last block's samples must be cleared first.
            std::fill(inputBlock[c].begin(), inputBlock[c].end(), 0.0f);
            const std::vector<float>& channel = input->channels[c];
            // Past the input's end the start iterator would be out of range and the count
            // negative.
            if (position < inputFrames)
                std::copy_n(channel.begin() + position, std::min<int64_t>(frames, inputFrames - position),
                            inputBlock[c].begin());
            inputPointers[c] = inputBlock[c].data();
        }
        host.process(frames, inputPointers.data(), int(inputPointers.size()));
        for (size_t c = 0; c < channels.size(); ++c) channels[c] = host.output(int32_t(c));
        // A failing sink ends the render at once, with its own error text; blocks it already took
        // are not undone.
        if (!sink(channels.data(), int(channels.size()), frames, error)) return false;
        position = end;
        if (progress) progress(position, total);
    }
    return true;
}

} // namespace tessaline

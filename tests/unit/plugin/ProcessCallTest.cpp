// Host events and the processing call: queue, ordering, clamping, transport, output clearing, denormal mode.
#include "unit/plugin/TestPlugin.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testing_plugin::EventList;
using testing_plugin::host;
using testing_plugin::RecordingEffect;
using testing_plugin::RecordingPlugin;

// Output buffers pre-filled with a marker so clearing is visible.
struct Buffers {
    // Inputs start at 0.25 and outputs at 0.5, so a test can tell a cleared sample (0), an
    // untouched output (0.5) and a sample that shares memory with an input (0.25) apart. The frame
    // count becomes a vector size, so it must not be negative; tests with odd block lengths pass
    // those to run() instead.
    explicit Buffers(int32_t frames)
        : left(std::size_t(frames), 0.5f), right(std::size_t(frames), 0.5f), in1(std::size_t(frames), 0.25f),
          in2(std::size_t(frames), 0.25f)
    {
    }
    std::vector<float> left, right, in1, in2;
    // These arrays take the data pointers of the vectors, and members are initialised in
    // declaration order, so the vectors must stay declared above them. Resizing a vector would
    // leave its pointer stale.
    float* outputs[2] = {left.data(), right.data()};
    float* inputs[2] = {in1.data(), in2.data()};
};

// Goes through the function pointer in the effect record, as a host does. The frame count is
// independent of the buffers' own size, so for a positive count the caller must have allocated at
// least that many samples.
void run(const RecordingEffect& fx, Buffers& b, int32_t frames)
{
    fx.effect->processReplacing(fx.effect, b.inputs, b.outputs, frames);
}

// Eight entries go in and six come out. Offset 600 becomes 511, the last frame of a 512-frame
// block, and -20 becomes 0. The two events at offset 7 keep the order in which they were added,
// which data1 values 1 and 2 make visible.
TEST(ProcessCall, EventsArriveSortedStablyAndClampedToTheBlock)
{
    const RecordingEffect fx;
    EventList list;
    list.midi(10, 0x90, 60, 100);
    list.midi(5, 0x90, 61, 100);
    list.midi(7, 0x80, 1);
    list.midi(7, 0x80, 2);
    list.midi(600, 0xB0, 3);
    list.midi(-20, 0xB0, 4);
    // This entry carries a note-on byte in its data, so it would pass as MIDI if the event type
    // were not checked.
    list.sysex(0);
    list.nullEntry();
    // The answer is 1 although the list also holds a sysex entry and a null pointer, which are
    // skipped.
    EXPECT_EQ(fx.dispatch(vst::effProcessEvents, 0, 0, list.get()), 1);
    Buffers b(512);
    run(fx, b, 512);

    const std::vector<mpc::QueuedMidiEvent>& events = fx.plugin().events;
    // Must stop the test on a mismatch, because the loop below indexes two arrays of exactly six
    // elements.
    ASSERT_EQ(events.size(), 6u);
    const int32_t offsets[] = {0, 5, 7, 7, 10, 511};
    const uint8_t data1[] = {4, 61, 1, 2, 60, 3};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].deltaFrames, offsets[i]) << i;
        EXPECT_EQ(events[i].data1, data1[i]) << i;
    }
    EXPECT_EQ(events[4].status, 0x90);
    EXPECT_EQ(events[4].data2, 100);
    EXPECT_EQ(fx.plugin().inEventCount, 0);  // consumed by the call
}

TEST(ProcessCall, MessageLengthsComeFromTheStatusByte)
{
    struct Case {
        uint8_t status;
        uint8_t length;
    };
    // The low nibble of a channel message is the channel and must not matter, hence 0xB7, 0xC5 and
    // 0xDF. The last case, 0x40, has no status bit and still yields 3.
    const Case cases[] = {{0x90, 3}, {0x80, 3}, {0xB7, 3}, {0xE0, 3}, {0xA0, 3}, {0xC5, 2}, {0xD0, 2}, {0xDF, 2},
                          {0xF0, 1}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF6, 1}, {0xF8, 1}, {0xFF, 1}, {0x40, 3}};
    for (const Case& c : cases) EXPECT_EQ(mpc::midiMessageLength(c.status), c.length) << int(c.status);

    const RecordingEffect fx;
    EventList list;
    list.midi(0, 0xC5, 0x10);
    list.midi(0, 0xF8);
    fx.dispatch(vst::effProcessEvents, 0, 0, list.get());
    // Queued events stay in inEvents until a processing call consumes them, so the stored lengths
    // are checked here without running a block.
    ASSERT_EQ(fx.plugin().inEventCount, 2);
    EXPECT_EQ(fx.plugin().inEvents[0].length, 2);
    EXPECT_EQ(fx.plugin().inEvents[1].length, 1);
}

TEST(ProcessCall, QueueHoldsAtMost1024EventsAcrossCalls)
{
    const RecordingEffect fx;
    EventList first;
    // The modulo keeps data1 within the seven bits of a MIDI data byte.
    for (int i = 0; i < 1000; ++i) first.midi(0, 0x90, uint8_t(i % 128));
    fx.dispatch(vst::effProcessEvents, 0, 0, first.get());
    EventList second;
    for (int i = 0; i < 100; ++i) second.midi(1, 0x80, uint8_t(i));
    // Room is left for 1024 - 1000 = 24 events, so 76 of these 100 are dropped, yet the call still
    // answers 1. Index 1023 therefore holds the event with i = 23.
    EXPECT_EQ(fx.dispatch(vst::effProcessEvents, 0, 0, second.get()), 1);
    EXPECT_EQ(fx.plugin().inEventCount, 1024);
    EXPECT_EQ(fx.plugin().inEvents[1023].data1, 23);  // the 24th of the second call was the last one taken

    Buffers b(64);
    run(fx, b, 64);
    EXPECT_EQ(fx.plugin().events.size(), 1024u);

    EventList empty;
    // The block above drained the queue, and a list with zero entries adds nothing to it.
    fx.dispatch(vst::effProcessEvents, 0, 0, empty.get());
    EXPECT_EQ(fx.plugin().inEventCount, 0);
}

TEST(ProcessCall, ResumeEmptiesTheQueue)
{
    const RecordingEffect fx;
    EventList list;
    list.midi(3, 0x90, 60, 1);
    fx.dispatch(vst::effProcessEvents, 0, 0, list.get());
    // The value 1 selects resume. The event was queued before it, so the next block must not
    // deliver it.
    fx.dispatch(vst::effMainsChanged, 0, 1);
    Buffers b(16);
    run(fx, b, 16);
    EXPECT_TRUE(fx.plugin().events.empty());
}

TEST(ProcessCall, TransportFromTheHost)
{
    const RecordingEffect fx;
    // The tempo and the 7/8 signature differ from the 120 and 4/4 that a block gets without host
    // data, so a field that was not copied shows up. The fractions are exact in binary, which
    // allows the plain equality checks below.
    vst::VstTimeInfo time{};
    time.samplePos = 4410.0;
    time.tempo = 93.5;
    time.ppqPos = 12.25;
    time.barStartPos = 12.0;
    time.cycleStartPos = 8.0;
    time.cycleEndPos = 16.0;
    time.timeSigNumerator = 7;
    time.timeSigDenominator = 8;
    time.flags = vst::kVstTransportPlaying | vst::kVstTransportRecording | vst::kVstTransportCycleActive |
                 vst::kVstTempoValid | vst::kVstPpqPosValid | vst::kVstBarsValid | vst::kVstCyclePosValid |
                 vst::kVstTimeSigValid;
    // Has to follow the construction of RecordingEffect, whose constructor resets the host stub.
    // The stub keeps a bare pointer, so the struct must outlive the block.
    host().timeInfo = &time;
    // Drops what was recorded while the effect was being created, so that the count below covers
    // the processing call alone.
    host().calls.clear();
    Buffers b(32);
    run(fx, b, 32);

    ASSERT_EQ(host().calls.size(), 1u);
    EXPECT_EQ(host().calls[0].first, vst::audioMasterGetTime);
    EXPECT_EQ(host().calls[0].second, 0x3E00);
    const mpc::ProcessBlock& block = fx.plugin().lastBlock;
    EXPECT_TRUE(block.timeInfoValid);
    EXPECT_TRUE(block.playing);
    EXPECT_TRUE(block.recording);
    EXPECT_TRUE(block.cycleActive);
    EXPECT_TRUE(block.tempoValid);
    EXPECT_TRUE(block.ppqValid);
    EXPECT_EQ(block.tempo, 93.5);
    EXPECT_EQ(block.ppqPosition, 12.25);
    EXPECT_EQ(block.barStartPosition, 12.0);
    EXPECT_EQ(block.cycleStart, 8.0);
    EXPECT_EQ(block.cycleEnd, 16.0);
    EXPECT_EQ(block.samplePosition, 4410.0);
    EXPECT_EQ(block.timeSigNumerator, 7);
    EXPECT_EQ(block.timeSigDenominator, 8);
    EXPECT_EQ(block.frames, 32);
    EXPECT_EQ(block.numInputs, 2);
    EXPECT_EQ(block.numOutputs, 2);
    EXPECT_EQ(block.sampleRate, 44100.0);
    // Pointer equality shows that the plug-in gets the host's own channel arrays and not copies of
    // them.
    EXPECT_EQ(block.outputs, b.outputs);
    EXPECT_EQ(block.inputs, b.inputs);
}

TEST(ProcessCall, EachTransportGroupNeedsItsFlag)
{
    const RecordingEffect fx;
    vst::VstTimeInfo time{};
    time.samplePos = 99.0;
    time.tempo = 140.0;
    time.ppqPos = 3.0;
    time.barStartPos = 2.0;
    time.cycleStartPos = 1.0;
    time.cycleEndPos = 5.0;
    time.timeSigNumerator = 3;
    time.timeSigDenominator = 4;
    // All the fields above are filled in, but no validity flag is set. Tempo must therefore stay
    // at 120 instead of 140, and the positions at 0.
    time.flags = vst::kVstTransportPlaying;
    host().timeInfo = &time;
    Buffers b(8);
    run(fx, b, 8);
    const mpc::ProcessBlock& block = fx.plugin().lastBlock;
    EXPECT_TRUE(block.timeInfoValid);
    EXPECT_TRUE(block.playing);
    EXPECT_FALSE(block.tempoValid);
    EXPECT_EQ(block.tempo, 120.0);
    EXPECT_EQ(block.ppqPosition, 0.0);
    EXPECT_EQ(block.barStartPosition, 0.0);
    EXPECT_EQ(block.cycleEnd, 0.0);
    EXPECT_EQ(block.timeSigNumerator, 4);
    EXPECT_EQ(block.samplePosition, 99.0);  // always taken from an answer
}

TEST(ProcessCall, NoTimeInformationGivesTheDefaults)
{
    for (const bool withCallback : {true, false}) {
        // Covers two ways of having no time: a host that answers the request with a null pointer,
        // and a host without a callback, where no call can be recorded. Both must lead to the same
        // defaults.
        const RecordingEffect fx(withCallback ? testing_plugin::hostCallback : nullptr);
        host().timeInfo = nullptr;
        host().calls.clear();
        Buffers b(8);
        run(fx, b, 8);
        EXPECT_EQ(host().calls.size(), withCallback ? 1u : 0u);
        const mpc::ProcessBlock& block = fx.plugin().lastBlock;
        EXPECT_FALSE(block.timeInfoValid);
        EXPECT_FALSE(block.playing);
        EXPECT_FALSE(block.ppqValid);
        EXPECT_EQ(block.tempo, 120.0);
        EXPECT_EQ(block.ppqPosition, 0.0);
        EXPECT_EQ(block.samplePosition, 0.0);
        EXPECT_EQ(block.timeSigNumerator, 4);
        EXPECT_EQ(block.timeSigDenominator, 4);
    }
}

TEST(ProcessCall, PreparesOnDemandWithTheBlockLengthWhenNoSizeIsKnown)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    // A block size of 0 leaves the length unknown, so the first processing call has to prepare
    // with its own 256 frames.
    fx.dispatch(vst::effSetBlockSize, 0, 0);
    Buffers b(256);
    run(fx, b, 256);
    ASSERT_EQ(p.prepareCalls.size(), 1u);
    EXPECT_EQ(p.prepareCalls[0].second, 256);
    EXPECT_EQ(p.maxBlockSize, 256);
    // A shorter block fits the prepared length, so it must neither prepare again nor lower the
    // maximum.
    run(fx, b, 100);
    EXPECT_EQ(p.prepareCalls.size(), 1u);
    EXPECT_EQ(p.maxBlockSize, 256);  // grows only

    // Once a size is announced, prepare receives that size, 64, even though the block then has 300
    // frames. The maximum still follows the longer block.
    fx.dispatch(vst::effSetBlockSize, 0, 64);
    Buffers big(300);
    run(fx, big, 300);
    ASSERT_EQ(p.prepareCalls.size(), 2u);
    EXPECT_EQ(p.prepareCalls[1].second, 64);
    EXPECT_EQ(p.maxBlockSize, 300);
}

TEST(ProcessCall, EmptyBlocksDoNothing)
{
    const RecordingEffect fx;
    Buffers b(4);
    // Zero and negative lengths must return before preparing, clearing or processing. The 0.5
    // marker left in the output shows that no sample was written.
    for (int32_t frames : {0, -5}) run(fx, b, frames);
    EXPECT_EQ(fx.plugin().processCalls, 0);
    EXPECT_TRUE(fx.plugin().prepareCalls.empty());
    EXPECT_EQ(b.left[0], 0.5f);
}

TEST(ProcessCall, ProgramChangeResetsBeforeTheNextBlockOnly)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    // Adds a program so that index 0 exists to be selected.
    p.programs.push_back({"One", {0.0f}});
    fx.dispatch(vst::effSetProgram, 0, 0);
    Buffers b(8);
    run(fx, b, 8);
    EXPECT_EQ(p.resetCalls, 1);
    // The first block used up the pending reset, so a second block without a new program change
    // must leave the count at 1.
    run(fx, b, 8);
    EXPECT_EQ(p.resetCalls, 1);
}

TEST(ProcessCall, OutputsAreClearedExceptInPlaceBuffers)
{
    const RecordingEffect fx;
    Buffers b(16);
    run(fx, b, 16);
    // The plug-in samples its outputs on entry, so zeros here show that clearing happens before
    // process() and not after it.
    EXPECT_EQ(fx.plugin().firstOutputSamples, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(b.left[15], 0.0f);

    Buffers inPlace(16);
    // Output 1 now shares memory with input 1. Clearing it would destroy the input before the
    // plug-in reads it, so 0.25 must survive while output 0 is still zeroed.
    inPlace.outputs[1] = inPlace.inputs[1];
    run(fx, inPlace, 16);
    EXPECT_EQ(fx.plugin().firstOutputSamples, (std::vector<float>{0.0f, 0.25f}));

    Buffers missing(16);
    missing.outputs[0] = nullptr;
    fx.effect->processReplacing(fx.effect, nullptr, missing.outputs, 16);
    // The recorder notes -1 for a null channel. The other channel is still cleared, although the
    // host passed no input array.
    EXPECT_EQ(fx.plugin().firstOutputSamples, (std::vector<float>{-1.0f, 0.0f}));
    fx.effect->processReplacing(fx.effect, nullptr, nullptr, 16);  // a host without buffers gets no crash
}

TEST(ProcessCall, FlushToZeroHoldsForTheCallAndTheHostModeComesBack)
{
    const RecordingEffect fx;
    // The checks after each block mean something only if flushing is off on this thread to begin
    // with.
    ASSERT_FALSE(mpc::ScopedFlushToZero::active());
    Buffers b(8);
    run(fx, b, 8);
    EXPECT_TRUE(fx.plugin().flushToZeroInside);
    EXPECT_FALSE(mpc::ScopedFlushToZero::active());

    // The recorder throws at the very end of process(), so the flag it noted inside the call is
    // still available afterwards.
    fx.plugin().throwFromProcess = true;
    EventList list;
    list.midi(0, 0x90, 60, 1);
    fx.dispatch(vst::effProcessEvents, 0, 0, list.get());
    run(fx, b, 8);  // the exception stays inside
    EXPECT_TRUE(fx.plugin().flushToZeroInside);
    EXPECT_FALSE(mpc::ScopedFlushToZero::active());
    // The queue is emptied even when process() throws; otherwise the event would be played again
    // in the next block.
    EXPECT_EQ(fx.plugin().inEventCount, 0);

    {
        // With flushing already on before the call, the bridge has to restore the earlier mode.
        // Simply switching flushing off would fail the check inside this scope.
        const mpc::ScopedFlushToZero hostAlreadyFlushes;
        fx.plugin().throwFromProcess = false;
        run(fx, b, 8);
        EXPECT_TRUE(mpc::ScopedFlushToZero::active());
    }
    EXPECT_FALSE(mpc::ScopedFlushToZero::active());
}

TEST(ProcessCall, FlushToZeroFlushesDenormals)
{
    // volatile forces the multiplication to happen at run time under the current mode instead of
    // being folded by the compiler. Both factors are normal floats, but their product, 1e-40, lies
    // below the smallest normal float of about 1.18e-38 and is still representable as a denormal.
    volatile float tiny = 1e-30f;
    volatile float scale = 1e-10f;
    {
        const mpc::ScopedFlushToZero flush;
        const float product = tiny * scale;
        EXPECT_EQ(product, 0.0f);
    }
    const float product = tiny * scale;
    EXPECT_GT(product, 0.0f);
}

} // namespace

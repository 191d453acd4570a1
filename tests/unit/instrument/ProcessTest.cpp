// The processing call: the event loop that cuts blocks at event offsets, MIDI dispatch and the transport.
#include "InstrumentFixture.h"

namespace tessaline::test {
namespace {

// The block points into the instrument's own left and right vectors, zeroed here at the requested
// length. Both the instrument and the caller's two-entry outputs array must outlive the block, and
// growing either vector afterwards would leave its pointer stale.
mpc::ProcessBlock blockFor(Instrument& inst, int32_t frames, float** outputs)
{
    inst.left.assign(size_t(frames), 0.0f);
    inst.right.assign(size_t(frames), 0.0f);
    outputs[0] = inst.left.data();
    outputs[1] = inst.right.data();
    mpc::ProcessBlock block;
    block.outputs = outputs;
    block.numOutputs = 2;
    block.frames = frames;
    return block;
}

TEST(InstrumentProcess, ANoteStartsExactlyOnItsFrame)
{
    // Two separate instruments get the same note, so the only difference between them is the event
    // offset.
    Instrument early, late;
    early.resume();
    late.resume();
    early.midi({{0, 0x90, 60, 100}});
    late.midi({{100, 0x90, 60, 100}});
    early.process(512);
    late.process(512);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(late.left[size_t(i)], 0.0f) << i;
    ASSERT_GE(firstNonZero(early.left), 0);
    // Frame 100 of the late block matches frame 0 of the early one, which leaves 512 - 100 = 412
    // frames to compare. The comparison is exact: cutting the block at the event must not alter a
    // single sample.
    for (int i = 0; i < 412; ++i) {
        ASSERT_EQ(late.left[size_t(i + 100)], early.left[size_t(i)]) << i;
        ASSERT_EQ(late.right[size_t(i + 100)], early.right[size_t(i)]) << i;
    }
}

TEST(InstrumentProcess, EventsBeyondTheBlockAndBeforeItAreClamped)
{
    Instrument inst;
    inst.resume();
    inst.midi({{600, 0x90, 60, 100}});  // played on the last frame
    inst.process(512);
    // The block stays silent, so the held count is what shows that the event was applied and not
    // dropped.
    EXPECT_EQ(firstNonZero(inst.left), -1);
    EXPECT_EQ(inst.plugin->engine.heldCount, 1);

    // Two events at one offset: nothing is rendered between them and they apply in list order.
    Instrument onOff, offOn;
    onOff.resume();
    offOn.resume();
    onOff.midi({{10, 0x90, 64, 100}, {10, 0x80, 64, 0}});
    // The note-off comes first and finds no held note 64, so the note-on after it stays held.
    offOn.midi({{10, 0x80, 64, 0}, {10, 0x90, 64, 100}});
    onOff.process(256);
    offOn.process(256);
    EXPECT_EQ(onOff.plugin->engine.heldCount, 0);
    EXPECT_EQ(firstNonZero(onOff.left), -1) << "released before its first frame";
    EXPECT_EQ(offOn.plugin->engine.heldCount, 1);
    EXPECT_GE(firstNonZero(offOn.left), 10);
}

TEST(InstrumentProcess, MidiDispatch)
{
    Instrument inst;
    inst.resume();
    Tessaline& t = *inst.plugin;
    struct BendCase { int lsb, msb; float bend; };
    // The two data bytes form a 14-bit number, lsb + 128 * msb, centred on 8192. 64 * 128 = 8192
    // gives 0, and the maximum 16383 gives 8191/8192, just short of 1.
    for (BendCase c : {BendCase{0, 0, -1.0f}, BendCase{0, 64, 0.0f}, BendCase{127, 127, 8191.0f / 8192.0f}}) {
        inst.midi({{0, 0xE3, c.lsb, c.msb}});
        inst.process(16);
        EXPECT_EQ(t.modSources.pitchBend, c.bend);
        EXPECT_EQ(t.engine.pitchBend, c.bend);
    }
    inst.midi({{0, 0xB5, 1, 127}});
    inst.process(16);
    EXPECT_EQ(t.modSources.modWheel, 1.0f);
    EXPECT_EQ(t.engine.modWheel, 1.0f);

    // Read before the note, to show that a note-on advances the random state.
    const uint32_t before = t.modSources.noteRandomState;
    inst.midi({{0, 0x92, 67, 64}});
    inst.process(16);
    EXPECT_EQ(t.modSources.lastNote, 67.0f);
    EXPECT_EQ(t.modSources.lastVelocity, 64.0f / 127.0f);
    EXPECT_NE(t.modSources.noteRandomState, before);
    EXPECT_GE(t.modSources.noteRandom, -1.0f);
    EXPECT_LT(t.modSources.noteRandom, 1.0f);
    EXPECT_EQ(t.engine.heldCount, 1);

    // The note began with status 0x92 and ends with 0x90, so the release matches the key whatever
    // the channel.
    inst.midi({{0, 0x90, 67, 0}});  // velocity 0 is a note-off
    inst.process(16);
    EXPECT_EQ(t.engine.heldCount, 0);
}

TEST(InstrumentProcess, AllNotesOffLetsNotesRingAndCancelsScheduledOnes)
{
    // Both controllers must act alike: held notes go into their release instead of being cut.
    for (int controller : {120, 123}) {
        Instrument inst;
        inst.resume();
        inst.setPlain("ratchet_chance", 100.0f);
        inst.setPlain("ratchet_count", 4.0f);
        inst.midi({{0, 0x90, 60, 100}});
        inst.process(256);
        Tessaline& t = *inst.plugin;
        // Without scheduled repeats here, the later check that none is active would prove nothing.
        ASSERT_GT(t.engine.pendingCount, 0);
        inst.midi({{0, 0xB0, controller, 0}});
        inst.process(256);
        EXPECT_EQ(t.engine.heldCount, 0);
        for (const PendingNote& p : t.engine.pending) EXPECT_FALSE(p.active);
        bool ringing = false;
        for (const Voice& v : t.engine.voicePool.voices) ringing |= v.active && v.released;
        EXPECT_TRUE(ringing) << controller;
        EXPECT_GE(firstNonZero(inst.left), 0) << "the release is heard";
    }
}

TEST(InstrumentProcess, TransportReachesTheEngineClamped)
{
    Instrument inst;
    inst.resume();
    float* outputs[2];
    mpc::ProcessBlock block = blockFor(inst, 64, outputs);
    inst.plugin->process(block);  // no time information
    EXPECT_EQ(inst.plugin->engine.tempo, 120.0);
    EXPECT_FALSE(inst.plugin->engine.transportRunning);

    // The same block is reused and its flags build up from call to call. The transport counts as
    // running only once the position is valid too, while tempo is limited to 20..400 either way:
    // 500 becomes 400 and 5 becomes 20.
    block.timeInfoValid = block.tempoValid = block.playing = true;
    block.tempo = 500.0;
    inst.plugin->process(block);  // playing without a valid position runs as stopped
    EXPECT_EQ(inst.plugin->engine.tempo, 400.0);
    EXPECT_FALSE(inst.plugin->engine.transportRunning);

    block.ppqValid = true;
    block.ppqPosition = 7.5;
    block.tempo = 5.0;
    inst.plugin->process(block);
    EXPECT_EQ(inst.plugin->engine.tempo, 20.0);
    EXPECT_TRUE(inst.plugin->engine.transportRunning);
    EXPECT_EQ(inst.plugin->engine.songPosition, 7.5);
}

TEST(InstrumentProcess, OneOutputChannelRendersNothingAndChangesNothing)
{
    Instrument inst;
    inst.resume();
    inst.setPlain("dice_slots", 1.0f);
    float* outputs[2];
    mpc::ProcessBlock block = blockFor(inst, 64, outputs);
    block.numOutputs = 1;
    // Refilling at the same size keeps the storage, so outputs[0] still points here. The 0.25
    // marker would reveal even a call that only cleared the buffer.
    inst.left.assign(64, 0.25f);
    inst.plugin->process(block);
    EXPECT_EQ(inst.left[0], 0.25f);
    EXPECT_EQ(inst.plain("dice_slots"), 1.0f);
    // The request raised by setting dice_slots is still counted, so a later block can serve it.
    EXPECT_EQ(inst.plugin->diceRequests.load(), 1u);
}

} // namespace
} // namespace tessaline::test

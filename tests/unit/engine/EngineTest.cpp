// The engine object: generator, voice pool and stealing, scheduled-note queue, free-running clock,
// all-notes-off and the published samples of the voices.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/Engine.h"
#include "unit/engine/EngineTestSupport.h"

namespace tessaline::test {
namespace {

TEST(EngineRandom, FollowsXorshiftFromThePreparedSeed) {
    Engine e;
    EXPECT_EQ(e.random.state, 0x9E3779B9u);
    e.prepareEngine(kRate);
    EXPECT_EQ(e.random.state, 0x9E3779B9u ^ 0x01234567u);
    Xorshift ref{e.random.state};
    for (int i = 0; i < 1000; ++i) {
        const uint32_t x = ref.next();
        ASSERT_EQ(e.random.next(), x);
        const float u = e.random.uniform();
        const float expected = float(ref.next() >> 8) / 16777216.0f;
        ASSERT_EQ(u, expected);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        const float b = e.random.bipolar();
        ASSERT_EQ(b, (float(ref.next() >> 8) / 16777216.0f) * 2.0f - 1.0f);
    }
}

TEST(EnginePrepare, ResetsVoicesAndIgnoresAnUnusableRate) {
    EngineRig rig;
    auto s = makeSine(441.0, 44100);
    rig.load(0, s.get());
    rig.engine.noteOn(60, 1.0f);
    rig.render(64);
    ASSERT_EQ(rig.activeVoices(), 1);
    rig.engine.prepareEngine(0.0);
    EXPECT_EQ(rig.engine.sampleRate, kRate);
    EXPECT_EQ(rig.activeVoices(), 0);
    EXPECT_FALSE(rig.engine.sampleInUse(s.get()));
    EXPECT_EQ(rig.engine.voicePool.voices[0].slot, -1);
    EXPECT_EQ(rig.engine.voicePool.voices[0].releaseCoefficient, 0.999f);
    rig.engine.prepareEngine(48000.0);
    EXPECT_EQ(rig.engine.sampleRate, 48000.0);
}

TEST(EngineRender, BadArgumentsWriteNothing) {
    EngineRig rig;
    float l[4] = {7, 7, 7, 7}, r[4] = {7, 7, 7, 7};
    rig.engine.renderBlock(l, r, 0, 0);
    rig.engine.renderBlock(l, r, -5, 0);
    rig.engine.renderBlock(nullptr, r, 4, 0);
    EXPECT_EQ(l[0], 7.0f);
    EXPECT_EQ(r[3], 7.0f);
    rig.engine.renderBlock(l, r, 4, 0);  // silence overwrites
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_EQ(r[3], 0.0f);
}

struct VoicePool : ::testing::Test {
    EngineRig rig;
    std::shared_ptr<Sample> sample = makeSine(441.0, 441000);
    void SetUp() override {
        rig.load(0, sample.get());
        rig.engine.settings.release = 5.0f;  // released voices keep sounding
    }
};

TEST_F(VoicePool, PolyphonyOneStealsTheHeldVoice) {
    rig.engine.settings.polyphony = 1;
    rig.engine.noteOn(60, 1.0f);
    rig.render(100);
    rig.engine.noteOn(64, 1.0f);
    EXPECT_EQ(rig.activeVoices(), 1);
    EXPECT_EQ(rig.engine.voicePool.voices[0].note, 64);
    EXPECT_EQ(rig.engine.voicePool.voices[0].samplesPlayed, 0);
}

TEST_F(VoicePool, ReachedPolyphonyStealsTheOldestEvenWithFreeVoices) {
    rig.engine.settings.polyphony = 2;
    rig.engine.noteOn(60, 1.0f);
    rig.render(10);
    rig.engine.noteOn(62, 1.0f);
    rig.render(10);
    rig.engine.noteOn(64, 1.0f);
    EXPECT_EQ(rig.activeVoices(), 2);
    EXPECT_EQ(rig.engine.voicePool.voices[0].note, 64);
    EXPECT_EQ(rig.engine.voicePool.voices[1].note, 62);
}

TEST_F(VoicePool, SeventeenthNoteStealsAReleasedVoiceBeforeAHeldOne) {
    for (int i = 0; i < 16; ++i) {
        rig.engine.noteOn(40 + i, 1.0f);
        rig.render(8);
    }
    ASSERT_EQ(rig.activeVoices(), 16);
    // Two released voices: the one that has played longer is taken, not the oldest held voice 0.
    rig.engine.noteOff(45);
    rig.engine.noteOff(47);
    rig.render(8);
    rig.engine.noteOn(80, 1.0f);
    EXPECT_EQ(rig.engine.voicePool.voices[5].note, 80);
    EXPECT_FALSE(rig.engine.voicePool.voices[5].released);
    EXPECT_EQ(rig.engine.voicePool.voices[0].note, 40);
    EXPECT_TRUE(rig.engine.voicePool.voices[7].released);
    // No released voice left: the held voice that has played most goes.
    rig.engine.voicePool.voices[7].released = false;
    rig.engine.noteOn(81, 1.0f);
    EXPECT_EQ(rig.engine.voicePool.voices[0].note, 81);
}

TEST_F(VoicePool, QueueHoldsThirtyTwoNotesAndDropsTheRest) {
    for (int i = 0; i < 33; ++i) rig.engine.scheduleNote(100, 30 + i, -1, 1.0f, 0);
    for (int i = 0; i < kNumPendingNotes; ++i) {
        EXPECT_TRUE(rig.engine.pending[i].active);
        EXPECT_EQ(rig.engine.pending[i].note, 30 + i);
    }
    EXPECT_EQ(rig.engine.pendingCount, 32);
    rig.render(200);
    EXPECT_EQ(rig.activeVoices(), 16);
    for (const Voice& v : rig.engine.voicePool.voices) EXPECT_NE(v.note, 62);
}

TEST_F(VoicePool, ScheduledDelaysCountFromTheNextCall) {
    // Delay 0 and 1 fire at the first frame of the next call; delay d fires at its frame d - 1.
    struct Case { int32_t delay; int32_t silentFrames; } cases[] = {{0, 0}, {1, 0}, {2, 1}, {5, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        rig.engine.prepareEngine(kRate);
        rig.engine.scheduleNote(c.delay, 60, 500, 0.5f, 0);
        EXPECT_EQ(rig.engine.pending[0].countdown, c.delay >= 2 ? c.delay : 1);
        if (c.silentFrames > 0) rig.render(c.silentFrames);
        EXPECT_EQ(rig.activeVoices(), 0);
        rig.render(1);
        ASSERT_EQ(rig.activeVoices(), 1);
        EXPECT_EQ(rig.engine.voicePool.voices[0].samplesPlayed, 1);
        EXPECT_EQ(rig.engine.voicePool.voices[0].gate, 499);
        EXPECT_FALSE(rig.engine.pending[0].active);
    }
}

TEST_F(VoicePool, NoteScheduledInsideTheFrameLoopCountsFromItsOwnFrame) {
    // An arpeggiator step at frame 0 with random timing: the delay drawn is 1 (same frame) or 2 (next frame).
    uint32_t seed = 1;
    while (Xorshift{seed}.uniform() < 0.7f) ++seed;
    for (int32_t delay : {1, 2}) {
        SCOPED_TRACE(delay);
        rig.engine.prepareEngine(kRate);
        rig.engine.allNotesOff();
        rig.engine.random.state = seed;
        rig.engine.settings.arpOn = true;
        rig.engine.settings.rndTiming = float((double(delay) + 0.999) / 44.1);  // milliseconds
        rig.engine.noteOn(60, 1.0f);
        rig.render(1);
        EXPECT_EQ(rig.engine.pendingCount, delay == 1 ? 0 : 1);
        EXPECT_EQ(rig.activeVoices(), delay == 1 ? 1 : 0);
        if (delay == 1) {
            EXPECT_EQ(rig.engine.voicePool.voices[0].samplesPlayed, 1);
        }
        rig.render(1);
        EXPECT_EQ(rig.activeVoices(), 1);
        EXPECT_EQ(rig.engine.voicePool.voices[0].samplesPlayed, 3 - delay);
    }
}

TEST_F(VoicePool, ScheduledNoteWithoutFixedSlotPicksWhenDue) {
    rig.load(0, nullptr);
    rig.engine.scheduleNote(3, 60, -1, 1.0f, -1);
    EXPECT_FALSE(rig.engine.pending[0].hasFixedSlot);
    EXPECT_EQ(rig.engine.pending[0].slot, 0);
    rig.load(2, sample.get());
    rig.render(3);
    ASSERT_EQ(rig.activeVoices(), 1);
    EXPECT_EQ(rig.engine.voicePool.voices[0].slot, 2);
}

TEST_F(VoicePool, FreeRunningPositionRestartsOnlyWhenSilent) {
    const double bps = 120.0 / 60.0 / kRate;
    rig.render(64);
    EXPECT_EQ(rig.engine.freeRunPosition, 0.0);
    rig.engine.noteOn(60, 1.0f);
    rig.render(64);
    EXPECT_NEAR(rig.engine.freeRunPosition, 64 * bps, 1e-12);
    rig.render(64);
    EXPECT_NEAR(rig.engine.freeRunPosition, 128 * bps, 1e-12);
    // The running transport never touches it.
    rig.engine.transportRunning = true;
    rig.engine.voicePool.voices[0].active = false;
    rig.render(64);
    EXPECT_NEAR(rig.engine.freeRunPosition, 128 * bps, 1e-12);
    rig.engine.transportRunning = false;
    rig.render(64);
    EXPECT_EQ(rig.engine.freeRunPosition, 0.0);
}

TEST_F(VoicePool, AllNotesOffRingsOutAndCancelsScheduledNotes) {
    rig.engine.settings.release = 0.01f;
    rig.engine.noteOn(60, 1.0f);
    rig.engine.noteOn(64, 1.0f);
    rig.engine.scheduleNote(500, 67, -1, 1.0f, 0);
    rig.engine.arpeggiator.latched[0] = HeldNote{50, 1.0f};
    rig.engine.arpeggiator.latchedCount = 1;
    rig.engine.arpeggiator.latchedNotesRemain = true;
    rig.engine.arpeggiator.running = true;
    rig.render(100);
    rig.engine.allNotesOff();
    EXPECT_EQ(rig.engine.heldCount, 0);
    EXPECT_EQ(rig.engine.arpeggiator.latchedCount, 0);
    EXPECT_FALSE(rig.engine.arpeggiator.latchedNotesRemain);
    EXPECT_FALSE(rig.engine.arpeggiator.running);
    EXPECT_EQ(rig.engine.pendingCount, 0);
    for (const Voice& v : rig.engine.voicePool.voices) EXPECT_TRUE(v.released);
    EXPECT_EQ(rig.engine.voicePool.voices[0].ampStage, kStageRelease);
    EXPECT_EQ(rig.engine.voicePool.voices[0].filterStage, kStageRelease);
    EXPECT_EQ(rig.engine.voicePool.voices[2].ampStage, kStageIdle);  // idle stays idle

    const float before = peak(rig.render(10), 0, 10);
    EXPECT_GT(before, 0.1f);  // still sounding, fading
    rig.render(441 * 6);      // 60 ms: well past the 10 ms release and the cancelled note's time
    EXPECT_EQ(rig.activeVoices(), 0);
    EXPECT_EQ(peak(rig.render(64), 0, 64), 0.0f);
}

TEST_F(VoicePool, SilenceReleasesAndClearsTheLists) {
    rig.engine.noteOn(60, 1.0f);
    rig.engine.scheduleNote(10, 62, -1, 1.0f, 0);
    rig.engine.arpeggiator.latchedCount = 3;
    rig.engine.arpeggiator.running = true;
    rig.engine.silence();
    EXPECT_EQ(rig.engine.heldCount, 0);
    EXPECT_EQ(rig.engine.arpeggiator.latchedCount, 0);
    EXPECT_FALSE(rig.engine.pending[0].active);
    EXPECT_TRUE(rig.engine.voicePool.voices[0].released);
    EXPECT_EQ(rig.engine.voicePool.voices[0].ampStage, kStageRelease);
}

TEST_F(VoicePool, VoicesPublishTheSampleTheyRead) {
    auto replacement = makeSine(220.0, 44100);
    EXPECT_FALSE(rig.engine.sampleInUse(sample.get()));
    EXPECT_FALSE(rig.engine.sampleInUse(nullptr));
    rig.engine.noteOn(60, 1.0f);
    EXPECT_TRUE(rig.engine.sampleInUse(sample.get()));

    // The slot gets a new sample: the sounding voice still reads the old one, a new note the new one.
    rig.load(0, replacement.get());
    rig.engine.slotPicker.primarySlot = -1;
    rig.render(16);
    EXPECT_TRUE(rig.engine.sampleInUse(sample.get()));
    rig.engine.noteOn(62, 1.0f);
    EXPECT_TRUE(rig.engine.sampleInUse(replacement.get()));
    EXPECT_EQ(rig.engine.voicePool.voices[0].sample, sample.get());
    EXPECT_EQ(rig.engine.voicePool.voices[1].sample, replacement.get());

    // A stolen voice stops reading its old sample at once.
    rig.engine.settings.polyphony = 2;
    rig.engine.noteOn(64, 1.0f);
    EXPECT_FALSE(rig.engine.sampleInUse(sample.get()));

    // A voice that ends clears its record.
    rig.engine.settings.release = 0.001f;
    rig.engine.allNotesOff();
    rig.render(2000);
    EXPECT_EQ(rig.activeVoices(), 0);
    EXPECT_FALSE(rig.engine.sampleInUse(replacement.get()));
}

TEST(EngineSampleLifetime, ControlSideFreesARetiredSampleOnlyAfterItsLastReader) {
    // The audio thread plays a sample that the control side has already taken out of its slot; the control
    // side drops its last reference as soon as no voice publishes it. Under the address sanitizer a read
    // after that point would be reported.
    EngineRig rig;
    SamplePtr retired = makeSine(441.0, 20000);
    rig.load(0, retired.get());
    rig.engine.noteOn(60, 1.0f);
    rig.load(0, nullptr);  // replaced: from now on only the voice knows it
    const Sample* raw = retired.get();

    std::atomic<bool> released{false};
    std::thread control([&] {
        while (rig.engine.sampleInUse(raw)) std::this_thread::yield();
        retired.reset();
        released.store(true);
    });
    std::vector<float> l(64), r(64);
    int32_t blocks = 0;
    while (!released.load() && blocks < 100000) {
        rig.engine.renderBlock(l.data(), r.data(), 64, 0);
        ++blocks;
    }
    control.join();
    EXPECT_TRUE(released.load());
    EXPECT_GE(blocks, 19999 / 64);  // the voice played the sample to its end first
    EXPECT_EQ(rig.activeVoices(), 0);
    rig.engine.renderBlock(l.data(), r.data(), 64, 0);
}

TEST(EngineEffects, ChainRunsOnTheMixAndTakesTheDelayThrow) {
    EngineRig rig;
    auto one = makeConstant(1.0f, 44100);
    rig.load(0, one.get());
    rig.engine.settings.level = 0.5f;
    rig.engine.settings.rndDelay = 1.0f;  // every start throws into the delay
    rig.engine.noteOn(60, 1.0f);
    EXPECT_EQ(rig.engine.effects.delayThrow, 1.0f);
    rig.render(64);
    EXPECT_FLOAT_EQ(rig.left[10], 0.3f);  // 0.6 pan gain x 0.5 level, the echo not yet back
    EXPECT_LT(rig.engine.effects.delayThrow, 1.0f);
    EXPECT_EQ(rig.engine.currentFrame, 0);
}

TEST(EngineClock, BlockOffsetContinuesTheHostPosition) {
    // 120 bpm at 44.1 kHz: the beat line at 1.0 lies 22.05 frames after a block starting at 0.999.
    struct Case { int32_t firstPiece; int32_t secondPiece; bool offset; int32_t beat; } cases[] = {
        {10, 20, true, 1},   // frames 10..29 of the block: past the beat line
        {10, 20, false, 0},  // restarted at the block start, the position would stay before it
        {30, 0, true, 1},
        {22, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstPiece * 100 + c.secondPiece);
        EngineRig rig;
        rig.engine.transportRunning = true;
        rig.engine.songPosition = 0.999;
        std::vector<float> l(64), r(64);
        rig.engine.renderBlock(l.data(), r.data(), c.firstPiece, 0);
        if (c.secondPiece > 0)
            rig.engine.renderBlock(l.data() + c.firstPiece, r.data() + c.firstPiece, c.secondPiece,
                                   c.offset ? c.firstPiece : 0);
        EXPECT_EQ(rig.engine.slotPicker.lastBeat, c.beat);
    }
}

} // namespace
} // namespace tessaline::test

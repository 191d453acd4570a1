// Voice playback: pitch from note, root and tuning; envelopes, velocity, pan, fade, direction and start.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine.h"
#include "unit/engine/EngineTestSupport.h"

namespace tessaline::test {
namespace {

// Plays single voices through a whole engine and checks the rendered samples or the voice's own
// state against values worked out by hand. Pitch comes first, then vibrato, level, pan, envelopes,
// fade-in, start position and quantising. A test loads a generated sample into slot 0, sets the
// engine's settings and only then starts the note, since several of them are taken up as the voice
// starts. Constant samples turn the output into a plain reading of the gain, and ramps turn it
// into a reading of the position.
struct PitchCase {
    const char* name;
    int32_t note;
    // Tune and transpose count semitones and bend is a share of the bend range, so 1 with a range
    // of 2 gives two semitones. A slotRoot of -1 leaves the sample's own root in force; 48 against
    // note 60 plays an octave up.
    float tune, transpose, bend, slotRoot, sampleRoot;
    // With semitoneRoots a root of 59.6 counts as 60, so note 60 plays at the original pitch;
    // without it the same note sounds 0.4 semitones higher.
    bool keyTrack, semitoneRoots;
    double sampleRate;
    double expectedHz;
};

TEST(VoicePitch, NoteRootAndTuningSetTheFrequency) {
    const double a = 441.0;
    const PitchCase cases[] = {
        {"at the root", 60, 0, 0, 0, -1, 60, true, false, kRate, a},
        {"a fifth up", 67, 0, 0, 0, -1, 60, true, false, kRate, a * std::exp2(7.0 / 12.0)},
        {"an octave up", 72, 0, 0, 0, -1, 60, true, false, kRate, 2 * a},
        {"slot tune", 60, 12, 0, 0, -1, 60, true, false, kRate, 2 * a},
        {"fine tune", 60, 0.5f, 0, 0, -1, 60, true, false, kRate, a * std::exp2(0.5 / 12.0)},
        {"transpose", 60, 0, -12, 0, -1, 60, true, false, kRate, a / 2},
        {"no key tracking", 72, 0, 0, 0, -1, 60, false, false, kRate, a},
        {"bend up", 60, 0, 0, 1, -1, 60, true, false, kRate, a * std::exp2(2.0 / 12.0)},
        {"bend down", 60, 0, 0, -0.5f, -1, 60, true, false, kRate, a * std::exp2(-1.0 / 12.0)},
        {"slot root", 60, 0, 0, 0, 48, 60, true, false, kRate, 2 * a},
        {"exact fractional root", 60, 0, 0, 0, -1, 59.6f, true, false, kRate, a * std::exp2(0.4 / 12.0)},
        {"semitone roots", 60, 0, 0, 0, -1, 59.6f, true, true, kRate, a},
        {"half-rate sample", 60, 0, 0, 0, -1, 60, true, false, 22050.0, a},
    };
    for (const PitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        // One second at the sample's own rate: even the octave-up cases read only about 32768 of
        // the 44100 frames, so the voice cannot run out while it is measured.
        auto sample = makeSine(a, int32_t(c.sampleRate), c.sampleRoot, c.sampleRate);
        rig.load(0, sample.get());
        EngineSettings& s = rig.engine.settings;
        s.slots[0].tune = c.tune;
        s.slots[0].root = c.slotRoot;
        s.transpose = c.transpose;
        s.keyTrack = c.keyTrack;
        s.fineTune = c.semitoneRoots;
        s.bendRange = 2.0f;
        rig.engine.pitchBend = c.bend;
        rig.engine.noteOn(c.note, 1.0f);
        const auto& out = rig.render(16384);
        // The ratio makes the tolerance relative: 2e-4 is about a third of a cent at every pitch.
        EXPECT_NEAR(measureFrequency(out, 64, out.size()) / c.expectedHz, 1.0, 2e-4);
    }
}

TEST(VoicePitch, VibratoWaitsForItsDelay) {
    EngineRig rig;
    auto ramp = makeRamp(20000);
    rig.load(0, ramp.get());
    rig.engine.settings.vibrato = 1.0f;
    rig.engine.settings.vibRate = 5.5f;
    rig.engine.settings.vibDelay = 0.005f;  // 220 samples
    rig.engine.noteOn(60, 1.0f);
    // Rendering one frame at a time lets the loop see the position after every single step.
    std::vector<float> l(1), r(1);
    double last = rig.engine.voicePool.voices[0].position;
    int32_t firstModulated = -1;
    for (int32_t frame = 0; frame < 400; ++frame) {
        rig.engine.renderBlock(l.data(), r.data(), 1, 0);  // every call updates the vibrato amount
        const double step = rig.engine.voicePool.voices[0].position - last;
        last = rig.engine.voicePool.voices[0].position;
        // Without vibrato the position moves by exactly 1.0 over whole numbers, so an exact
        // comparison finds the first modulated frame.
        if (step != 1.0 && firstModulated < 0) firstModulated = frame;
    }
    EXPECT_EQ(firstModulated, 221);  // the first sample with more than 220 played
    EXPECT_GT(last, 400.0);  // the vibrato sine rises first: slightly sharp
}

struct Playback : ::testing::Test {
    EngineRig rig;
    // The rig is handed only a raw pointer, so the fixture owns the sample for the length of the
    // test. The longest render here is 44100 frames, well inside its 200000.
    std::shared_ptr<Sample> one = makeConstant(1.0f, 200000);
    void SetUp() override { rig.load(0, one.get()); }
    Engine& e() { return rig.engine; }
};

TEST_F(Playback, VelocitySensitivityScalesTheLevel) {
    // The expected level is 1 - sensitivity × (1 - velocity): sensitivity 0.5 at velocity 0 leaves
    // 0.5.
    struct Case { float sensitivity, velocity, level; } cases[] = {
        {0.0f, 0.2f, 1.0f}, {0.0f, 1.0f, 1.0f}, {1.0f, 0.25f, 0.25f}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.0f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sensitivity * 10 + c.velocity);
        // Starts each case with an empty voice pool; a voice still releasing from the case before
        // would add to the level.
        e().prepareEngine(kRate);
        e().settings.velocity = c.sensitivity;
        e().settings.slots[0].gain = 0.5f;
        e().noteOn(60, c.velocity);
        rig.render(4);
        EXPECT_FLOAT_EQ(rig.left[2], 0.5f * c.level * 0.6f);
        EXPECT_FLOAT_EQ(rig.right[2], 0.5f * c.level * 0.6f);
        e().noteOff(60);
    }
}

TEST_F(Playback, ConstantPowerPan) {
    // The expected gains are 0.6 × sqrt(1 - pan) on the left and 0.6 × sqrt(1 + pan) on the right,
    // so their squares always add up to 0.72. A pan of -3 is held at -1.
    struct Case { float pan; float left, right; } cases[] = {
        {0.0f, 0.6f, 0.6f},
        {1.0f, 0.0f, 0.6f * std::sqrt(2.0f)},
        {-1.0f, 0.6f * std::sqrt(2.0f), 0.0f},
        {-3.0f, 0.6f * std::sqrt(2.0f), 0.0f},
        {0.5f, 0.6f * std::sqrt(0.5f), 0.6f * std::sqrt(1.5f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pan);
        e().prepareEngine(kRate);
        e().settings.slots[0].pan = c.pan;
        e().noteOn(60, 1.0f);
        EXPECT_NEAR(e().voicePool.voices[0].gainLeft, c.left, 1e-6);
        EXPECT_NEAR(e().voicePool.voices[0].gainRight, c.right, 1e-6);
        e().noteOff(60);
    }
}

TEST_F(Playback, AttackRampsAndReleaseDecaysWithItsTime) {
    e().settings.attack = 0.01f;  // 441 samples
    e().settings.release = 0.1f;
    e().noteOn(60, 1.0f);
    rig.render(1000);
    // Index 219 is the 220th frame, and the attack has already taken a step on the first one,
    // hence 220/441.
    EXPECT_NEAR(rig.left[219] / 0.6f, 220.0f / 441.0f, 1e-4);
    EXPECT_FLOAT_EQ(rig.left[440] / 0.6f, 1.0f);
    EXPECT_EQ(e().voicePool.voices[0].ampStage, kStageSustain);

    e().noteOff(60);
    EXPECT_TRUE(e().voicePool.voices[0].released);
    EXPECT_EQ(e().voicePool.voices[0].ampStage, kStageRelease);
    // One time constant is 0.3 × release = 1323 samples; the voice ends below 1e-5, about 15232 samples.
    rig.render(20000);
    EXPECT_NEAR(rig.left[1322] / 0.6f, std::exp(-1.0f), 1e-4);
    // The level is multiplied by the coefficient once a frame, so the frame count to 1e-5 is the
    // ratio of the two logarithms. The coefficient can still be read from the pool after the voice
    // has ended.
    const double expectedEnd = std::log(1e-5) / std::log(double(e().voicePool.voices[0].releaseCoefficient));
    size_t end = 0;
    while (end < rig.left.size() && rig.left[end] != 0.0f) ++end;
    EXPECT_NEAR(double(end), expectedEnd, 2.0);
    EXPECT_EQ(rig.activeVoices(), 0);
}

TEST_F(Playback, SustainZeroDecaysToSilenceAndStaysActive) {
    e().settings.sustain = 0.0f;
    e().settings.decay = 0.05f;
    e().noteOn(60, 1.0f);
    rig.render(44100);
    EXPECT_EQ(rig.activeVoices(), 1);
    // A decay to zero settles in the sustain stage and the voice keeps its place in the pool,
    // whereas a release that falls silent ends it.
    EXPECT_EQ(e().voicePool.voices[0].ampStage, kStageSustain);
    EXPECT_EQ(rig.left.back(), 0.0f);
}

TEST_F(Playback, GateReleasesTheVoice) {
    e().settings.release = 0.001f;
    // The second argument is the gate in frames: the voice is still held after 99 and released by
    // the 100th. Other tests pass -1 for no gate.
    e().startVoice(60, 100, 0, 1.0f, false);
    rig.render(99);
    EXPECT_FALSE(e().voicePool.voices[0].released);
    rig.render(1);
    EXPECT_TRUE(e().voicePool.voices[0].released);
    EXPECT_EQ(e().voicePool.voices[0].ampStage, kStageRelease);
    EXPECT_EQ(e().voicePool.voices[0].filterStage, kStageRelease);
}

TEST_F(Playback, OneShotIgnoresNoteOffAndDecaysFourTimesLonger) {
    e().settings.voiceMode = kVoiceOneShot;
    e().settings.decay = 0.1f;
    e().noteOn(60, 1.0f);
    EXPECT_EQ(e().voicePool.voices[0].sustainLevel, 0.0f);
    // The decay of 0.1 s becomes 0.4 s, and the time constant is 0.3 of that: 0.12 s, or 5292
    // samples.
    EXPECT_FLOAT_EQ(e().voicePool.voices[0].decayCoefficient, float(std::exp(-1.0 / (kRate * 0.4 * 0.3))));
    rig.render(100);
    e().noteOff(60);
    EXPECT_FALSE(e().voicePool.voices[0].released);
    rig.render(5192);  // up to one time constant of the four-times decay (5292 samples) after the start
    EXPECT_NEAR(rig.left.back() / 0.6f, std::exp(-1.0f), 3e-3);
}

TEST_F(Playback, FadeInRisesLinearly) {
    e().settings.startFade = 0.01f;  // 441 samples
    e().noteOn(60, 1.0f);
    rig.render(600);
    EXPECT_NEAR(rig.left[0] / 0.6f, 1.0f / 441.0f, 1e-6);
    EXPECT_NEAR(rig.left[219] / 0.6f, 220.0f / 441.0f, 1e-4);
    EXPECT_FLOAT_EQ(rig.left[500] / 0.6f, 1.0f);
}

TEST(VoiceStart, DirectionAndStartOffsets) {
    // The ramp reads back its position plus one: frames 0..1001, so the playable span is frames - 2 = 1000.
    // Played backwards, the voice ends as soon as its position falls below 0.
    auto ramp = makeRamp(1002);
    // A reversed voice starts at 1000 - start × 1000: with 0.9 it begins at 100 and sounds
    // positions 100 down to 0, which is 101 frames.
    struct Case { float start; bool reverse; float firstValue; int32_t soundingFrames; } cases[] = {
        {0.0f, false, 0.0f, 1001},  {0.5f, false, 500.0f, 501}, {0.0f, true, 1000.0f, 1001},
        {0.5f, true, 500.0f, 501}, {0.9f, true, 100.0f, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start + (c.reverse ? 10 : 0));
        EngineRig rig;
        rig.load(0, ramp.get());
        rig.engine.settings.slots[0].start = c.start;
        rig.engine.settings.slots[0].reverse = c.reverse;
        rig.engine.noteOn(60, 1.0f);
        rig.render(1100);
        EXPECT_NEAR(rig.left[0] / 0.6f, c.firstValue + 1.0f, 1e-3);
        EXPECT_NEAR(rig.right[0] / 0.6f, -c.firstValue - 1.0f, 1e-3);
        int32_t sounding = 0;
        // The ramp's plus one keeps position 0 from reading as silence, so counting nonzero
        // samples counts sounding frames.
        for (float x : rig.left) sounding += x != 0.0f ? 1 : 0;
        EXPECT_EQ(sounding, c.soundingFrames);
        EXPECT_EQ(rig.activeVoices(), 0);
    }
}

TEST(VoiceStart, RandomStartIsCappedAtNinetyFivePercent) {
    auto ramp = makeRamp(1002);
    EngineRig rig;
    rig.load(0, ramp.get());
    rig.engine.settings.slots[0].start = 0.9f;
    rig.engine.settings.rndStart = 1.0f;
    // Copies the generator before the note so that the test can predict the draw the engine is
    // about to make.
    Xorshift ref{rig.engine.random.state};
    const float u = ref.uniform();
    rig.engine.noteOn(60, 1.0f);
    // A draw above 0.1 already reaches the cap, as 0.9 + 0.1 × 0.5 = 0.95.
    const float expected = std::fmin(0.9f + 1.0f * u * 0.5f, 0.95f);
    EXPECT_DOUBLE_EQ(rig.engine.voicePool.voices[0].position, double(expected) * 1000.0);
    // Equal states show that starting the note took exactly one draw.
    EXPECT_EQ(rig.engine.random.state, ref.x);
    // Whatever the draw, never beyond 95 %.
    for (int i = 0; i < 50; ++i) {
        rig.engine.prepareEngine(kRate);  // a fresh voice pool, and the generator moves on
        rig.engine.noteOn(60, 1.0f);
        EXPECT_LE(rig.engine.voicePool.voices[0].position, 950.0 + 1e-9);
    }
}

TEST(VoiceStart, ShortSamplesNeverSound) {
    // 15 and 16 straddle the shortest length that plays.
    for (int32_t frames : {0, 1, 15, 16}) {
        SCOPED_TRACE(frames);
        EngineRig rig;
        auto s = makeConstant(1.0f, frames);
        rig.load(0, s.get());
        rig.engine.startVoice(60, -1, 0, 1.0f, false);
        const bool plays = frames >= 16;
        EXPECT_EQ(rig.activeVoices(), plays ? 1 : 0);
        // A refused start must leave the counters and the last slot untouched too.
        EXPECT_EQ(rig.engine.slotTriggerCount[0].load(), plays ? 1u : 0u);
        EXPECT_EQ(rig.engine.totalTriggerCount.load(), plays ? 1u : 0u);
        EXPECT_EQ(rig.engine.lastSlotPlayed, plays ? 0 : -1);
    }
    EngineRig rig;
    // Slot numbers below and above the valid range are ignored.
    rig.engine.startVoice(60, -1, -1, 1.0f, false);
    rig.engine.startVoice(60, -1, 8, 1.0f, false);
    rig.engine.startVoice(60, -1, 3, 1.0f, false);  // empty slot
    EXPECT_EQ(rig.activeVoices(), 0);
    // The refused starts must not take a random draw, or the random choices of later voices would
    // shift.
    EXPECT_EQ(rig.engine.random.state, 0x9E3779B9u ^ 0x01234567u);
}

TEST(VoiceStart, QuantisedVoiceSnapsToTwelveLevels) {
    auto s = makeConstant(0.3f, 1000);
    EngineRig rig;
    rig.load(0, s.get());
    rig.engine.settings.rndCrush = 1.0f;  // every draw is below 1
    rig.engine.noteOn(60, 1.0f);
    EXPECT_EQ(rig.engine.voicePool.voices[0].quantise, 1.0f);
    rig.render(8);
    // 0.3 × 12 = 3.6 rounds to 4, giving 4/12; cutting off the fraction would give 3/12. The 0.6
    // gain applies after the snap.
    EXPECT_FLOAT_EQ(rig.left[4], 0.6f * (4.0f / 12.0f));
}

} // namespace
} // namespace tessaline::test

// Note handling: the held-key list, mono and legato, random timing, ratchet repeats and chords.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine.h"
#include "unit/engine/EngineTestSupport.h"

namespace tessaline::test {
namespace {

// Plays keys on an Engine and inspects its voices, held-key list, queue of pending notes and
// random generator directly. Many checks follow noteOn or noteOff without rendering, since those
// calls change the state at once; rendering is used where time has to pass. The tests with random
// features copy the generator state beforehand and repeat the draws in Xorshift, so the number and
// order of draws are part of the tested behaviour. Checks by voice index also depend on which free
// voice the engine takes first.
constexpr int32_t kPickCycleUp = 3;
constexpr int32_t kChangeChord = 9;

struct Notes : ::testing::Test {
    EngineRig rig;
    std::shared_ptr<Sample> sine = makeSine(441.0, 441000);
    void SetUp() override { rig.load(0, sine.get()); }
    Engine& e() { return rig.engine; }
    const Voice* voiceFor(int32_t note) const {
        for (const Voice& v : rig.engine.voicePool.voices)
            if (v.active && !v.released && v.note == note) return &v;
        return nullptr;
    }
};

TEST_F(Notes, SeventeenthKeyPlaysButIsNotRecorded) {
    e().settings.release = 5.0f;
    // Keys 40 to 56 go down and 56 is the seventeenth. The rig's polyphony is also 16, yet the
    // last key must still sound.
    for (int i = 0; i < 17; ++i) e().noteOn(40 + i, 1.0f);
    EXPECT_EQ(e().heldCount, 16);
    ASSERT_NE(voiceFor(56), nullptr);
    e().noteOff(56);
    EXPECT_EQ(e().heldCount, 16);
    // The key was never listed, so its release has to be found through the voices and not through
    // the held list.
    EXPECT_EQ(voiceFor(56), nullptr);
    // A listed key leaves its place to the last entry.
    e().noteOff(41);
    EXPECT_EQ(e().heldCount, 15);
    // The list held 40 to 55 in order. Key 41 at index 1 is overwritten by 55, so the list does
    // not stay in playing order after a removal.
    EXPECT_EQ(e().heldNotes[1].note, 55);
    EXPECT_EQ(voiceFor(41), nullptr);
}

TEST_F(Notes, NoteOffLeavesGatedVoicesToTheirGate) {
    e().startVoice(60, 1000, 0, 1.0f, false);
    e().noteOn(60, 1.0f);
    e().noteOff(60);
    EXPECT_FALSE(e().voicePool.voices[0].released);
    EXPECT_TRUE(e().voicePool.voices[1].released);
}

TEST_F(Notes, MonoRestartsAndReturnsToTheHeldKey) {
    e().settings.voiceMode = kVoiceMono;
    e().noteOn(60, 1.0f);
    rig.render(500);
    const double incrementOf60 = e().voicePool.voices[0].increment;
    e().noteOn(67, 1.0f);
    // Not legato: the same voice starts again at the new pitch.
    EXPECT_EQ(rig.activeVoices(), 1);
    EXPECT_EQ(e().voicePool.voices[0].note, 67);
    EXPECT_EQ(e().voicePool.voices[0].samplesPlayed, 0);
    EXPECT_EQ(e().voicePool.voices[0].ampLevel, 0.0f);
    EXPECT_NEAR(e().voicePool.voices[0].increment / incrementOf60, std::exp2(7.0 / 12.0), 1e-12);
    rig.render(500);

    // Releasing the second key returns to the first as a legato note: a retune, no new attack.
    e().noteOff(67);
    EXPECT_EQ(rig.activeVoices(), 1);
    EXPECT_FALSE(e().voicePool.voices[0].released);
    EXPECT_EQ(e().voicePool.voices[0].note, 60);
    EXPECT_EQ(e().voicePool.voices[0].samplesPlayed, 500);
    EXPECT_EQ(e().voicePool.voices[0].targetIncrement, incrementOf60);
    const auto& out = rig.render(8192);
    EXPECT_NEAR(measureFrequency(out, 16, out.size()), 441.0, 0.1);
}

// The re-pick of the return note lands on another sample (slot 1 holds another sound; "Cycle Up" alternates).
TEST_F(Notes, MonoReturnOntoAnotherSampleReleasesTheLetGoKeyOverItsReleaseTime) {
    for (const int32_t mode : {kVoiceMono, kVoiceLegato}) {
        EngineRig local;
        auto other = makeSine(220.0, 441000);
        local.load(0, sine.get());
        local.load(1, other.get());
        Engine& engine = local.engine;
        engine.settings.voiceMode = mode;
        engine.settings.pickMode = kPickCycleUp;
        engine.settings.changeEvery = 0;  // "Note"
        engine.settings.release = 0.5f;
        engine.noteOn(60, 1.0f);  // slot 0
        local.render(500);
        engine.noteOn(67, 1.0f);  // slot 1
        local.render(2000);
        const Voice* let = nullptr;
        for (const Voice& v : engine.voicePool.voices)
            if (v.active && v.note == 67) let = &v;
        ASSERT_NE(let, nullptr);
        ASSERT_EQ(let->sample, other.get());
        const float level = let->ampLevel;
        ASSERT_GT(level, 0.5f);

        engine.noteOff(67);  // returns to 60 on slot 0
        EXPECT_EQ(local.activeVoices(), 2) << mode;
        EXPECT_TRUE(let->released) << mode;
        EXPECT_EQ(let->ampStage, kStageRelease) << mode;
        EXPECT_EQ(let->filterStage, kStageRelease) << mode;
        EXPECT_EQ(let->ampLevel, level) << mode;  // not cut
        EXPECT_EQ(let->note, 67) << mode;
        const Voice* back = nullptr;
        for (const Voice& v : engine.voicePool.voices)
            if (v.active && !v.released) back = &v;
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->note, 60) << mode;
        EXPECT_EQ(back->sample, sine.get()) << mode;
        EXPECT_EQ(back->samplesPlayed, 0) << mode;

        // The released voice fades over its release time (0.5 s: a coefficient of e^(-1/(rate x 0.15))).
        local.render(6615);
        EXPECT_NEAR(let->ampLevel, level * std::exp(-1.0f), level * 0.01f) << mode;
    }
}

TEST_F(Notes, MonoReturnWithoutASlotStillReleasesTheKey) {
    e().settings.voiceMode = kVoiceMono;
    e().noteOn(60, 1.0f);
    e().noteOn(67, 1.0f);
    rig.load(0, nullptr);
    e().noteOff(67);
    EXPECT_TRUE(e().voicePool.voices[0].released);
}

TEST_F(Notes, MonoGlideSlidesFromTheCurrentPitchAndLevel) {
    e().settings.voiceMode = kVoiceMono;
    e().settings.glide = 0.1f;
    e().settings.attack = 0.05f;
    e().noteOn(60, 1.0f);
    rig.render(1000);
    const Voice before = e().voicePool.voices[0];
    ASSERT_GT(before.ampLevel, 0.3f);
    e().noteOn(72, 1.0f);
    const Voice& v = e().voicePool.voices[0];
    EXPECT_EQ(v.note, 72);
    EXPECT_EQ(v.samplesPlayed, 0);
    EXPECT_EQ(v.increment, before.increment);
    EXPECT_NEAR(v.targetIncrement, 2.0 * before.increment, 1e-12);
    EXPECT_EQ(v.ampLevel, before.ampLevel);
    EXPECT_EQ(v.ampStage, kStageAttack);
    EXPECT_DOUBLE_EQ(v.glideCoefficient, 1.0 - std::exp(-1.0 / (kRate * double(0.1f) * 0.3)));
    // After one glide time constant (1323 samples) the increment has covered 63 % of the way.
    rig.render(1323);
    EXPECT_NEAR((v.increment - before.increment) / before.increment, 1.0 - std::exp(-1.0), 1e-3);
}

TEST_F(Notes, LegatoOnTheSameSampleOnlyRetunes) {
    e().settings.voiceMode = kVoiceLegato;
    e().noteOn(60, 1.0f);
    rig.render(300);
    const float level = e().voicePool.voices[0].ampLevel;
    e().noteOn(62, 1.0f);
    EXPECT_EQ(rig.activeVoices(), 1);
    EXPECT_EQ(e().voicePool.voices[0].note, 62);
    EXPECT_EQ(e().voicePool.voices[0].samplesPlayed, 300);
    EXPECT_EQ(e().voicePool.voices[0].ampLevel, level);
    EXPECT_EQ(e().totalTriggerCount.load(), 2u);

    // Another sample in the slot: a new start, and other sounding voices are released.
    auto other = makeSine(220.0, 44100);
    rig.load(0, other.get());
    e().noteOn(64, 1.0f);
    EXPECT_EQ(e().voicePool.voices[0].samplesPlayed, 0);
    EXPECT_EQ(e().voicePool.voices[0].sample, other.get());
}

TEST_F(Notes, RatchetRepeatsAndTheirGains) {
    // "1/16" at 120 bpm: 5512.5 samples between repeats; notes without a gate repeat with 90 % of that.
    const float gains[] = {0.88f, 0.76f, 0.64f, 0.52f, 0.40f, 0.28f, 0.16f};
    for (int32_t count : {2, 8, 20, 0}) {
        SCOPED_TRACE(count);
        e().prepareEngine(kRate);
        e().allNotesOff();
        e().settings.ratchetChance = 1.0f;
        e().settings.ratchetRate = 6;
        e().settings.ratchetCount = count;
        const uint32_t seed = e().random.state;
        e().noteOn(60, 0.5f);
        Xorshift ref{seed};
        ref.next();
        EXPECT_EQ(e().random.state, ref.x);  // one draw: the ratchet chance
        const int32_t repeats = std::min(std::max(count, 2), 8) - 1;
        EXPECT_EQ(e().pendingCount, repeats);
        for (int32_t j = 1; j <= repeats; ++j) {
            const PendingNote& p = e().pending[j - 1];
            EXPECT_EQ(p.countdown, int32_t(j * 5512.5));
            EXPECT_EQ(p.gate, 4961);
            EXPECT_FLOAT_EQ(p.velocity, 0.5f * gains[j - 1]);
            EXPECT_FALSE(p.hasFixedSlot);
        }
    }
}

TEST_F(Notes, RatchetRepeatsOfAChordEndByTheirGates) {
    // Four keys struck together and let go: their repeats sound together, four plain voices side by side (no glide,
    // no fade, far from the sample's ends) whose gates run out in the same group of frames. Each repeat releases
    // itself after 4961 frames; after the last one's release nothing may sound, filtered or not.
    for (const int32_t filter : {kFilterOff, kFilterLowPass24}) {
        SCOPED_TRACE(filter);
        e().prepareEngine(kRate);
        e().allNotesOff();
        e().settings.filterType = filter;
        e().settings.cutoff = 3000.0f;
        e().settings.release = 0.01f;
        e().settings.ratchetChance = 1.0f;
        e().settings.ratchetCount = 4;
        e().settings.ratchetRate = 6;  // "1/16": a repeat every 5512.5 frames at 120 bpm
        e().tempo = 120.0;
        for (int32_t note : {60, 64, 67, 71}) e().noteOn(note, 0.8f);
        rig.render(2000);
        for (int32_t note : {60, 64, 67, 71}) e().noteOff(note);
        // The last repeats start at frame 16537 and release themselves at 21498; a release of 10 ms has decayed
        // below the envelope's end well within 2000 frames.
        std::vector<float> tail;
        for (int32_t rendered = 2000; rendered < 30000; rendered += 250) {
            const std::vector<float>& out = rig.render(250);
            if (rendered >= 24000) tail.insert(tail.end(), out.begin(), out.end());
            if (rendered == 9000) {
                EXPECT_EQ(rig.activeVoices(), 4);  // the first repeats alone: one full group
            }
        }
        EXPECT_EQ(peak(tail, 0, tail.size()), 0.0f);
        EXPECT_EQ(rig.activeVoices(), 0);
    }
}

TEST_F(Notes, RatchetRepeatsKeepAGivenGateAndSkipTheArpeggiator) {
    e().settings.ratchetChance = 1.0f;
    e().playNote(60, 777, false, 1.0f);
    EXPECT_EQ(e().pending[0].gate, 777);
    e().allNotesOff();
    e().settings.arpOn = true;
    const uint32_t seed = e().random.state;
    e().playNote(60, 777, false, 1.0f);
    EXPECT_EQ(e().pendingCount, 0);
    EXPECT_EQ(e().random.state, seed);
}

TEST_F(Notes, RandomTimingDrawsBeforeTheRatchetChance) {
    e().settings.rndTiming = 10.0f;      // up to 441 samples late
    e().settings.ratchetChance = 0.5f;
    int delayed = 0, ratcheted = 0;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        e().allNotesOff();
        for (Voice& v : e().voicePool.voices) v.active = false;
        Xorshift ref{e().random.state};
        const float timing = ref.uniform();
        const float chance = ref.uniform();
        const int32_t d = int32_t(kRate * 10.0 * double(timing) * 0.001);
        e().noteOn(60, 1.0f);
        EXPECT_EQ(e().random.state, ref.x);
        int32_t next = 0;
        if (d >= 1) {
            ++delayed;
            EXPECT_EQ(rig.activeVoices(), 0);
            EXPECT_EQ(e().pending[0].countdown, d);
            EXPECT_TRUE(e().pending[0].hasFixedSlot);
            next = 1;
        } else {
            EXPECT_EQ(rig.activeVoices(), 1);
        }
        if (chance < 0.5f) {
            ++ratcheted;
            EXPECT_EQ(e().pending[next].countdown, d + 5512);
        }
        EXPECT_EQ(e().pendingCount, next + (chance < 0.5f ? 1 : 0));
    }
    EXPECT_GT(delayed, 0);
    EXPECT_GT(ratcheted, 0);
}

TEST_F(Notes, OnlyTheFirstLayerStartsLate) {
    auto second = makeSine(330.0, 44100);
    rig.load(1, second.get());
    e().settings.pickMode = kPickCycleUp;  // picks without drawing
    e().settings.stack = 2;
    e().settings.rndTiming = 50.0f;
    Xorshift ref{e().random.state};
    const int32_t d = int32_t(kRate * 50.0 * double(ref.uniform()) * 0.001);
    ref.next();  // the second layer's draw, not used
    ASSERT_GE(d, 1);
    e().noteOn(60, 1.0f);
    EXPECT_EQ(e().random.state, ref.x);
    EXPECT_EQ(e().pending[0].countdown, d);
    EXPECT_EQ(e().pending[0].slot, 0);
    ASSERT_EQ(rig.activeVoices(), 1);
    EXPECT_EQ(e().voicePool.voices[0].slot, 1);
}

TEST_F(Notes, ChordRulePicksOncePerChord) {
    auto second = makeSine(330.0, 44100);
    rig.load(1, second.get());
    e().settings.pickMode = kPickCycleUp;
    e().settings.changeEvery = kChangeChord;
    e().noteOn(60, 1.0f);
    e().noteOn(64, 1.0f);
    EXPECT_EQ(e().voicePool.voices[0].slot, 0);
    EXPECT_EQ(e().voicePool.voices[1].slot, 0);
    e().noteOff(60);
    e().noteOff(64);
    e().noteOn(67, 1.0f);
    EXPECT_EQ(e().voicePool.voices[2].slot, 1);
}

TEST_F(Notes, ArpeggiatorTakesTheKeys) {
    e().settings.arpOn = true;
    e().noteOn(60, 1.0f);
    EXPECT_EQ(e().heldCount, 1);
    EXPECT_EQ(rig.activeVoices(), 0);
    EXPECT_TRUE(e().arpeggiator.running);
    rig.render(1);  // the first step plays at once
    EXPECT_EQ(rig.activeVoices(), 1);
    e().noteOff(60);
    EXPECT_FALSE(e().voicePool.voices[0].released);  // the step's gate ends it
}

} // namespace
} // namespace tessaline::test

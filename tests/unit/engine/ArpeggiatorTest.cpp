// The arpeggiator in the engine: step clock and swing, step types, gates, ratchets, ties, latch and new slots.
#include <algorithm>
#include <set>

#include "engine/ArpSequence.h"
#include "engine/NoteRates.h"
#include "engine/PickModes.h"
#include "unit/engine/SlotPickingFixture.h"

namespace tessaline {
namespace {

constexpr double kSixteenth = 0.25;                    // beats per step at "1/16"
// One step of 0.25 beats therefore lasts 5512.5 frames, the figure behind the gates, delays and
// start frames expected below.
constexpr double kBeatsPerFrame = 120.0 / 60.0 / 44100.0;  // 120 beats per minute at 44.1 kHz

// With the transport running, tests hand clockTick a song position in beats and read the result in
// one of two places: the voice pool, when notes sound at once, or the pending queue, after
// observeThroughQueue. A single slot and no new slot per step keep slot picking out of the way.
// The plain gate comes to int(5512.5 * 0.6) = 3307 frames.
class Arpeggiator : public EngineFixture {
protected:
    Arpeggiator() {
        useSlots(0b00000001);
        EngineSettings& s = engine->settings;
        s.arpOn = true;
        s.arpRate = 6;  // "1/16"
        s.arpGate = 0.6f;
        s.arpAccent = 0.3f;
        s.arpNewSlot = 0.0f;
        engine->transportRunning = true;
    }

    // Every note of a step is delayed by the random timing, so the queue shows what each step played.
    void observeThroughQueue() { engine->settings.rndTiming = 1000.0f; }

    // Takes the waiting notes out of the engine, so they never sound and the next call returns
    // only what was queued since. The notes come in array order.
    std::vector<PendingNote> drainQueue() {
        std::vector<PendingNote> out;
        for (PendingNote& p : engine->pending) {
            if (!p.active) continue;
            out.push_back(p);
            p.active = false;
        }
        // The count must go to zero along with the active flags, or the engine would still count
        // notes that are gone.
        engine->pendingCount = 0;
        return out;
    }

    // Runs the clock at the start of each of the steps 0..count-1 and returns the notes each step queued.
    std::vector<std::vector<PendingNote>> runSteps(int count, int firstStep = 0) {
        std::vector<std::vector<PendingNote>> out;
        for (int step = firstStep; step < firstStep + count; ++step) {
            // One tick exactly on the step's start is enough to play it. This holds without swing;
            // with swing an odd step begins later than this position.
            engine->clockTick(step * kSixteenth);
            out.push_back(drainQueue());
        }
        return out;
    }

    std::vector<int> firstNotes(const std::vector<std::vector<PendingNote>>& steps) {
        std::vector<int> notes;
        // -1 stands for a step that queued nothing, so a rest keeps its place in the list.
        for (const auto& s : steps) notes.push_back(s.empty() ? -1 : s[0].note);
        return notes;
    }

    // Gives the first matching voice that is still held, or null. Released voices are passed over
    // even while they are active.
    const Voice* soundingVoice(int note) const {
        for (const Voice& v : engine->voicePool.voices)
            if (v.active && !v.released && v.note == note) return &v;
        return nullptr;
    }

    // Counts released voices too, as long as they are still active.
    int activeVoices() const {
        return int(std::count_if(std::begin(engine->voicePool.voices), std::end(engine->voicePool.voices),
                                 [](const Voice& v) { return v.active; }));
    }
};

TEST_F(Arpeggiator, UpOverTwoOctavesThroughTheClock) {
    observeThroughQueue();
    engine->settings.arpOct = 2;
    engine->noteOn(67, 0.8f);
    engine->noteOn(60, 0.8f);
    engine->noteOn(64, 0.8f);
    EXPECT_TRUE(engine->arpeggiator.running);
    EXPECT_TRUE(drainQueue().empty());  // keys only feed the arpeggiator
    // The keys were pressed out of order but play in rising pitch: three notes, the same three an
    // octave up, then the seventh step wraps to the first.
    EXPECT_EQ(firstNotes(runSteps(7)), (std::vector<int>{60, 64, 67, 72, 76, 79, 60}));
}

TEST_F(Arpeggiator, PositionSurvivesKeyChanges) {
    observeThroughQueue();
    engine->noteOn(60, 0.8f);
    engine->noteOn(64, 0.8f);
    engine->noteOn(67, 0.8f);
    EXPECT_EQ(firstNotes(runSteps(2)), (std::vector<int>{60, 64}));
    engine->noteOn(62, 0.8f);  // sequence now 60 62 64 67, position 1
    // The position is an index, not a pitch. It stood at 1 (64 in the old sequence), so the next
    // step plays index 2 of the new one, which is 64 again, then 67, then back to 60.
    EXPECT_EQ(firstNotes(runSteps(3, 2)), (std::vector<int>{64, 67, 60}));
}

TEST_F(Arpeggiator, RandomStaysInRange) {
    observeThroughQueue();
    engine->settings.arpMode = kArpRandom;
    engine->settings.arpOct = 2;
    engine->noteOn(60, 0.8f);
    engine->noteOn(64, 0.8f);
    std::set<int> seen;
    for (int note : firstNotes(runSteps(200))) seen.insert(note);
    // Equal sets check both directions: nothing outside the two keys and their octaves is played,
    // and each of the four turns up somewhere in the 200 steps.
    EXPECT_EQ(seen, (std::set<int>{60, 64, 72, 76}));
}

TEST_F(Arpeggiator, StepTypesAndVelocities) {
    observeThroughQueue();
    EngineSettings& s = engine->settings;
    // The pattern below has seven entries, but only the first five are in the loop; the ratchet
    // and the octave up must stay silent.
    s.arpSteps = 5;
    const int pattern[] = {kStepOn, kStepRest, kStepAccent, kStepOctaveDown, kStepFifth, kStepRatchet, kStepOctaveUp};
    std::copy(std::begin(pattern), std::end(pattern), s.arpStep);
    engine->noteOn(60, 0.8f);
    const auto steps = runSteps(10);
    // With a single key held, each change of pitch comes from the step type alone: 48 is an octave
    // below 60 and 67 a fifth above. Steps 5 to 9 repeat steps 0 to 4.
    const std::vector<int> expectedNotes = {60, -1, 60, 48, 67, 60, -1, 60, 48, 67};
    EXPECT_EQ(firstNotes(steps), expectedNotes);
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].empty()) continue;
        ASSERT_EQ(steps[i].size(), 1u) << "step " << i;  // step 6's ratchet never plays
        const bool accent = i % 5 == 2;
        // A plain step scales the key's velocity by 0.85, giving 0.68 here. The accent is added
        // after that scaling, giving 0.98.
        EXPECT_FLOAT_EQ(steps[i][0].velocity, accent ? 0.3f + 0.8f * 0.85f : 0.8f * 0.85f) << "step " << i;
        EXPECT_EQ(steps[i][0].gate, int(5512.5 * 0.6f)) << "step " << i;
    }
    EXPECT_EQ(engine->arpeggiator.currentStep, 4);
}

TEST_F(Arpeggiator, CurrentStepLoopsOverTheStepCount) {
    engine->settings.arpSteps = 5;
    engine->noteOn(60, 0.8f);
    std::vector<int> current;
    for (int step = 0; step < 12; ++step) {
        engine->clockTick(step * kSixteenth);
        current.push_back(engine->arpeggiator.currentStep);
    }
    EXPECT_EQ(current, (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1}));
    // A host position before the song start still lands on a pattern step.
    engine->clockTick(-3 * kSixteenth);
    // Step -3 of a five-step pattern is step 2. The % operator alone would give -3, an index
    // before the start of the pattern.
    EXPECT_EQ(engine->arpeggiator.currentStep, 2);
}

TEST_F(Arpeggiator, VelocityAndGateAreClamped) {
    observeThroughQueue();
    EngineSettings& s = engine->settings;
    s.arpStep[0] = kStepAccent;
    s.arpStep[1] = kStepOn;
    s.arpGate = 0.0f;
    engine->noteOn(60, 1.0f);
    auto steps = runSteps(1);
    ASSERT_EQ(steps[0].size(), 1u);
    // Unclamped, the accent would give 0.3 + 0.85 = 1.15.
    EXPECT_FLOAT_EQ(steps[0][0].velocity, 1.0f);
    // A gate setting of 0 still leaves a twentieth of the step, 275 frames.
    EXPECT_EQ(steps[0][0].gate, int(5512.5 * 0.05f));
    engine->allNotesOff();
    drainQueue();
    engine->noteOn(60, 0.01f);
    // Step 1 is a plain step, so the velocity would be 0.01 * 0.85 = 0.0085 and is lifted to 0.05.
    // On step 0 the accent would hide that lower limit.
    steps = runSteps(1, 1);
    ASSERT_EQ(steps[0].size(), 1u);
    EXPECT_FLOAT_EQ(steps[0][0].velocity, 0.05f);
}

TEST_F(Arpeggiator, RatchetStepAtASixteenth) {
    EngineSettings& s = engine->settings;
    s.arpStep[0] = kStepRatchet;
    s.arpRatchet = 4;
    engine->noteOn(60, 0.8f);
    engine->clockTick(0.0);
    // The first hit sounds at once as a voice; only the other three wait in the queue.
    const Voice* v = soundingVoice(60);
    ASSERT_NE(v, nullptr);
    // A hit lasts 5512.5 / 4 = 1378 frames, and its gate ends 32 frames earlier, which separates
    // it from the next hit.
    EXPECT_EQ(v->gate, 1346);
    const std::vector<PendingNote> repeats = drainQueue();
    ASSERT_EQ(repeats.size(), 3u);
    const int delays[] = {1378, 2756, 4134};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(repeats[k].countdown, delays[k]);
        EXPECT_EQ(repeats[k].gate, 1346);
        EXPECT_EQ(repeats[k].note, 60);
        // The repeats are softer than the first hit by a further factor of 0.85.
        EXPECT_FLOAT_EQ(repeats[k].velocity, 0.85f * (0.8f * 0.85f));
        EXPECT_FALSE(repeats[k].hasFixedSlot);  // the repeats pick their slot when they sound
    }
}

TEST_F(Arpeggiator, RatchetHitCountsAndTheMinimumGate) {
    EngineSettings& s = engine->settings;
    s.arpStep[0] = kStepRatchet;
    engine->noteOn(60, 0.8f);
    struct Case {
        int ratchet, rate;
        double tempo, sampleRate;
        std::vector<int> delays;
        int gate;
    };
    // Delays are multiples of the unrounded hit length, cut to whole frames only at the end. In
    // the last case a hit is about 68.9 frames, so the third repeat comes at 206, where 3 * 68
    // would give 204.
    const Case cases[] = {
        {9, 10, 120.0, 44100.0, {459, 918, 1377}, 427},  // "1/32T", 1837.5 samples per step, four hits at most
        {1, 6, 120.0, 44100.0, {2756}, 2724},            // two hits at least
        {4, 10, 400.0, 22050.0, {68, 137, 206}, 64},     // 275.6 samples per step: the hit gate stays at 96 - 32
    };
    for (const Case& c : cases) {
        s.arpRatchet = c.ratchet;
        engine->tempo = c.tempo;
        engine->sampleRate = c.sampleRate;
        // Calling arpStep directly leaves the clock out, so the step length follows from the rate,
        // tempo and sample rate of the case alone.
        engine->arpStep(0, noteRateBeats(c.rate));
        std::vector<int> delays;
        for (const PendingNote& p : drainQueue()) {
            delays.push_back(p.countdown);
            EXPECT_EQ(p.gate, c.gate);
        }
        EXPECT_EQ(delays, c.delays) << "ratchet " << c.ratchet;
    }
}

TEST_F(Arpeggiator, TieLengthensTheSoundingStep) {
    EngineSettings& s = engine->settings;
    s.arpStep[0] = kStepTie;  // before any note a tie plays like "On"
    s.arpStep[1] = kStepTie;
    s.arpStep[2] = kStepOn;
    engine->noteOn(60, 0.8f);
    engine->clockTick(0.0);
    const Voice* v = soundingVoice(60);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->gate, 3307);
    EXPECT_EQ(engine->arpeggiator.lastNote, 60);
    engine->clockTick(kSixteenth);
    EXPECT_EQ(activeVoices(), 1);
    // A tie starts no new voice. It adds a whole step, int(5512.5) frames, to the gate of the one
    // that is sounding.
    EXPECT_EQ(v->gate, 3307 + 5512);
    engine->clockTick(2 * kSixteenth);
    EXPECT_EQ(activeVoices(), 2);
    // The new note on step 2 gets its own voice and leaves the tied one's gate as it was.
    EXPECT_EQ(v->gate, 3307 + 5512);
}

TEST_F(Arpeggiator, TieLeavesReleasedAndUngatedVoicesAlone) {
    engine->settings.arpStep[1] = kStepTie;
    engine->noteOn(60, 0.8f);
    engine->clockTick(0.0);
    Voice* gated = nullptr;
    for (Voice& v : engine->voicePool.voices)
        if (v.active) gated = &v;
    ASSERT_NE(gated, nullptr);
    Voice& held = engine->voicePool.voices[gated == &engine->voicePool.voices[0] ? 1 : 0];
    // The copy is made before the original is marked released. Both voices play the tied note, so
    // the first is spared only for being released and the second only for its gate of -1.
    held = *gated;
    held.gate = -1;
    gated->released = true;
    const int before = gated->gate;
    engine->clockTick(kSixteenth);
    EXPECT_EQ(gated->gate, before);
    EXPECT_EQ(held.gate, -1);
}

TEST_F(Arpeggiator, SwingDelaysOddSteps) {
    struct Case {
        float swing;
        std::vector<int> frames;  // frames at which steps 0..3 start
    };
    // Full swing delays an odd step by half a step. At 0.5 step 1 starts at 5512.5 + 1378.125 =
    // 6890.6, so the first frame to reach it is 6891. Even steps stay in place.
    const Case cases[] = {
        {0.0f, {0, 5513, 11025, 16538}},
        {0.5f, {0, 6891, 11025, 17916}},
        {1.0f, {0, 8269, 11025, 19294}},
    };
    for (const Case& c : cases) {
        engine->allNotesOff();
        engine->settings.arpSwing = c.swing;
        engine->noteOn(60, 0.8f);
        std::vector<int> frames;
        // 22050 frames are exactly one beat, so the run ends just before step 4 would start.
        for (int frame = 0; frame < 22050; ++frame) {
            const int before = engine->arpeggiator.lastStep;
            engine->clockTick(frame * kBeatsPerFrame);
            if (engine->arpeggiator.lastStep != before) frames.push_back(frame);
        }
        EXPECT_EQ(frames, c.frames) << "swing " << c.swing;
    }
}

TEST_F(Arpeggiator, LatchedListGrowsWithEveryNewKeyUntilAllNotesOff) {
    observeThroughQueue();
    engine->settings.arpLatch = true;
    engine->noteOn(60, 0.8f);
    engine->noteOn(64, 0.8f);
    engine->noteOn(60, 0.8f);  // already latched
    EXPECT_EQ(engine->arpeggiator.latchedCount, 2);
    // Key 60 was pressed twice and is released twice. With no key held any more, the latched list
    // alone keeps the sequence going.
    engine->noteOff(60);
    engine->noteOff(64);
    engine->noteOff(60);
    EXPECT_EQ(engine->heldCount, 0);
    EXPECT_TRUE(engine->arpeggiator.latchedNotesRemain);
    EXPECT_EQ(firstNotes(runSteps(4)), (std::vector<int>{60, 64, 60, 64}));
    EXPECT_TRUE(engine->arpeggiator.running);

    // A key played over the latched notes joins them rather than replacing them; the sequence goes on from
    // where it stood (on E) over C, E and G.
    engine->noteOn(67, 0.8f);
    engine->noteOff(67);
    ASSERT_EQ(engine->arpeggiator.latchedCount, 3);
    EXPECT_EQ(firstNotes(runSteps(3, 4)), (std::vector<int>{67, 60, 64}));

    // Chord after chord, up to sixteen notes; the seventeenth is not added.
    for (int chord = 0; chord < 4; ++chord) {
        for (int k = 0; k < 4; ++k) engine->noteOn(70 + 4 * chord + k, 0.8f);
        for (int k = 0; k < 4; ++k) engine->noteOff(70 + 4 * chord + k);
    }
    EXPECT_EQ(engine->arpeggiator.latchedCount, 16);
    // Three notes were latched already, which leaves room for thirteen of the sixteen new ones: 70
    // to 82, kept in the order played.
    EXPECT_EQ(engine->arpeggiator.latched[15].note, 82);

    // All notes off empties the list; the next key starts a new one.
    engine->allNotesOff();
    engine->noteOn(50, 0.8f);
    ASSERT_EQ(engine->arpeggiator.latchedCount, 1);
    EXPECT_EQ(engine->arpeggiator.latched[0].note, 50);
}

TEST_F(Arpeggiator, PlayingTheChordAgainStartsTheSequenceAgain) {
    observeThroughQueue();
    for (const int note : {64, 60, 67}) engine->noteOn(note, 0.8f);
    EXPECT_EQ(firstNotes(runSteps(2)), (std::vector<int>{60, 64}));
    for (const int note : {64, 60, 67}) engine->noteOff(note);
    // A tick with no key held plays nothing and leaves the arpeggiator stopped, unlike a key
    // change while other keys stay down.
    EXPECT_EQ(firstNotes(runSteps(1, 2)), (std::vector<int>{-1}));
    EXPECT_FALSE(engine->arpeggiator.running);
    for (const int note : {67, 64, 60}) engine->noteOn(note, 0.8f);
    // Had the old position 1 survived, step 3 would play 67. Starting again from 60 shows that the
    // stop cleared it.
    EXPECT_EQ(firstNotes(runSteps(3, 3)), (std::vector<int>{60, 64, 67}));
}

TEST_F(Arpeggiator, LatchedListHoldsSixteenNotes) {
    engine->settings.arpLatch = true;
    for (int i = 0; i < 20; ++i) engine->noteOn(40 + i, 0.5f);
    EXPECT_EQ(engine->arpeggiator.latchedCount, 16);
    // Keys 40 to 59 are played and the list keeps the earliest: the sixteenth is 55, and the later
    // four are left out.
    EXPECT_EQ(engine->arpeggiator.latched[15].note, 55);
}

TEST_F(Arpeggiator, ClockStopsWithoutNotesOrWhenSwitchedOff) {
    engine->noteOn(60, 0.8f);
    engine->clockTick(0.0);
    EXPECT_EQ(engine->arpeggiator.currentStep, 0);
    engine->noteOff(60);
    engine->clockTick(kSixteenth);
    EXPECT_FALSE(engine->arpeggiator.running);
    // -1 means that no step is current.
    EXPECT_EQ(engine->arpeggiator.currentStep, -1);

    engine->noteOn(62, 0.8f);
    engine->clockTick(2 * kSixteenth);
    EXPECT_TRUE(engine->arpeggiator.running);
    engine->settings.arpOn = false;
    // Changing the setting stops nothing by itself here; the next tick notices it, even though key
    // 62 is still held.
    engine->clockTick(3 * kSixteenth);
    EXPECT_FALSE(engine->arpeggiator.running);
    EXPECT_EQ(engine->arpeggiator.currentStep, -1);

    // Switched on again while a key is held, the clock restarts by itself.
    engine->settings.arpOn = true;
    engine->clockTick(4 * kSixteenth);
    EXPECT_TRUE(engine->arpeggiator.running);
    // While the transport runs, the step follows the song position, so a restart at 4 sixteenths
    // lands on step 4 and not on step 0.
    EXPECT_EQ(engine->arpeggiator.currentStep, 4);
}

TEST_F(Arpeggiator, StoppedTransportStartsThePatternAtStepZero) {
    engine->transportRunning = false;
    engine->freeRunPosition = 13.3;
    engine->noteOn(60, 0.8f);
    // With the transport stopped, the first key itself moves the free-running position back to the
    // start.
    EXPECT_EQ(engine->freeRunPosition, 0.0);
    engine->noteOff(60);
    engine->clockTick(0.0);
    EXPECT_FALSE(engine->arpeggiator.running);

    // Restarted from the clock with a stale free-running position, the first step is still step 0.
    engine->freeRunPosition = 5.1;
    // Writing the held key directly goes round noteOn, which would reset the position. Only the
    // restart inside clockTick can do it now.
    engine->heldNotes[0] = HeldNote{60, 0.8f};
    engine->heldCount = 1;
    engine->clockTick(5.1);
    EXPECT_EQ(engine->freeRunPosition, 0.0);
    // Taken as it stands, position 5.1 would be step 20 of the sixteenth grid.
    EXPECT_EQ(engine->arpeggiator.currentStep, 0);
}

TEST_F(Arpeggiator, NewSlotPerStep) {
    observeThroughQueue();
    useSlots(0xFF);
    engine->settings.pickMode = kPickCycleUp;
    engine->settings.changeEvery = kChangeBeat;
    engine->noteOn(60, 0.8f);
    // Plays four steps, one beat in all, and lists the slot chosen for each as it was queued.
    auto slotsOf = [&](int firstStep) {
        std::vector<int> slots;
        for (const auto& step : runSteps(4, firstStep)) slots.push_back(step.empty() ? -1 : step[0].slot);
        return slots;
    };
    // Without it the slot changes with the beat only.
    EXPECT_EQ(slotsOf(0), (std::vector<int>{0, 0, 0, 0}));
    engine->settings.arpNewSlot = 1.0f;
    // Step 4 is both a new step and a new beat, yet the slot moves on by only one, from 0 to 1.
    EXPECT_EQ(slotsOf(4), (std::vector<int>{1, 2, 3, 4}));
}

} // namespace
} // namespace tessaline

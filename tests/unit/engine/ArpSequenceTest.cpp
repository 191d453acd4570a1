// Note orders of the arpeggiator over small note sets and octave ranges.
#include <gtest/gtest.h>

#include <vector>

#include "engine/ArpSequence.h"

namespace tessaline {
namespace {

// Drives nextArpElements directly with hand-made note lists, without an engine or a clock, and
// compares the notes it hands back with written-out orders. The caller supplies the step number
// and the random value, while ArpSequenceState carries the place in the sequence from one call to
// the next, so a run of steps has to reuse one state. run() does this from a fresh state, and
// indices() builds on it with numbered notes so that the orders read as positions. Tests that look
// at chords or velocities, or that change the notes midway, call nextArpElements themselves.
constexpr int C = 60, E = 64, G = 67;

// Runs a mode for a number of steps and returns the first note of each.
std::vector<int> run(const std::vector<ArpElement>& notes, int octaves, int mode, int count,
                     uint32_t randomValue = 0) {
    ArpSequenceState state;
    std::vector<int> played;
    for (int step = 0; step < count; ++step) {
        ArpElement out[kMaxArpChordNotes];
        const int n = nextArpElements(notes.data(), static_cast<int>(notes.size()), octaves, mode, step, randomValue,
                                      state, out);
        // -1 marks a step that played nothing. No note here has that number, so a silent step
        // fails the comparison.
        played.push_back(n > 0 ? out[0].note : -1);
    }
    return played;
}

// Sequence index of each played note for the ascending notes 0..count-1 (one octave).
std::vector<int> indices(int count, int mode, int steps) {
    std::vector<ArpElement> notes;
    for (int i = 0; i < count; ++i) notes.push_back({i, 0.5f});
    return run(notes, 1, mode, steps);
}

// The seventh step shows the wrap after three keys times two octaves. As-played order keeps G, C,
// E and wraps after three.
TEST(ArpSequence, UpOverTwoOctavesSortsTheKeys) {
    const std::vector<ArpElement> asPlayed = {{G, 0.5f}, {C, 0.5f}, {E, 0.5f}};
    EXPECT_EQ(run(asPlayed, 2, kArpUp, 7), (std::vector<int>{C, E, G, C + 12, E + 12, G + 12, C}));
    EXPECT_EQ(run(asPlayed, 2, kArpDown, 7), (std::vector<int>{G + 12, E + 12, C + 12, G, E, C, G + 12}));
    EXPECT_EQ(run(asPlayed, 1, kArpAsPlayed, 4), (std::vector<int>{G, C, E, G}));
}

// The bouncing modes do not repeat their turning points, so four elements take 2 * 4 - 2 = 6 steps
// per cycle. Diverge starts at the lower middle of an even count (1 of 4) and at the exact middle
// of an odd one (2 of 5). Pinky and thumb alternate the top or bottom element with a walk over all
// elements, itself included, hence three equal entries in a row.
TEST(ArpSequence, IndexOrdersOverFourAndFiveElements) {
    struct Case {
        int mode, count;
        std::vector<int> order;
    };
    const Case cases[] = {
        {kArpUpDown, 4, {0, 1, 2, 3, 2, 1, 0, 1, 2}},
        {kArpDownUp, 4, {3, 2, 1, 0, 1, 2, 3, 2, 1}},
        {kArpUpDown, 2, {0, 1, 0, 1}},
        {kArpUpDown, 1, {0, 0, 0}},
        {kArpDownUp, 1, {0, 0}},
        {kArpConverge, 4, {0, 3, 1, 2, 0}},
        {kArpConverge, 5, {0, 4, 1, 3, 2, 0}},
        {kArpDiverge, 4, {1, 2, 0, 3, 1}},
        {kArpDiverge, 6, {2, 3, 1, 4, 0, 5, 2}},
        {kArpDiverge, 5, {2, 1, 3, 0, 4, 2}},
        {kArpDiverge, 3, {1, 0, 2, 1}},
        {kArpDiverge, 1, {0, 0}},
        {kArpPinky, 3, {2, 0, 2, 1, 2, 2, 2}},
        {kArpThumb, 3, {0, 0, 0, 1, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        // The length of the expected order sets the number of steps, so entries past one cycle
        // check the wrap.
        EXPECT_EQ(indices(c.count, c.mode, static_cast<int>(c.order.size())), c.order)
            << "mode " << c.mode << " over " << c.count;
    }
}

// One key, then a second one joins while the sequence runs: a single element leaves the position where it was.
TEST(ArpSequence, BounceOverOneElementKeepsItsPositionForTheNextKey) {
    struct Case {
        int mode;
        std::vector<int> played;  // one step over C alone, then four over C and E
    };
    // In both modes C sounds once more after E has joined, and E follows only at the third step.
    const Case cases[] = {
        {kArpUpDown, {C, C, E, C, E}},
        {kArpDownUp, {C, C, E, C, E}},
    };
    for (const Case& c : cases) {
        ArpSequenceState state;
        std::vector<int> played;
        const ArpElement one[] = {{C, 0.5f}};
        const ArpElement two[] = {{C, 0.5f}, {E, 0.5f}};
        for (int step = 0; step < 5; ++step) {
            ArpElement out[kMaxArpChordNotes];
            // The step number and the state run on while the list grows from one note to two, as
            // when a key is added during play.
            nextArpElements(step == 0 ? one : two, step == 0 ? 1 : 2, 1, c.mode, step, 0u, state, out);
            played.push_back(out[0].note);
        }
        EXPECT_EQ(played, c.played) << "mode " << c.mode;
    }
}

TEST(ArpSequence, DivergeVisitsEveryElementOncePerCycle) {
    for (int n = 1; n <= 16; ++n) {
        std::vector<int> order = indices(n, kArpDiverge, n);
        std::vector<int> seen(n, 0);
        for (int k : order) {
            // An index outside the list has to end the test here, before it is used to write into
            // seen.
            ASSERT_GE(k, 0);
            ASSERT_LT(k, n);
            ++seen[k];
        }
        EXPECT_EQ(seen, std::vector<int>(n, 1)) << "length " << n;
    }
}

// Each key takes four steps (root, octave, fifth, octave) before the next higher key. With three
// octaves asked for, the fifth step is still plain C.
TEST(ArpSequence, ChipTrillIgnoresOctaves) {
    EXPECT_EQ(run({{C, 0.5f}}, 3, kArpChipTrill, 5), (std::vector<int>{C, C + 12, C + 7, C + 12, C}));
    EXPECT_EQ(run({{E, 0.5f}, {C, 0.5f}}, 2, kArpChipTrill, 9),
              (std::vector<int>{C, C + 12, C + 7, C + 12, E, E + 12, E + 7, E + 12, C}));
}

// Sorted, the keys are 50, 60, 64, 67, 72; the lowest four sound and 72 is left out. Step 1 lifts
// the chord an octave (50 + 12 = 62), and step 2 wraps back because there are two octaves.
TEST(ArpSequence, ChordPlaysUpToFourSortedNotesRisingPerStep) {
    const std::vector<ArpElement> notes = {{72, 0.1f}, {G, 0.2f}, {C, 0.3f}, {E, 0.4f}, {50, 0.5f}};
    ArpSequenceState state;
    ArpElement out[kMaxArpChordNotes];
    ASSERT_EQ(nextArpElements(notes.data(), 5, 2, kArpChord, 0, 0, state, out), 4);
    EXPECT_EQ(out[0].note, 50);
    EXPECT_FLOAT_EQ(out[0].velocity, 0.5f);
    EXPECT_EQ(out[1].note, C);
    EXPECT_FLOAT_EQ(out[1].velocity, 0.3f);
    EXPECT_EQ(out[3].note, G);
    // This mode leaves the stored position untouched.
    EXPECT_EQ(state.position, -1);
    ASSERT_EQ(nextArpElements(notes.data(), 5, 2, kArpChord, 1, 0, state, out), 4);
    EXPECT_EQ(out[0].note, 62);
    ASSERT_EQ(nextArpElements(notes.data(), 5, 2, kArpChord, 2, 0, state, out), 4);
    EXPECT_EQ(out[0].note, 50);
}

TEST(ArpSequence, SortIsStableAndVelocitiesFollowTheirNotes) {
    const std::vector<ArpElement> notes = {{G, 0.9f}, {C, 0.1f}, {C, 0.2f}};
    ArpSequenceState state;
    ArpElement out[kMaxArpChordNotes];
    const float expected[] = {0.1f, 0.2f, 0.9f};
    for (float v : expected) {
        // The step argument stays 0, so the advance from one note to the next comes from the state
        // alone.
        nextArpElements(notes.data(), 3, 1, kArpUp, 0, 0, state, out);
        EXPECT_FLOAT_EQ(out[0].velocity, v);
    }
}

// A draw is needed only where there is a choice: one key over two octaves makes two elements, one
// key over one octave does not.
TEST(ArpSequence, RandomTakesTheDrawModuloTheLength) {
    const std::vector<ArpElement> notes = {{C, 0.5f}, {E, 0.5f}};
    EXPECT_TRUE(arpSequenceDraws(kArpRandom, 2, 2));
    EXPECT_TRUE(arpSequenceDraws(kArpRandom, 1, 2));
    EXPECT_FALSE(arpSequenceDraws(kArpRandom, 1, 1));
    EXPECT_FALSE(arpSequenceDraws(kArpUp, 3, 2));
    // Four elements C, E, C+12, E+12: the draw picks its remainder.
    EXPECT_EQ(run(notes, 2, kArpRandom, 1, 7), (std::vector<int>{E + 12}));
    EXPECT_EQ(run(notes, 2, kArpRandom, 1, 8), (std::vector<int>{C}));
    // 0xFFFFFFFE modulo 4 is 2. Taken as a signed number it would be -2 and give a negative
    // remainder, so the draw must stay unsigned.
    EXPECT_EQ(run(notes, 2, kArpRandom, 1, 0xFFFFFFFEu), (std::vector<int>{C + 12}));
    EXPECT_EQ(run({{G, 0.5f}}, 1, kArpRandom, 2, 12345), (std::vector<int>{G, G}));
}

TEST(ArpSequence, PositionSurvivesAShrinkingSequence) {
    const std::vector<ArpElement> four = {{60, 0.5f}, {62, 0.5f}, {64, 0.5f}, {65, 0.5f}};
    const std::vector<ArpElement> two = {{60, 0.5f}, {62, 0.5f}};
    ArpElement out[kMaxArpChordNotes];
    const int modes[] = {kArpUp, kArpDown, kArpUpDown, kArpDownUp, kArpConverge, kArpDiverge, kArpPinky, kArpThumb,
                         kArpChipTrill, kArpAsPlayed};
    for (int mode : modes) {
        ArpSequenceState state;
        // Four notes over four octaves make a long sequence, so eleven steps carry the position
        // far beyond the two elements that remain afterwards.
        for (int step = 0; step < 11; ++step) nextArpElements(four.data(), 4, 4, mode, step, 0, state, out);
        for (int step = 0; step < 20; ++step) {
            ASSERT_EQ(nextArpElements(two.data(), 2, 1, mode, step, 0, state, out), 1);
            // One octave of two notes; only the trill adds its fifth and octave.
            const int top = mode == kArpChipTrill ? 62 + 12 : 62;
            EXPECT_GE(out[0].note, 60) << "mode " << mode;
            EXPECT_LE(out[0].note, top) << "mode " << mode;
        }
    }
}

// A null list is accepted with a count of 0, and a negative count is treated as empty. Neither
// call moves the position from its initial -1.
TEST(ArpSequence, NoNotesPlaysNothing) {
    ArpSequenceState state;
    ArpElement out[kMaxArpChordNotes];
    EXPECT_EQ(nextArpElements(nullptr, 0, 1, kArpUp, 0, 0, state, out), 0);
    const ArpElement one{C, 0.5f};
    EXPECT_EQ(nextArpElements(&one, -3, 1, kArpDown, 0, 0, state, out), 0);
    EXPECT_EQ(state.position, -1);
    // Octaves outside 1..4 are clamped.
    EXPECT_EQ(run({{C, 0.5f}}, 9, kArpUp, 5), (std::vector<int>{C, C + 12, C + 24, C + 36, C}));
    EXPECT_EQ(run({{C, 0.5f}}, 0, kArpUp, 2), (std::vector<int>{C, C}));
}

} // namespace
} // namespace tessaline

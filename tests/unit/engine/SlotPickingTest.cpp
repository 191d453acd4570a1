// Slot picking: the eleven pick modes, the change rules, stacking and the beat and bar flags.
#include <algorithm>
#include <set>

#include "engine/PickModes.h"
#include "unit/engine/SlotPickingFixture.h"

namespace tessaline {
namespace {

using SlotPicking = EngineFixture;

// Reference copy of the generator step, advanced beside engine->random.state so that a test can
// predict a draw or count how many were made. Zero maps to zero, so the sequence needs a nonzero
// seed, which the fixture sets.
uint32_t xorshift(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Stepping down from the start position -1 gives 6, as -2 wraps to 6 modulo 8; stepping up gives
// 0.
TEST_F(SlotPicking, CycleOrders) {
    useSlots(0xFF);
    engine->settings.pickMode = kPickCycleDown;
    EXPECT_EQ(picks(9), (std::vector<int>{6, 5, 4, 3, 2, 1, 0, 7, 6}));
    // The downward run ended on slot 6, so without this reset the upward run would begin at 7.
    engine->slotPicker.cyclePosition = -1;
    engine->settings.pickMode = kPickCycleUp;
    EXPECT_EQ(picks(9), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
    // Gaps are skipped in both directions.
    useSlots(0b01010010);  // slots 1, 4, 6
    engine->slotPicker.cyclePosition = -1;
    EXPECT_EQ(picks(4), (std::vector<int>{1, 4, 6, 1}));
    // The position carries over: the last upward pick was slot 1, nothing available lies below it,
    // and the walk wraps to 6.
    engine->settings.pickMode = kPickCycleDown;
    EXPECT_EQ(picks(4), (std::vector<int>{6, 4, 1, 6}));
}

// Four slots give a period of six picks, 2 5 7 5 2 0, because each end is played once per pass.
// The walk opens on the second available slot, not on slot 0.
TEST_F(SlotPicking, PingPongBouncesWithoutRepeatingTheEnds) {
    useSlots(0b10100101);  // slots 0, 2, 5, 7
    engine->settings.pickMode = kPickPingPong;
    EXPECT_EQ(picks(10), (std::vector<int>{2, 5, 7, 5, 2, 0, 2, 5, 7, 5}));
    // The last pick was slot 5 on the way down, and slot 5 is now unavailable. The walk has to go
    // on inside the new set, where two slots simply alternate.
    useSlots(0b00011000);  // slots 3, 4
    EXPECT_EQ(picks(4), (std::vector<int>{4, 3, 4, 3}));
}

// With two slots the key boundary lies between notes 59 and 60, not at 64, where halving 0 to 127
// would put it. The lowest and highest notes still land on the first and last available slot.
TEST_F(SlotPicking, ZoneModes) {
    useSlots(0b00100100);  // slots 2, 5
    engine->settings.pickMode = kPickKeyZones;
    const struct {
        int note, slot;
    } keys[] = {{0, 2}, {36, 2}, {59, 2}, {60, 5}, {83, 5}, {127, 5}};
    for (const auto& k : keys) EXPECT_EQ(engine->slotPicker.pickSlot(k.note, 0, 0.8f), k.slot) << "note " << k.note;

    // Three slots split the velocity into thirds: 0.33 * 3 = 0.99 falls in zone 0, 0.34 * 3 = 1.02
    // in zone 1. A velocity of 1.0 would reach index 3, so it has to be held at the last zone, as
    // do values outside 0 to 1.
    useSlots(0b00000111);
    engine->settings.pickMode = kPickVelocityZones;
    const struct {
        float velocity;
        int slot;
    } levels[] = {{0.0f, 0}, {0.33f, 0}, {0.34f, 1}, {0.67f, 2}, {1.0f, 2}, {-1.0f, 0}, {7.0f, 2}};
    for (const auto& l : levels) EXPECT_EQ(engine->slotPicker.pickSlot(60, 0, l.velocity), l.slot) << l.velocity;
}

// The remainder indexes the available slots in ascending order, not the slot numbers: a remainder
// of 2 means slot 5 here. One pick uses one generator step.
TEST_F(SlotPicking, RandomTakesTheFullStateModuloTheCount) {
    useSlots(0b01101001);  // slots 0, 3, 5, 6
    engine->settings.pickMode = kPickRandom;
    const int available[] = {0, 3, 5, 6};
    uint32_t x = engine->random.state;
    for (int i = 0; i < 20; ++i) {
        // The state is advanced before it is used, so the seed itself never decides a pick.
        x = xorshift(x);
        EXPECT_EQ(engine->slotPicker.pickSlot(60, 0, 0.8f), available[x % 4]);
    }
}

TEST_F(SlotPicking, WeightedWithoutWeightsIsRandom) {
    useSlots(0b00111100);
    for (auto& slot : engine->settings.slots) slot.weight = 0.0f;
    engine->settings.slots[3].weight = -0.5f;  // counts as 0
    engine->settings.pickMode = kPickRandom;
    const uint32_t start = engine->random.state;
    const std::vector<int> random = picks(30);
    // Rewinding the generator lets the two modes be compared pick by pick. They match only if the
    // weighted mode also spends the same draws when no weight is positive.
    engine->random.state = start;
    engine->settings.pickMode = kPickWeighted;
    EXPECT_EQ(picks(30), random);

    // Only the weighted slot is ever chosen.
    engine->settings.slots[4].weight = 0.3f;
    for (int s : picks(30)) EXPECT_EQ(s, 4);
}

// About 1000 of the 4000 picks should be slot 0. The standard deviation of that share is about
// 0.007, so the tolerance of 0.03 is over four deviations wide.
TEST_F(SlotPicking, WeightedFollowsTheWeights) {
    useSlots(0b00000011);
    engine->settings.pickMode = kPickWeighted;
    engine->settings.slots[0].weight = 0.25f;
    engine->settings.slots[1].weight = 0.75f;
    int first = 0;
    for (int s : picks(4000)) first += s == 0;
    EXPECT_NEAR(first / 4000.0, 0.25, 0.03);
}

TEST_F(SlotPicking, NoRepeatNeverRepeats) {
    useSlots(0b00000111);
    engine->settings.pickMode = kPickNoRepeat;
    const std::vector<int> seq = picks(300);
    for (size_t i = 1; i < seq.size(); ++i) ASSERT_NE(seq[i], seq[i - 1]) << i;
    // The neighbour check alone would also accept an endless swap between two slots; this requires
    // all three to appear.
    EXPECT_EQ(std::set<int>(seq.begin(), seq.end()), (std::set<int>{0, 1, 2}));
}

// Each trial takes 25 picks, five whole bags of five, so every trial starts with an empty bag and
// the slices below line up with the deals. The generator runs on between trials, which varies the
// order.
TEST_F(SlotPicking, ShuffleDealsEverySlotOncePerBagAndNeverRepeatsAcrossARefill) {
    useSlots(0b11011010);  // five slots
    engine->settings.pickMode = kPickShuffle;
    const std::set<int> all = {1, 3, 4, 6, 7};
    for (int trial = 0; trial < 40; ++trial) {
        const std::vector<int> seq = picks(25);
        for (int bag = 0; bag < 5; ++bag)
            EXPECT_EQ(std::set<int>(seq.begin() + bag * 5, seq.begin() + bag * 5 + 5), all);
        // At i = 5, 10, 15 and 20 this compares the last slot of one bag with the first of the
        // next, the only place where a repeat could arise if each bag is complete.
        for (size_t i = 1; i < seq.size(); ++i) ASSERT_NE(seq[i], seq[i - 1]) << "trial " << trial << " pick " << i;
    }
}

TEST_F(SlotPicking, ShuffleFallsBackWhenTheDealtSlotIsGone) {
    useSlots(0b00001111);
    engine->settings.pickMode = kPickShuffle;
    engine->slotPicker.pickSlot(60, 0, 0.8f);
    ASSERT_EQ(engine->slotPicker.shuffleCount, 3);
    // The first pick filled the bag with four slots and dealt one. Dealing takes entries from the
    // end, so index shuffleCount - 1 = 2 holds the next slot.
    const int next = engine->slotPicker.shuffleBag[2];
    useSlots(0b00001111 & ~(1u << next));
    const int picked = engine->slotPicker.pickSlot(60, 0, 0.8f);
    EXPECT_NE(picked, next);
    EXPECT_TRUE(engine->slotPicker.slotAvailable(picked));
    // The entry of the lost slot is used up, and the replacement pick takes no further entry from
    // the bag.
    EXPECT_EQ(engine->slotPicker.shuffleCount, 2);
}

TEST_F(SlotPicking, BarShuffleRefillsAtEveryBar) {
    useSlots(0b00001111);
    engine->settings.pickMode = kPickBarShuffle;
    // This tick records bar 0. Without it the tick at 3.99 would be the first one seen and would
    // count as a new bar.
    engine->clockTick(0.0);
    picks(2);
    EXPECT_EQ(engine->slotPicker.shuffleCount, 2);
    engine->clockTick(3.99);
    EXPECT_EQ(engine->slotPicker.shuffleCount, 2);
    engine->clockTick(4.0);
    // The tick only empties the bag; the next pick fills it again from the slots available then.
    EXPECT_EQ(engine->slotPicker.shuffleCount, 0);
    const std::vector<int> seq = picks(4);
    EXPECT_EQ(std::set<int>(seq.begin(), seq.end()), (std::set<int>{0, 1, 2, 3}));

    // Plain "Shuffle" keeps its bag across bar lines.
    engine->settings.pickMode = kPickShuffle;
    // The four picks above used up the bag, so this one refills it and leaves three entries. The
    // tick at 8.0 starts another bar and must not clear them.
    picks(1);
    engine->clockTick(8.0);
    EXPECT_EQ(engine->slotPicker.shuffleCount, 3);
}

// Steps are counted between neighbouring available slots, so 0 to 2 is one step. Staying in place
// is allowed, but jumping from 7 round to 0 is not, as that is a distance of 5.
TEST_F(SlotPicking, DrunkWalkMovesOneStepAtATime) {
    useSlots(0b11101101);  // slots 0, 2, 3, 5, 6, 7
    const std::vector<int> available = {0, 2, 3, 5, 6, 7};
    engine->settings.pickMode = kPickDrunkWalk;
    int previous = 0;  // the walk starts at slot 0
    std::set<int> visited;
    for (int i = 0; i < 400; ++i) {
        const int s = engine->slotPicker.pickSlot(60, 0, 0.8f);
        const int from = int(std::find(available.begin(), available.end(), previous) - available.begin());
        const int to = int(std::find(available.begin(), available.end(), s) - available.begin());
        // An unavailable slot or -1 is not found and gives index 6. That would look like a
        // neighbour of index 5 in the next check, so it is ruled out first.
        ASSERT_LT(to, 6);
        EXPECT_LE(std::abs(to - from), 1);
        EXPECT_EQ(engine->slotPicker.drunkPosition, s);
        visited.insert(s);
        previous = s;
    }
    EXPECT_EQ(visited.size(), 6u);
}

// Modes that normally avoid repeats must give way when one slot is left and return it again, not
// -1. The loop relies on the mode constants being consecutive.
TEST_F(SlotPicking, OneSlotInEveryMode) {
    useSlots(1u << 5);
    for (int mode = kPickRandom; mode <= kPickBarShuffle; ++mode) {
        engine->settings.pickMode = mode;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(engine->slotPicker.pickSlot(30 + 20 * i, 0, 0.3f * i), 5) << "mode " << mode;
        EXPECT_EQ(engine->slotPicker.lastPicked, 5);
    }
}

// Slots 2 and 6 have no sample, slot 3 is disabled, and the exclusion mask 0b11 removes 0 and 1,
// so nothing is left. A failed pick returns -1 and must not spend a draw or move any state that a
// later pick reads.
TEST_F(SlotPicking, NoSlotChangesNothing) {
    useSlots(0b00001111);
    engine->slotSample[2].store(nullptr);  // enabled but without a sample
    engine->settings.slots[3].enabled = false;
    engine->settings.slots[6].enabled = true;  // enabled, no sample
    for (int mode = kPickRandom; mode <= kPickBarShuffle; ++mode) {
        engine->settings.pickMode = mode;
        const uint32_t state = engine->random.state;
        EXPECT_EQ(engine->slotPicker.pickSlot(60, 0b11u, 0.5f), -1) << "mode " << mode;
        EXPECT_EQ(engine->random.state, state);
        EXPECT_EQ(engine->slotPicker.lastPicked, -1);
        EXPECT_EQ(engine->slotPicker.cyclePosition, -1);
        EXPECT_EQ(engine->slotPicker.shuffleCount, 0);
    }
    // These indices lie just outside the slots 0 to 7 and have to be rejected, not used to read
    // the arrays.
    EXPECT_FALSE(engine->slotPicker.slotAvailable(-1));
    EXPECT_FALSE(engine->slotPicker.slotAvailable(8));
}

// The mask excludes slots 0, 2, 4, 5 and 7. The picker is not reset between modes, so each mode
// also has to cope with the position and last pick left by the one before.
TEST_F(SlotPicking, ExclusionsAreNeverPicked) {
    useSlots(0xFF);
    for (int mode = kPickRandom; mode <= kPickBarShuffle; ++mode) {
        engine->settings.pickMode = mode;
        for (int i = 0; i < 50; ++i) {
            const int s = engine->slotPicker.pickSlot(40 + i, 0b10110101u, 0.02f * i);
            ASSERT_TRUE(s == 1 || s == 3 || s == 6) << "mode " << mode << " gave " << s;
        }
    }
}

// ---- change rules ----

TEST_F(SlotPicking, CountedNoteRules) {
    useSlots(0xFF);
    engine->settings.pickMode = kPickCycleUp;
    engine->settings.changeEvery = kChange2Notes;
    EXPECT_EQ(primaries(6), (std::vector<int>{0, 0, 1, 1, 2, 2}));
    engine->settings.changeEvery = kChange3Notes;
    // With the count far past the limit, the next note changes at once and counting restarts, so
    // slot 3 still gets its full three notes.
    engine->slotPicker.notesSinceChange = 1048576;
    EXPECT_EQ(primaries(7), (std::vector<int>{3, 3, 3, 4, 4, 4, 5}));
    engine->settings.changeEvery = kChangeNote;
    EXPECT_EQ(primaries(3), (std::vector<int>{6, 7, 0}));
}

TEST_F(SlotPicking, ChordRuleWaitsForTheNextChord) {
    useSlots(0);
    engine->settings.pickMode = kPickCycleUp;
    engine->settings.changeEvery = kChangeChord;
    // A chord without any slot stays silent to its end, even once a slot is back.
    EXPECT_EQ(primaries(1), (std::vector<int>{-1}));
    // The failed pick uses up the chord flag and counts as the first note. That keeps the rest of
    // this chord silent below, although slots are available again.
    EXPECT_FALSE(engine->slotPicker.newChordFlag);
    EXPECT_EQ(engine->slotPicker.notesSinceChange, 1);
    useSlots(0xFF);
    EXPECT_EQ(primaries(2), (std::vector<int>{-1, -1}));
    // Raised by hand to stand for the start of a new chord. The silent chord did not move the
    // cycle, so the first slot is 0.
    engine->slotPicker.newChordFlag = true;
    EXPECT_EQ(primaries(3), (std::vector<int>{0, 0, 0}));
    engine->slotPicker.newChordFlag = true;
    EXPECT_EQ(primaries(1), (std::vector<int>{1}));

    // Under "Note" the next note picks again.
    useSlots(0);
    engine->settings.changeEvery = kChangeNote;
    EXPECT_EQ(primaries(1), (std::vector<int>{-1}));
    useSlots(0xFF);
    EXPECT_EQ(primaries(1), (std::vector<int>{2}));
}

// Disabling a slot and taking away its sample both count as losing it. The replacement comes from
// the pick mode, and the cycle moves on by one.
TEST_F(SlotPicking, HoldChangesOnlyWhenTheSlotIsLost) {
    useSlots(0xFF);
    engine->settings.pickMode = kPickCycleUp;
    engine->settings.changeEvery = kChangeHold;
    EXPECT_EQ(primaries(4), (std::vector<int>{0, 0, 0, 0}));
    engine->settings.slots[0].enabled = false;
    EXPECT_EQ(primaries(3), (std::vector<int>{1, 1, 1}));
    engine->slotSample[1].store(nullptr);
    EXPECT_EQ(primaries(2), (std::vector<int>{2, 2}));
}

TEST_F(SlotPicking, ChanceAndFreeze) {
    useSlots(0xFF);
    engine->settings.pickMode = kPickCycleUp;
    engine->settings.changeEvery = kChangeNote;
    engine->settings.changeChance = 0.0f;
    // The first pick is certain; afterwards a draw in (0, 1) never passes a chance of 0.
    EXPECT_EQ(primaries(5), (std::vector<int>{0, 0, 0, 0, 0}));
    // The first pick starts the count at 1, and each of the four notes whose chance failed adds
    // one.
    EXPECT_EQ(engine->slotPicker.notesSinceChange, 5);
    engine->settings.changeChance = 1.0f;
    EXPECT_EQ(primaries(3), (std::vector<int>{1, 2, 3}));

    engine->settings.freeze = true;
    const uint32_t state = engine->random.state;
    EXPECT_EQ(primaries(4), (std::vector<int>{3, 3, 3, 3}));
    EXPECT_EQ(engine->random.state, state);  // no chance draw while frozen
    // Even frozen, a lost slot is replaced.
    engine->settings.slots[3].enabled = false;
    // The replacement happens once; the second note shows that the freeze then holds slot 4.
    EXPECT_EQ(primaries(2), (std::vector<int>{4, 4}));
}

// Cycling uses no random numbers, so any movement of the generator here comes from the chance
// draw, and a single step means a single draw.
TEST_F(SlotPicking, ChanceDrawsOnlyWhenASlotIsChosen) {
    useSlots(0xFF);
    engine->settings.pickMode = kPickCycleUp;
    engine->settings.changeChance = 0.5f;
    const uint32_t start = engine->random.state;
    primaries(1);  // no slot yet: certain, no draw
    EXPECT_EQ(engine->random.state, start);
    primaries(1);
    EXPECT_EQ(engine->random.state, xorshift(start));
}

TEST_F(SlotPicking, BeatAndBarFlags) {
    useSlots(0xFF);
    engine->settings.pickMode = kPickCycleUp;
    struct Case {
        int rule;
        std::vector<int> flaggedBeats;  // beats 0..8 on which the flag is raised
    };
    const Case cases[] = {
        {kChangeBeat, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {kChange2Beats, {0, 2, 4, 6, 8}},
        {kChangeBar, {0, 4, 8}},
        {kChange2Bars, {0, 8}},
        {kChangeNote, {}},
    };
    for (const Case& c : cases) {
        Engine& e = *engine;
        e.settings.changeEvery = c.rule;
        // Forgetting the last beat and bar makes the tick at beat 0 count as a new boundary for
        // every rule.
        e.slotPicker.lastBeat = e.slotPicker.lastBar = -1;
        std::vector<int> flagged;
        for (int frame = 0; frame <= 8 * 4; ++frame) {
            // The flag stays up until a note uses it, so it is lowered before each tick to show
            // which tick raised it.
            e.slotPicker.boundaryFlag = false;
            const double position = frame * 0.25 - 1e-10;  // just before the beat still counts as the beat
            e.clockTick(position);
            // Four ticks fall in each beat, so a flag raised twice within a beat would appear as a
            // duplicate and fail the comparison.
            if (e.slotPicker.boundaryFlag) flagged.push_back(frame / 4);
        }
        EXPECT_EQ(flagged, c.flaggedBeats) << "rule " << c.rule;
    }
}

// A tick raises the flag and the first note that changes slot lowers it, so the other notes of the
// beat keep that slot.
TEST_F(SlotPicking, BeatRuleChangesOncePerBeatAndKeepsAFailedFlag) {
    useSlots(0xFF);
    engine->settings.pickMode = kPickCycleUp;
    engine->settings.changeEvery = kChangeBeat;
    engine->clockTick(0.0);
    EXPECT_EQ(primaries(3), (std::vector<int>{0, 0, 0}));
    engine->clockTick(0.5);
    EXPECT_EQ(primaries(1), (std::vector<int>{0}));
    engine->clockTick(1.0);
    EXPECT_EQ(primaries(2), (std::vector<int>{1, 1}));
    EXPECT_FALSE(engine->slotPicker.boundaryFlag);

    engine->settings.changeChance = 0.0f;
    engine->clockTick(2.0);
    EXPECT_EQ(primaries(2), (std::vector<int>{1, 1}));
    EXPECT_TRUE(engine->slotPicker.boundaryFlag);  // the change did not happen, so the next note tries again
    engine->settings.changeChance = 1.0f;
    // No new tick is needed: the flag left over from beat 2 makes this note change.
    EXPECT_EQ(primaries(1), (std::vector<int>{2}));
}

// "Hold" would keep slot 0 for the second note, but in a zone mode the note itself decides the
// slot, so the change rule is passed over.
TEST_F(SlotPicking, ZoneModesRepickOnEveryNote) {
    useSlots(0b00000011);
    engine->settings.pickMode = kPickKeyZones;
    engine->settings.changeEvery = kChangeHold;
    int32_t slots[kMaxLayers];
    ASSERT_EQ(engine->slotPicker.pickSlots(40, 0.5f, slots), 1);
    EXPECT_EQ(slots[0], 0);
    ASSERT_EQ(engine->slotPicker.pickSlots(80, 0.5f, slots), 1);
    EXPECT_EQ(slots[0], 1);
}

// ---- stacks ----

TEST_F(SlotPicking, StacksPickDistinctSlots) {
    useSlots(0xFF);
    engine->settings.pickMode = kPickCycleUp;
    // Each layer advances the cycle, so a note uses up three positions and the next stack starts
    // at slot 3.
    engine->settings.stack = 3;
    int32_t slots[kMaxLayers];
    ASSERT_EQ(engine->slotPicker.pickSlots(60, 0.5f, slots), 3);
    EXPECT_EQ((std::vector<int>(slots, slots + 3)), (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(engine->slotPicker.pickSlots(60, 0.5f, slots), 3);
    EXPECT_EQ((std::vector<int>(slots, slots + 3)), (std::vector<int>{3, 4, 5}));

    engine->settings.pickMode = kPickRandom;
    engine->settings.stack = 4;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(engine->slotPicker.pickSlots(60, 0.5f, slots), 4);
        EXPECT_EQ(std::set<int>(slots, slots + 4).size(), 4u);
    }
}

TEST_F(SlotPicking, StackEndsWhenSlotsRunOut) {
    useSlots(0b00100010);  // slots 1, 5
    engine->settings.pickMode = kPickShuffle;
    engine->settings.stack = 4;
    int32_t slots[kMaxLayers];
    ASSERT_EQ(engine->slotPicker.pickSlots(60, 0.5f, slots), 2);
    EXPECT_EQ(std::set<int>(slots, slots + 2), (std::set<int>{1, 5}));
    // The array holds the layers above the primary slot. With two slots found, only entry 0 is in
    // use and -1 marks the others.
    EXPECT_EQ(engine->slotPicker.layers[1], -1);
    EXPECT_EQ(engine->slotPicker.layers[2], -1);
}

TEST_F(SlotPicking, ALostLayerForcesANewStack) {
    useSlots(0b00000111);
    engine->settings.pickMode = kPickCycleUp;
    engine->settings.changeEvery = kChangeHold;
    engine->settings.stack = 3;
    int32_t slots[kMaxLayers];
    ASSERT_EQ(engine->slotPicker.pickSlots(60, 0.5f, slots), 3);
    ASSERT_EQ(engine->slotPicker.pickSlots(60, 0.5f, slots), 3);
    EXPECT_EQ((std::vector<int>(slots, slots + 3)), (std::vector<int>{0, 1, 2}));
    // Losing one layer renews the whole stack, not just that layer. The cycle stood at 2, so the
    // new order is 3, then round to 0, then 2.
    useSlots(0b00001101);  // layer slot 1 gone, slot 3 new
    ASSERT_EQ(engine->slotPicker.pickSlots(60, 0.5f, slots), 3);
    EXPECT_EQ((std::vector<int>(slots, slots + 3)), (std::vector<int>{3, 0, 2}));

    // A smaller stack only returns, and only checks, the layers it uses.
    engine->settings.stack = 1;
    useSlots(0b00001000);
    ASSERT_EQ(engine->slotPicker.pickSlots(60, 0.5f, slots), 1);
    EXPECT_EQ(slots[0], 3);
}

} // namespace
} // namespace tessaline

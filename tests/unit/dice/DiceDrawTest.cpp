// The dice and the category change through the instrument: draw order, amount, locks, filters, ranges, and the
// audio thread never waiting for the library.
#include "unit/instrument/InstrumentFixture.h"
#include "unit/instrument/ParameterState.h"

#include "library/CategoryList.h"
#include "sounds/BuiltinCatalogue.h"

#include <cmath>
#include <condition_variable>
#include <set>

namespace tessaline::test {
namespace {

// The dice's generator with a clock that always reads 0, as the tests inject it.
struct Stream {
    // Running state of the generator. Once a roll has been predicted draw by draw, it must equal
    // the plugin's own state, so a single draw too many or too few shows up.
    uint32_t state;
    // Steps the state modulo 2^32 and keeps its upper 24 bits, which a float holds exactly, so
    // results run from 0 to just under 1. From state 0 the next state is 1013904223; shifted right
    // by 8 that is 3960563, which gives about 0.236.
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) * (1.0f / 16777216.0f);
    }
};

// Installed as the plugin's diceClock where a test predicts draws. With the time fixed at 0, the
// seed written to noteRandomState alone decides the roll.
uint64_t stoppedClock() { return 0; }

// An instrument that has already played a block, with helpers to press a dice button, extend the
// library and look entries up under the numbers the sound parameters use.
struct DiceInstrument : Instrument {
    DiceInstrument()
    {
        resume();
        process(32);  // the audio thread is known from here on
    }
    // A roll that finds the worker reading the library waits for the next block, as on the audio thread: press
    // plays blocks until it has run.
    void press(const char* die)
    {
        // The button write comes first and the block after it, because the roll runs inside block
        // processing and not in the parameter write.
        setPlain(die, 1.0f);
        process(32);
        // The limit of 1000 blocks turns a request that is never served into failing checks in the
        // caller instead of an endless loop.
        for (int block = 0; block < 1000 && plugin->diceRequests.load() != 0; ++block) process(32);
    }
    // Appends entries at the end of the library, so the numbers of those already there stay as
    // they were. It takes the library lock itself and must not be called with that lock held.
    void addEntries(int count, const char* source, int32_t category)
    {
        const std::lock_guard<std::mutex> lock(plugin->library.mutex);
        for (int i = 0; i < count; ++i) {
            LibraryEntry entry;
            entry.path = std::string("/nowhere/") + source + std::to_string(i) + ".wav";
            entry.name = source;
            entry.source = source;
            entry.category = category;
            plugin->library.entries.push_back(entry);
        }
        // The lists are rebuilt under the same lock as the additions, so another thread taking the
        // lock never finds entries that the lists don't cover yet.
        plugin->rebuildCategoryLists();
    }
    // Takes the library lock for the read. The mutex is not recursive, so a caller must not hold
    // it already.
    int32_t listSize(int32_t category)
    {
        const std::lock_guard<std::mutex> lock(plugin->library.mutex);
        return int32_t(plugin->library.categoryLists[size_t(category)].size());
    }
    // Sound numbers count from 1, so number 49 is entries[48]. Number 0 means an empty slot and
    // would index far out of bounds; callers check the range first. No lock is taken here.
    const LibraryEntry& entry(int32_t number) { return plugin->library.entries[size_t(number - 1)]; }
};

// A value of the variation and effect tables as the manual gives it: p > 0 is a chance row, `floor` rows take
// the integer part, `normalised` rows write the cell directly.
enum class Kind { Scaled, Chance, Floor, Offset, Normalised };
// One parameter's rule: k scales the draw, p is read for Chance rows alone, and lo is the offset
// of Floor and Offset rows. For example, {Floor, 4, 0, 6} yields the whole numbers 6 to 9.
struct Row {
    const char* id;
    Kind kind;
    float k;
    float p = 0.0f;
    float lo = 0.0f;
};

// The order of the rows is the order of the draws. Moving a row hands its draw to another
// parameter and breaks every later expectation in the stream test.
const Row kVariationRows[] = {
    {"rnd_pitch", Kind::Scaled, 25},           {"rnd_oct", Kind::Chance, 40, 0.5f},
    {"oct_range", Kind::Floor, 5},             {"rnd_level", Kind::Scaled, 40},
    {"rnd_pan", Kind::Scaled, 80},             {"rnd_start", Kind::Chance, 30, 0.3f},
    {"rnd_rev", Kind::Chance, 30, 0.25f},      {"rnd_filter", Kind::Scaled, 50},
    {"rnd_attack", Kind::Chance, 40, 0.3f},    {"rnd_decay", Kind::Scaled, 50},
    {"rnd_timing", Kind::Chance, 20, 0.4f},    {"ratchet_chance", Kind::Chance, 35, 0.4f},
    {"ratchet_rate", Kind::Floor, 4, 0, 6},    {"rnd_delay", Kind::Chance, 30, 0.4f},
    {"rnd_crush", Kind::Chance, 25, 0.2f},
};

// Continues the stream directly after the variation rows, so its order matters in the same way.
// The amount reaches Scaled and Chance rows; the other kinds ignore it.
const Row kEffectRows[] = {
    {"chorus_mix", Kind::Chance, 50, 0.6f},    {"chorus_mode", Kind::Floor, 5},
    {"chorus_rate", Kind::Normalised, 0.6f},   {"phaser_mix", Kind::Chance, 45, 0.35f},
    {"phaser_rate", Kind::Normalised, 0.5f},   {"phaser_centre", Kind::Normalised, 1.0f},
    {"delay_mix", Kind::Chance, 35, 0.7f},     {"delay_time", Kind::Floor, 9, 0, 1},
    {"delay_fb", Kind::Offset, 50, 0, 15},     {"reverb_mix", Kind::Scaled, 45},
    {"reverb_size", Kind::Offset, 9, 0, 1},    {"drive", Kind::Chance, 40, 0.4f},
    {"drive_type", Kind::Floor, 4},            {"crush_mix", Kind::Chance, 50, 0.25f},
    {"crush_bits", Kind::Offset, 8, 0, 6},     {"tremolo", Kind::Chance, 40, 0.2f},
};

// The value a row must get from the stream at amount b.
float expectedValue(const Row& row, float b, Stream& s)
{
    // Takes draws from s exactly as the roll must. Every kind takes one draw, except a Chance row
    // that hits, which takes a second for its value; how far the stream moves therefore depends on
    // the values drawn.
    switch (row.kind) {
    case Kind::Scaled: return b * s.next() * row.k;
    // The first draw decides and the second sets the size. For rnd_oct at full amount, draws of
    // 0.3 and 0.5 give 0.5 * 40 = 20, while a first draw of 0.7 gives 0 and leaves the second
    // untouched.
    case Kind::Chance: return s.next() < row.p ? b * s.next() * row.k : 0.0f;
    // A draw of 0.6 for ratchet_rate gives 6 + floor(2.4) = 8.
    case Kind::Floor: return row.lo + std::floor(s.next() * row.k);
    case Kind::Offset: return row.lo + s.next() * row.k;
    case Kind::Normalised: return std::min(1.0f, row.k * s.next());
    }
    return 0.0f;
}

// Checks rows in table order against one shared stream, which is left standing after the last draw
// for the caller to go on with. The checks don't abort, so one wrong row doesn't stop the stream
// from advancing.
void expectRows(DiceInstrument& inst, const Row* rows, size_t count, float b, Stream& s)
{
    for (size_t i = 0; i < count; ++i) {
        const Row& row = rows[i];
        const float v = expectedValue(row, b, s);
        const int32_t index = inst.index(row.id);
        // These rows are drawn as a position between 0 and 1, so they are compared there, before
        // the parameter's own range is applied.
        if (row.kind == Kind::Normalised) {
            EXPECT_FLOAT_EQ(inst.plugin->normalisedValue(index), v) << row.id;
        } else {
            const mpc::ParamInfo& info = inst.plugin->params[size_t(index)];
            // Continuous parameters may be off by a ten-thousandth of their range. The others get
            // half a unit, which allows for rounding to a whole number: 12.3 may be stored as 12,
            // but a neighbouring choice, a full 1 away, fails.
            const float tolerance = info.type == mpc::ParamType::Continuous ? 1e-4f * (info.max - info.min) : 0.5f;
            EXPECT_NEAR(inst.plain(row.id), v, tolerance) << row.id;
        }
    }
}

// Replays the whole roll beside the plugin: eight slots first, then variation, effects and pick
// rules. Each check consumes its draws in that order, so no line that calls s.next() can be moved
// or dropped.
TEST(Dice, DiceAllDrawsSlotsVariationEffectsAndPickRulesFromOneStream)
{
    DiceInstrument inst;
    Tessaline& t = *inst.plugin;
    // Gives each slot a sound, since an empty slot follows a different rule for whether it
    // changes.
    for (int k = 1; k <= 8; ++k) inst.setPlain(expected_presets::slotId(k, "sound"), float(k));
    inst.setPlain("dice_amt", 100.0f);
    t.diceClock = stoppedClock;
    // Seeded after all the setup and right before the press, with the same number as the stream
    // below, so that both start from the same point.
    t.modSources.noteRandomState = 12345u;
    Stream s{12345u};
    inst.press("dice_all");

    // Every slot is filled and the amount is full: each changes, drawing change, sound, pan, weight, reverse.
    for (int k = 1; k <= 8; ++k) {
        // Consumes the draw that decides whether the slot changes. At full amount any draw passes,
        // so its value needs no further use.
        EXPECT_LE(s.next(), 1.0f);
        // The 48 built-in sounds are the candidates: a draw of 0.5 gives floor(24) + 1 = 25. The
        // cap on the index keeps the result at 48 or below.
        const float sound = std::min(47.0f, std::floor(s.next() * 48.0f)) + 1.0f;
        // Centred draw: 0.5 leaves the pan at 0, 0.75 gives 15, and the extremes lie 30 to either
        // side.
        const float pan = (s.next() - 0.5f) * 60.0f;
        const float weight = 30.0f + 70.0f * s.next();
        const float rev = s.next() < 0.08f ? 1.0f : 0.0f;
        const std::string slot = "slot " + std::to_string(k);
        EXPECT_EQ(inst.plain(expected_presets::slotId(k, "sound")), sound) << slot;
        EXPECT_NEAR(inst.plain(expected_presets::slotId(k, "pan")), pan, 0.01f) << slot;
        EXPECT_NEAR(inst.plain(expected_presets::slotId(k, "weight")), weight, 0.01f) << slot;
        EXPECT_EQ(inst.plain(expected_presets::slotId(k, "rev")), rev) << slot;
    }
    // The amount is passed as a fraction, so dice_amt 100 is 1.0 here.
    expectRows(inst, kVariationRows, std::size(kVariationRows), 1.0f, s);
    expectRows(inst, kEffectRows, std::size(kEffectRows), 1.0f, s);
    // The modes a roll may choose, in draw order; the gaps in the numbers are modes it leaves
    // alone.
    const float pickModes[] = {0, 1, 2, 3, 5, 6, 9};
    // 0 stands twice, which gives it two chances in six. A draw of 0.3 gives index int(1.8) = 1
    // and so the second 0.
    const float changeRules[] = {0, 0, 1, 3, 5, 9};
    EXPECT_EQ(inst.plain("pick_mode"), pickModes[std::min(6, int(s.next() * 7.0f))]);
    EXPECT_EQ(inst.plain("change_every"), changeRules[std::min(5, int(s.next() * 6.0f))]);
    EXPECT_EQ(t.modSources.noteRandomState, s.state) << "a draw too many or too few";
    EXPECT_EQ(inst.plain("dice_all"), 0.0f);
}

// At amount 0 a scaled value is 0 * draw * k = 0, so Scaled and Chance rows must land on 0, while
// the Floor, Offset and Normalised rows keep moving.
TEST(Dice, AtAmountZeroOnlyTheUnscaledValuesMove)
{
    DiceInstrument inst;
    inst.setPlain("dice_amt", 0.0f);
    // The ids of all Floor, Offset and Normalised rows in the two tables; a row added with one of
    // these kinds belongs here too.
    const char* unscaled[] = {"oct_range", "ratchet_rate", "chorus_mode", "chorus_rate", "phaser_rate",
                              "phaser_centre", "delay_time", "delay_fb", "reverb_size", "drive_type", "crush_bits"};
    std::map<std::string, std::set<float>> seen;
    for (int roll = 0; roll < 40; ++roll) {
        for (int k = 1; k <= 8; ++k) {
            // 50 lies outside the 30 either way that a roll can write, so a pan still at 50 marks
            // a slot that was left alone.
            inst.setPlain(expected_presets::slotId(k, "pan"), 50.0f);
            inst.setPlain(expected_presets::slotId(k, "rev"), 1.0f);
        }
        inst.setPlain("s7_sound", 0.0f);
        // Every row starts away from 0 before each roll, so a 0 found afterwards was written by
        // that roll and isn't left over from the last one.
        for (const Row& row : kVariationRows) inst.setPlain(row.id, 10.0f);
        for (const Row& row : kEffectRows) inst.setPlain(row.id, 10.0f);
        inst.press("dice_all");
        for (int k = 1; k <= 8; ++k) {
            // A slot the dice changed has pan 0 and plays forwards; the empty slot 7 always changes.
            const bool changed = inst.plain(expected_presets::slotId(k, "pan")) != 50.0f;
            if (changed) {
                EXPECT_EQ(inst.plain(expected_presets::slotId(k, "rev")), 0.0f) << k;
                EXPECT_EQ(inst.plain(expected_presets::slotId(k, "pan")), 0.0f) << k;
            }
        }
        EXPECT_GE(inst.plain("s7_sound"), 1.0f);
        EXPECT_EQ(inst.plain("s7_pan"), 0.0f);
        for (const Row* rows : {kVariationRows, kEffectRows}) {
            const size_t count = rows == kVariationRows ? std::size(kVariationRows) : std::size(kEffectRows);
            for (size_t i = 0; i < count; ++i) {
                if (rows[i].kind == Kind::Scaled || rows[i].kind == Kind::Chance) {
                    EXPECT_EQ(inst.plain(rows[i].id), 0.0f) << rows[i].id;
                }
            }
        }
        // Values are gathered over all 40 rolls, because a single roll may well repeat the value
        // before it; two different ones are enough to prove movement.
        for (const char* id : unscaled) seen[id].insert(inst.plain(id));
    }
    for (const char* id : unscaled) EXPECT_GE(seen[id].size(), 2u) << id << " never moved";
}

// A locked slot must not even consume a draw, so the generator state has to come out of the roll
// exactly as it went in.
TEST(Dice, LockedSlotsDrawNothingAndAskForNoLoad)
{
    DiceInstrument inst;
    Tessaline& t = *inst.plugin;
    for (int k = 1; k <= 8; ++k) inst.setPlain(expected_presets::slotId(k, "lock"), 1.0f);
    // Parked until the end of the test, so that the worker doesn't take bits out of the reload
    // mask before the checks read them.
    const auto parked = inst.parkWorker();
    // Clears the bits that the setup may have raised; any bit found later comes from the roll.
    t.slotReloadMask = 0;
    t.diceClock = stoppedClock;
    t.modSources.noteRandomState = 777u;
    const auto before = stateOf(t);
    inst.press("dice_slots");
    EXPECT_EQ(t.modSources.noteRandomState, 777u);
    EXPECT_EQ(t.slotReloadMask.load(), 0u);
    expectState(t, before, "all slots locked");

    // One slot unlocked: only it changes and asks for a load.
    inst.setPlain("s3_lock", 0.0f);
    // An empty slot changes at any amount, so the check below doesn't depend on luck.
    inst.setPlain("s3_sound", 0.0f);
    t.slotReloadMask = 0;
    inst.press("dice_slots");
    EXPECT_GE(inst.plain("s3_sound"), 1.0f);
    // Slot k has bit k - 1, so slot 3 alone gives 1 << 2 = 4.
    EXPECT_EQ(t.slotReloadMask.load(), 4u);
}

// The source filter matches names exactly, apart from pools, which need the prefix "Pool:" in that
// very case. If nothing passes both filters, the roll draws from all built-in sounds.
TEST(Dice, SourceAndCategoryChooseTheCandidatesOrFallBackToTheBuiltInSounds)
{
    DiceInstrument inst;
    inst.addEntries(10, "My Samples", kCategoryPad);     // entries 49 to 58
    inst.addEntries(10, "Pool: Drums", kCategoryFx);     // 59 to 68
    inst.addEntries(3, "Pool", kCategoryFx);             // 69 to 71: not a pool
    inst.addEntries(3, "pool: lower", kCategoryFx);      // 72 to 74: not a pool either
    // At full amount every slot changes on each roll, so no sound read below can be left over from
    // the previous case.
    inst.setPlain("dice_amt", 100.0f);
    // One filter setting and the test its results must pass. With fallback set, the results must
    // also cover several categories.
    struct Case {
        int src;
        int category;
        const char* what;
        std::function<bool(const LibraryEntry&)> allowed;
        bool fallback;  // nothing qualifies: any built-in sound
    };
    // Neither fallback case has a matching entry: nothing in "My Samples" is a bell, and the
    // pool's entries are all effects, not pads.
    const Case cases[] = {
        {0, 0, "everything", [](const LibraryEntry&) { return true; }, false},
        {1, kCategoryBass, "built-in bass",
         [](const LibraryEntry& e) { return e.source == "Built-in" && e.category == kCategoryBass; }, false},
        {2, 0, "my samples", [](const LibraryEntry& e) { return e.source == "My Samples"; }, false},
        {3, 0, "pools", [](const LibraryEntry& e) { return e.source == "Pool: Drums"; }, false},
        {0, kCategoryPad, "pads", [](const LibraryEntry& e) { return e.category == kCategoryPad; }, false},
        {2, kCategoryBell, "no bell of mine", [](const LibraryEntry& e) { return e.source == "Built-in"; }, true},
        {3, kCategoryPad, "no pad in a pool", [](const LibraryEntry& e) { return e.source == "Built-in"; }, true},
    };
    for (const Case& c : cases) {
        inst.setPlain("dice_src", float(c.src));
        inst.setPlain("dice_category", float(c.category));
        std::set<int32_t> categories;
        for (int roll = 0; roll < 20; ++roll) {
            inst.press("dice_slots");
            for (int k = 1; k <= 8; ++k) {
                const int32_t sound = int32_t(inst.plain(expected_presets::slotId(k, "sound")));
                // Both limits abort the test, since entry() would read out of bounds on a bad
                // number. The upper one is 48 built-in sounds plus the 10 + 10 + 3 + 3 added
                // above.
                ASSERT_GE(sound, 1) << c.what;
                ASSERT_LE(sound, 74) << c.what;
                EXPECT_TRUE(c.allowed(inst.entry(sound))) << c.what << ": entry " << sound;
                categories.insert(inst.entry(sound).category);
            }
        }
        if (c.fallback) {
            // 20 rolls of eight slots make 160 picks. If they all shared one category, the
            // fallback would still be filtering by category.
            EXPECT_GT(categories.size(), 1u) << c.what << ": the fallback is every built-in sound";
        }
    }
}

// In a slot with a category, the sound parameter is a position in that category's list, counted
// from 1, and not a number in the whole library.
TEST(Dice, ASlotWithACategoryGetsAPositionInItsList)
{
    DiceInstrument inst;
    Tessaline& t = *inst.plugin;
    {
        const InternalWriteScope bulk(t);  // no category change of its own
        inst.setPlain("s1_category", float(kCategoryBell));
        inst.setPlain("s2_category", float(kCategoryPad));  // no built-in pads
    }
    inst.setPlain("s2_sound", 5.0f);
    inst.setPlain("dice_amt", 100.0f);
    inst.setPlain("dice_src", 2.0f);  // "My Samples": ignored by slots with a category
    // The list must hold more than one sound, or the positions could not vary as the last check
    // demands.
    const int32_t bells = inst.listSize(kCategoryBell);
    ASSERT_GT(bells, 1);
    std::set<float> positions;
    for (int roll = 0; roll < 40; ++roll) {
        inst.press("dice_slots");
        const float position = inst.plain("s1_sound");
        EXPECT_GE(position, 1.0f);
        EXPECT_LE(position, float(bells));
        positions.insert(position);
        EXPECT_EQ(inst.plain("s2_sound"), 5.0f) << "an empty category list keeps the sound";
        EXPECT_EQ(inst.plain("s2_on"), 1.0f);
    }
    EXPECT_GT(positions.size(), 1u);
}

// Checks the limits that the stream test can't reach with a single seed, over 300 rolls with the
// clock left running.
TEST(Dice, EveryRowStaysInItsRangeAtFullAmount)
{
    DiceInstrument inst;
    inst.setPlain("dice_amt", 100.0f);
    struct Range {
        const char* id;
        float lo, hi;
    };
    // The bounds follow from the rows: floor(r * 5) gives oct_range 0 to 4, and 15 + r * 50 gives
    // delay_fb 15 to 65. Normalised rows are converted to plain units: chorus_rate reaches 0.05 +
    // 0.6 * 7.95 = 4.82. Entries such as s8_tune with equal bounds are values that a roll resets.
    const Range ranges[] = {
        {"rnd_pitch", 0, 25},     {"rnd_oct", 0, 40},        {"oct_range", 0, 4},     {"rnd_level", 0, 40},
        {"rnd_pan", 0, 80},       {"rnd_start", 0, 30},      {"rnd_rev", 0, 30},      {"rnd_filter", 0, 50},
        {"rnd_attack", 0, 40},    {"rnd_decay", 0, 50},      {"rnd_timing", 0, 20},   {"ratchet_chance", 0, 35},
        {"ratchet_rate", 6, 9},   {"rnd_delay", 0, 30},      {"rnd_crush", 0, 25},    {"chorus_mix", 0, 50},
        {"chorus_mode", 0, 4},    {"chorus_rate", 0.05f, 0.05f + 0.6f * 7.95f},       {"phaser_mix", 0, 45},
        {"phaser_rate", 0.02f, 0.02f + 0.5f * 7.98f},     {"phaser_centre", 100, 8000},  {"delay_mix", 0, 35},
        {"delay_time", 1, 9},     {"delay_fb", 15, 65},      {"reverb_mix", 0, 45},   {"reverb_size", 1, 10},
        {"drive", 0, 40},         {"drive_type", 0, 3},      {"crush_mix", 0, 50},    {"crush_bits", 6, 14},
        {"tremolo", 0, 40},       {"s1_pan", -30, 30},       {"s5_weight", 30, 100},  {"s8_tune", 0, 0},
        {"s2_fine", 0, 0},        {"s6_start", 0, 0},        {"s4_on", 1, 1},
    };
    std::set<float> pickModes, changeRules;
    for (int roll = 0; roll < 300; ++roll) {
        inst.press("dice_all");
        for (const Range& r : ranges) {
            const float v = inst.plain(r.id);
            // The margin grows with the bound: 0.001 at 0, about 8 at 8000.
            ASSERT_GE(v, r.lo - 1e-3f * (1.0f + std::fabs(r.lo))) << r.id;
            ASSERT_LE(v, r.hi + 1e-3f * (1.0f + std::fabs(r.hi))) << r.id;
        }
        pickModes.insert(inst.plain("pick_mode"));
        changeRules.insert(inst.plain("change_every"));
    }
    // Equality checks both directions: no other value turns up, and 300 rolls are plenty for each
    // listed one to appear. The doubled 0 of the change rules counts once in a set.
    EXPECT_EQ(pickModes, (std::set<float>{0, 1, 2, 3, 5, 6, 9}));
    EXPECT_EQ(changeRules, (std::set<float>{0, 1, 3, 5, 9}));
}

// Writing the category leaves a request that the next block serves by picking a position in the
// new list.
TEST(Dice, ACategoryChangePicksASoundOfTheNewCategory)
{
    DiceInstrument inst;
    Tessaline& t = *inst.plugin;
    // Switched off first, to show that a successful pick turns the slot on again.
    inst.setPlain("s2_on", 0.0f);
    inst.setPlain("s2_category", float(kCategoryBell));
    inst.setPlain("s3_category", float(kCategoryPad));
    inst.process(32);
    EXPECT_GE(inst.plain("s2_sound"), 1.0f);
    EXPECT_LE(inst.plain("s2_sound"), float(inst.listSize(kCategoryBell)));
    EXPECT_EQ(inst.plain("s2_on"), 1.0f);
    EXPECT_EQ(inst.plain("s3_sound"), 0.0f) << "no sound of that category: the slot falls silent";
    EXPECT_EQ(t.categoryRequests.load(), 0u);

    // Back to "Any": nothing is written, but the worker checks the slot.
    const auto parked = inst.parkWorker();
    inst.setPlain("s2_sound", 3.0f);
    // Cleared after the sound is written, so that the bit checked below can only come from the
    // category change.
    t.slotReloadMask = 0;
    inst.setPlain("s2_category", 0.0f);
    inst.process(32);
    EXPECT_EQ(inst.plain("s2_sound"), 3.0f);
    // Slot 2 has bit 1, so the mask is 1 << 1 = 2.
    EXPECT_EQ(t.slotReloadMask.load(), 2u);
}

// The library lock held elsewhere (the worker appending the scan, a host reading texts): the audio thread goes
// on rendering and keeps the dice and category requests until the lock is free.
TEST(Dice, TheAudioThreadNeverWaitsForTheLibrary)
{
    DiceInstrument inst;
    Tessaline& t = *inst.plugin;
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    // Takes the library lock first and reports it through held. Waiting on cv releases m but not
    // the library lock, which stays taken until release is set.
    std::thread holder([&] {
        const std::lock_guard<std::mutex> library(t.library.mutex);
        std::unique_lock<std::mutex> l(m);
        held = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> l(m);
        // Without this wait the first blocks could run before the holder has the lock and serve
        // the requests at once.
        cv.wait(l, [&] { return held; });
    }
    const float sound = inst.plain("s1_sound");
    inst.setPlain("dice_amt", 100.0f);
    inst.setPlain("dice_slots", 1.0f);
    inst.setPlain("s4_category", float(kCategoryBell));
    inst.midi({{0, 0x90, 60, 110}});
    double energy = 0.0;
    for (int block = 0; block < 20; ++block) {
        // The lock is released after this loop and not before, so an audio thread that waited for
        // it would hang here. The note played above makes the energy check meaningful.
        inst.process(256);
        for (float x : inst.left) energy += double(x) * x;
    }
    EXPECT_GT(energy, 0.0);
    // The button springs back at once even though its roll is still pending; the request lives on
    // in diceRequests.
    EXPECT_EQ(inst.plain("dice_slots"), 0.0f);
    EXPECT_EQ(t.diceRequests.load(), 1u);
    // One bit per slot: slot 4 gives 1 << 3 = 8.
    EXPECT_EQ(t.categoryRequests.load(), 8u);
    EXPECT_EQ(inst.plain("s1_sound"), sound);
    {
        // Set under m, so the holder can't miss the change between testing its condition and going
        // to sleep.
        const std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    // The next block that gets the lock serves them; the worker may hold it for a moment now and then.
    for (int block = 0; block < 400 && (t.diceRequests.load() != 0 || t.categoryRequests.load() != 0); ++block) {
        inst.process(256);
        // Gives the worker time to let go of the library; without a pause all the tries could fall
        // within one of its reads.
        if (t.diceRequests.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(t.diceRequests.load(), 0u);
    EXPECT_EQ(t.categoryRequests.load(), 0u);
    EXPECT_LE(inst.plain("s4_sound"), float(inst.listSize(kCategoryBell)));
}

} // namespace
} // namespace tessaline::test

namespace tessaline::test {
namespace {

// The candidates a roll draws from are the entries that qualify, in library order, for every source and category,
// in a library whose sources and categories are mixed (categories no scan gives included).
TEST(Dice, CandidatesAreTheQualifyingEntriesInLibraryOrder)
{
    DiceInstrument t;
    const char* const sources[] = {"My Samples", "Pool: Drums", "Built-in", "Elsewhere", "Pool: Keys"};
    // 20 and 0 are categories that only a roll without a category filter accepts.
    const int32_t categories[] = {3, 14, 0, 7, 15, 20, 1, 3};
    // Five sources and eight categories share no factor, so all 40 pairs occur, five times each.
    // The run lengths 1, 2, 3 place the matches unevenly through the library.
    for (int i = 0; i < 200; ++i) t.addEntries(1 + i % 3, sources[i % 5], categories[i % 8]);
    // Taken after the entries are added, because addEntries locks the same mutex itself.
    const std::lock_guard<std::mutex> lock(t.plugin->library.mutex);
    // -1 and 4 lie just outside the known sources and must give no candidates.
    for (int32_t source = -1; source <= 4; ++source) {
        for (int32_t category = 0; category < kNumCategories; ++category) {
            std::vector<int32_t> expected;
            // The reference result is a plain scan with the qualifying rule, storing numbers that
            // count from 1 as the slots do.
            for (size_t i = 0; i < t.plugin->library.entries.size(); ++i)
                if (qualifiesForDice(t.plugin->library.entries[i], source, category)) expected.push_back(int32_t(i + 1));
            // The call fills the candidates buffer and returns how many are valid; only that many
            // are compared, as the buffer may be longer.
            const int32_t found = t.plugin->diceIndex.findCandidates(t.plugin->library, source, category);
            const std::vector<int32_t> got(t.plugin->diceIndex.candidates.begin(),
                                           t.plugin->diceIndex.candidates.begin() + found);
            EXPECT_EQ(got, expected) << "source " << source << ", category " << category;
        }
    }
}

} // namespace
} // namespace tessaline::test

// The dice rows and the slot dice's filters: every draw inside its range, entries qualifying by source and category.
#include "dice/DiceRules.h"

#include <gtest/gtest.h>

namespace tessaline::test {
namespace {

// r can come within 2^-24 of 1, where k * r rounds up to k in single precision: the drawn value stays in range.
TEST(DiceRules, TheLargestDrawStaysInsideEveryRange)
{
    const float largest = float(0xFFFFFFu) * (1.0f / 16777216.0f);
    for (auto rows : {variationDice(), effectDice(), pickRuleDice()}) {
        for (const DiceRow& row : rows) {
            const DiceValue v = rollRow(row, 1.0f, [&] { return largest; });
            switch (row.rule) {
            case DrawRule::Floor: EXPECT_EQ(v.value, row.lo + row.k - 1.0f) << row.id; break;
            case DrawRule::Element: EXPECT_EQ(v.value, row.elements[int32_t(row.k) - 1]) << row.id; break;
            case DrawRule::Normalised: EXPECT_LE(v.value, 1.0f) << row.id; break;
            default: EXPECT_LE(v.value, row.lo + row.k) << row.id; break;
            }
        }
    }
    EXPECT_EQ(pickPosition(48, largest), 48);
    EXPECT_EQ(pickPosition(1, largest), 1);
    EXPECT_EQ(pickPosition(10, 0.0f), 1);
}

TEST(DiceRules, EntriesQualifyBySourceAndCategory)
{
    auto entry = [](const char* source, int32_t category) {
        LibraryEntry e;
        e.source = source;
        e.category = category;
        return e;
    };
    struct Case {
        const char* source;
        int32_t entryCategory, diceSource, diceCategory;
        bool qualifies;
    };
    const Case cases[] = {
        {"Built-in", 6, 0, 0, true},      {"Built-in", 6, 1, 0, true},     {"Built-in", 6, 2, 0, false},
        {"My Samples", 3, 2, 3, true},    {"My Samples", 3, 2, 4, false},  {"Pool: Drums", 14, 3, 0, true},
        {"Pool:", 14, 3, 14, true},       {"Pool", 14, 3, 0, false},       {"pool: drums", 14, 3, 0, false},
        {" Pool: Drums", 14, 3, 0, false}, {"Built-in", 6, 4, 0, false},   {"Built-in", 6, -1, 0, false},
        {"Built-in", 6, 0, 6, true},      {"Built-in", 6, 0, 5, false},
        // Categories no scan gives: only "Any" takes them.
        {"Built-in", 0, 0, 0, true},      {"Built-in", 0, 1, 1, false},    {"My Samples", 20, 2, 0, true},
        {"My Samples", 20, 2, 15, false}, {"Other", 4, 0, 4, true},        {"Other", 4, 1, 4, false},
    };
    for (const Case& c : cases) {
        const LibraryEntry e = entry(c.source, c.entryCategory);
        EXPECT_EQ(qualifiesForDice(e, c.diceSource, c.diceCategory), c.qualifies)
            << c.source << " " << c.diceSource << "/" << c.diceCategory;
        // The key a roll compares gives the same answer.
        EXPECT_EQ(keyQualifiesForDice(diceKeyOf(e), c.diceSource, c.diceCategory), c.qualifies)
            << c.source << " " << c.entryCategory << " key " << c.diceSource << "/" << c.diceCategory;
    }
}

} // namespace
} // namespace tessaline::test

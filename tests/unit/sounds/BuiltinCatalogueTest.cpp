// The built-in catalogue: names, categories, lengths and roots as the library and slot loading use them.
#include "sounds/BuiltinCatalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tessaline;

// Checks the catalogue through its shared name list and through its records and categories, both
// looked up by index. Order matters as much as content, because banks and the checksum table are
// matched to sounds by position. The arrays are read directly only with indices below
// kBuiltinSoundCount; larger ones go through builtinCategoryOf and builtinSoundInfo.
TEST(BuiltinCatalogue, FortyEightUniqueNamesInCatalogueOrder) {
    const std::vector<std::string>& names = builtinSoundNames();
    ASSERT_EQ(names.size(), 48u);
    // A set drops duplicates, so it keeps 48 entries only if no name repeats.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 48u);
    EXPECT_EQ(names[0], "Star Pluck");
    EXPECT_EQ(names[13], "Koto");
    EXPECT_EQ(names[32], "808 Boom");
    EXPECT_EQ(names[40], "Lo-fi Piano");
    EXPECT_EQ(names[47], "Chip Bell");
    EXPECT_EQ(&builtinSoundNames(), &names);  // one list for the process
}

TEST(BuiltinCatalogue, NamesAreBuiltOnceWhenThreadsRace) {
    // Holds addresses, not contents, since two lists built separately would still compare equal by
    // their names.
    std::vector<const std::vector<std::string>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &builtinSoundNames(); });
    for (std::thread& t : threads) t.join();
    for (const auto* list : seen) EXPECT_EQ(list, &builtinSoundNames());
}

TEST(BuiltinCatalogue, CategoriesLengthsRootsAndWidening) {
    struct Row {
        uint32_t index;
        int32_t category;
        double length;
        float root;
        bool wide;
    };
    const Row rows[] = {
        {0, 3, 1.6, 60.0f, true},    {1, 6, 3.0, 60.0f, false},  {14, 11, 1.6, 60.0f, false},
        {15, 12, 1.6, 60.0f, false}, {17, 1, 1.2, 60.0f, false}, {22, 9, 1.6, 60.0f, false},
        {23, 14, 1.6, 60.0f, false}, {27, 8, 1.6, 60.0f, false}, {29, 7, 2.4, 60.0f, true},
        {32, 1, 2.6, 36.0f, false},  {37, 1, 1.8, 48.0f, false}, {39, 5, 3.2, 60.0f, true},
        {42, 6, 4.5, 60.0f, true},   {47, 6, 1.8, 60.0f, true},
    };
    for (const Row& row : rows) {
        const BuiltinSoundInfo& info = builtinSoundInfo(row.index);
        EXPECT_EQ(builtinSoundCategory[row.index], row.category) << info.name;
        EXPECT_EQ(info.length, row.length) << info.name;
        EXPECT_EQ(info.rootNote, row.root) << info.name;
        EXPECT_EQ(info.wide, row.wide) << info.name;
    }
    int wide = 0;
    double seconds = 0.0;
    for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) {
        EXPECT_GE(builtinSoundCategory[i], 1) << i;  // never "Any"
        EXPECT_LE(builtinSoundCategory[i], 14) << i;
        wide += kBuiltinCatalogue[i].wide ? 1 : 0;
        seconds += kBuiltinCatalogue[i].length;
    }
    EXPECT_EQ(wide, 10);
    // The tolerance absorbs rounding from adding 48 doubles. At 44100 Hz the sum corresponds to
    // 97.1 * 44100 = 4282110 frames.
    EXPECT_NEAR(seconds, 97.1, 1e-9);
}

TEST(BuiltinCatalogue, IndicesPastTheCatalogueAreOtherAndSilentChipBell) {
    EXPECT_EQ(builtinCategoryOf(47), 6);
    EXPECT_EQ(builtinCategoryOf(48), 15);
    // This index exceeds the int32_t range, so a signed conversion would make it negative and let
    // it slip under an upper bound check.
    EXPECT_EQ(builtinCategoryOf(4000000000u), 15);
    // The fallback shares its name, length and root with entry 47 but is not that record: 47 is
    // wide, this one is not.
    const BuiltinSoundInfo& past = builtinSoundInfo(48);
    EXPECT_STREQ(past.name, "Chip Bell");
    EXPECT_EQ(past.length, 1.8);
    EXPECT_EQ(past.rootNote, 60.0f);
    EXPECT_FALSE(past.wide);
}

} // namespace

// Tokenising and categorising sample names, as tables.
#include <gtest/gtest.h>

#include "library/Categorise.h"
#include "library/CategoryList.h"
#include "library/KeywordTable.h"

namespace tessaline {
namespace {

// Checks how a sample name turns into a category number: tables of inputs run through the
// tokenizer, the keyword search, the folder-name match and the function that combines them for one
// file. In the first three, -1 means that no category was found; the combined function ends in
// kCategoryOther instead. The last test checks the keyword table itself, because the search
// depends on its form. The tests share no state, and a failing row prints its input or label.
TEST(Categorise, Tokenize)
{
    using Words = std::vector<std::string>;
    // '#' stays inside a word, so "C#" does not shrink to "c". Runs of separators give no empty
    // words, and the two UTF-8 bytes of the accented letter separate words like punctuation.
    const std::pair<const char*, Words> cases[] = {
        {"", {}},
        {"___", {}},
        {"Sub_Drop_01", {"sub", "drop", "01"}},
        {"C#_Stab", {"c#", "stab"}},
        {"EP-Chords C", {"ep", "chords", "c"}},
        {"Cinematic/Risers/Big One", {"cinematic", "risers", "big", "one"}},
        {"a(b)c.d", {"a", "b", "c", "d"}},
        {"Caf\xc3\xa9 Pad", {"caf", "pad"}},
        {"  lead  ", {"lead"}},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(tokenize(text), words) << text;
}

TEST(Categorise, CategoryFromKeywords)
{
    // The order of the groups decides, not the order of words in the name: "Moog Lead" is Lead
    // although "Moog" comes first. "bass101" marks the length limit: three characters beyond
    // "bass" still match, four do not.
    const std::pair<const char*, int32_t> cases[] = {
        {"Vocal Bass Hook", kCategoryVocal},   // Vocal is searched before Bass
        {"Sub_Drop_01", kCategoryBass},
        {"Subway", -1},                         // three-letter keywords match whole words only
        {"EP-Chords C", kCategoryChord},        // Chord comes before Keys
        {"Bassline 1", -1},                     // four characters longer than "bass"
        {"basses", kCategoryBass},
        {"bass101", kCategoryBass},
        {"keyboards", kCategoryKeys},           // through "keyboard"
        {"keyz", kCategoryKeys},
        {"keyed", -1},                          // "key" is short: whole word only
        {"C#_Stab", kCategoryChord},
        {"Cinematic/Risers/Big One", kCategoryFx},
        {"Moog Lead", kCategoryLead},           // Lead comes before Synth
        {"Big Brassy Horns", kCategoryBrass},
        {"DX7 E.Piano", kCategoryKeys},         // Keys comes before Synth
        {"DX7 Bells", kCategoryBell},
        {"Juno Saw", kCategorySynth},
        {"pizzicato strings", kCategoryPluck},
        {"Glockenspiel", kCategoryBell},
        {"Warm Pads", kCategoryPad},
        {"nylon gtr", kCategoryGuitar},
        {"Orchestral Hit", kCategoryStrings},
        {"Noise Sweep", kCategoryFx},
        {"ARP seq 3", kCategoryArp},
        {"Kick", -1},
        {"", -1},
    };
    for (const auto& [text, category] : cases)
        EXPECT_EQ(categoryFromKeywords(text), category) << text;
}

TEST(Categorise, CategoryFromFolderName)
{
    // "Others" has to match as a category name with a plural ending, since no keyword group stands
    // for Other. "Vox Chops" is no category name and gets its result from the keywords.
    const std::pair<const char*, int32_t> cases[] = {
        {"Bass", kCategoryBass},  {"basses", kCategoryBass},    {"Pads", kCategoryPad},
        {"FX", kCategoryFx},      {"fxs", kCategoryFx},         {"Strings", kCategoryStrings},
        {"stringses", kCategoryStrings}, {"Others", kCategoryOther}, {"OTHER", kCategoryOther},
        {"Any", -1},              {"Anys", -1},                 {"Drums", -1},
        {"Vox Chops", kCategoryVocal}, {"Padding", -1},         {"", -1},
    };
    for (const auto& [name, category] : cases)
        EXPECT_EQ(categoryFromFolderName(name), category) << name;
}

TEST(Categorise, OrderOfRulesForOneFile)
{
    struct Case {
        const char* what;
        // -1 lets the later rules run, while kCategoryOther is an answer and ends the search.
        int32_t indexCategory;
        const char* stem;
        const char* folderPath;
        bool byTopFolder;
        int32_t expected;
    };
    // The rules run in this order: index, top folder if enabled, words of the stem, words of the
    // folder path, then Other. With "Lead C3" in "Pads" and the top folder disabled, the stem
    // gives Lead before the path could give Pad.
    const Case cases[] = {
        {"index decides", kCategoryBell, "Lead C3", "Pads", true, kCategoryBell},
        {"top folder beats the name", -1, "Lead C3", "Pads", true, kCategoryPad},
        {"only the top folder counts", -1, "Lead C3", "Pads/Deep", true, kCategoryPad},
        {"pools skip the top folder", -1, "Lead C3", "Pads", false, kCategoryLead},
        {"top folder without category", -1, "Lead C3", "Drums", true, kCategoryLead},
        {"folder path keywords", -1, "Big One", "Cinematic/Risers", false, kCategoryFx},
        {"top folder Other decides", -1, "Lead", "Others/x", true, kCategoryOther},
        {"nothing matches", -1, "Kick 01", "Drums/Acoustik", true, kCategoryOther},
        {"root folder file", -1, "Subway", "", true, kCategoryOther},
        {"index Other", kCategoryOther, "Bass", "", true, kCategoryOther},
    };
    for (const Case& c : cases)
        EXPECT_EQ(categoryForFile(c.indexCategory, c.stem, c.folderPath, c.byTopFolder), c.expected) << c.what;
}

TEST(Categorise, KeywordTableIsLowerCaseAndNeverAnyOrOther)
{
    const auto& table = keywordTable();
    EXPECT_EQ(table.size(), 14u);
    // Both calls must return the same object, so a caller can keep a reference to it.
    EXPECT_EQ(&table, &keywordTable());
    for (const KeywordGroup& group : table) {
        EXPECT_GE(group.category, 1);
        EXPECT_LE(group.category, 14);
        // A keyword with a capital or a separator would never equal a word from tokenize(), so
        // each one must come back unchanged as a single word.
        for (const std::string& keyword : group.keywords)
            EXPECT_EQ(tokenize(keyword), std::vector<std::string>{keyword});
    }
}

} // namespace
} // namespace tessaline

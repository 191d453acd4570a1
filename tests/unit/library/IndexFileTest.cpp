// The library index file's line, field and value rules, as tables of lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "library/CategoryList.h"
#include "library/IndexFile.h"
#include "unit/library/WaveFixtures.h"

namespace tessaline {
namespace {

LibraryIndex parse(const std::string& text)
{
    LibraryIndex index;
    parseIndexText(text, index);
    return index;
}

TEST(IndexFile, FieldRules)
{
    struct Case {
        const char* line;
        const char* key;
        int32_t category;
        float rootNote;
    };
    const Case cases[] = {
        {"Bass/Sub 808.wav\tbass\t36\n", "bass/sub 808.wav", kCategoryBass, 36.0f},
        {"Keys/Rhodes C3.wav\tKEYS\t60", "keys/rhodes c3.wav", kCategoryKeys, 60.0f},
        {"a.wav\tFX\t-", "a.wav", kCategoryFx, -1.0f},
        {"a.wav\tOther\tabc", "a.wav", kCategoryOther, -1.0f},
        {"a.wav\tLead\t0", "a.wav", kCategoryLead, -1.0f},
        {"a.wav\tLead\t128", "a.wav", kCategoryLead, -1.0f},
        {"a.wav\tLead\t-12", "a.wav", kCategoryLead, -1.0f},
        {"a.wav\tLead\t127.5", "a.wav", kCategoryLead, 127.5f},
        {"a.wav\tLead\t127.99999999999999", "a.wav", kCategoryLead, -1.0f},  // 128 as a float
        {"a.wav\tLead\t1e-50", "a.wav", kCategoryLead, -1.0f},               // 0 as a float
        {"a.wav\tLead\t   60", "a.wav", kCategoryLead, 60.0f},
        {"a.wav\tLead\t60 semitones", "a.wav", kCategoryLead, 60.0f},
        {"a.wav\tLead\t", "a.wav", kCategoryLead, -1.0f},
        {"a.wav\tLead\tnan", "a.wav", kCategoryLead, -1.0f},
        {"a.wav\tLead\tinf", "a.wav", kCategoryLead, -1.0f},
        {"a.wav\tLead\t1e999", "a.wav", kCategoryLead, -1.0f},
        {"a.wav\tAny\t48", "a.wav", -1, 48.0f},
        {"a.wav\tDrums\t48", "a.wav", -1, 48.0f},
        {"a.wav\t Bass\t48", "a.wav", -1, 48.0f},     // matched exactly: no trimming
        {"a.wav\tBasses\t48", "a.wav", -1, 48.0f},
        {"a.wav\t\t48", "a.wav", -1, 48.0f},
        {"Brass/Tuba C1.wav\t\t23.87", "brass/tuba c1.wav", -1, 23.87f},  // a measured root: cents as decimals
        {"a.wav\tBell\t72\tanything\tmore", "a.wav", kCategoryBell, 72.0f},
        {"a.wav\tBell\t72\r\n", "a.wav", kCategoryBell, 72.0f},
        {"a.wav\tBell\t72\r\r\n\n", "a.wav", kCategoryBell, 72.0f},
        {"a.wav\tBell\t72\n\r", "a.wav", kCategoryBell, 72.0f},
        {"Sub\\Kick.wav\tBass\t36", "sub\\kick.wav", kCategoryBass, 36.0f}, // kept as written: never matches a '/' path
        {"\tPad\t50", "", kCategoryPad, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const LibraryIndex index = parse(c.line);
        ASSERT_EQ(index.size(), 1u);
        const auto found = index.find(c.key);
        ASSERT_NE(found, index.end());
        EXPECT_EQ(found->second.category, c.category);
        EXPECT_EQ(found->second.rootNote, c.rootNote);
    }
}

TEST(IndexFile, LinesWithoutEffect)
{
    const char* cases[] = {
        "",
        "\n",
        "\r\n",
        "a.wav\tBass",
        "a.wav\tBass\n",
        "# a.wav\tBass\t36",
        "#a.wav\tBass\t36\n",
        "just some words",
    };
    for (const char* line : cases)
        EXPECT_TRUE(parse(line).empty()) << line;
}

TEST(IndexFile, WholeFileRules)
{
    const LibraryIndex index = parse("# comment\r\n"
                                     "Bass/Sub 808.wav\tBass\t36\r\n"
                                     "two\tfields\r\n"
                                     "\r\n"
                                     "Dup.wav\tLead\t60\n"
                                     "DUP.WAV\tPad\t-\n"
                                     "no/end.wav\tFX\t70");
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index.at("bass/sub 808.wav").category, kCategoryBass);
    EXPECT_EQ(index.at("dup.wav").category, kCategoryPad); // the later line counts
    EXPECT_EQ(index.at("dup.wav").rootNote, -1.0f);
    EXPECT_EQ(index.at("no/end.wav").rootNote, 70.0f);
}

// A UTF-8 byte-order mark, as editors on Windows write it, starts the file and is no part of the first path;
// the same bytes elsewhere are left alone.
TEST(IndexFile, ByteOrderMarkAtTheStartIsSkipped)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string text;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {bom + "Keys/A.wav\tKeys\t61\r\nb.wav\tPad\t50\r\n", {"keys/a.wav", "b.wav"}},
        {bom + "# written on Windows\r\nc.wav\tPad\t50\r\n", {"c.wav"}},
        {bom + "only.wav\tBass\t36", {"only.wav"}},
        {"d.wav\tPad\t50\n" + bom + "e.wav\tPad\t50\n", {"d.wav", bom + "e.wav"}},
    };
    for (const Case& c : cases) {
        const LibraryIndex index = parse(c.text);
        EXPECT_EQ(index.size(), c.keys.size()) << c.text;
        for (const std::string& key : c.keys) EXPECT_EQ(index.count(key), 1u) << key;
        // However the bytes arrive, one at a time included.
        LibraryIndex pieces;
        IndexLineSplitter splitter(pieces);
        for (const char byte : c.text) splitter.feed(std::string_view(&byte, 1));
        splitter.finish();
        EXPECT_EQ(pieces, index) << c.text;
    }
    test::ScratchFolder folder;
    folder.write("tessaline_index.txt", bom + "Keys/A.wav\tKeys\t61\n");
    EXPECT_EQ(readIndexFile(folder.path()).count("keys/a.wav"), 1u);
}

TEST(IndexFile, OverlongLinesAreSplitAtTheBufferSize)
{
    // A line longer than the buffer holds is cut after 2047 bytes; the rest reads as a line of its own.
    const std::string longKey(3000, 'k');
    LibraryIndex index = parse(longKey + "\tBass\t36\nnext.wav\tPad\t50\n");
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(index.count("next.wav"), 1u);
    EXPECT_EQ(index.at(std::string(3000 - 2047, 'k')).category, kCategoryBass);

    // The remainder of a split line is a line of its own, and can be a comment.
    const std::string filler(2047, 'x');
    index = parse(filler + "#b.wav\tBass\t36\n" + filler + "c.wav\tLead\t40\n");
    EXPECT_EQ(index.size(), 1u);
    EXPECT_EQ(index.at("c.wav").category, kCategoryLead);

    // Exactly 2047 bytes before the line end: the line end follows as an empty line.
    const std::string fields = "\tBass\t36";
    const std::string key(2047 - fields.size(), 'q');
    index = parse(key + fields + "\n" + "z.wav\tPad\t50\n");
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at(key).rootNote, 36.0f);
}

TEST(IndexFile, SplitterIsIndependentOfHowBytesArrive)
{
    std::string text;
    for (int i = 0; i < 50; ++i) {
        text += 'f';
        text += std::to_string(i);
        text += ".wav\tKeys\t";
        text += std::to_string(40 + i);
        text += i % 3 ? "\n" : "\r\n";
    }
    text += std::string(5000, 'y') + "\tBell\t1\n";
    const LibraryIndex whole = parse(text);
    for (const size_t piece : {1u, 7u, 2047u, 2048u, 4096u}) {
        LibraryIndex index;
        IndexLineSplitter splitter(index);
        for (size_t i = 0; i < text.size(); i += piece)
            splitter.feed(std::string_view(text).substr(i, piece));
        splitter.finish();
        EXPECT_EQ(index.size(), whole.size()) << piece;
        for (const auto& [key, record] : whole) {
            ASSERT_EQ(index.count(key), 1u) << key;
            EXPECT_EQ(index.at(key).rootNote, record.rootNote);
        }
    }
}

TEST(IndexFile, ReadsTheFileInTheScanRoot)
{
    test::ScratchFolder folder;
    EXPECT_TRUE(readIndexFile(folder.path()).empty());
    EXPECT_TRUE(readIndexFile(folder.path() + "/no such folder").empty());
    // A named pipe in place of the index file is skipped at once instead of waiting for a writer.
    const std::string fifo = folder.path() + "/tessaline_index.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(readIndexFile(folder.path()).empty());
    ASSERT_EQ(std::remove(fifo.c_str()), 0);
    std::string text = "Bass/Sub 808.wav\tbass\t36\r\n";
    text += std::string(20000, 'w') + "\tPad\t50\n"; // longer than one read of the file
    text += "Keys/Rhodes C3.wav\tKeys\t60.5";
    folder.write("tessaline_index.txt", text);
    const LibraryIndex index = readIndexFile(folder.path());
    EXPECT_EQ(index, parse(text));
    ASSERT_EQ(index.count("bass/sub 808.wav"), 1u);
    EXPECT_EQ(index.at("bass/sub 808.wav").category, kCategoryBass);
    EXPECT_EQ(index.at("keys/rhodes c3.wav").rootNote, 60.5f);
}

} // namespace
} // namespace tessaline

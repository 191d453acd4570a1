// The library scan over folder trees built in a temporary folder: order, limits, pools and hostile entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "common/TempTree.h"
#include "library/CategoryList.h"
#include "library/LibraryScan.h"

namespace tessaline {
namespace {

using test::TempTree;

// Builds small folder trees on disk, scans them and compares the order, names, sources and
// categories of the entries found. Most expectations are paths relative to the temporary root, so
// they hold wherever the tree was made. One folder is scanned through a small wrapper around
// scanFolder, while the pool and whole-scan tests call findPools and scanSampleFolders directly.
// Each test that needs files makes its own tree, so nothing carries over between tests.
std::vector<std::string> relativePaths(const TempTree& tree, const std::vector<LibraryEntry>& entries)
{
    std::vector<std::string> out;
    // The extra one drops the slash after the root: with root "/tmp/t", "/tmp/t/a.wav" is cut at 7
    // and leaves "a.wav".
    for (const LibraryEntry& e : entries) out.push_back(e.path.substr(tree.root().size() + 1));
    return out;
}

// scanFolder appends to the list it is given, so a fresh list is what makes the indexes in the
// tests start at the first entry found. Passing false for byTopFolder gives the rules used for
// pools.
std::vector<LibraryEntry> scan(const std::string& root, bool byTopFolder = true)
{
    std::vector<LibraryEntry> entries;
    scanFolder(root, "My Samples", entries, byTopFolder);
    return entries;
}

TEST(LibraryScan, NameOrder)
{
    // Case is ignored first, and only a tie puts the capital ahead, as in "A.wav" before "a.wav".
    // '_' sorts before 'a', which holds when letters are folded to lower case but not to upper
    // case. Bytes above 0x7F come last, so they must compare as unsigned.
    const std::vector<std::string> sorted = {
        "", "_x", "a", "A.wav", "a.wav", "a0", "Ab", "b", "bass.wav", "Bass2.wav", "Kick.WAV", "kick.wav", "z",
        "\x7f", "\xc3\xa9", "\xff",
    };
    // Every pair is tried both ways, and each name against itself, where the result must be false:
    // sorting needs a strict order.
    for (size_t i = 0; i < sorted.size(); ++i)
        for (size_t j = 0; j < sorted.size(); ++j)
            EXPECT_EQ(nameBefore(sorted[i], sorted[j]), i < j) << i << " " << j;
}

TEST(LibraryScan, FilesBeforeFoldersDepthFirstInNameOrder)
{
    TempTree tree;
    for (const char* f : {"Kick.WAV", "bass.wav", "Bass2.wav", "notes.txt", "x.wave", ".hidden.wav", ".wav",
                          "b/two.wav", "a/one.wav", "a/z/deep.wav", "a/Pad.wav", "__MACOSX/skip.wav", ".git/skip.wav"})
        tree.file(f);
    tree.folder("empty.wav");  // a folder with a sample's name is still a folder
    // Files of a folder come before its subfolders, so "Kick.WAV" precedes "a/one.wav" although
    // 'a' sorts before 'k'. The same holds one level down, where "a/Pad.wav" precedes
    // "a/z/deep.wav".
    EXPECT_EQ(relativePaths(tree, scan(tree.root())),
              (std::vector<std::string>{"bass.wav", "Bass2.wav", "Kick.WAV", "a/one.wav", "a/Pad.wav", "a/z/deep.wav",
                                        "b/two.wav"}));
}

TEST(LibraryScan, EntryFieldsFromIndexAndNames)
{
    TempTree tree;
    tree.file("Pads/Lead Saw.wav");
    tree.file("Bass/Sub 808.WAV");
    tree.file("Drums/Hat.wav");
    // The index paths differ in case from the files on disk and must still match. "-" gives no
    // root note, which reads back as -1.
    tree.file("tessaline_index.txt", "bass/sub 808.wav\tkeys\t36\nDrums/Hat.wav\tAny\t-\n");
    const std::vector<LibraryEntry> entries = scan(tree.root());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Sub 808");
    EXPECT_EQ(entries[0].category, kCategoryKeys);  // the index decides
    EXPECT_EQ(entries[0].rootNote, 36.0f);
    EXPECT_EQ(entries[0].source, "My Samples");
    EXPECT_EQ(entries[1].category, kCategoryOther);  // "Any" in the index: the names decide, and none matches
    EXPECT_EQ(entries[1].rootNote, -1.0f);
    EXPECT_EQ(entries[2].category, kCategoryPad);    // the top folder decides over the name
    EXPECT_EQ(scan(tree.root(), false)[2].category, kCategoryLead);  // in a pool the name decides
    EXPECT_EQ(entries[2].path, tree.path("Pads/Lead Saw.wav"));
}

TEST(LibraryScan, SevenLevelsAreListed)
{
    TempTree tree;
    std::string folder;
    // Depth 0 lies in the root itself, so seven levels end at "level6"; the files at depths 7 and
    // 8 must be left out.
    for (int depth = 0; depth <= 8; ++depth) {
        tree.file(folder + "level" + std::to_string(depth) + ".wav");
        folder += "d/";
    }
    const std::vector<LibraryEntry> entries = scan(tree.root());
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries.back().name, "level6");
}

TEST(LibraryScan, EntryLimitCountsWhatIsAlreadyCollected)
{
    TempTree tree;
    for (int i = 0; i < 30; ++i) tree.file("f" + std::to_string(100 + i) + ".wav");
    // The list starts ten short of the limit, so only f100 to f109 of the thirty files fit.
    // Numbering from 100 keeps the digit count equal, which makes name order the same as number
    // order.
    std::vector<LibraryEntry> entries(size_t(kMaxLibraryEntries) - 10);
    scanFolder(tree.root(), "My Samples", entries, true);
    EXPECT_EQ(entries.size(), size_t(kMaxLibraryEntries));
    EXPECT_EQ(entries.back().name, "f109");
}

TEST(LibraryScan, Pools)
{
    TempTree tree;
    // "Keys" has three folders above it and is found; "Deep" has four and is not. A pool is not
    // searched for pools inside it, hence no "Inner". "_[ProjectData]" has no name before the
    // suffix, so it is no pool itself but is searched like a plain folder.
    for (const char* f : {"Drums_[ProjectData]/Kick.wav", "Drums_[ProjectData]/Inner_[ProjectData]/no.wav",
                          "a/b/c/Keys_[ProjectData]/Rhodes.wav", "a/b/c/d/Deep_[ProjectData]/no.wav",
                          "_[ProjectData]/Found_[ProjectData]/x.wav", "VST2 Plugins/Hidden_[ProjectData]/no.wav",
                          ".cache/Hidden_[ProjectData]/no.wav"})
        tree.file(f);
    std::vector<PoolFolder> pools;
    findPools(tree.root(), pools);
    std::set<std::string> names;
    for (const PoolFolder& p : pools) {
        names.insert(p.name);
        EXPECT_EQ(p.path, tree.path(p.name == "Keys" ? "a/b/c/Keys_[ProjectData]"
                                    : p.name == "Found" ? "_[ProjectData]/Found_[ProjectData]"
                                                        : p.name + "_[ProjectData]"));
    }
    EXPECT_EQ(names, (std::set<std::string>{"Drums", "Keys", "Found"}));
    // The set above would hide a pool reported twice; the count does not.
    EXPECT_EQ(pools.size(), 3u);
}

TEST(LibraryScan, WholeScanOrderAndSources)
{
    TempTree tree;
    tree.file("VST2 Plugins/Tess/Content/Samples/c.wav");
    tree.file("Samples/s.wav");
    tree.file("One Shots/o.wav");
    tree.file("Tessaline Samples/t.wav");
    tree.file("Drums_[ProjectData]/Pads/Lead p.wav");
    const std::vector<LibraryEntry> entries = scanSampleFolders(tree.path("VST2 Plugins/Tess/Content"), tree.root());
    std::vector<std::string> got;
    for (const LibraryEntry& e : entries) got.push_back(e.name + "|" + e.source);
    // The plug-in's own content comes first, then the sample folders of the second root in a fixed
    // order that is not alphabetical, and the pools last.
    EXPECT_EQ(got, (std::vector<std::string>{"c|My Samples", "t|My Samples", "o|My Samples", "s|My Samples",
                                             "Lead p|Pool: Drums"}));
    EXPECT_EQ(entries[4].category, kCategoryLead);  // in a pool the top folder "Pads" does not decide
    // An empty second root leaves just the content folder, with its one file.
    EXPECT_EQ(scanSampleFolders(tree.path("VST2 Plugins/Tess/Content"), "").size(), 1u);
}

// Links back up the tree, a pipe, a device, a dangling link, odd names and an unreadable folder: each real
// folder is listed once, only regular files become entries, and the scan ends.
TEST(LibraryScan, HostileTree)
{
    TempTree tree;
    tree.file("a.wav");
    tree.file("sub/b.wav");
    tree.file("sub/deeper/c.wav");
    tree.link("self1", ".");
    tree.link("self2", ".");
    tree.link("sub/up", "..");
    tree.link("sub/deeper/root", tree.root());
    // A link to a regular file is an entry of its own, even though its target is listed too; only
    // folders are reduced to one listing.
    tree.link("linked.wav", tree.path("a.wav"));
    tree.link("dangling.wav", tree.path("missing.wav"));
    tree.link("null.wav", "/dev/null");
    tree.fifo("pipe.wav");
    tree.file("name\nwith newline.wav");
    tree.file("\xff\xfe latin.wav");
    tree.file("locked/hidden.wav");
    ::chmod(tree.path("locked").c_str(), 0);

    const std::vector<std::string> got = relativePaths(tree, scan(tree.root()));
    const bool rootReadsAnything = ::geteuid() == 0;  // the super-user lists the locked folder anyway
    std::vector<std::string> expected = {"a.wav", "linked.wav", "name\nwith newline.wav", "\xff\xfe latin.wav"};
    // "locked" sorts before "sub", so its file belongs between the root's files and those of
    // "sub". Without read access the folder adds nothing, and the scan still goes on to "sub".
    if (rootReadsAnything) expected.push_back("locked/hidden.wav");
    expected.insert(expected.end(), {"sub/b.wav", "sub/deeper/c.wav"});
    EXPECT_EQ(got, expected);

    std::vector<PoolFolder> pools;
    // The links make this pool reachable by several paths, such as "self1/sub" and "sub/up/sub",
    // yet it must be reported once.
    tree.folder("sub/P_[ProjectData]");
    findPools(tree.root(), pools);
    EXPECT_EQ(pools.size(), 1u);
}

TEST(LibraryScan, StopsOnRequest)
{
    TempTree tree;
    tree.file("a.wav");
    // The flag is already set when the scan starts, so not even the first file may be added.
    std::atomic<bool> stop{true};
    std::vector<LibraryEntry> entries;
    scanFolder(tree.root(), "My Samples", entries, true, &stop);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(scanSampleFolders(tree.root(), tree.root(), &stop).empty());
}

} // namespace
} // namespace tessaline

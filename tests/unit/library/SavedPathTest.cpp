// Finding a saved sample path in the library: exactly, where the sample folders moved to, and among equal paths.
#include <gtest/gtest.h>

#include "common/TempTree.h"
#include "library/CategoryList.h"
#include "library/LibraryScan.h"
#include "library/SavedPath.h"

namespace tessaline {
namespace {

using test::TempTree;

// An entry as the scan makes it: `portable` is the part of the path that another machine shares.
LibraryEntry entry(const std::string& prefix, const std::string& portable, int32_t category)
{
    LibraryEntry e;
    e.path = prefix + portable;
    // An offset rather than a second string: the prefix "/A/" puts it at 3, and `path.substr(3)`
    // is then the portable part. An empty prefix gives 0, so the whole path is portable.
    e.portableFrom = uint32_t(prefix.size());
    e.category = category;
    return e;
}

TEST(SavedPath, SharedTailCountsWholeComponents)
{
    // The separator in front of the shared components is not counted: "b/c.wav" gives 7, not 8. In
    // "bb/c.wav" against "b/c.wav" the characters agree further back, but only "c.wav" is a whole
    // component, hence 5. Two equal paths count in full, leading slash included.
    const std::tuple<const char*, const char*, size_t> cases[] = {
        {"/a/b/c.wav", "/x/b/c.wav", 7}, {"/a/bb/c.wav", "/a/b/c.wav", 5}, {"/a/c.wav", "/a/c.wav", 8},
        {"c.wav", "/q/c.wav", 5}, {"/a/xc.wav", "/a/c.wav", 0}, {"", "/a", 0},
    };
    for (const auto& [a, b, n] : cases) {
        EXPECT_EQ(sharedTail(a, b), n) << a << " / " << b;
        // The count must not depend on which path comes first.
        EXPECT_EQ(sharedTail(b, a), n) << b << " / " << a;
    }
}

TEST(SavedPath, FindsTheSameFileWhereverTheFoldersAre)
{
    // Positions count from 1, as the numbers on the right do, so the built-in sound holds 1 and
    // Rhodes.wav, at index 1, is 2. Inserting an entry shifts every later number in the cases
    // below.
    const std::vector<LibraryEntry> library = {
        {},  // a built-in sound: no path
        entry("/A/VST2 Plugins/Tessaline/", "Content/Samples/Keys/Rhodes.wav", kCategoryKeys),   // 2
        entry("/A/", "Samples/Bass/Sub.wav", kCategoryBass),                                      // 3
        entry("/A/", "Samples/Bass_[ProjectData]/Low.wav", kCategoryBass),                        // 4
        entry("/A/Samples/", "Bass_[ProjectData]/Low.wav", kCategoryOther),                       // 5: the same file
        entry("/A/", "Tessaline Samples/Bass/Sub.wav", kCategoryBass),                            // 6
        entry("/A/Projects/", "Song_[ProjectData]/Hit.wav", kCategoryOther),                      // 7
        entry("/A/VST2 Plugins/Tessaline/", "Content/Samples/Bass/Sub.wav", kCategoryBass),      // 8
        entry("", "Content/Samples/Loose.wav", kCategoryOther),                                   // 9: no data folder
    };
    // `preferred` and `found` are positions in the library counted from 1; a `found` of 0 means
    // that no entry matches.
    struct Case {
        const char* what;
        const char* saved;
        int32_t preferred, category, found;
    };
    // A moved file matches only if the shared tail covers the entry's whole portable part.
    // "/B/Bass/Sub.wav" shares "Bass/Sub.wav" with entry 3, 12 characters of the 20 in
    // "Samples/Bass/Sub.wav", so nothing is found even though 3 is preferred. Under "/B/VST2
    // Plugins/Tessaline/Content" both 3 and 8 are covered, and 8 wins with the longer tail. The
    // saved position decides only between equal paths: with 6 saved, entry 5 is one away and entry
    // 4 two.
    const Case cases[] = {
        {"exact", "/A/Samples/Bass/Sub.wav", 0, 0, 3},
        {"exact, the saved position elsewhere", "/A/Tessaline Samples/Bass/Sub.wav", 3, 0, 6},
        {"another mount point, Content", "/media/usb/VST2 Plugins/Tessaline/Content/Samples/Keys/Rhodes.wav", 0, 0, 2},
        {"another data folder", "/opt/Tess/Content/Samples/Keys/Rhodes.wav", 0, 0, 2},
        {"another user folder", "/home/bo/Samples/Bass/Sub.wav", 0, 0, 3},
        {"the user folder's name counts", "/home/bo/Tessaline Samples/Bass/Sub.wav", 3, 0, 6},
        {"the longest shared tail wins", "/B/VST2 Plugins/Tessaline/Content/Samples/Bass/Sub.wav", 3, 0, 8},
        {"a pool moved anywhere", "/old/Drive/Song_[ProjectData]/Hit.wav", 0, 0, 7},
        {"relative Content folder", "/x/Content/Samples/Loose.wav", 0, 0, 9},
        {"same name in another folder", "/B/Samples/Other/Sub.wav", 0, 0, 0},
        {"a folder below the root is not a root", "/B/Bass/Sub.wav", 3, 0, 0},
        {"case differs", "/B/Samples/Bass/sub.wav", 3, 0, 0},
        {"only a file name", "Sub.wav", 3, 0, 0},
        {"nothing", "", 3, 0, 0},
        {"equal paths: the saved position", "/A/Samples/Bass_[ProjectData]/Low.wav", 5, kCategoryOther, 5},
        {"equal paths: the other saved position", "/A/Samples/Bass_[ProjectData]/Low.wav", 4, kCategoryBass, 4},
        {"equal paths: the saved category", "/A/Samples/Bass_[ProjectData]/Low.wav", 9, kCategoryOther, 5},
        {"equal paths: the nearest", "/A/Samples/Bass_[ProjectData]/Low.wav", 6, kCategoryAny, 5},
        {"equal paths: the first", "/A/Samples/Bass_[ProjectData]/Low.wav", 0, kCategoryAny, 4},
        {"equal paths moved: the saved position", "/B/Samples/Bass_[ProjectData]/Low.wav", 5, kCategoryAny, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findSavedPath(c.saved, library, c.preferred, c.category), c.found) << c.what;
}

// The scan marks each root's part: the Content folder, the user folder's name, the pool folder's name.
TEST(SavedPath, ScanMarksThePortablePart)
{
    TempTree tree;
    // One byte is no audio, so the scan has to list these files without needing them to decode.
    tree.file("data/Content/Samples/a.wav", std::string("x"));
    tree.file("root/One Shots/b.wav", std::string("x"));
    tree.file("root/deep/Kit_[ProjectData]/c.wav", std::string("x"));
    // The Content folder is itself passed as the root, yet its name must stay in the portable
    // part.
    const std::vector<LibraryEntry> entries = scanSampleFolders(tree.path("data/Content"), tree.path("root"));
    ASSERT_EQ(entries.size(), 3u);
    std::vector<std::string> parts;
    // `substr` throws when the offset lies past the end of the path, so such a mark fails the test
    // too.
    for (const LibraryEntry& e : entries) parts.push_back(e.path.substr(e.portableFrom));
    // The order is checked as well: Content comes before the user's folders. "deep" is dropped
    // because a pool's portable part starts at the pool folder, however far down it lies.
    EXPECT_EQ(parts, (std::vector<std::string>{"Content/Samples/a.wav", "One Shots/b.wav", "Kit_[ProjectData]/c.wav"}));
}

} // namespace
} // namespace tessaline

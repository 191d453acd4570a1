// Finding the plug-in's data folder and the user's root from the folder layout around the plug-in file.
#include <gtest/gtest.h>

#include "common/TempTree.h"
#include "library/PluginFolders.h"

namespace tessaline {
namespace {

using test::TempTree;

TEST(PluginFolders, NormalisePath)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Data\\Tess\\", "C:/Data/Tess"}, {"/a/b///", "/a/b"}, {"/", "/"}, {"//", "/"}, {"", ""}, {"a", "a"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalisePath(in), out) << in;
}

// Each layout is built in a fresh temporary folder T; paths below are relative to T.
TEST(PluginFolders, DataFolderAndUserRootForEachLayout)
{
    struct Case {
        const char* what;
        std::vector<const char*> files;  // made before the lookup
        const char* plugin;
        const char* environment;         // null: unset
        const char* dataFolder;          // "" for none
        const char* userRoot;            // "" for none
    };
    const Case cases[] = {
        {"plugin.json on the second try", {"x/VST2 Plugins/Tess/plugin.json"}, "x/VST2 Plugins/Tess/lib/tess.so", nullptr,
         "x/VST2 Plugins/Tess", "x"},
        {"plugin.json beside the file wins", {"p/plugin.json", "p/lib/plugin.json"}, "p/lib/tess.so", nullptr, "p/lib", ""},
        {"plugin.json four levels up", {"a/plugin.json"}, "a/b/c/d/tess.so", nullptr, "a", ""},
        {"plugin.json five levels up is too far", {"a/plugin.json"}, "a/b/c/d/e/tess.so", nullptr, "a/b/c/d/e", ""},
        {"the VST folder's parent", {}, "x/Plugins/VST/tess.so", nullptr, "x/Plugins", ""},
        {"plain folder in VST2 Plugins", {}, "r/VST2 Plugins/Tessaline/tess.so", nullptr, "r/VST2 Plugins/Tessaline", "r"},
        {"bundle", {}, "a/Tess.vst/Contents/MacOS/Tess", nullptr, "a/Tess.vst/Contents/Resources", ""},
        {"environment with backslashes", {}, "q/tess.so", "C:\\Data\\Tess\\", "@C:/Data/Tess", ""},
        {"empty environment is unset", {}, "q/VST/tess.so", "", "q", ""},
        {"a folder named plugin.json is not the file", {"d/plugin.json/keep"}, "d/VST/tess.so", nullptr, "d", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        for (const char* f : c.files) tree.file(f, "{}");
        const std::string data = dataFolderFor(tree.path(c.plugin), c.environment);
        const std::string expected = c.dataFolder[0] == '@' ? std::string(c.dataFolder + 1) : tree.path(c.dataFolder);
        EXPECT_EQ(data, expected);
        EXPECT_EQ(userRootFor(data), c.userRoot[0] ? tree.path(c.userRoot) : std::string());
    }
}

TEST(PluginFolders, RootFolderEdges)
{
    EXPECT_EQ(dataFolderFor("", nullptr), "");
    EXPECT_EQ(dataFolderFor("/tess.so", nullptr), "/");
    EXPECT_EQ(userRootFor("/VST2 Plugins/Tess"), "");  // its parent is "/VST2 Plugins", whose parent is ""
    EXPECT_EQ(userRootFor("/Tess"), "");
    EXPECT_EQ(userRootFor(""), "");
}

// A named pipe called plugin.json has no writer: probing it must neither block nor count as the file.
TEST(PluginFolders, PluginJsonPipeIsNotProbedOpen)
{
    TempTree tree;
    tree.fifo("x/plugin.json");
    EXPECT_EQ(dataFolderFor(tree.path("x/VST/tess.so"), nullptr), tree.path("x"));  // the VST rule, not the pipe
    EXPECT_EQ(dataFolderFor(tree.path("x/tess.so"), nullptr), tree.path("x"));      // no rule: the file's folder
}

TEST(PluginFolders, OwnFileIsThisProcessImage)
{
    const std::string file = pluginFilePath();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file[0], '/');
    EXPECT_EQ(access(file.c_str(), R_OK), 0) << file;
    EXPECT_EQ(&pluginDataFolder(), &pluginDataFolder());  // computed once
}

} // namespace
} // namespace tessaline

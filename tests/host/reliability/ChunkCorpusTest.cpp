// Old projects keep loading: the chunks kept in tests/fixtures/chunks, saved by an earlier build, load into
// today's plug-in with every stored value, whole-number text and slot path as that build restored them.
#include "PluginHost.h"
#include "common/ChunkView.h"
#include "common/InstalledPlugin.h"
#include "common/RandomState.h"
#include "common/StateExpectation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace tessaline {
namespace {

constexpr double kSettleSeconds = 60.0;

TEST(ChunkCorpus, ChunksOfAnEarlierBuildRestoreTheSameState)
{
    // A copy with empty sample folders of its own, so that nothing on this machine resolves the stored paths.
    test::InstalledPlugin installed;
    test::installPlugin(installed, TESSALINE_PLUGIN_PATH);
    ASSERT_FALSE(installed.pluginPath.empty());
    int checked = 0;
    for (int n = 0;; ++n) {
        const std::string base = std::string(TESSALINE_CHUNK_CORPUS) + "/state-" + std::to_string(n);
        std::ifstream in(base + ".chunk", std::ios::binary);
        if (!in) break;
        SCOPED_TRACE(base);
        const std::vector<uint8_t> chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const test::StateExpectation expected = test::readExpectation(base + ".expect");
        ASSERT_FALSE(expected.parameters.empty());

        std::string error;
        std::unique_ptr<PluginHost> host = PluginHost::load(installed.pluginPath, error);
        ASSERT_TRUE(host) << error;
        ASSERT_TRUE(host->setChunk(chunk));
        EXPECT_TRUE(test::waitForSlotPaths(*host, expected.paths, kSettleSeconds));
        EXPECT_EQ(test::compareExpectation(expected, test::expectationOf(*host), false), "");
        ++checked;
    }
    EXPECT_GE(checked, 6) << "the corpus in " << TESSALINE_CHUNK_CORPUS << " is incomplete";
}

} // namespace
} // namespace tessaline

// Old projects keep loading: the chunks kept in tests/fixtures/chunks, saved by an earlier build, load into
// today's plug-in with every stored value, whole-number text and slot path as that build restored them.
#include "PluginHost.h"
#include "common/ChunkView.h"
#include "common/Eventually.h"
#include "common/InstalledPlugin.h"
#include "common/RandomState.h"
#include "common/StateExpectation.h"

#include <gtest/gtest.h>

#include <cstdio>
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

        // The earlier build dropped a path whose file it found nowhere; today's keeps it (saved again as
        // stored) and says so in the slot's info.
        test::StateExpectation today = expected;
        const std::vector<std::string> stored = test::slotPaths(chunk);
        std::vector<std::string> missing(stored.size());
        for (size_t k = 0; k < stored.size() && k < today.paths.size(); ++k)
            if (today.paths[k].empty() && !stored[k].empty()) today.paths[k] = missing[k] = stored[k];

        std::string error;
        std::unique_ptr<PluginHost> host = PluginHost::load(installed.pluginPath, error);
        ASSERT_TRUE(host) << error;
        ASSERT_TRUE(host->setChunk(chunk));
        EXPECT_TRUE(test::waitForSlotPaths(*host, today.paths, kSettleSeconds));
        for (size_t k = 0; k < missing.size(); ++k) {
            if (missing[k].empty()) continue;
            char infoName[32];
            std::snprintf(infoName, sizeof infoName, "S%zu Info", k + 1);
            const int32_t info = host->findParameter(infoName);
            const std::string name = missing[k].substr(missing[k].rfind('/') + 1);
            const std::string text = std::string("Missing: ") + name.substr(0, name.rfind('.'));
            EXPECT_TRUE(test::eventually([&] { return host->paramDisplay(info) == text; }, kSettleSeconds))
                << "slot " << k + 1 << ": " << host->paramDisplay(info);
        }
        EXPECT_EQ(test::compareExpectation(today, test::expectationOf(*host), false), "");
        ++checked;
    }
    EXPECT_GE(checked, 6) << "the corpus in " << TESSALINE_CHUNK_CORPUS << " is incomplete";
}

} // namespace
} // namespace tessaline

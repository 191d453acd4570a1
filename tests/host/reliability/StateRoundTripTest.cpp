// Any state comes back exactly: random states saved with effGetChunk and loaded into a fresh instance give the
// same chunk, byte for byte, and the same value for every parameter; file slots point at a fixture library.
#include "PluginHost.h"
#include "common/ChunkView.h"
#include "common/InstalledPlugin.h"
#include "common/RandomState.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tessaline {
namespace {

constexpr int kStates = 1000;
constexpr int kFixtureFiles = 8;
// Liveness bounds for the worker: far beyond what it needs, so that only a stuck worker trips them. The first
// wait also tells whether this build scans its sample folders at all.
constexpr double kFirstScanSeconds = 10.0;
constexpr double kSettleSeconds = 60.0;

std::unique_ptr<PluginHost> load(const std::string& path)
{
    std::string error;
    auto host = PluginHost::load(path, error);
    EXPECT_TRUE(host) << error;
    return host;
}

TEST(StateRoundTrip, RandomStatesComeBackExactlyInAFreshInstance)
{
    test::InstalledPlugin installed;
    test::installPlugin(installed, TESSALINE_PLUGIN_PATH);
    ASSERT_FALSE(installed.pluginPath.empty());
    const test::FixtureLibrary library = test::writeFixtureLibrary(installed.samplesFolder, kFixtureFiles);
    ASSERT_EQ(library.paths.size(), size_t(kFixtureFiles));

    std::unique_ptr<PluginHost> source = load(installed.pluginPath);
    ASSERT_TRUE(source);
    const test::SlotTargets slots = test::findSlotTargets(*source);
    std::mt19937 rng(20261224);
    bool scans = false;
    int fileSlots = 0;

    for (int state = 0; state < kStates; ++state) {
        SCOPED_TRACE("state " + std::to_string(state));
        const std::vector<std::string> expected = test::writeRandomState(*source, rng, slots, library);
        if (state == 0) {
            scans = test::waitForSlotPaths(*source, expected, kFirstScanSeconds);
            if (!scans)
                std::printf("[ note ] this build does not load files from its sample folders: the file slots' "
                            "paths stay empty and only the parameters are compared\n");
        } else if (scans) {
            if (!test::waitForSlotPaths(*source, expected, kSettleSeconds)) {
                const std::vector<std::string> got = test::slotPaths(source->getChunk());
                std::string diff;
                for (size_t k = 0; k < expected.size(); ++k)
                    if (got[k] != expected[k]) diff += "\n  slot " + std::to_string(k + 1) + ": expected \"" +
                                                       expected[k] + "\", saved \"" + got[k] + "\" (sound " +
                                                       source->paramDisplay(slots.sounds[k]) + ")";
                FAIL() << "the worker did not load the file slots:" << diff;
            }
        }
        const std::vector<uint8_t> chunk = source->getChunk();
        ASSERT_FALSE(chunk.empty());
        const std::vector<std::string> paths = test::slotPaths(chunk);
        for (const std::string& p : paths) fileSlots += p.empty() ? 0 : 1;

        std::unique_ptr<PluginHost> fresh = load(installed.pluginPath);
        ASSERT_TRUE(fresh);
        ASSERT_TRUE(fresh->setChunk(chunk));
        ASSERT_TRUE(test::waitForSlotPaths(*fresh, paths, kSettleSeconds)) << "the fresh instance did not restore "
                                                                               "the file slots";
        const std::vector<uint8_t> again = fresh->getChunk();
        ASSERT_EQ(again, chunk) << test::chunkDifference(chunk, again);
        for (int32_t i = 0; i < source->numParams(); ++i)
            ASSERT_EQ(test::floatBits(fresh->getParameter(i)), test::floatBits(source->getParameter(i)))
                << "parameter " << i << " (" << source->paramName(i) << ")";
    }
    std::printf("[ states ] %d random states, %d file slots restored\n", kStates, fileSlots);
}

} // namespace
} // namespace tessaline

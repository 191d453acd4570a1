// Any state comes back exactly: random states saved with effGetChunk and loaded into a fresh instance give the
// same chunk, byte for byte, and the same value for every parameter; file slots point at a fixture library.
#include "PluginHost.h"
#include "common/ChunkView.h"
#include "common/InstalledPlugin.h"
#include "common/PacedAudio.h"
#include "common/RandomState.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// The entries a processing instance leaves as they are: all but the output-only ones, which its meters rewrite.
bool isOutput(const std::string& id) { return id.rfind("vis_", 0) == 0; }
// The momentary switches, which a processing instance releases at its next block.
bool isMomentary(const std::string& id) { return id.rfind("dice_", 0) == 0 && id != "dice_amt"; }
bool isStepTap(const std::string& id) { return id.rfind("step_tap_", 0) == 0 && id != "step_tap_mode"; }

// The same round trip as a host that plays while it opens and saves projects: an audio thread processes paced
// blocks through every load and every save of one instance that goes from state to state. The states are saved
// by an instance that does not process, with the momentary switches (dice, step taps) released, as a playing
// host's states always hold them.
TEST(StateRoundTrip, RandomStatesComeBackExactlyWhileTheHostProcesses)
{
    test::InstalledPlugin installed;
    test::installPlugin(installed, TESSALINE_PLUGIN_PATH);
    ASSERT_FALSE(installed.pluginPath.empty());
    const test::FixtureLibrary library = test::writeFixtureLibrary(installed.samplesFolder, kFixtureFiles);
    ASSERT_EQ(library.paths.size(), size_t(kFixtureFiles));

    std::unique_ptr<PluginHost> source = load(installed.pluginPath);
    ASSERT_TRUE(source);
    std::unique_ptr<PluginHost> player = load(installed.pluginPath);
    ASSERT_TRUE(player);
    const test::PacedAudio audio(*player, 64);
    const test::SlotTargets slots = test::findSlotTargets(*source);
    test::ChunkView layout;
    std::string reason;
    ASSERT_TRUE(test::readChunk(source->getChunk(), layout, reason)) << reason;
    std::mt19937 rng(20270102);
    bool scans = false;
    int fileSlots = 0, wrongSlots = 0, lostPaths = 0, changedParameters = 0;
    std::string firstProblem;

    for (int state = 0; state < kStates; ++state) {
        SCOPED_TRACE("state " + std::to_string(state));
        const std::vector<std::string> expected = test::writeRandomState(*source, rng, slots, library);
        for (size_t i = 0; i < layout.entries.size(); ++i)
            if (isMomentary(layout.entries[i].id) || isStepTap(layout.entries[i].id)) source->setParameter(int32_t(i), 0.0f);
        if (state == 0) {
            scans = test::waitForSlotPaths(*source, expected, kFirstScanSeconds);
            if (!scans) std::printf("[ note ] this build does not load files from its sample folders\n");
        } else if (scans) {
            ASSERT_TRUE(test::waitForSlotPaths(*source, expected, kSettleSeconds)) << "the source's worker is stuck";
        }
        const std::vector<uint8_t> chunk = source->getChunk();
        const std::vector<std::string> paths = test::slotPaths(chunk);
        for (const std::string& p : paths) fileSlots += p.empty() ? 0 : 1;

        ASSERT_TRUE(player->setChunk(chunk));
        test::waitForSlotPaths(*player, paths, kSettleSeconds);
        ASSERT_TRUE(audio.waitBlocks(4));
        const std::vector<uint8_t> again = player->getChunk();
        test::ChunkView saved, reloaded;
        ASSERT_TRUE(test::readChunk(chunk, saved, reason)) << reason;
        ASSERT_TRUE(test::readChunk(again, reloaded, reason)) << reason;
        ASSERT_EQ(saved.entries.size(), reloaded.entries.size());
        for (size_t k = 0; k < paths.size(); ++k) {
            const std::string got = k < reloaded.paths.size() ? reloaded.paths[k] : std::string();
            if (got != paths[k]) ++wrongSlots;
            if (got.empty() && !paths[k].empty()) ++lostPaths;
        }
        std::string changed = test::slotPaths(again) == paths ? "" : test::chunkDifference(chunk, again);
        for (size_t i = 0; i < saved.entries.size(); ++i) {
            const test::ChunkEntry &x = saved.entries[i], &y = reloaded.entries[i];
            if (isOutput(x.id)) continue;
            const bool same = x.id == y.id && x.plainBits == y.plainBits && x.normalisedBits == y.normalisedBits &&
                              test::floatBits(player->getParameter(int32_t(i))) == x.normalisedBits;
            if (!same) {
                ++changedParameters;
                if (changed.empty()) changed = x.id + " " + std::to_string(x.plain()) + " came back " + std::to_string(y.plain());
            }
        }
        if (firstProblem.empty() && !changed.empty()) firstProblem = "state " + std::to_string(state) + ": " + changed;
    }
    std::printf("[ states ] %d random states loaded and saved while the host processes, %d file slots: %d wrong "
                "slots, %d lost paths, %d changed parameters\n",
                kStates, fileSlots, wrongSlots, lostPaths, changedParameters);
    EXPECT_EQ(wrongSlots + lostPaths + changedParameters, 0) << firstProblem;
}

} // namespace
} // namespace tessaline

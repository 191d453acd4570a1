// Any state comes back exactly: random states saved with effGetChunk and loaded into a fresh instance give the
// same chunk, byte for byte, and the same value for every parameter; file slots point at a fixture library.
#include "PluginHost.h"
#include "common/ChunkView.h"
#include "common/Eventually.h"
#include "common/HostTestCalls.h"
#include "common/InstalledPlugin.h"
#include "common/PacedAudio.h"
#include "common/RandomState.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The built plug-in installed with the fixture library in its own sample folder, and the instance whose states
// are saved.
void installWithLibrary(test::InstalledPlugin& installed, test::FixtureLibrary& library,
                        std::unique_ptr<PluginHost>& source)
{
    test::installPlugin(installed, TESSALINE_PLUGIN_PATH);
    ASSERT_FALSE(installed.pluginPath.empty());
    library = test::writeFixtureLibrary(installed.samplesFolder, kFixtureFiles);
    ASSERT_EQ(library.paths.size(), size_t(kFixtureFiles));
    source = test::loadPlugin(installed.pluginPath);
    ASSERT_TRUE(source);
}

TEST(StateRoundTrip, RandomStatesComeBackExactlyInAFreshInstance)
{
    test::InstalledPlugin installed;
    test::FixtureLibrary library;
    std::unique_ptr<PluginHost> source;
    ASSERT_NO_FATAL_FAILURE(installWithLibrary(installed, library, source));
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

        std::unique_ptr<PluginHost> fresh = test::loadPlugin(installed.pluginPath);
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
    test::FixtureLibrary library;
    std::unique_ptr<PluginHost> source;
    ASSERT_NO_FATAL_FAILURE(installWithLibrary(installed, library, source));
    std::unique_ptr<PluginHost> player = test::loadPlugin(installed.pluginPath);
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

// The fixture library on another machine, changed since the states were saved: under another root, with a file
// added that sorts first, one renamed and one deleted. Per file of the original library: its new path, or ""
// when it is there no more.
std::vector<std::string> writeChangedLibrary(const std::string& root, const test::FixtureLibrary& original)
{
    const test::FixtureLibrary copy = test::writeFixtureLibrary(root, int(original.paths.size()));
    std::vector<std::string> now = copy.paths;
    const std::string renamed = root + "/fixture_03 renamed.wav";
    EXPECT_EQ(std::rename(now[2].c_str(), renamed.c_str()), 0);
    EXPECT_EQ(std::remove(now[5].c_str()), 0);
    now[2].clear();
    now[5].clear();
    std::vector<std::string> listed = {root + "/fixture_00.wav", renamed};
    for (const std::string& path : now)
        if (!path.empty()) listed.push_back(path);
    EXPECT_TRUE(test::writeFile(listed[0], test::toneWave(55.0, 0.1)));
    std::string index = "# the fixture library, changed\n";
    for (const std::string& path : listed) index += path.substr(root.size() + 1) + "\tOther\t60\n";
    EXPECT_TRUE(test::writeFile(root + "/tessaline_index.txt", std::vector<uint8_t>(index.begin(), index.end())));
    return now;
}

std::string stemOf(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.substr(0, name.rfind('.'));
}

// The same random states saved on one machine and opened on another whose library has changed: each file slot
// comes back on its own file or, for a file found nowhere, silent with its path kept; nothing else changes, and
// the state saved there and opened again where it was made is the state that was saved, byte for byte.
TEST(StateRoundTrip, RandomStatesComeBackWhereTheLibraryChanged)
{
    test::InstalledPlugin made, other;
    test::installPlugin(made, TESSALINE_PLUGIN_PATH);
    test::installPlugin(other, TESSALINE_PLUGIN_PATH);
    ASSERT_FALSE(made.pluginPath.empty());
    ASSERT_FALSE(other.pluginPath.empty());
    const test::FixtureLibrary library = test::writeFixtureLibrary(made.samplesFolder, kFixtureFiles);
    ASSERT_EQ(library.paths.size(), size_t(kFixtureFiles));
    const std::vector<std::string> moved = writeChangedLibrary(other.samplesFolder, library);

    std::unique_ptr<PluginHost> source = test::loadPlugin(made.pluginPath);
    ASSERT_TRUE(source);
    const test::SlotTargets slots = test::findSlotTargets(*source);
    // Kept open, so that the other machine's copy stays loaded (with its built-in sounds) between its instances.
    std::unique_ptr<PluginHost> otherKeptLoaded = test::loadPlugin(other.pluginPath);
    ASSERT_TRUE(otherKeptLoaded);
    std::vector<int32_t> infos;
    for (int s = 1; s <= test::kStateSlots; ++s) {
        char name[32];
        std::snprintf(name, sizeof name, "S%d Info", s);
        infos.push_back(source->findParameter(name));
    }
    std::mt19937 rng(20270102);
    int found = 0, missing = 0, wrongSlots = 0, lostPaths = 0, changedParameters = 0;

    for (int state = 0; state < kStates; ++state) {
        SCOPED_TRACE("state " + std::to_string(state));
        const std::vector<std::string> paths = test::writeRandomState(*source, rng, slots, library);
        ASSERT_TRUE(test::waitForSlotPaths(*source, paths, state == 0 ? kFirstScanSeconds : kSettleSeconds))
            << "this build does not load files from its sample folders";
        const std::vector<uint8_t> chunk = source->getChunk();

        // Where each slot's file is now, and what a slot whose file is gone says.
        std::vector<std::string> there(paths.size()), texts(paths.size());
        for (size_t k = 0; k < paths.size(); ++k) {
            if (paths[k].empty()) continue;
            const size_t file = size_t(std::find(library.paths.begin(), library.paths.end(), paths[k]) - library.paths.begin());
            ASSERT_LT(file, moved.size());
            there[k] = moved[file].empty() ? paths[k] : moved[file];
            if (moved[file].empty()) texts[k] = "Missing: " + stemOf(paths[k]);
            ++(moved[file].empty() ? missing : found);
        }
        std::unique_ptr<PluginHost> opened = test::loadPlugin(other.pluginPath);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(opened->setChunk(chunk));
        const bool settled = test::eventually([&] {
            for (size_t k = 0; k < texts.size(); ++k)
                if (!texts[k].empty() && opened->paramDisplay(infos[k]) != texts[k]) return false;
            return test::slotPaths(opened->getChunk()) == there;
        }, kSettleSeconds);
        const std::vector<std::string> got = test::slotPaths(opened->getChunk());
        for (size_t k = 0; k < there.size(); ++k) {
            if (got[k] == there[k]) continue;
            ++(got[k].empty() && !there[k].empty() ? lostPaths : wrongSlots);
            ADD_FAILURE() << "slot " << k + 1 << ": saved \"" << paths[k] << "\", expected \"" << there[k]
                          << "\", now \"" << got[k] << "\"";
        }
        ASSERT_TRUE(settled) << "the other machine did not settle";
        for (int32_t i = 0; i < source->numParams(); ++i) {
            const auto slot = std::find(slots.sounds.begin(), slots.sounds.end(), i);
            const size_t k = size_t(slot - slots.sounds.begin());
            if (slot != slots.sounds.end() && !paths[k].empty() && texts[k].empty()) {
                // A found file's entry number follows the changed library; the slot shows that file.
                if (opened->paramDisplay(i) != stemOf(paths[k])) ++wrongSlots;
                continue;
            }
            if (test::floatBits(opened->getParameter(i)) != test::floatBits(source->getParameter(i))) {
                ++changedParameters;
                ADD_FAILURE() << "parameter " << i << " (" << source->paramName(i) << ")";
            }
        }

        const std::vector<uint8_t> resaved = opened->getChunk();
        std::unique_ptr<PluginHost> back = test::loadPlugin(made.pluginPath);
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->setChunk(resaved));
        if (!test::eventually([&] { return back->getChunk() == chunk; }, kSettleSeconds)) {
            const std::vector<uint8_t> again = back->getChunk();
            ++(test::slotPaths(again) != paths ? lostPaths : changedParameters);
            FAIL() << "opened again where it was made: " << test::chunkDifference(chunk, again);
        }
    }
    std::printf("[ changed library ] %d random states: %d file slots found where the files moved, %d kept missing; "
                "%d wrong slots, %d lost paths, %d changed parameters\n",
                kStates, found, missing, wrongSlots, lostPaths, changedParameters);
    EXPECT_EQ(wrongSlots, 0);
    EXPECT_EQ(lostPaths, 0);
    EXPECT_EQ(changedParameters, 0);
    EXPECT_GT(missing, 0);
    EXPECT_GT(found, 0);
}

} // namespace
} // namespace tessaline

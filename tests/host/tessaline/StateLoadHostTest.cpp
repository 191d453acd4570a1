// Loads and saves of the state through the VST interface while the host processes and the worker reads files: a
// load comes back as saved, a save names what the slots select, the state calls do not wait for files, and the
// last of two loads wins whole.
#include "PluginHost.h"
#include "common/ChunkView.h"
#include "common/Eventually.h"
#include "common/HostTestCalls.h"
#include "common/InstalledPlugin.h"
#include "common/PacedAudio.h"
#include "common/RandomState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessaline {
namespace {

using Bytes = std::vector<uint8_t>;
using test::eventually;
using test::loadPlugin;
using test::parameterIndex;

constexpr int kFirstFile = test::kBuiltinSounds + 1;  // entry number of the first file
constexpr int kLoads = 20;
constexpr int kSaves = 40;
constexpr int kSlots = test::kStateSlots;
// Enough files for every slot, each long and at a high rate, so that a pass over all of them keeps the worker
// reading for a while.
constexpr double kLargeFileSeconds = 8.0;
constexpr unsigned kLargeFileRate = 96000;
const char* const kLargeFileText = "C3  8.0s  Other";

std::string slotName(int slot, const char* what)
{
    char name[32];
    std::snprintf(name, sizeof name, "S%d %s", slot + 1, what);
    return name;
}

void selectEntry(PluginHost& host, int slot, int entry)
{
    host.string2parameter(parameterIndex(host, slotName(slot, "Category")), "Any");
    host.string2parameter(parameterIndex(host, slotName(slot, "Sound")), std::to_string(entry));
}

// The parameters that make up the state: every one but the output-only `vis_` ones, which a processing
// instance rewrites as its meters move.
std::vector<int32_t> stateParameters(PluginHost& host)
{
    test::ChunkView view;
    std::string reason;
    EXPECT_TRUE(test::readChunk(host.getChunk(), view, reason)) << reason;
    std::vector<int32_t> indices;
    for (size_t i = 0; i < view.entries.size(); ++i)
        if (view.entries[i].id.rfind("vis_", 0) != 0) indices.push_back(int32_t(i));
    return indices;
}

// A state saved from an instance: its chunk, and the value each state parameter had then.
struct SavedState {
    Bytes chunk;
    std::vector<int32_t> parameters;
    std::vector<float> values;
};

SavedState saveState(PluginHost& host)
{
    SavedState saved{host.getChunk(), stateParameters(host), {}};
    for (int32_t i : saved.parameters) saved.values.push_back(host.getParameter(i));
    return saved;
}

// The first state parameter whose value differs from the saved one, as words; empty when none does.
std::string firstDifference(PluginHost& host, const SavedState& saved)
{
    for (size_t k = 0; k < saved.parameters.size(); ++k) {
        const int32_t index = saved.parameters[k];
        const float got = host.getParameter(index);
        if (test::floatBits(got) != test::floatBits(saved.values[k]))
            return host.paramName(index) + " is " + host.paramDisplay(index) + " (" + std::to_string(got) +
                   ", saved " + std::to_string(saved.values[k]) + ")";
    }
    return {};
}

std::vector<std::string> infoTexts(PluginHost& host)
{
    std::vector<std::string> texts;
    for (int s = 0; s < kSlots; ++s) texts.push_back(host.paramDisplay(parameterIndex(host, slotName(s, "Info"))));
    return texts;
}

int slotsOnLargeFiles(PluginHost& host)
{
    const std::vector<std::string> texts = infoTexts(host);
    return int(std::count(texts.begin(), texts.end(), std::string(kLargeFileText)));
}

// Large files in a scan root, listed in the order the scan lists them, all "Other" at root 60.
std::vector<std::string> writeLargeFiles(const std::string& root, int count)
{
    std::vector<std::string> paths;
    std::string index;
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "large_%02d.wav", i);
        test::writeFile(root + "/" + name, test::toneWave(55.0 * i, kLargeFileSeconds, 2, kLargeFileRate));
        index += std::string(name) + "\tOther\t60\n";
        paths.push_back(root + "/" + name);
    }
    test::writeFile(root + "/tessaline_index.txt", Bytes(index.begin(), index.end()));
    return paths;
}

// Polls closely for a moment the worker passes quickly (a slot's file read, the next one not yet); false when it
// has not come within `seconds`.
bool closely(const std::function<bool()>& condition, double seconds = 120.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Where a chunk's extra block begins: after its parameter entries.
size_t extraBlockAt(const Bytes& chunk)
{
    const uint32_t entries = uint32_t(chunk[8]) | uint32_t(chunk[9]) << 8 | uint32_t(chunk[10]) << 16 |
                             uint32_t(chunk[11]) << 24;
    size_t p = 12;
    for (uint32_t e = 0; e < entries && p < chunk.size(); ++e) p += 1 + chunk[p] + 8;
    return std::min(p, chunk.size());
}

// The parameters of one chunk with the slot paths of another: loaded, its slots are on other sounds until the
// worker restores the paths, all in one pass.
Bytes withPathsOf(const Bytes& parameters, const Bytes& paths)
{
    Bytes spliced(parameters.begin(), parameters.begin() + std::ptrdiff_t(extraBlockAt(parameters)));
    spliced.insert(spliced.end(), paths.begin() + std::ptrdiff_t(extraBlockAt(paths)), paths.end());
    return spliced;
}

// Waits for the start-up scan: a slot on the first file saves its path once the library lists it, and shows the
// file once the worker has read it (every fixture file is "Other").
bool scanned(PluginHost& host, const std::string& firstPath)
{
    selectEntry(host, 0, kFirstFile);
    return eventually([&] { return test::slotPaths(host.getChunk())[0] == firstPath; }, 30.0) &&
           eventually([&] {
               const std::string text = infoTexts(host)[0];
               return text.size() > 5 && text.compare(text.size() - 5, 5, "Other") == 0;
           }, 60.0);
}

struct LoadCase {
    const char* what;
    std::vector<std::pair<const char*, const char*>> settings;  // shown name and the text typed in
    bool program;  // host program "Init" instead of a saved state
};

const LoadCase kLoadCases[] = {
    {"slot 1 on \"Keys\", Sound 2, On off", {{"S1 Category", "Keys"}, {"S1 Sound", "2"}, {"S1 On", "0"}}, false},
    {"\"Reverb Preset\" Room, then \"Reverb Mix\" 77 %", {{"Reverb Preset", "Room"}, {"Reverb Mix", "77"}}, false},
    {"the host program \"Init\"", {}, true},
};

// None of a load's own writes reaches the audio thread: no category re-pick, no effect preset over the loaded
// values, whatever the blocks do meanwhile. The other slots are on large files, so the worker is still reading
// the last load's files when the next one comes.
TEST(StateLoadHost, StateLoadedWhileTheHostProcessesComesBackAsSaved)
{
    test::InstalledPlugin installed;
    test::installPlugin(installed, TESSALINE_PLUGIN_PATH);
    ASSERT_FALSE(installed.pluginPath.empty());
    const std::vector<std::string> large = writeLargeFiles(installed.samplesFolder, kSlots);
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<PluginHost> writer = loadPlugin(installed.pluginPath);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(scanned(*writer, large[0]));
        for (int s = 1; s < kSlots; ++s) selectEntry(*writer, s, kFirstFile + s);
        for (const auto& [name, text] : c.settings) ASSERT_TRUE(writer->string2parameter(parameterIndex(*writer, name), text));
        if (c.program) writer->setProgram(0);
        const SavedState saved = saveState(*writer);

        std::unique_ptr<PluginHost> player = loadPlugin(installed.pluginPath);
        ASSERT_TRUE(player);
        const test::PacedAudio audio(*player);
        ASSERT_TRUE(scanned(*player, large[0]));
        int changed = 0;
        std::string example;
        for (int n = 0; n < kLoads; ++n) {
            if (c.program) player->setProgram(0);
            else ASSERT_TRUE(player->setChunk(saved.chunk));
            ASSERT_TRUE(audio.waitBlocks(8));
            const std::string difference = firstDifference(*player, saved);
            if (!difference.empty()) {
                ++changed;
                example = difference;
            }
        }
        std::printf("[ loads ] %s: %d of %d loads came back changed\n", c.what, changed, kLoads);
        EXPECT_EQ(changed, 0) << "for example " << example;
    }
}

// A save names the file the sound parameter selects at that moment, not the one the worker has loaded yet.
TEST(StateLoadHost, SaveRightAfterASoundChangeNamesTheNewFile)
{
    test::InstalledPlugin installed;
    test::installPlugin(installed, TESSALINE_PLUGIN_PATH);
    ASSERT_FALSE(installed.pluginPath.empty());
    const test::FixtureLibrary library = test::writeFixtureLibrary(installed.samplesFolder, kSlots);
    std::unique_ptr<PluginHost> host = loadPlugin(installed.pluginPath);
    ASSERT_TRUE(host);
    ASSERT_TRUE(scanned(*host, library.paths[0]));

    int wrong = 0;
    std::string example;
    for (int n = 0; n < kSaves; ++n) {
        // Every slot in turn, each time on another file than before.
        const int slot = n % kSlots, file = (n + n / kSlots) % kSlots;
        selectEntry(*host, slot, kFirstFile + file);
        const std::string saved = test::slotPaths(host->getChunk())[size_t(slot)];
        if (saved != library.paths[size_t(file)]) {
            ++wrong;
            example = "slot " + std::to_string(slot + 1) + " saved \"" + saved + "\" for \"" +
                      library.paths[size_t(file)] + "\"";
        }
    }
    std::printf("[ saves ] %d of %d saves right after a sound change named another file\n", wrong, kSaves);
    EXPECT_EQ(wrong, 0) << "for example " << example;
}

double millisecondsOf(const std::function<void()>& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A save and a load while the worker reads eight large files, one per slot: each returns while it still reads.
TEST(StateLoadHost, StateCallsReturnWhileTheWorkerReadsFiles)
{
    test::InstalledPlugin installed;
    test::installPlugin(installed, TESSALINE_PLUGIN_PATH);
    ASSERT_FALSE(installed.pluginPath.empty());
    const std::vector<std::string> files = writeLargeFiles(installed.samplesFolder, kSlots);
    Bytes builtIn, allLarge;
    {
        std::unique_ptr<PluginHost> writer = loadPlugin(installed.pluginPath);
        ASSERT_TRUE(writer);
        builtIn = writer->getChunk();
        ASSERT_TRUE(scanned(*writer, files[0]));
        for (int s = 0; s < kSlots; ++s) selectEntry(*writer, s, kFirstFile + s);
        ASSERT_TRUE(test::waitForSlotPaths(*writer, files, 120.0));
        allLarge = withPathsOf(builtIn, writer->getChunk());
    }

    std::unique_ptr<PluginHost> host = loadPlugin(installed.pluginPath);
    ASSERT_TRUE(host);
    const test::PacedAudio audio(*host);
    ASSERT_TRUE(scanned(*host, files[0]));
    struct StateCall {
        const char* name;
        std::function<bool()> call;
    };
    const StateCall calls[] = {
        {"effGetChunk", [&] { return test::slotPaths(host->getChunk()) == files; }},
        {"effSetChunk", [&] { return host->setChunk(allLarge); }},
    };
    // A call that waits for the worker returns only once the pass is over, every time; one that does not returns
    // while slot 8's file is still being read, unless this thread was held up longer than the whole pass. A few
    // tries rule out such a hold-up.
    constexpr int kTries = 5;
    for (const StateCall& c : calls) {
        SCOPED_TRACE(c.name);
        bool whileReading = false;
        double waited = 0.0;
        for (int attempt = 0; attempt < kTries && !whileReading; ++attempt) {
            ASSERT_TRUE(host->setChunk(builtIn));
            ASSERT_TRUE(eventually([&] { return slotsOnLargeFiles(*host) == 0; }, 120.0));
            ASSERT_TRUE(host->setChunk(allLarge));
            // One slot is restored: the worker now reads the others' files.
            ASSERT_TRUE(closely([&] { return slotsOnLargeFiles(*host) >= 1; }));
            bool answered = false;
            waited = millisecondsOf([&] { answered = c.call(); });
            whileReading = slotsOnLargeFiles(*host) < kSlots;
            EXPECT_TRUE(answered);
            EXPECT_TRUE(eventually([&] { return infoTexts(*host) == std::vector<std::string>(kSlots, kLargeFileText); },
                                   120.0));
        }
        std::printf("[ wait ] %s returned after %.3f ms while the worker reads files\n", c.name, waited);
        EXPECT_TRUE(whileReading) << "the call waited for the worker's files";
    }
}

// A state that arrives while the worker still restores the one before replaces it whole: every slot ends as the
// second state saved it, with its sound numbers, on its files.
TEST(StateLoadHost, LastOfTwoQuickLoadsWinsWhole)
{
    constexpr int kRounds = 4;
    test::InstalledPlugin installed;
    test::installPlugin(installed, TESSALINE_PLUGIN_PATH);
    ASSERT_FALSE(installed.pluginPath.empty());
    const std::vector<std::string> large = writeLargeFiles(installed.samplesFolder, kSlots);
    const test::FixtureLibrary small = test::writeFixtureLibrary(installed.userRoot + "/Tessaline Samples", kSlots);

    // The first state: every slot on a large file. The second: four slots on small files (listed after the large
    // ones), four on built-in sounds, and other values elsewhere.
    std::unique_ptr<PluginHost> writer = loadPlugin(installed.pluginPath);
    ASSERT_TRUE(writer);
    const Bytes builtIn = writer->getChunk();
    ASSERT_TRUE(scanned(*writer, large[0]));
    for (int s = 0; s < kSlots; ++s) selectEntry(*writer, s, kFirstFile + s);
    ASSERT_TRUE(test::waitForSlotPaths(*writer, large, 120.0));
    // The worker's restore of the first state writes its slots' sound numbers, one slot after the other.
    const Bytes first = withPathsOf(builtIn, writer->getChunk());
    std::vector<std::string> secondPaths(kSlots);
    for (int s = 0; s < kSlots; ++s) {
        selectEntry(*writer, s, s < 4 ? kFirstFile + kSlots + 2 * s : 3 + 5 * s);
        if (s < 4) secondPaths[size_t(s)] = small.paths[size_t(2 * s)];
    }
    writer->string2parameter(parameterIndex(*writer, "Cutoff"), "1234");
    ASSERT_TRUE(test::waitForSlotPaths(*writer, secondPaths, 120.0));
    const SavedState second = saveState(*writer);

    std::unique_ptr<PluginHost> player = loadPlugin(installed.pluginPath);
    ASSERT_TRUE(player);
    const test::PacedAudio audio(*player);
    ASSERT_TRUE(scanned(*player, large[0]));
    selectEntry(*player, 0, 1);
    ASSERT_TRUE(eventually([&] { return infoTexts(*player)[0] != kLargeFileText; }, 60.0));
    // The texts the second state's slots show once loaded, from an instance that loaded only it.
    std::unique_ptr<PluginHost> reference = loadPlugin(installed.pluginPath);
    ASSERT_TRUE(reference);
    ASSERT_TRUE(scanned(*reference, large[0]));
    ASSERT_TRUE(reference->setChunk(second.chunk));
    ASSERT_TRUE(test::waitForSlotPaths(*reference, secondPaths, 60.0));
    auto onFiles = [&](const std::vector<std::string>& shown) {
        for (int s = 0; s < 4; ++s)
            if (shown[size_t(s)].size() < 5 || shown[size_t(s)].compare(shown[size_t(s)].size() - 5, 5, "Other") != 0)
                return false;
        return true;
    };
    std::vector<std::string> texts = infoTexts(*reference);
    ASSERT_TRUE(eventually([&] {
        // the file slots show their files, and a few more passes change nothing
        const std::vector<std::string> before = infoTexts(*reference);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        texts = infoTexts(*reference);
        return onFiles(texts) && texts == before;
    }, 60.0));

    int mixed = 0, lateLoads = 0;
    std::string example;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(player->setChunk(first));
        // One slot's large file is in: the worker is restoring the others.
        ASSERT_TRUE(closely([&] { return slotsOnLargeFiles(*player) >= 1; }));
        ASSERT_TRUE(player->setChunk(second.chunk));
        if (slotsOnLargeFiles(*player) == kSlots) ++lateLoads;
        auto settled = [&] {
            return infoTexts(*player) == texts && test::slotPaths(player->getChunk()) == secondPaths &&
                   firstDifference(*player, second).empty();
        };
        bool won = eventually(settled, 30.0);
        if (won) {
            // and stays so while the worker makes a few more passes
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            won = settled();
        }
        if (!won) {
            ++mixed;
            example = firstDifference(*player, second);
            const std::vector<std::string> got = infoTexts(*player), paths = test::slotPaths(player->getChunk());
            for (int s = 0; s < kSlots && example.empty(); ++s)
                if (got[size_t(s)] != texts[size_t(s)] || paths[size_t(s)] != secondPaths[size_t(s)])
                    example = "slot " + std::to_string(s + 1) + " shows \"" + got[size_t(s)] + "\" on \"" +
                              paths[size_t(s)] + "\" for \"" + texts[size_t(s)] + "\" on \"" + secondPaths[size_t(s)] + "\"";
        }
    }
    std::printf("[ loads ] %d of %d second loads came back mixed with the first\n", mixed, kRounds);
    EXPECT_EQ(mixed, 0) << "for example " << example;
    // How often the second load came while the first was still being restored (a held-up test thread may miss it).
    std::printf("[ loads ] %d of %d second loads came while the first was being restored\n", kRounds - lateLoads,
                kRounds);
}

} // namespace
} // namespace tessaline

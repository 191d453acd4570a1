// New sounds as a single-threaded host hears them: writes on the processing thread reach the worker at once, a
// host rendering offline gets the new sounds from the first block, and a host known to read integer ranges as
// setParameter's range sees none.
#include "PluginHost.h"
#include "common/Eventually.h"
#include "common/HostTestCalls.h"
#include "common/InstalledPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

constexpr int32_t kBlock = 256;
constexpr double kRate = 44100.0;
constexpr int kTrials = 7;

using test::loadPlugin;

void set(PluginHost& host, const std::string& name, const std::string& text)
{
    const int32_t index = host.findParameter(name);
    ASSERT_GE(index, 0) << name;
    ASSERT_TRUE(host.string2parameter(index, text)) << name << "=" << text;
}

bool silent(const PluginHost& host)
{
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < kBlock; ++i)
            if (host.output(c)[i] != 0.0f) return false;
    return true;
}

std::vector<float> block(const PluginHost& host)
{
    std::vector<float> samples(host.output(0), host.output(0) + kBlock);
    samples.insert(samples.end(), host.output(1), host.output(1) + kBlock);
    return samples;
}

std::string slotParameter(int slot, const char* what)
{
    std::string name = "S";
    name += std::to_string(slot);
    name += what;
    return name;
}

// Every slot's info text, which the worker writes once a slot's load is done.
std::string infoTexts(PluginHost& host)
{
    std::string texts;
    for (int slot = 1; slot <= 8; ++slot) texts += host.paramDisplay(host.findParameter(slotParameter(slot, " Info"))) + "|";
    return texts;
}

// Waits until the slots' info texts (kept in `texts`) meet the condition and have held still for a while: the
// worker may change them in several passes.
template <class Condition>
bool textsHoldStill(PluginHost& host, std::string& texts, Condition condition)
{
    auto still = std::chrono::steady_clock::now();
    return test::eventually([&] {
        const std::string now = infoTexts(host);
        if (now != texts) {
            texts = now;
            still = std::chrono::steady_clock::now();
        }
        return condition() && std::chrono::steady_clock::now() - still > std::chrono::milliseconds(300);
    });
}

// Preset 1 with every slot emptied and the worker done with it: silent whatever is played.
void emptySlots(PluginHost& host)
{
    set(host, "Preset", "1");
    for (int slot = 1; slot <= 8; ++slot) set(host, slotParameter(slot, " Sound"), "0");
    ASSERT_TRUE(test::eventually([&] { return infoTexts(host) == "-|-|-|-|-|-|-|-|"; }));
}

// Real time, blocks paced by the clock like an audio interface's: the write and a note on the processing thread
// before block 0, the note again before every block; returns the first block that sounds (-1: none in 20).
int blocksUntilHeard(PluginHost& host, const std::string& name, const std::string& text)
{
    // Each block gets at least its own length of wall time, even when a busy machine delays this thread.
    const auto blockTime = std::chrono::duration<double>(kBlock / kRate);
    for (int b = 0; b < 20; ++b) {
        if (b > 0) std::this_thread::sleep_for(blockTime);
        if (b == 0) set(host, name, text);
        host.queueMidi(0, 0x80, 60, 0);
        host.queueMidi(0, 0x90, 60, 100);
        host.process(kBlock);
        if (!silent(host)) return b;
    }
    return -1;
}

TEST(WorkerWake, SoundAndPresetWritesOnTheProcessingThreadAreHeardWithinThreeBlocks)
{
    struct Case {
        const char* name;
        const char* text;
    };
    for (const Case& c : {Case{"S1 Sound", "3"}, Case{"Preset", "1"}}) {
        std::vector<int> heardAt;
        for (int trial = 0; trial < kTrials; ++trial) {
            SCOPED_TRACE(std::string(c.name) + " trial " + std::to_string(trial));
            // A fresh instance each time: no tail of the last trial in its effects.
            auto host = loadPlugin(TESSALINE_PLUGIN_PATH);
            ASSERT_TRUE(host);
            host->resume(kRate, kBlock);
            emptySlots(*host);
            set(*host, "S1 On", "1");
            host->queueMidi(0, 0xB0, 123, 0);
            host->process(kBlock);
            ASSERT_TRUE(silent(*host));
            const int heard = blocksUntilHeard(*host, c.name, c.text);
            EXPECT_GE(heard, 0);
            heardAt.push_back(heard < 0 ? 20 : heard);
        }
        // The typical write: a machine busy with other work may hold the worker back now and then.
        std::sort(heardAt.begin(), heardAt.end());
        EXPECT_LE(heardAt[heardAt.size() / 2], 2) << c.name;
    }
}

// One block with a chord, after the given preparation; the host answers offline or not at all, with its names.
struct OfflineCase {
    const char* what;
    intptr_t processLevel;
    const char* vendor;
    const char* product;
};
const OfflineCase kOfflineCases[] = {
    {"a host rendering offline", vst::kVstProcessLevelOffline, kDefaultHostVendor, kDefaultHostProduct},
    {"Ardour's export, which says nothing", 0, "Linux Audio Systems", "Ardour"},
};

void playChord(PluginHost& host)
{
    for (int note : {48, 60, 64, 67}) host.queueMidi(0, 0x90, uint8_t(note), 110);
    host.process(kBlock);
}

TEST(WorkerWake, OfflineTheFirstBlockAfterAPresetChangeHasTheNewSounds)
{
    // The reference waits for the worker by the texts, as a real-time host's user would.
    auto reference = loadPlugin(TESSALINE_PLUGIN_PATH);
    ASSERT_TRUE(reference);
    reference->resume(kRate, kBlock);
    emptySlots(*reference);
    set(*reference, "Preset", "12");
    // A preset's writes can wake the worker halfway (its defaults name other sounds first): the texts count once
    // they have held still for a while.
    std::string loaded;
    ASSERT_TRUE(textsHoldStill(*reference, loaded, [&] { return loaded.find("-|") != 0; }));
    playChord(*reference);
    ASSERT_FALSE(silent(*reference));
    const std::vector<float> expected = block(*reference);

    auto offline = loadPlugin(TESSALINE_PLUGIN_PATH);
    ASSERT_TRUE(offline);
    offline->setProcessLevel(vst::kVstProcessLevelOffline);
    offline->resume(kRate, kBlock);
    emptySlots(*offline);
    set(*offline, "Preset", "12");
    playChord(*offline);
    EXPECT_EQ(block(*offline), expected);
    EXPECT_EQ(infoTexts(*offline), loaded);
}

TEST(WorkerWake, AfterAStateLoadWithFileSlotsTheFirstBlockHasTheFiles)
{
    test::InstalledPlugin installed;
    test::installPlugin(installed, TESSALINE_PLUGIN_PATH);
    ASSERT_FALSE(installed.pluginPath.empty());
    test::writeFixtureLibrary(installed.samplesFolder, 3);

    // A project with files in slots 1 and 2, saved once the worker had loaded them; and its first block.
    std::vector<uint8_t> chunk;
    std::vector<float> expected;
    {
        auto saving = loadPlugin(installed.pluginPath);
        ASSERT_TRUE(saving);
        saving->resume(kRate, kBlock);
        set(*saving, "Preset", "1");
        set(*saving, "S1 Sound", std::to_string(test::kBuiltinSounds + 1));
        set(*saving, "S2 Sound", std::to_string(test::kBuiltinSounds + 3));
        const int32_t info1 = saving->findParameter("S1 Info");
        ASSERT_TRUE(test::eventually([&] { return saving->paramDisplay(info1).find("Other") != std::string::npos; }));
        chunk = saving->getChunk();
    }
    {
        auto waited = loadPlugin(installed.pluginPath);
        ASSERT_TRUE(waited);
        waited->resume(kRate, kBlock);
        ASSERT_TRUE(waited->setChunk(chunk));
        // The worker restores the slots one after another, and slot 2's file is not always the last: the texts
        // count once slot 2 has its file and they have all held still for a while.
        const int32_t info2 = waited->findParameter("S2 Info");
        std::string loaded;
        ASSERT_TRUE(textsHoldStill(*waited, loaded,
                                   [&] { return waited->paramDisplay(info2).find("Other") != std::string::npos; }));
        playChord(*waited);
        ASSERT_FALSE(silent(*waited));
        expected = block(*waited);
    }
    for (const OfflineCase& c : kOfflineCases) {
        SCOPED_TRACE(c.what);
        auto host = loadPlugin(installed.pluginPath);
        ASSERT_TRUE(host);
        host->setProcessLevel(c.processLevel);
        host->setHostIdentity(c.vendor, c.product);
        host->resume(kRate, kBlock);
        ASSERT_TRUE(host->setChunk(chunk));
        playChord(*host);
        EXPECT_EQ(block(*host), expected);
    }
}

TEST(WorkerWake, ArdourAndItsFamilySeeNoIntegerRangesEveryOtherHostDoes)
{
    struct Case {
        const char* vendor;
        const char* product;
        bool integerRanges;
    };
    const Case cases[] = {
        {kDefaultHostVendor, kDefaultHostProduct, true},
        {"Linux Audio Systems", "Ardour", false},
        {"Harrison Consoles", "Mixbus32C", false},
        {"", "", true},
        {"Some Vendor", "Ardourish Clone", false},  // a product named after it counts as built on it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vendor) + " / " + c.product);
        auto host = loadPlugin(TESSALINE_PLUGIN_PATH);
        ASSERT_TRUE(host);
        host->setHostIdentity(c.vendor, c.product);
        vst::VstParameterProperties preset{}, pick{}, on{};
        ASSERT_TRUE(host->parameterProperties(host->findParameter("Preset"), preset));
        ASSERT_TRUE(host->parameterProperties(host->findParameter("Pick Mode"), pick));
        ASSERT_TRUE(host->parameterProperties(host->findParameter("S1 On"), on));
        const int32_t integerFlags = vst::kVstParameterUsesIntegerMinMax | vst::kVstParameterUsesIntStep;
        EXPECT_EQ(preset.flags, c.integerRanges ? integerFlags : 0);
        EXPECT_EQ(pick.flags, c.integerRanges ? integerFlags : 0);
        EXPECT_EQ(preset.maxInteger, c.integerRanges ? 40 : 0);
        EXPECT_EQ(pick.maxInteger, c.integerRanges ? 10 : 0);
        EXPECT_EQ(on.flags, vst::kVstParameterIsSwitch);  // switches keep their flag everywhere
        EXPECT_STREQ(preset.label, "Preset");
    }
}

} // namespace
} // namespace tessaline

// Factory presets, effect presets, the dice and the category change of the built Tessaline, through the VST
// interface alone.
#include "PluginHost.h"
#include "common/ExpectedFactoryPresets.h"
#include "host/tessaline/ShownText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tessaline {
namespace {

// Drives presets, dice and category changes as a host would, by setting parameters, and reads the
// outcome back as texts and sound numbers. Choosing a factory preset shows at once, while effect
// presets, the dice and categories are checked only after a processed block, so those tests call
// resume first and process before they look. Each test loads its own instance, which starts on the
// first factory preset, and several expected values rely on that start.
std::unique_ptr<PluginHost> loadTessaline()
{
    std::string error;
    auto host = PluginHost::load(TESSALINE_PLUGIN_PATH, error);
    EXPECT_TRUE(host) << error;
    return host;
}

// A name that is not found fails the test but does not stop it; the negative index is still
// returned.
int32_t indexOf(PluginHost& host, const char* name)
{
    const int32_t i = host.findParameter(name);
    EXPECT_GE(i, 0) << name;
    return i;
}

// A slot's sound number as the host stores it (0 to 4095, linear).
int32_t soundNumber(PluginHost& host, int32_t slot)
{
    // Slots count from 1 and their parameters lie 12 apart, so slot 1 reads index 7, slot 2 index
    // 19 and slot 8 index 91. Rounding matters because the stored float may fall just below the
    // whole number: sound 48 is held as about 0.01172.
    return int32_t(std::lround(host.getParameter(7 + 12 * (slot - 1)) * 4095.0f));
}

// Every parameter the host can read back as text, and every sound number, against the expected state.
void expectShown(PluginHost& host, const std::map<std::string, float>& state, const std::string& what)
{
    const std::vector<expected_parameters::Expected> expected = expected_parameters::expectedParameters();
    for (int32_t i = 0; i < host.numParams(); ++i) {
        const expected_parameters::Expected& e = expected[size_t(i)];
        // Sounds are compared by number, ahead of the test for own texts, so they are covered
        // whatever text they show. The length check keeps size() - 6 from wrapping around on short
        // ids.
        if (e.id.size() > 6 && e.id.compare(e.id.size() - 6, 6, "_sound") == 0) {
            EXPECT_EQ(std::lround(host.getParameter(i) * 4095.0f), std::lround(state.at(e.id))) << what << " " << e.id;
        } else if (!hasOwnTexts(e.id)) {
            EXPECT_EQ(host.paramDisplay(i), shownText(e, state.at(e.id))) << what << " " << e.id;
        }
    }
}

TEST(TessalinePresets, ANewInstancePlaysTheFirstPresetAndEveryPresetLoadsThroughTheHost)
{
    auto host = loadTessaline();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->paramDisplay(0), "1 Galaxy Bells");
    expectShown(*host, expected_presets::stateAfterLoading(1, expected_presets::defaultState()), "at start");

    const auto presets = expected_presets::expectedFactoryPresets();
    // Runs downwards because a new instance already plays preset 1: this way each step, including
    // the last one to preset 1, is a real change.
    for (int number = 40; number >= 1; --number) {
        // Two values are disturbed before each load, so the comparison below also shows that the
        // preset writes them again and does not merely leave them alone.
        host->setParameter(indexOf(*host, "Cutoff"), 0.3f);
        host->setParameter(indexOf(*host, "S8 Level"), 0.1f);
        // Forty presets share the range 0 to 1: number 40 gives 39 / 39 = 1 and number 1 gives 0.
        host->setParameter(0, float(number - 1) / 39.0f);
        const std::string name = presets[size_t(number - 1)].name;
        EXPECT_EQ(host->paramDisplay(0), std::to_string(number) + " " + name);
        expectShown(*host, expected_presets::stateAfterLoading(number, expected_presets::defaultState()), name);
    }
}

TEST(TessalinePresets, EffectPresetsApplyAtTheNextBlock)
{
    auto host = loadTessaline();
    ASSERT_TRUE(host);
    host->resume(44100.0, 256);
    const int32_t choice = indexOf(*host, "Reverb Preset"), mix = indexOf(*host, "Reverb Mix");
    ASSERT_TRUE(host->string2parameter(choice, "Cathedral"));
    EXPECT_EQ(host->paramDisplay(mix), "32");  // "Galaxy Bells" until the block
    // One block shorter than the 256 frames given to resume is enough to apply the choice.
    host->process(64);
    EXPECT_EQ(host->paramDisplay(mix), "40");
    EXPECT_EQ(host->paramDisplay(indexOf(*host, "Reverb Pre")), "60");
    EXPECT_EQ(host->paramDisplay(choice), "Cathedral");
    // Under "Manual" a block must leave the mix alone; if "Cathedral" were applied again, it would
    // read 40 instead of 50.
    ASSERT_TRUE(host->string2parameter(choice, "Manual"));
    host->setParameter(mix, 0.5f);
    host->process(64);
    EXPECT_EQ(host->paramDisplay(mix), "50");
}

TEST(TessalinePresets, TheDiceAndTheCategoryChangeWorkThroughTheHost)
{
    auto host = loadTessaline();
    ASSERT_TRUE(host);
    host->resume(44100.0, 256);
    const int32_t diceAll = indexOf(*host, "Dice All");
    host->setParameter(indexOf(*host, "Dice Amount"), 1.0f);
    EXPECT_EQ(soundNumber(*host, 7), 0);
    host->setParameter(diceAll, 1.0f);
    host->process(64);
    EXPECT_EQ(host->getParameter(diceAll), 0.0f) << "a momentary switch";
    // The empty slots got sounds and were switched on; every slot plays a built-in sound.
    for (int slot = 1; slot <= 8; ++slot) {
        EXPECT_GE(soundNumber(*host, slot), 1) << slot;
        EXPECT_LE(soundNumber(*host, slot), 48) << slot;
    }
    EXPECT_EQ(host->paramDisplay(indexOf(*host, "S7 On")), "On");
    EXPECT_EQ(host->paramDisplay(indexOf(*host, "S8 Tune")), "0");

    ASSERT_TRUE(host->string2parameter(indexOf(*host, "S1 Category"), "Bell"));
    ASSERT_TRUE(host->string2parameter(indexOf(*host, "S2 Category"), "Pad"));  // no built-in pads
    // A re-pick that meets the worker reading the library waits for a later block.
    host->process(64);
    for (int block = 0; block < 200 && soundNumber(*host, 2) != 0; ++block) host->process(64);
    EXPECT_GE(soundNumber(*host, 1), 1);
    EXPECT_EQ(soundNumber(*host, 2), 0);

    // The new sounds play.
    host->queueMidi(0, 0x90, 60, 120);
    double energy = 0.0;
    for (int block = 0; block < 40; ++block) {
        host->process(256);
        for (int i = 0; i < 256; ++i) energy += double(host->output(0)[i]) * host->output(0)[i];
    }
    EXPECT_GT(energy, 0.0);
}

} // namespace
} // namespace tessaline

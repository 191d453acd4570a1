// The forty factory presets: the tables, loading through the `preset` parameter, the text and the starting state.
#include "unit/instrument/InstrumentFixture.h"
#include "unit/instrument/ParameterState.h"

#include "dice/FactoryPresets.h"
#include "plugin/ParamMapping.h"

#include <condition_variable>

namespace tessaline::test {
namespace {

TEST(FactoryPresets, EverySettingNamesAParameter)
{
    Instrument inst;
    const PresetTables& tables = *inst.plugin->presets;
    for (const std::string& name : tables.missing) ADD_FAILURE() << "no parameter for " << name;
    ASSERT_EQ(tables.factory.presets.size(), size_t(kNumFactoryPresets));
    const auto expected = expected_presets::expectedFactoryPresets();
    ASSERT_EQ(expected.size(), 40u);
    for (size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(tables.factory.presets[n].name, expected[n].name) << n + 1;
        EXPECT_EQ(tables.factory.presets[n].settings.size(), expected[n].settings.size()) << expected[n].name;
    }
}

// Each preset loaded through the host's normalised write, over a state that differs from the defaults
// everywhere a load must reset and everywhere it must keep.
TEST(FactoryPresets, EachPresetLoadsItsSettingsOverTheDefaults)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    const auto parked = inst.parkWorker();
    for (int number = 1; number <= kNumFactoryPresets; ++number) {
        inst.setPlain("cutoff", 700.0f);
        inst.setPlain("s7_sound", 12.0f);
        inst.setPlain("s7_on", 1.0f);
        inst.setPlain("s3_level", -12.0f);
        inst.setPlain("s2_category", 6.0f);
        inst.setPlain("reverb_preset", 3.0f);
        inst.setPlain("step_tap_mode", 1.0f);
        inst.setPlain("vis_now", 5.0f);
        inst.setPlain("mod3_amt", 40.0f);
        inst.setPlain("xy_strip", 0.4f);
        t.categoryRequests = 0;
        t.fxPresetRequests = 0;
        t.slotReloadMask = 0;
        t.xyStripPosition = 0.9f;
        const auto before = stateOf(t);

        inst.effect->setParameter(inst.effect, t.param.preset, float(number - 1) / 39.0f);
        const std::string name = expected_presets::expectedFactoryPresets()[size_t(number - 1)].name;
        auto expected = expected_presets::stateAfterLoading(number, before);
        expected["preset"] = float(number);  // the host's own write
        if (expectState(t, expected, name) > 0) break;
        // The load's own writes raise nothing but the slot loads; the strip does not move what was just loaded.
        EXPECT_EQ(t.categoryRequests.load(), 0u) << name;
        EXPECT_EQ(t.fxPresetRequests.load(), 0u) << name;
        EXPECT_EQ(t.slotReloadMask.load(), 0xFFu) << name;
        EXPECT_EQ(t.xyStripPosition, 0.0f) << name;
    }
}

TEST(FactoryPresets, NumbersOutsideTheTableLoadAndShowTheNearestPreset)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    struct Case {
        int32_t n;  // 0-based, as the hook passes it
        int32_t expected;
    };
    for (const Case c : {Case{-1, 1}, Case{-40, 1}, Case{40, 40}, Case{1000, 40}}) {
        t.loadFactoryPreset(c.n);
        const auto expected = expected_presets::stateAfterLoading(c.expected, stateOf(t));
        expectState(t, expected, "load " + std::to_string(c.n));
    }
    struct TextCase {
        float plain;
        const char* text;
    };
    for (const TextCase c : {TextCase{0.0f, "1 Galaxy Bells"}, TextCase{-3.0f, "1 Galaxy Bells"},
                             TextCase{1.4f, "1 Galaxy Bells"}, TextCase{13.0f, "13 Init"},
                             TextCase{40.0f, "40 Chip: Overworld Theme"}, TextCase{41.0f, "40 Chip: Overworld Theme"},
                             TextCase{1e9f, "40 Chip: Overworld Theme"}})
        EXPECT_EQ(presetText(c.plain), c.text) << c.plain;
    // The host sees the text through the dispatcher.
    EXPECT_EQ(inst.text(vst::effGetParamDisplay, t.param.preset), "1 Galaxy Bells");
    inst.setPlain("preset", 22.0f);
    EXPECT_EQ(inst.text(vst::effGetParamDisplay, t.param.preset), "22 Piano: Grand Room");
}

TEST(FactoryPresets, InitProgramRestoresEveryRegisteredDefault)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    inst.setPlain("preset", 16.0f);  // "Bass: Acid Line" moves many parameters
    inst.setPlain("step_tap_mode", 1.0f);
    inst.dispatch(vst::effSetProgram, 0, 0);
    // "Init" first writes `preset` = 1, which loads the first preset, then every other registered default.
    expectState(t, expected_presets::defaultState(), "program Init");
}

TEST(FactoryPresets, APresetWriteDuringABulkWriteOnlyCountsFromAnotherThread)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    {
        const InternalWriteScope bulk(t);
        inst.setPlain("preset", 14.0f);  // the bulk writer's own write never nests a load
    }
    EXPECT_EQ(inst.plain("s1_sound"), 2.0f);  // still "Galaxy Bells"

    {
        const BulkWriteOnAnotherThread other(t);
        inst.setPlain("preset", 14.0f);  // "Bass: Sub Deep"
    }
    EXPECT_EQ(inst.plain("s1_sound"), 36.0f);
    EXPECT_EQ(inst.plain("voice_mode"), 1.0f);
}

TEST(FactoryPresets, TheWorkerLoadsTheSoundsOfALoadedPreset)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    inst.setPlain("preset", 8.0f);  // "Velocity Zones": four slots, 11, 10, 31, 2
    const int32_t sounds[8] = {11, 10, 31, 2, 0, 0, 0, 0};
    ASSERT_TRUE(eventually([&] {
        for (size_t k = 0; k < 8; ++k) {
            const Sample* wanted = sounds[k] > 0 ? t.builtinSamples[size_t(sounds[k] - 1)].get() : nullptr;
            if (t.engine.slotSample[k].load() != wanted) return false;
        }
        return true;
    }));
    for (int k = 5; k <= 8; ++k) EXPECT_EQ(inst.plain(expected_presets::slotId(k, "on")), 0.0f) << k;
}

} // namespace
} // namespace tessaline::test

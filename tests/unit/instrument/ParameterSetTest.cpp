// Every instrument parameter against the expectation table written out independently of the plug-in.
#include "common/ExpectedFactoryPresets.h"
#include "common/ExpectedParameters.h"
#include "unit/instrument/TessalineEffect.h"

#include "plugin/ParamMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mpc::ParamType;
using testing_instrument::TessalineEffect;

using namespace expected_parameters;

// Compares a new instance, seen through the VST interface and through its own tables, with
// expectations kept apart from the plug-in. The first test walks all 328 parameters and checks
// description, start value and reported properties. The others pin the stored indices, the order
// of the modulation destinations and some display texts. Because positions are compared as
// numbers, inserting or moving a parameter shows up here as a run of failures.
TEST(ParameterSet, EveryParameterMatchesItsRow)
{
    const TessalineEffect fx;
    const tessaline::Tessaline& t = fx.instrument();
    const std::vector<Expected> expected = expectedParameters();
    // These four are assertions that stop the test, because the loop below indexes each table up
    // to 327 and a shorter one would be read past its end.
    ASSERT_EQ(expected.size(), 328u);
    ASSERT_EQ(fx.effect->numParams, 328);
    ASSERT_EQ(t.params.size(), 328u);
    ASSERT_EQ(t.values.size(), 328u);
    // A new instance plays factory preset 1 over the registered defaults.
    const auto start = expected_presets::stateAfterLoading(1, expected_presets::defaultState());

    for (int32_t i = 0; i < 328; ++i) {
        const Expected& e = expected[std::size_t(i)];
        const mpc::ParamInfo& p = t.params[std::size_t(i)];
        SCOPED_TRACE("index " + std::to_string(i) + " " + e.id);
        EXPECT_EQ(p.id, e.id);
        EXPECT_EQ(fx.text(vst::effGetParamName, i), e.name);
        EXPECT_EQ(fx.text(vst::effGetParamLabel, i), e.label);
        EXPECT_EQ(p.type, e.type);
        EXPECT_EQ(p.min, e.min);
        EXPECT_EQ(p.max, e.max);
        EXPECT_EQ(p.defaultValue, e.def);
        EXPECT_EQ(p.choices, e.choices);
        EXPECT_EQ(fx.dispatch(vst::effCanBeAutomated, i), e.automatable ? 1 : 0);
        // Skew, scale and decimals are compared for continuous parameters only; for the other
        // types the row's values are not checked.
        if (e.type == ParamType::Continuous) {
            EXPECT_EQ(p.skew, e.skew);
            EXPECT_EQ(p.logarithmic, e.log);
            EXPECT_EQ(p.decimals, e.decimals);
        }
        // The cell starts on the first factory preset's value.
        const float plain = mpc::toPlain(p, fx.effect->getParameter(fx.effect, i));
        // The tolerance is relative plus absolute: an expected 18000 may be off by about 1.8,
        // while an expected 0 still has 0.0001 for rounding in the conversion to normalised and
        // back.
        EXPECT_NEAR(plain, start.at(e.id), std::fabs(start.at(e.id)) * 1e-4f + 1e-4f);

        // Zeroed first, so a field the plug-in leaves unset reads as 0 and not as stack contents.
        vst::VstParameterProperties props{};
        ASSERT_EQ(fx.dispatch(vst::effGetParameterProperties, i, 0, &props), 1);
        EXPECT_EQ(props.label, e.name);
        const bool integerView = e.type == ParamType::Integer || e.type == ParamType::Choice;
        // 0xA is 2 + 8, in VST 2 the flags for an integer range and an integer step; 0x1 marks a
        // switch. Continuous parameters report no flags.
        EXPECT_EQ(props.flags, integerView ? 0xA : e.type == ParamType::Switch ? 0x1 : 0);
        if (integerView) {
            EXPECT_EQ(props.minInteger, int32_t(e.min));
            EXPECT_EQ(props.maxInteger, int32_t(e.max));
        }
    }
}

TEST(ParameterSet, IndicesAreStoredForEveryGroup)
{
    const TessalineEffect fx;
    const tessaline::Tessaline& t = fx.instrument();
    const tessaline::ParamIndices& p = t.param;
    // at() throws on an index outside the table, so an index that was never stored, such as a
    // negative one, fails the test instead of reading stray memory.
    const auto id = [&t](int32_t index) { return t.params.at(std::size_t(index)).id; };
    EXPECT_EQ(p.preset, 0);
    EXPECT_EQ(p.diceSrc, 6);
    for (int k = 0; k < 8; ++k) {
        const std::string s = "s" + std::to_string(k + 1) + "_";
        const tessaline::SlotParams& slot = p.slots[k];
        // Slots are 12 apart from index 7: slot 1 starts at 7 and slot 8 at 91, whose twelve
        // entries end at 102, just before pickMode at 103. The other members are checked by id.
        EXPECT_EQ(slot.sound, 7 + 12 * k);
        const int32_t members[] = {slot.sound, slot.on,    slot.weight, slot.level, slot.pan,  slot.tune,
                                   slot.fine,  slot.root, slot.start,  slot.rev,   slot.lock, slot.info};
        const char* suffixes[] = {"sound", "on", "weight", "level", "pan", "tune",
                                  "fine", "root", "start", "rev", "lock", "info"};
        for (int j = 0; j < 12; ++j) EXPECT_EQ(id(members[j]), s + suffixes[j]);
        EXPECT_EQ(id(p.slotCategory[k]), s + "category");
        // The categories sit outside the slot blocks in a run of their own, 250 to 257, directly
        // before diceCategory at 258.
        EXPECT_EQ(p.slotCategory[k], 250 + k);
        EXPECT_EQ(id(p.modSrc[k]), "mod" + std::to_string(k + 1) + "_src");
        EXPECT_EQ(id(p.modDst[k]), "mod" + std::to_string(k + 1) + "_dst");
        EXPECT_EQ(id(p.modAmt[k]), "mod" + std::to_string(k + 1) + "_amt");
    }
    for (int k = 0; k < 16; ++k) {
        // Three runs of 16: the steps fill 169 to 184, up to drive at 185; the taps fill 266 to
        // 281, up to modSrc[0] at 282; the last run ends at 327, the final index.
        EXPECT_EQ(p.arpStep[k], 169 + k);
        EXPECT_EQ(p.stepTap[k], 266 + k);
        EXPECT_EQ(p.visStep[k], 312 + k);
    }
    EXPECT_EQ(p.pickMode, 103);
    EXPECT_EQ(p.voiceMode, 125);
    EXPECT_EQ(p.arpOn, 158);
    EXPECT_EQ(p.arpNewSlot, 168);
    EXPECT_EQ(p.drive, 185);
    EXPECT_EQ(p.output, 223);
    EXPECT_EQ(p.xyStrip, 224);
    EXPECT_EQ(p.stripPath, 225);
    EXPECT_EQ(p.visSlotFirst, 226);
    EXPECT_EQ(p.visNow, 234);
    EXPECT_EQ(p.visOut, 237);
    EXPECT_EQ(p.visSpecFirst, 238);
    EXPECT_EQ(p.diceCategory, 258);
    EXPECT_EQ(p.fineTune, 259);
    EXPECT_EQ(p.drivePreset, 260);
    EXPECT_EQ(p.reverbPreset, 264);
    EXPECT_EQ(p.stepTapMode, 265);
    EXPECT_EQ(p.modSrc[0], 282);
    // Three parameters for each of eight rows from 282 on: the last is 282 + 3 * 7 + 2 = 305.
    EXPECT_EQ(p.modAmt[7], 305);
    const int32_t lfoParts[] = {p.mlfoShape[0], p.mlfoSync[0], p.mlfoRate[0], p.mlfoShape[1], p.mlfoSync[1], p.mlfoRate[1]};
    // The two groups of three follow at 306 to 311, which leaves 312 for visStep.
    for (int j = 0; j < 6; ++j) EXPECT_EQ(lfoParts[j], 306 + j);
    EXPECT_EQ(p.cutoff, 139);
    EXPECT_EQ(p.phaserCentre, 201);
}

TEST(ParameterSet, ModDestinationsPointAtTheNamedParameters)
{
    const TessalineEffect fx;
    // The order counts, as whole vectors are compared. The last eight entries step by 12 like the
    // slots, from 7 + 3 = 10 to 91 + 3 = 94.
    const std::vector<int32_t> expected = {139, 140, 141, 146, 128, 129, 131, 137, 127, 151, 154, 156, 108,
                                           109, 106, 119, 162, 163, 166, 185, 188, 189, 190, 191, 193, 194,
                                           196, 198, 199, 201, 203, 207, 208, 211, 212, 217, 218, 219, 220,
                                           221, 223, 10,  22,  34,  46,  58,  70,  82,  94};
    EXPECT_EQ(fx.instrument().modDestinations, expected);
    // One offset for each parameter, all zero until something modulates.
    EXPECT_EQ(fx.instrument().modOffsets, std::vector<float>(328, 0.0f));
}

TEST(ParameterSet, EdgeValues)
{
    const TessalineEffect fx;
    const tessaline::Tessaline& t = fx.instrument();
    EXPECT_EQ(fx.effect->getParameter(fx.effect, t.param.preset), 0.0f);
    // 40 is the top of the preset range, so it maps to exactly 1, just as the starting preset
    // above maps to exactly 0.
    EXPECT_EQ(mpc::toNormalised(t.params[0], 40.0f), 1.0f);
    // The number of decimals in a text depends on the parameter: one here, three for xyStrip and
    // none for cutoff.
    EXPECT_EQ(fx.text(vst::effGetParamDisplay, t.param.crushBits), "8.0");
    EXPECT_EQ(fx.text(vst::effGetParamDisplay, t.param.xyStrip), "0.000");
    EXPECT_EQ(fx.text(vst::effGetParamDisplay, t.param.cutoff), "18000");
    EXPECT_EQ(fx.text(vst::effGetParamDisplay, t.param.pickMode), "No Repeat");
    EXPECT_EQ(fx.text(vst::effGetParamDisplay, t.param.slots[0].on), "On");
    EXPECT_EQ(fx.text(vst::effGetParamDisplay, t.param.level), "-3.0");
    EXPECT_NEAR(fx.effect->getParameter(fx.effect, t.param.attack), 0.0631f, 1e-4f);
}

} // namespace

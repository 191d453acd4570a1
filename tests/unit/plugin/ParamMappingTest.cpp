// Mappings between normalised, plain and shown values of every parameter kind.
#include "plugin/ParamMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mpc::ParamInfo;
using mpc::ParamType;

// Checks the conversions between normalised values, plain values and text against small parameter
// descriptions built by the helpers here. The shared constants hold one description per curve or
// kind, and the table tests refer to them by pointer or copy. Each table row gives an input, the
// expected result and a phrase that is printed on failure. The last test checks the choice makers
// that the other tests use to build their lists.
ParamInfo continuous(float min, float max, float skew = 1.0f, bool log = false, int32_t decimals = 2)
{
    ParamInfo info;
    info.type = ParamType::Continuous;
    info.min = min;
    info.max = max;
    info.skew = skew;
    info.logarithmic = log;
    info.decimals = decimals;
    return info;
}

ParamInfo integer(float min, float max)
{
    ParamInfo info;
    info.type = ParamType::Integer;
    info.min = min;
    info.max = max;
    return info;
}

// Leaves min and max as ParamInfo sets them; the expectations for a switch depend on the threshold
// at 0.5.
ParamInfo toggle()
{
    ParamInfo info;
    info.type = ParamType::Switch;
    return info;
}

ParamInfo pickMode()
{
    return mpc::makeChoiceParameter("pick_mode", "Pick Mode",
                                    {"Random", "No Repeat", "Shuffle", "Cycle Up", "Cycle Down", "Ping-Pong",
                                     "Weighted", "Velocity Zones", "Key Zones", "Drunk Walk", "Bar Shuffle"},
                                    1.0f);
}

const ParamInfo kAttack = continuous(0, 2000, 0.4f);
const ParamInfo kCutoff = continuous(40, 18000, 1.0f, true);
const ParamInfo kLevel = continuous(-36, 6, 1.0f, false, 1);
const ParamInfo kTune = integer(-24, 24);
const ParamInfo kZeroToFour = integer(0, 4);
const ParamInfo kMinusFourToZero = integer(-4, 0);
const ParamInfo kSwitch = toggle();
const ParamInfo kPickMode = pickMode();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Serves both directions. ToPlain reads normalised and expects plain, ToNormalised does the
// reverse, and tolerance applies to whichever is expected. A tolerance of 0 demands the exact
// float.
struct PlainCase {
    const char* what;
    const ParamInfo* info;
    float normalised;
    float plain;
    float tolerance;
};

TEST(ParamMapping, ToPlainFollowsEachCurve)
{
    // The attack curve is 2000 * 0.5^(1/0.4) = 353.553, and the cutoff curve is 40 *
    // (18000/40)^0.5 = 848.528. Tune computes -24 + 48 * n: 0.51 gives 0.48 and rounds to 0, while
    // 0.52 gives 0.96 and rounds to 1. 0.625 and 0.375 are exact in binary, so they hit the true
    // halves 2.5 and -2.5, which go to 3 and -3.
    const PlainCase cases[] = {
        {"attack power curve", &kAttack, 0.5f, 353.553f, 0.01f},
        {"attack end", &kAttack, 1.0f, 2000.0f, 0.0f},
        {"cutoff log curve", &kCutoff, 0.5f, 848.528f, 0.01f},
        {"cutoff start", &kCutoff, 0.0f, 40.0f, 0.0f},
        {"cutoff end", &kCutoff, 1.0f, 18000.0f, 0.0f},
        {"level linear", &kLevel, 0.5f, -15.0f, 0.0f},
        {"tune rounds 0.48 down", &kTune, 0.51f, 0.0f, 0.0f},
        {"tune rounds 1.44 down to 1", &kTune, 0.52f, 1.0f, 0.0f},
        {"half rounds up away from zero", &kZeroToFour, 0.625f, 3.0f, 0.0f},
        {"half rounds down away from zero", &kMinusFourToZero, 0.375f, -3.0f, 0.0f},
        {"tune below centre", &kTune, 0.25f, -12.0f, 0.0f},
        {"pick mode 9.6 rounds to 10", &kPickMode, 0.96f, 10.0f, 0.0f},
        {"pick mode 0.4 rounds to 0", &kPickMode, 0.04f, 0.0f, 0.0f},
        {"switch just below half", &kSwitch, 0.4999f, 0.0f, 0.0f},
        {"switch at half", &kSwitch, 0.5f, 1.0f, 0.0f},
        {"careless 1.7 clamps to max", &kAttack, 1.7f, 2000.0f, 0.0f},
        {"careless -3 clamps to min", &kCutoff, -3.0f, 40.0f, 0.0f},
        {"NaN counts as 0 (continuous)", &kLevel, kNaN, -36.0f, 0.0f},
        {"NaN counts as 0 (integer)", &kTune, kNaN, -24.0f, 0.0f},
        {"NaN counts as 0 (choice)", &kPickMode, kNaN, 0.0f, 0.0f},
        {"NaN counts as 0 (switch)", &kSwitch, kNaN, 0.0f, 0.0f},
    };
    for (const PlainCase& c : cases) EXPECT_NEAR(mpc::toPlain(*c.info, c.normalised), c.plain, c.tolerance) << c.what;
}

TEST(ParamMapping, ToNormalisedInvertsEachCurveAndClamps)
{
    // The attack row inverts the power curve: (2/2000)^0.4 = 0.0631. Whole-number kinds are not
    // rounded in this direction, so 2.5 in a list of eleven gives 2.5/10 = 0.25; rounding belongs
    // to toPlain. A switch snaps to 0 or 1 both ways.
    const PlainCase cases[] = {
        {"attack default", &kAttack, 0.0631f, 2.0f, 0.0001f},
        {"cutoff end", &kCutoff, 1.0f, 18000.0f, 0.0f},
        {"cutoff above range", &kCutoff, 1.0f, 1e9f, 0.0f},
        {"cutoff below range", &kCutoff, 0.0f, 1.0f, 0.0f},
        {"level centre", &kLevel, 0.5f, -15.0f, 0.0f},
        {"tune is not rounded", &kTune, 0.5f + 0.25f / 48.0f, 0.25f, 1e-6f},
        {"pick mode 3", &kPickMode, 0.3f, 3.0f, 1e-6f},
        {"pick mode is not rounded", &kPickMode, 0.25f, 2.5f, 1e-6f},
        {"pick mode beyond the list", &kPickMode, 1.0f, 40.0f, 0.0f},
        {"switch 0.4999", &kSwitch, 0.0f, 0.4999f, 0.0f},
        {"switch 0.5", &kSwitch, 1.0f, 0.5f, 0.0f},
        {"NaN gives 0", &kAttack, 0.0f, kNaN, 0.0f},
        {"NaN gives 0 (log)", &kCutoff, 0.0f, kNaN, 0.0f},
        {"NaN gives 0 (choice)", &kPickMode, 0.0f, kNaN, 0.0f},
    };
    for (const PlainCase& c : cases) {
        EXPECT_NEAR(mpc::toNormalised(*c.info, c.plain), c.normalised, c.tolerance) << c.what;
    }
}

TEST(ParamMapping, RoundTripsWithinFloatPrecision)
{
    const ParamInfo infos[] = {kAttack, kCutoff, kLevel, kTune, continuous(0.3f, 15, 0.5f), integer(1, 40)};
    for (const ParamInfo& info : infos) {
        for (int i = 0; i <= 100; ++i) {
            // Compares plain values, since normalised ones need not survive: Tune at 0.51 becomes
            // 0, which maps back to 0.5 and again to 0.
            const float plain = mpc::toPlain(info, float(i) / 100.0f);
            const float back = mpc::toPlain(info, mpc::toNormalised(info, plain));
            // The allowance grows with the value: about 0.18 at 18000, while the fixed part keeps
            // it above zero when plain is 0.
            EXPECT_NEAR(back, plain, std::fabs(plain) * 1e-5f + 1e-5f) << info.min << ".." << info.max << " at " << i;
        }
    }
}

TEST(ParamMapping, DegenerateRangesAndShortChoiceListsGiveTheLowEnd)
{
    const ParamInfo flat = continuous(5, 5);
    // The range is max - min = 0, so a plain division would give 0/0, which is NaN. The result
    // must be 0.
    EXPECT_EQ(mpc::toNormalised(flat, 5.0f), 0.0f);
    EXPECT_EQ(mpc::toPlain(flat, 0.7f), 5.0f);
    const ParamInfo flatInteger = integer(3, 3);
    EXPECT_EQ(mpc::toNormalised(flatInteger, 3.0f), 0.0f);
    EXPECT_EQ(mpc::toPlain(flatInteger, 1.0f), 3.0f);

    for (const auto& texts : {std::vector<std::string>{}, std::vector<std::string>{"Only"}}) {
        const ParamInfo info = mpc::makeChoiceParameter("c", "C", texts, 0.0f);
        // Count minus one would be -1 for the empty list, but max has to stay 0, as it is for a
        // single text.
        EXPECT_EQ(info.max, 0.0f);
        EXPECT_EQ(mpc::toPlain(info, 1.0f), 0.0f);
        EXPECT_EQ(mpc::toNormalised(info, 1.0f), 0.0f);
    }
}

// Holds its description by value, because some rows build one on the spot that a pointer would
// outlive.
struct TextCase {
    const char* what;
    ParamInfo info;
    float plain;
    const char* text;
};

TEST(ParamMapping, DefaultTexts)
{
    // The minus sign is decided after rounding: -0.04 with one decimal would read "-0.0" and must
    // become "0.0", while -0.06 rounds to "-0.1". Integer text is not limited to the parameter's
    // range: 1e20 is cut to the largest int32_t, not to 24. A choice is rounded and then held
    // within its list, so 99 shows the last text.
    const TextCase cases[] = {
        {"level -0.04 drops the minus", kLevel, -0.04f, "0.0"},
        {"level -0.06 keeps it", kLevel, -0.06f, "-0.1"},
        {"level 6", kLevel, 6.0f, "6.0"},
        {"no decimals, -0.4", continuous(-100, 100, 1.0f, false, 0), -0.4f, "0"},
        {"no decimals, -0.6", continuous(-100, 100, 1.0f, false, 0), -0.6f, "-1"},
        {"three decimals", continuous(0, 1, 1.0f, false, 3), 0.0f, "0.000"},
        {"two decimals", continuous(0.05f, 20, 1.0f, true, 2), 2.0f, "2.00"},
        {"NaN shows the low end", kLevel, kNaN, "-36.0"},
        {"integer", kTune, -12.0f, "-12"},
        {"integer rounds half away", kTune, 2.5f, "3"},
        {"integer huge", kTune, 1e20f, "2147483647"},
        {"choice", kPickMode, 2.0f, "Shuffle"},
        {"choice rounds", kPickMode, 9.6f, "Bar Shuffle"},
        {"choice below the list", kPickMode, -4.0f, "Random"},
        {"choice beyond the list", kPickMode, 99.0f, "Bar Shuffle"},
        {"choice without texts", mpc::makeChoiceParameter("c", "C", {}, 0.0f), 0.0f, ""},
        {"switch off", kSwitch, 0.4999f, "Off"},
        {"switch on", kSwitch, 0.5f, "On"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(mpc::defaultText(c.info, c.plain), c.text) << c.what;
}

TEST(ParamMapping, ChoiceMakers)
{
    const ParamInfo info = pickMode();
    EXPECT_EQ(info.type, ParamType::Choice);
    EXPECT_EQ(info.id, "pick_mode");
    EXPECT_EQ(info.name, "Pick Mode");
    EXPECT_EQ(info.min, 0.0f);
    // Eleven texts are numbered from 0, so the highest value is 10.
    EXPECT_EQ(info.max, 10.0f);
    EXPECT_EQ(info.defaultValue, 1.0f);
    EXPECT_EQ(info.label, "");
    EXPECT_TRUE(info.automatable);

    // The argument is a count: 24 gives the texts "0" to "23". Unlike the other maker, this one
    // turns automation off.
    const ParamInfo numbered = mpc::makeNumberedChoiceParameter("vis_orbit", "Vis Orbit", 24);
    EXPECT_EQ(numbered.type, ParamType::Choice);
    EXPECT_EQ(numbered.max, 23.0f);
    EXPECT_EQ(numbered.defaultValue, 0.0f);
    EXPECT_FALSE(numbered.automatable);
    ASSERT_EQ(numbered.choices.size(), 24u);
    EXPECT_EQ(numbered.choices.front(), "0");
    EXPECT_EQ(numbered.choices.back(), "23");
}

} // namespace

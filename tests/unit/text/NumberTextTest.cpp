// Numbers in text under a host locale with a decimal comma: parameter texts and values, index roots, slot texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/DecimalCommaLocale.h"
#include "instrument/Tessaline.h"
#include "library/IndexFile.h"
#include "plugin/ParamMapping.h"
#include "text/NumberText.h"

namespace tessaline {
namespace {

using testing_locale::DecimalCommaLocale;

#define REQUIRE_DECIMAL_COMMA(locale) \
    if ((locale).installed.empty()) GTEST_SKIP() << "no decimal-comma locale on this system (scripts/setup.sh makes one)"

TEST(NumberText, ParsesAndFormatsWithAPointInEveryLocale)
{
    const DecimalCommaLocale locale;
    REQUIRE_DECIMAL_COMMA(locale);
    struct Case {
        const char* text;
        double value;
        size_t consumed;
    };
    const Case cases[] = {
        {"61.5", 61.5, 4}, {"  -0.25dB", -0.25, 7}, {"1e3", 1000.0, 3}, {"61,5", 61.0, 2}, {"abc", 0.0, 0},
        {"0x10", 16.0, 4},
    };
    for (const Case& c : cases) {
        char* end = nullptr;
        EXPECT_EQ(parseNumber(c.text, &end), c.value) << c.text;
        EXPECT_EQ(size_t(end - c.text), c.consumed) << c.text;
    }
    char* end = nullptr;
    EXPECT_TRUE(std::isnan(parseNumber("nan", &end)));

    char text[32];
    formatText(text, sizeof text, "%.2f|%.1fs|%d", 1234.5, 0.25, 7);
    EXPECT_STREQ(text, "1234.50|0.2s|7");
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");  // the caller's locale is untouched
}

TEST(NumberText, ParameterTextsAndIndexRootsIgnoreTheLocale)
{
    const DecimalCommaLocale locale;
    REQUIRE_DECIMAL_COMMA(locale);
    mpc::ParamInfo level;
    level.type = mpc::ParamType::Continuous;
    level.min = -36.0f;
    level.max = 6.0f;
    level.decimals = 1;
    EXPECT_EQ(mpc::defaultText(level, -6.5f), "-6.5");
    EXPECT_EQ(mpc::defaultText(level, -0.04f), "0.0");

    LibraryIndex index;
    parseIndexText("Keys/Rhodes.wav\tKeys\t61.5\n", index);
    EXPECT_EQ(index.at("keys/rhodes.wav").rootNote, 61.5f);
}

// The instrument built while the host's locale has a decimal comma: its slot texts and its answers to the host.
TEST(NumberText, InstrumentUnderADecimalCommaLocale)
{
    const DecimalCommaLocale locale;
    REQUIRE_DECIMAL_COMMA(locale);
    Tessaline instrument;
    EXPECT_EQ(instrument.slotInfoTexts[0], "C3  3.0s  Bell");  // "Glass Bell", from the first factory preset
    const int32_t cutoff = instrument.param.cutoff;
    char text[] = "1234.5";
    EXPECT_EQ(instrument.dispatch(vst::effString2Parameter, cutoff, 0, text, 0.0f), 1);
    EXPECT_NEAR(instrument.plainValue(cutoff), 1234.5f, 0.01f);
    EXPECT_EQ(instrument.parameterDisplay(cutoff).find(','), std::string::npos);
}

} // namespace
} // namespace tessaline

// Every parameter of the built Tessaline as a host sees it: names, labels, flags, ranges, defaults, choice texts.
#include "PluginHost.h"
#include "common/ExpectedFactoryPresets.h"
#include "common/ExpectedParameters.h"
#include "host/tessaline/ShownText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace tessaline {
namespace {

using namespace expected_parameters;

// Walks the parameters in host index order and holds each one against the row of the same index in
// the expected table, so the order of that table matters as much as its contents. The fixed
// description comes first (name, label, flags, integer range), then the value is driven to both
// ends and through each choice to check the texts, and finally put back. The count is asserted up
// front because the loop indexes the table without a check of its own.
TEST(TessalineParameters, EveryParameterAsTheHostSeesIt)
{
    std::string error;
    std::unique_ptr<PluginHost> host = PluginHost::load(TESSALINE_PLUGIN_PATH, error);
    ASSERT_TRUE(host) << error;
    const std::vector<Expected> expected = expectedParameters();
    ASSERT_EQ(host->numParams(), int32_t(expected.size()));
    // A new instance plays the first factory preset.
    const auto start = expected_presets::stateAfterLoading(1, expected_presets::defaultState());

    for (int32_t i = 0; i < host->numParams(); ++i) {
        const Expected& e = expected[size_t(i)];
        SCOPED_TRACE(std::to_string(i) + " " + e.id);
        EXPECT_EQ(host->paramName(i), e.name.substr(0, 31));
        EXPECT_EQ(host->paramLabel(i), e.label);
        EXPECT_EQ(host->canBeAutomated(i), e.automatable);

        vst::VstParameterProperties properties{};
        ASSERT_TRUE(host->parameterProperties(i, properties));
        EXPECT_EQ(std::string(properties.label), e.name);
        EXPECT_EQ(std::string(properties.shortLabel), e.name.substr(0, 7));
        const bool integerView = e.type == ParamType::Integer || e.type == ParamType::Choice;
        // 0xA is bits 1 and 3, which in VST 2 announce an integer range and an integer step; only
        // then are the three integer fields below compared.
        EXPECT_EQ(properties.flags, integerView ? 0xA : e.type == ParamType::Switch ? 0x1 : 0);
        if (integerView) {
            EXPECT_EQ(properties.minInteger, int32_t(e.min));
            EXPECT_EQ(properties.maxInteger, int32_t(e.max));
            EXPECT_EQ(properties.stepInteger, 1);
        }

        // Skipped before anything is written, so these parameters keep their values throughout the
        // loop.
        if (hasOwnTexts(e.id)) continue;
        // Read before the writes below: the "at start" text has to come from the first preset, and
        // the same value is restored at the end of the pass.
        const float initial = host->getParameter(i);
        EXPECT_EQ(host->paramDisplay(i), shownText(e, start.at(e.id))) << "at start";
        host->setParameter(i, 0.0f);
        EXPECT_EQ(host->paramDisplay(i), shownText(e, e.min)) << "minimum";
        host->setParameter(i, 1.0f);
        EXPECT_EQ(host->paramDisplay(i), shownText(e, e.max)) << "maximum";
        for (size_t k = 0; k < e.choices.size(); ++k) {
            EXPECT_TRUE(host->string2parameter(i, e.choices[k])) << e.choices[k];
            EXPECT_EQ(host->paramDisplay(i), e.choices[k]);
            // Choices are spread evenly over 0 to 1: with five of them, number 3 (k = 2) sits at 2
            // / 4 = 0.5. A list needs at least two entries, since one would divide by zero.
            EXPECT_FLOAT_EQ(host->getParameter(i), float(k) / float(e.choices.size() - 1));
        }
        host->setParameter(i, initial);
    }
}

} // namespace
} // namespace tessaline

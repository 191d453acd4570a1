// Tessaline as the host sees it: identity, capabilities, its one program, and neutral answers to bad input.
#include "unit/instrument/TessalineEffect.h"

#include "plugin/ParamMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using testing_instrument::TessalineEffect;

TEST(TessalineRecord, Identity)
{
    const TessalineEffect fx;
    const vst::AEffect& e = *fx.effect;
    // Written as literals so that a changed constant in the plugin fails here. Hosts use the
    // unique id to find the plugin again for a saved project, and automation refers to parameters
    // by index.
    EXPECT_EQ(e.magic, 0x56737450);
    EXPECT_EQ(e.flags, 0x130);
    EXPECT_EQ(e.uniqueID, 0x4D765473);
    EXPECT_EQ(e.version, 1200);
    EXPECT_EQ(e.numPrograms, 1);
    EXPECT_EQ(e.numParams, 328);
    EXPECT_EQ(e.numInputs, 0);
    EXPECT_EQ(e.numOutputs, 2);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.ioRatio, 1.0f);
    EXPECT_EQ(fx.text(vst::effGetEffectName), "Tessaline");
    EXPECT_EQ(fx.text(vst::effGetVendorString), "MOLTAVEN");
    EXPECT_EQ(fx.text(vst::effGetProductString), "Tessaline");
    EXPECT_EQ(fx.dispatch(vst::effGetVendorVersion), 1200);
    EXPECT_EQ(fx.dispatch(vst::effGetVstVersion), 2400);
    EXPECT_EQ(fx.dispatch(vst::effGetPlugCategory), 2);
    // The tail is counted in samples: 264600 / 44100 is six seconds.
    EXPECT_EQ(fx.dispatch(vst::effGetTailSize), 264600);
    EXPECT_EQ(fx.dispatch(vst::effGetNumMidiInputChannels), 16);
    EXPECT_EQ(fx.dispatch(vst::effGetNumMidiOutputChannels), 0);
    EXPECT_EQ(fx.dispatch(vst::effSetProcessPrecision, 0, 1), 0);
    const tessaline::Tessaline& t = fx.instrument();
    // The state straight after creation, before this test has sent a rate or a block size.
    EXPECT_EQ(t.sampleRate, 44100.0);
    EXPECT_EQ(t.maxBlockSize, 128);
    EXPECT_EQ(t.instrumentSampleRate, 44100.0);
    EXPECT_FALSE(t.receivesMidi);
    EXPECT_FALSE(t.sendsMidi);
}

TEST(TessalineRecord, Capabilities)
{
    const TessalineEffect fx;
    struct Case {
        const char* text;
        intptr_t result;
    };
    // The answers follow the VST 2 convention: 1 for yes, -1 for no, 0 for unknown. The last row
    // shows that the match is case sensitive, as the lower-case spelling of a supported name is
    // unknown.
    const Case cases[] = {{"receiveVstEvents", 1},    {"receiveVstMidiEvent", 1}, {"sendVstEvents", -1},
                          {"sendVstMidiEvent", -1},   {"receiveVstTimeInfo", 1},  {"bypass", -1},
                          {"offline", -1},            {"plugAsChannelInsert", 0}, {"receivevstevents", 0}};
    for (const Case& c : cases) EXPECT_EQ(fx.dispatch(vst::effCanDo, 0, 0, const_cast<char*>(c.text)), c.result) << c.text;
}

TEST(TessalineRecord, OutputPinsAndNoInputs)
{
    const TessalineEffect fx;
    vst::VstPinProperties pin{};
    ASSERT_EQ(fx.dispatch(vst::effGetOutputProperties, 0, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Out 1");
    EXPECT_STREQ(pin.shortLabel, "Out1");
    // The first pin has one more bit than the second, 3 against 1, which in VST 2 marks the start
    // of a stereo pair.
    EXPECT_EQ(pin.flags, 3);
    ASSERT_EQ(fx.dispatch(vst::effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Out 2");
    EXPECT_EQ(pin.flags, 1);
    // Index 2 is the first past the two outputs, and with no inputs even index 0 is refused.
    EXPECT_EQ(fx.dispatch(vst::effGetOutputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(fx.dispatch(vst::effGetInputProperties, 0, 0, &pin), 0);
}

TEST(TessalineRecord, InitIsTheOneProgramAndHoldsTheDefaults)
{
    const TessalineEffect fx;
    tessaline::Tessaline& t = fx.instrument();
    EXPECT_EQ(fx.text(vst::effGetProgramName), "Init");
    char name[32] = {};
    EXPECT_EQ(fx.dispatch(vst::effGetProgramNameIndexed, 0, 0, name), 1);
    EXPECT_STREQ(name, "Init");
    EXPECT_EQ(fx.dispatch(vst::effGetProgramNameIndexed, 1, 0, name), 0);
    ASSERT_EQ(t.programs.size(), 1u);
    ASSERT_EQ(t.programs[0].values.size(), 328u);
    for (std::size_t i = 0; i < 328; ++i) {
        // The tolerance has a relative and a fixed part: a default of 1000 may differ by 0.1001,
        // and a default of 0 still has 0.0001.
        EXPECT_NEAR(t.programs[0].values[i], t.params[i].defaultValue, std::fabs(t.params[i].defaultValue) * 1e-4f + 1e-4f)
            << t.params[i].id;
    }

    // Moves cutoff off its default, so that a program load would show. Programs 1 and -1 do not
    // exist, and asking for them must neither load anything nor mark the state dirty.
    fx.effect->setParameter(fx.effect, t.param.cutoff, 0.25f);
    for (intptr_t n : {intptr_t(1), intptr_t(-1)}) fx.dispatch(vst::effSetProgram, 0, n);
    EXPECT_EQ(fx.effect->getParameter(fx.effect, t.param.cutoff), 0.25f);
    EXPECT_EQ(t.stateDirty.load(), 0);

    // Program 0 is the only one, yet selecting it again still restores its values and marks the
    // state dirty.
    fx.dispatch(vst::effSetProgram, 0, 0);
    EXPECT_EQ(fx.effect->getParameter(fx.effect, t.param.cutoff), 1.0f);
    EXPECT_EQ(fx.dispatch(vst::effGetProgram), 0);
    EXPECT_EQ(t.stateDirty.load(), 1);
}

TEST(TessalineRecord, BadIndicesGetNeutralAnswers)
{
    const TessalineEffect fx;
    // The nearest index on each side of the valid range 0..327, then both integer extremes, where
    // arithmetic on the index could overflow.
    for (int32_t index : {-1, 328, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        for (int32_t opcode : {vst::effGetParamName, vst::effGetParamLabel, vst::effGetParamDisplay}) {
            // Filled beforehand, so the comparison shows that a refused call leaves the host's
            // buffer untouched.
            char text[64] = "kept";
            EXPECT_EQ(fx.dispatch(opcode, index, 0, text), 0);
            EXPECT_STREQ(text, "kept");
        }
        EXPECT_EQ(fx.dispatch(vst::effCanBeAutomated, index), 0);
        vst::VstParameterProperties props{};
        EXPECT_EQ(fx.dispatch(vst::effGetParameterProperties, index, 0, &props), 0);
        EXPECT_EQ(fx.dispatch(vst::effString2Parameter, index, 0, const_cast<char*>("1")), 0);
        EXPECT_EQ(fx.effect->getParameter(fx.effect, index), 0.0f);
        // Returns nothing to compare; the call only has to come back.
        fx.effect->setParameter(fx.effect, index, 0.5f);
    }
    // The last valid index still answers, so the bounds check is not one too strict.
    EXPECT_EQ(fx.text(vst::effGetParamName, 327), "Vis Step 16");
}

TEST(TessalineRecord, NullPointersAndMalformedTextChangeNothing)
{
    const TessalineEffect fx;
    tessaline::Tessaline& t = fx.instrument();
    // Starts after effOpen and effClose, because closing would destroy the effect in use. Sample
    // rate and block size are skipped since they carry their data in other arguments, and the
    // zeros passed here would be real settings. The results are not compared: getting through the
    // sweep is the check.
    for (int32_t opcode = 2; opcode <= vst::kLastOpcode; ++opcode) {
        if (opcode == vst::effSetSampleRate || opcode == vst::effSetBlockSize) continue;
        fx.dispatch(opcode, 0, 0, nullptr, 0.0f);
    }
    EXPECT_EQ(fx.dispatch(vst::effSetChunk, 0, 100, nullptr), 0);

    const int32_t pick = t.param.pickMode;
    // Read after the sweep, which includes effSetProgram with value 0 and so loads Init.
    const float before = fx.effect->getParameter(fx.effect, pick);
    // A choice is accepted only by its full, exact name: wrong case, outer spaces, the choice's
    // number and longer text are all refused. "Shuffle" itself then selects choice 2.
    for (const char* text : {"", "shuffle", "Shuffle ", " Shuffle", "2", "Bar Shuffle!"}) {
        EXPECT_EQ(fx.dispatch(vst::effString2Parameter, pick, 0, const_cast<char*>(text)), 0) << text;
    }
    EXPECT_EQ(fx.effect->getParameter(fx.effect, pick), before);
    EXPECT_EQ(fx.dispatch(vst::effString2Parameter, pick, 0, const_cast<char*>("Shuffle")), 1);
    EXPECT_EQ(t.plainValue(pick), 2.0f);

    const int32_t level = t.param.slots[0].level;
    // Text without a number is refused, while a number followed by its unit is accepted.
    for (const char* text : {"", "dB", "-", "abc"}) {
        EXPECT_EQ(fx.dispatch(vst::effString2Parameter, level, 0, const_cast<char*>(text)), 0) << text;
    }
    EXPECT_EQ(fx.dispatch(vst::effString2Parameter, level, 0, const_cast<char*>("-7.25 dB")), 1);
    EXPECT_FLOAT_EQ(t.plainValue(level), -7.25f);
}

TEST(TessalineRecord, CarelessNormalisedValuesAreClampedForEveryParameter)
{
    const TessalineEffect fx;
    const tessaline::Tessaline& t = fx.instrument();
    struct Case {
        float written;
        float stored;
    };
    // NaN compares false with everything, so an ordinary range check can let it through; it has to
    // end as 0.
    const Case cases[] = {{1.7f, 1.0f}, {-3.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const Case& c : cases) {
        for (int32_t i = 0; i < 328; ++i) {
            fx.effect->setParameter(fx.effect, i, c.written);
            ASSERT_EQ(fx.effect->getParameter(fx.effect, i), c.stored) << t.params[std::size_t(i)].id;
            const std::string shown = fx.text(vst::effGetParamDisplay, i);
            // Stored values here are only 0 or 1, so the text must be that of the parameter's
            // minimum or maximum.
            std::string expected = mpc::defaultText(t.params[std::size_t(i)], c.stored == 1.0f ? t.params[std::size_t(i)].max : t.params[std::size_t(i)].min);
            // The preset parameter shows a number and a name instead of the default text.
            if (i == t.param.preset) expected = c.stored == 1.0f ? "40 Chip: Overworld Theme" : "1 Galaxy Bells";
            EXPECT_EQ(shown, expected) << t.params[std::size_t(i)].id;
        }
    }
}

TEST(TessalineRecord, RendersSilenceAndStoresTheRate)
{
    const TessalineEffect fx;
    // Rate and block size go in before the effect is switched on. The hold-off then reads 96000,
    // two seconds at 48000; the initial rate would give 88200.
    fx.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    fx.dispatch(vst::effSetBlockSize, 0, 64);
    fx.dispatch(vst::effMainsChanged, 0, 1);
    EXPECT_EQ(fx.instrument().instrumentSampleRate, 48000.0);
    EXPECT_EQ(fx.instrument().visualHoldOff, 96000);

    // The buffers start at 0.5, so the zeros must have been written by the call. No note has been
    // sent, and the input pointer is null because the instrument has no inputs.
    std::vector<float> left(64, 0.5f), right(64, 0.5f);
    float* outputs[2] = {left.data(), right.data()};
    fx.effect->processReplacing(fx.effect, nullptr, outputs, 64);
    EXPECT_EQ(left, std::vector<float>(64, 0.0f));
    EXPECT_EQ(right, std::vector<float>(64, 0.0f));
}

} // namespace

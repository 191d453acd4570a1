// The effect record, the dispatcher and the parameter calls, driven through the record as a host would.
#include "unit/plugin/TestPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using testing_plugin::host;
using testing_plugin::RecordingEffect;
using testing_plugin::RecordingPlugin;

// Calls an effect record through its function pointers and compares the answers with what the
// plug-in object behind it recorded. A typical test makes its own RecordingEffect, sends opcodes
// with dispatch, then reads the changes, prepare calls and resets through plugin(). Some tests
// alter the plug-in's fields between calls to see which answers follow. The order of calls within
// a test matters, because parameter values, the current program and the prepared state carry over.
// The Entry tests look at creation, where gConstructed counts the plug-ins a factory built.
int gConstructed = 0;

// Makes construction observable: a null result alone would also fit a plug-in that was built and
// then thrown away.
class CountedPlugin : public RecordingPlugin {
public:
    CountedPlugin() { ++gConstructed; }
};

// Answers 0 to the version query as to everything else, which createEffect must take as a reason
// to refuse.
intptr_t silentHost(vst::AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }

TEST(Entry, HostWithoutVersionAnswerGetsNothing)
{
    // The counter is a global and outlives a single run of the test, so it starts from 0 here.
    gConstructed = 0;
    EXPECT_EQ(mpc::createEffect(silentHost, []() -> mpc::Plugin* { return new CountedPlugin(); }), nullptr);
    EXPECT_EQ(gConstructed, 0);
}

TEST(Entry, FailingConstructionGivesNull)
{
    // The exception has to end inside createEffect; if it came through, the test would fail before
    // the comparison. A factory that returns null must lead to the same result.
    EXPECT_EQ(mpc::createEffect(nullptr, []() -> mpc::Plugin* { throw std::runtime_error("no memory"); }), nullptr);
    EXPECT_EQ(mpc::createEffect(nullptr, []() -> mpc::Plugin* { return nullptr; }), nullptr);
}

TEST(Entry, NullCallbackStillGivesAWorkingRecord)
{
    // No callback at all is treated differently from a callback that answers 0: there is nobody to
    // ask for a version, so the record is still made.
    const RecordingEffect fx(nullptr);
    ASSERT_NE(fx.effect, nullptr);
    EXPECT_EQ(fx.plugin().hostCallback, nullptr);
    EXPECT_EQ(fx.dispatch(vst::effGetVendorVersion), 7);
    // Both channel pointers are null, and so is the input array. The block must still reach the
    // plug-in once, with its time info marked invalid because no host can supply it.
    float* outputs[2] = {};
    fx.effect->processReplacing(fx.effect, nullptr, outputs, 16);
    EXPECT_EQ(fx.plugin().processCalls, 1);
    EXPECT_FALSE(fx.plugin().lastBlock.timeInfoValid);
}

TEST(Entry, RecordIsFilledFromThePlugin)
{
    const RecordingEffect fx;
    const vst::AEffect& e = *fx.effect;
    // Creation may ask the host for its version and nothing else.
    ASSERT_EQ(host().calls.size(), 1u);
    EXPECT_EQ(host().calls[0].first, vst::audioMasterVersion);
    EXPECT_EQ(e.magic, 0x56737450);
    EXPECT_NE(e.dispatcher, nullptr);
    EXPECT_EQ(e.process, nullptr);
    EXPECT_NE(e.setParameter, nullptr);
    EXPECT_NE(e.getParameter, nullptr);
    EXPECT_EQ(e.numPrograms, 1);  // no programs: the host still sees one
    EXPECT_EQ(e.numParams, 4);
    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    EXPECT_EQ(e.flags, 0x30);
    EXPECT_EQ(e.resvd1, 0);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.ioRatio, 1.0f);
    // The link runs both ways: the record's functions find the plug-in through object, and the
    // plug-in finds its record through effect, checked at the end of this test.
    EXPECT_EQ(e.object, &fx.plugin());
    EXPECT_EQ(e.user, nullptr);
    EXPECT_EQ(e.uniqueID, 0x54657374);
    EXPECT_EQ(e.version, 7);
    EXPECT_NE(e.processReplacing, nullptr);
    // No double precision entry, in line with effSetProcessPrecision, which SimpleAnswers expects
    // to answer 0 for the value 1.
    EXPECT_EQ(e.processDoubleReplacing, nullptr);
    for (char c : e.future) EXPECT_EQ(c, 0);
    EXPECT_EQ(fx.plugin().effect, fx.effect);
}

TEST(Dispatcher, OpcodesOutsideTheTableAndAMissingObjectAnswerZero)
{
    const RecordingEffect fx;
    for (int32_t opcode : {-1, 0, 80, 1000}) EXPECT_EQ(fx.dispatch(opcode), 0) << opcode;
    EXPECT_EQ(fx.dispatch(vst::effGetVstVersion), 2400);

    // A copy loses its object pointer, so the record held by fx stays whole and its plug-in can be
    // checked afterwards.
    vst::AEffect orphan = *fx.effect;
    orphan.object = nullptr;
    EXPECT_EQ(orphan.dispatcher(&orphan, vst::effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(orphan.getParameter(&orphan, 0), 0.0f);
    orphan.setParameter(&orphan, 0, 1.0f);
    // Filled with ones because a function that cleared the outputs for a missing plug-in would
    // otherwise go unnoticed. Both channels share the one buffer.
    float left[4] = {1, 1, 1, 1};
    float* outputs[2] = {left, left};
    orphan.processReplacing(&orphan, nullptr, outputs, 4);
    EXPECT_EQ(left[0], 1.0f);
    EXPECT_EQ(fx.plugin().processCalls, 0);
}

// An empty list behaves like one program at index 0, matching the numPrograms of 1 in the record.
// Indices 1 and -1 fail, and selecting program 0 touches no parameter since there are no values to
// load.
TEST(Dispatcher, EmptyProgramListReportsDefault)
{
    const RecordingEffect fx;
    char text[32] = "unchanged";
    fx.dispatch(vst::effGetProgramName, 0, 0, text);
    EXPECT_STREQ(text, "Default");
    std::strcpy(text, "unchanged");
    EXPECT_EQ(fx.dispatch(vst::effGetProgramNameIndexed, 0, 0, text), 1);
    EXPECT_STREQ(text, "Default");
    EXPECT_EQ(fx.dispatch(vst::effGetProgramNameIndexed, 1, 0, text), 0);
    EXPECT_EQ(fx.dispatch(vst::effGetProgramNameIndexed, -1, 0, text), 0);
    EXPECT_EQ(fx.dispatch(vst::effSetProgram, 0, 0), 0);
    EXPECT_TRUE(fx.plugin().changes.empty());
}

TEST(Dispatcher, ProgramsLoadEveryValueThroughTheHook)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    p.programs.push_back({"First", {-6.0f, 3.0f, 1.0f, 2.0f}});
    // Holds two values for four parameters, so the other two must keep what they had and cause no
    // hook call.
    p.programs.push_back({"A program name longer than twenty-four", {100.0f, 2.4f}});  // short and out of range

    EXPECT_EQ(fx.dispatch(vst::effSetProgram, 0, 1), 0);
    EXPECT_EQ(fx.dispatch(vst::effGetProgram), 1);
    ASSERT_EQ(p.changes.size(), 2u);  // only as many values as the program holds
    EXPECT_EQ(p.changes[0].first, 0);
    EXPECT_FLOAT_EQ(p.changes[0].second, 12.0f);  // clamped to the range
    // The program says 2.4, but the hook gets 2, the value read back from what was stored and not
    // the program's own number.
    EXPECT_EQ(p.changes[1].second, 2.0f);          // the hook sees the value after the round trip
    EXPECT_EQ(p.stateDirty.load(), 1);

    char text[32];
    // The filler leaves no stray zero byte that could end the string in place of a written
    // terminator.
    std::memset(text, 'x', sizeof text);
    fx.dispatch(vst::effGetProgramName, 0, 0, text);
    // 24 characters survive and the terminator follows at text[24], so the buffer needs 25 bytes.
    EXPECT_STREQ(text, "A program name longer th");
    // Asking for a name by index does not select that program: the current one is still 1 at the
    // end of the test.
    EXPECT_EQ(fx.dispatch(vst::effGetProgramNameIndexed, 0, 0, text), 1);
    EXPECT_STREQ(text, "First");
    // Without a buffer the call still tells whether the index exists.
    EXPECT_EQ(fx.dispatch(vst::effGetProgramNameIndexed, 1, 0, nullptr), 1);
    EXPECT_EQ(fx.dispatch(vst::effGetProgramNameIndexed, 2, 0, text), 0);

    // Cleared so that a bad index that loads something would show up. On 64-bit hosts the last
    // value is 1 << 40; cut to 32 bits before the range check it would become 0 and load First. On
    // 32-bit hosts the shift is 8 and gives 256, which is simply out of range.
    p.changes.clear();
    // On 64-bit hosts the last one is a number whose low 32 bits are 0.
    for (intptr_t bad : {intptr_t(-1), intptr_t(2), intptr_t(1) << (sizeof(intptr_t) * 8 - 24)}) fx.dispatch(vst::effSetProgram, 0, bad);
    EXPECT_TRUE(p.changes.empty());
    EXPECT_EQ(fx.dispatch(vst::effGetProgram), 1);
}

TEST(Dispatcher, ParameterWritesClampCarelessValues)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    struct Case {
        float written;
        float stored;
        float plain;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Gain runs from -60 to 12, so 0.5 becomes -60 + 0.5 * 72 = -24. Infinity clamps like any
    // large number. NaN fails every ordered comparison, so a plain pair of limit checks could let
    // it through; it has to end up as 0.
    const Case cases[] = {{0.5f, 0.5f, -24.0f}, {1.7f, 1.0f, 12.0f}, {-3.0f, 0.0f, -60.0f}, {nan, 0.0f, -60.0f},
                          {std::numeric_limits<float>::infinity(), 1.0f, 12.0f}};
    for (const Case& c : cases) {
        p.changes.clear();
        fx.effect->setParameter(fx.effect, RecordingPlugin::kGain, c.written);
        EXPECT_EQ(fx.effect->getParameter(fx.effect, RecordingPlugin::kGain), c.stored) << c.written;
        // A clamped write still calls the hook, exactly once, and with the plain value of what was
        // stored.
        ASSERT_EQ(p.changes.size(), 1u);
        EXPECT_FLOAT_EQ(p.changes[0].second, c.plain) << c.written;
    }
    p.changes.clear();
    // With four parameters, -1 and 4 are the nearest indices outside. Such a write must neither be
    // stored nor reach the hook, and such a read gives 0.
    fx.effect->setParameter(fx.effect, -1, 0.5f);
    fx.effect->setParameter(fx.effect, 4, 0.5f);
    EXPECT_TRUE(p.changes.empty());
    EXPECT_EQ(fx.effect->getParameter(fx.effect, -1), 0.0f);
    EXPECT_EQ(fx.effect->getParameter(fx.effect, 4), 0.0f);
}

TEST(Dispatcher, ParameterTextsAreCutAndBadIndicesWriteNothing)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    p.params[RecordingPlugin::kGain].name = "A parameter name of more than thirty-one letters";
    char text[64];
    std::memset(text, 'x', sizeof text);
    fx.dispatch(vst::effGetParamName, RecordingPlugin::kGain, 0, text);
    // 31 characters and the terminator fill 32 bytes, so text[32] is the first byte that must stay
    // untouched.
    EXPECT_EQ(std::strlen(text), 31u);
    EXPECT_EQ(text[32], 'x');

    fx.dispatch(vst::effGetParamLabel, RecordingPlugin::kGain, 0, text);
    EXPECT_STREQ(text, "dB");
    // 60/72 of the range is -60 + 60 = 0 dB. Should float rounding land just below zero, the text
    // must still have no minus sign.
    fx.effect->setParameter(fx.effect, RecordingPlugin::kGain, 60.0f / 72.0f);
    fx.dispatch(vst::effGetParamDisplay, RecordingPlugin::kGain, 0, text);
    EXPECT_STREQ(text, "0.0");
    fx.dispatch(vst::effGetParamDisplay, RecordingPlugin::kSteps, 0, text);
    EXPECT_STREQ(text, "Step count 4");  // the plug-in's own text wins
    fx.dispatch(vst::effGetParamDisplay, RecordingPlugin::kMode, 0, text);
    // Soft is 0 and Shuffle is 2 in StringToParameter, so Hard is choice 1, the value Mode starts
    // with.
    EXPECT_STREQ(text, "Hard");

    for (int32_t opcode : {vst::effGetParamName, vst::effGetParamLabel, vst::effGetParamDisplay}) {
        for (int32_t index : {-1, 4}) {
            // A refused call must leave the host's text alone, not even emptying it, so the old
            // content is compared.
            std::strcpy(text, "kept");
            EXPECT_EQ(fx.dispatch(opcode, index, 0, text), 0);
            EXPECT_STREQ(text, "kept");
        }
        EXPECT_EQ(fx.dispatch(opcode, 0, 0, nullptr), 0);
    }
    EXPECT_EQ(fx.dispatch(vst::effCanBeAutomated, RecordingPlugin::kGain), 1);
    // Bypass exists but is not automatable. The answer is the same 0 as for an index outside the
    // list.
    EXPECT_EQ(fx.dispatch(vst::effCanBeAutomated, RecordingPlugin::kBypass), 0);
    EXPECT_EQ(fx.dispatch(vst::effCanBeAutomated, 4), 0);
    EXPECT_EQ(fx.dispatch(vst::effCanBeAutomated, -1), 0);
}

TEST(Dispatcher, ExceptionsStayInsideThePlugin)
{
    const RecordingEffect fx;
    // Makes the plug-in's text function throw. The dispatcher has to turn that into the answer 0,
    // and the record must go on working, as the version query shows.
    fx.plugin().throwFromText = true;
    char text[32] = "kept";
    EXPECT_EQ(fx.dispatch(vst::effGetParamDisplay, RecordingPlugin::kGain, 0, text), 0);
    EXPECT_EQ(fx.dispatch(vst::effGetVstVersion), 2400);
}

TEST(Dispatcher, StringToParameter)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    struct Case {
        int32_t index;
        const char* text;
        intptr_t result;
        float plain;  // the plain value afterwards
    };
    // The rows run in order on one plug-in. After a refused text the plain value is the one left
    // by the last accepted row: "shuffle" keeps 2 from "Shuffle", and "dB" keeps -6.5 from
    // "-6.5dB". Moving rows changes what they must expect. A choice has to match its whole text,
    // including case and trailing space, while a number may be followed by other text. Accepted
    // numbers are then fitted to the parameter: 1e30 clamps to 12 and 7.4 rounds to 7.
    const Case cases[] = {
        {RecordingPlugin::kMode, "Shuffle", 1, 2.0f},
        {RecordingPlugin::kMode, "shuffle", 0, 2.0f},
        {RecordingPlugin::kMode, "Shuffle ", 0, 2.0f},
        {RecordingPlugin::kMode, "", 0, 2.0f},
        {RecordingPlugin::kMode, "Soft", 1, 0.0f},
        {RecordingPlugin::kGain, "-6.5dB", 1, -6.5f},
        {RecordingPlugin::kGain, "dB", 0, -6.5f},
        {RecordingPlugin::kGain, "", 0, -6.5f},
        {RecordingPlugin::kGain, "1e30", 1, 12.0f},
        {RecordingPlugin::kGain, "nan", 1, -60.0f},  // NaN counts as the low end
        {RecordingPlugin::kSteps, "7.4", 1, 7.0f},
        {RecordingPlugin::kBypass, "1", 1, 1.0f},
    };
    for (const Case& c : cases) {
        // The dispatcher takes a writable pointer, so the literal is copied into a local array
        // first.
        char text[32];
        std::strcpy(text, c.text);
        EXPECT_EQ(fx.dispatch(vst::effString2Parameter, c.index, 0, text), c.result) << c.text;
        EXPECT_FLOAT_EQ(p.plainValue(c.index), c.plain) << c.text;
    }
    EXPECT_EQ(fx.dispatch(vst::effString2Parameter, RecordingPlugin::kGain, 0, nullptr), 0);
    EXPECT_EQ(fx.dispatch(vst::effString2Parameter, 4, 0, const_cast<char*>("1")), 0);
    EXPECT_EQ(fx.dispatch(vst::effString2Parameter, -1, 0, const_cast<char*>("1")), 0);
}

TEST(Dispatcher, ParameterProperties)
{
    const RecordingEffect fx;
    vst::VstParameterProperties props;
    // The pattern exposes fields the call does not set: an untouched label or step would read as
    // 0x55 bytes instead of the expected value.
    std::memset(&props, 0x55, sizeof props);
    ASSERT_EQ(fx.dispatch(vst::effGetParameterProperties, RecordingPlugin::kSteps, 0, &props), 1);
    EXPECT_STREQ(props.label, "Steps");
    EXPECT_STREQ(props.shortLabel, "Steps");
    EXPECT_EQ(props.flags, vst::kVstParameterUsesIntegerMinMax | vst::kVstParameterUsesIntStep);
    EXPECT_EQ(props.minInteger, -3);  // truncated toward zero
    EXPECT_EQ(props.maxInteger, 16);
    EXPECT_EQ(props.stepInteger, 1);
    EXPECT_EQ(props.largeStepInteger, 1);
    EXPECT_EQ(props.stepFloat, 0.0f);
    EXPECT_EQ(props.categoryLabel[0], 0);

    ASSERT_EQ(fx.dispatch(vst::effGetParameterProperties, RecordingPlugin::kBypass, 0, &props), 1);
    EXPECT_EQ(props.flags, vst::kVstParameterIsSwitch);
    // The structure still holds the 16 from the Steps call, so 0 proves that maxInteger is reset
    // for a switch as well.
    EXPECT_EQ(props.maxInteger, 0);

    ASSERT_EQ(fx.dispatch(vst::effGetParameterProperties, RecordingPlugin::kMode, 0, &props), 1);
    EXPECT_EQ(props.minInteger, 0);
    EXPECT_EQ(props.maxInteger, 2);

    // 80 letters overflow both labels: 63 and 7 characters remain, each with room for its
    // terminator.
    fx.plugin().params[RecordingPlugin::kGain].name = std::string(80, 'g');
    ASSERT_EQ(fx.dispatch(vst::effGetParameterProperties, RecordingPlugin::kGain, 0, &props), 1);
    EXPECT_EQ(props.flags, 0);
    EXPECT_EQ(std::strlen(props.label), 63u);
    EXPECT_STREQ(props.shortLabel, "ggggggg");

    EXPECT_EQ(fx.dispatch(vst::effGetParameterProperties, 4, 0, &props), 0);
    EXPECT_EQ(fx.dispatch(vst::effGetParameterProperties, -1, 0, &props), 0);
    EXPECT_EQ(fx.dispatch(vst::effGetParameterProperties, 0, 0, nullptr), 0);
}

TEST(Dispatcher, PinProperties)
{
    const RecordingEffect fx;
    // The record was filled with two outputs at creation. Pin 2 is found below, so the answers
    // come from the plug-in's current count and not from the record.
    fx.plugin().numOutputs = 3;
    struct Case {
        int32_t opcode;
        int32_t index;
        const char* label;
        const char* shortLabel;
        int32_t flags;
    };
    // Pins pair up from index 0. The first of a complete pair has flags 3 and its partner has 1.
    // With three outputs, pin 2 would open a second pair but has no partner, so it gets 1 too.
    const Case cases[] = {
        {vst::effGetOutputProperties, 0, "Out 1", "Out1", 3},
        {vst::effGetOutputProperties, 1, "Out 2", "Out2", 1},
        {vst::effGetOutputProperties, 2, "Out 3", "Out3", 1},  // last of an odd count: no partner
        {vst::effGetInputProperties, 0, "In 1", "In1", 3},
        {vst::effGetInputProperties, 1, "In 2", "In2", 1},
    };
    for (const Case& c : cases) {
        vst::VstPinProperties pin;
        std::memset(&pin, 0x55, sizeof pin);
        ASSERT_EQ(fx.dispatch(c.opcode, c.index, 0, &pin), 1);
        EXPECT_STREQ(pin.label, c.label);
        EXPECT_STREQ(pin.shortLabel, c.shortLabel);
        EXPECT_EQ(pin.flags, c.flags);
        EXPECT_EQ(pin.arrangementType, 0);
        EXPECT_EQ(pin.future[0], 0);
    }
    vst::VstPinProperties pin;
    EXPECT_EQ(fx.dispatch(vst::effGetOutputProperties, 3, 0, &pin), 0);
    EXPECT_EQ(fx.dispatch(vst::effGetInputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(fx.dispatch(vst::effGetInputProperties, -1, 0, &pin), 0);
    EXPECT_EQ(fx.dispatch(vst::effGetOutputProperties, 0, 0, nullptr), 0);
}

TEST(Dispatcher, IdentityStringsAreCut)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    const std::string longText(100, 'n');
    // The plug-in keeps bare pointers here, so longText must stay alive and unchanged while the
    // calls read them.
    p.name = longText.c_str();
    p.vendor = longText.c_str();
    struct Case {
        int32_t opcode;
        std::size_t length;
    };
    for (const Case c : {Case{vst::effGetEffectName, 32}, Case{vst::effGetVendorString, 64},
                         Case{vst::effGetProductString, 64}}) {
        char text[128];
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(fx.dispatch(c.opcode, 0, 0, text), 1);
        EXPECT_EQ(std::strlen(text), c.length);
        // The terminator sits at text[length], so the byte after it is the first that must be
        // untouched: index 33 for the effect name and 65 for the other two.
        EXPECT_EQ(text[c.length + 1], 'x');
        EXPECT_EQ(fx.dispatch(c.opcode, 0, 0, nullptr), 1);
    }
    // A null name counts as an empty one: the call still answers 1 and overwrites "kept" with an
    // empty string.
    p.name = nullptr;
    char text[40] = "kept";
    EXPECT_EQ(fx.dispatch(vst::effGetEffectName, 0, 0, text), 1);
    EXPECT_STREQ(text, "");
}

TEST(Dispatcher, CapabilitiesOfAnEffect)
{
    const RecordingEffect fx;
    struct Case {
        const char* text;
        intptr_t result;
    };
    // Three answers are possible: 1 for a supported ability, -1 for a known one the plug-in lacks,
    // and 0 for text the dispatcher does not know, the empty string included.
    const Case cases[] = {{"receiveVstEvents", -1}, {"receiveVstMidiEvent", -1}, {"sendVstEvents", -1},
                          {"sendVstMidiEvent", -1}, {"receiveVstTimeInfo", 1},   {"bypass", -1},
                          {"offline", -1},          {"midiProgramNames", 0},     {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(fx.dispatch(vst::effCanDo, 0, 0, const_cast<char*>(c.text)), c.result) << c.text;
    EXPECT_EQ(fx.dispatch(vst::effCanDo), 0);
    EXPECT_EQ(fx.dispatch(vst::effGetPlugCategory), vst::kPlugCategEffect);
    EXPECT_EQ(fx.dispatch(vst::effGetNumMidiInputChannels), 0);
    EXPECT_EQ(fx.dispatch(vst::effGetNumMidiOutputChannels), 0);

    // Set after creation, so the changed answers show that both fields are read at the time of the
    // query.
    fx.plugin().receivesMidi = true;
    fx.plugin().sendsMidi = true;
    EXPECT_EQ(fx.dispatch(vst::effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), 1);
    EXPECT_EQ(fx.dispatch(vst::effCanDo, 0, 0, const_cast<char*>("sendVstEvents")), 1);
    EXPECT_EQ(fx.dispatch(vst::effGetNumMidiInputChannels), 16);
    EXPECT_EQ(fx.dispatch(vst::effGetNumMidiOutputChannels), 16);
}

TEST(Dispatcher, SimpleAnswers)
{
    const RecordingEffect fx;
    EXPECT_EQ(fx.dispatch(vst::effGetTailSize), 99);
    EXPECT_EQ(fx.dispatch(vst::effGetVendorVersion), 7);
    EXPECT_EQ(fx.dispatch(vst::effSetProcessPrecision, 0, 0), 1);
    EXPECT_EQ(fx.dispatch(vst::effSetProcessPrecision, 0, 1), 0);
    EXPECT_EQ(fx.dispatch(vst::effGetChunk, 0, 0, nullptr), 0);
    // A missing event list is accepted and answered with 1, not treated as an error.
    EXPECT_EQ(fx.dispatch(vst::effProcessEvents, 0, 0, nullptr), 1);
    for (int32_t opcode : {vst::effOpen, vst::effSetProgramName, vst::effEditGetRect, vst::effEditOpen,
                           vst::effEditClose, vst::effEditIdle}) {
        EXPECT_EQ(fx.dispatch(opcode), 0) << opcode;
    }
}

TEST(Dispatcher, ResumePreparesOnceAfterEachChange)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    fx.dispatch(vst::effMainsChanged, 0, 1);
    // The second resume finds nothing changed, so it resets the plug-in without preparing it
    // again.
    fx.dispatch(vst::effMainsChanged, 0, 1);
    ASSERT_EQ(p.prepareCalls.size(), 1u);
    EXPECT_EQ(p.prepareCalls[0], std::make_pair(44100.0, int32_t(128)));
    EXPECT_EQ(p.resetCalls, 2);

    fx.dispatch(vst::effMainsChanged, 0, 0);  // suspend does nothing
    EXPECT_EQ(p.resetCalls, 2);

    // The rate travels in the float argument and the block size in the value argument. Either
    // change makes the next resume prepare again with both current settings: first 48000 with the
    // old 128, then 48000 with 512.
    fx.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    fx.dispatch(vst::effMainsChanged, 0, 1);
    fx.dispatch(vst::effSetBlockSize, 0, 512);
    fx.dispatch(vst::effMainsChanged, 0, 1);
    ASSERT_EQ(p.prepareCalls.size(), 3u);
    EXPECT_EQ(p.prepareCalls[1], std::make_pair(48000.0, int32_t(128)));
    EXPECT_EQ(p.prepareCalls[2], std::make_pair(48000.0, int32_t(512)));
    // Four resumes give four resets, whether or not they also prepared.
    EXPECT_EQ(p.resetCalls, 4);
}

TEST(Dispatcher, UnusableSampleRatesAreIgnored)
{
    const RecordingEffect fx;
    RecordingPlugin& p = fx.plugin();
    // Prepares first, so that prepared starts out true and a rate that is wrongly accepted would
    // visibly clear it.
    fx.dispatch(vst::effMainsChanged, 0, 1);
    // 999.9 and 1000001 lie just outside the accepted range; 1000 and 1000000 themselves are
    // accepted further down. NaN and the infinities must be refused as well.
    const float kIgnored[] = {1e-5f, 0.0f, -48000.0f, 999.9f, 1000001.0f, 1e30f,
                              std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    for (const float rate : kIgnored) {
        fx.dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
        EXPECT_EQ(p.sampleRate, 44100.0) << rate;
        EXPECT_TRUE(p.prepared) << rate;
    }
    fx.dispatch(vst::effMainsChanged, 0, 1);
    // Still the one call from the start: refused rates must not cost the plug-in another
    // preparation.
    EXPECT_EQ(p.prepareCalls.size(), 1u);
    for (const float rate : {1000.0f, 1000000.0f, 22050.0f}) {
        fx.dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
        EXPECT_EQ(p.sampleRate, double(rate));
        EXPECT_FALSE(p.prepared) << rate;
    }
}

TEST(Dispatcher, EveryOpcodeSurvivesNullPointersAndBadIndices)
{
    const RecordingEffect fx;
    for (int32_t opcode = vst::kFirstOpcode + 1; opcode <= vst::kLastOpcode; ++opcode) {
        // 4 is one past the last parameter, and the largest int32_t would overflow if code added 1
        // to it before checking the range.
        for (int32_t index : {-1, 0, 4, std::numeric_limits<int32_t>::max()}) {
            fx.dispatch(opcode, index, 0, nullptr, 0.0f);
        }
    }
    // A right answer after the whole sweep shows that the plug-in is still there and usable.
    EXPECT_EQ(fx.dispatch(vst::effGetVstVersion), 2400);
}

} // namespace

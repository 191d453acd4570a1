// The development host against the test synth: loading failures, dispatcher wrappers, transport, MIDI.
#include "PluginHost.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace tessaline {
namespace {

// Loads small test plug-ins through PluginHost and checks what the host reports back, from failed
// loads to rendered audio. Each test that needs a working plug-in loads its own host here, so
// parameters, transport and queued events start afresh. Some tests call the host's wrappers
// directly; others set the transport or queue MIDI, run process and then read the parameters, time
// info or output buffers it leaves behind.
std::unique_ptr<PluginHost> loadTestSynth()
{
    std::string error;
    auto host = PluginHost::load(TEST_SYNTH_PATH, error);
    // ASSERT macros need a function returning void, so this only records the failure; callers
    // assert again before they dereference the host.
    EXPECT_TRUE(host) << error;
    return host;
}

const vst::VstTimeInfo* askTime(PluginHost& host)
{
    // The callback returns the address of the time info as an integer, or 0 when it has none,
    // which becomes a null pointer here.
    const intptr_t answer = PluginHost::hostCallback(host.effect(), vst::audioMasterGetTime, 0, 0, nullptr, 0.0f);
    const vst::VstTimeInfo* info = nullptr;
    std::memcpy(&info, &answer, sizeof(info));
    return info;
}

TEST(PluginHost, LoadFailuresGiveAReasonAndNoHost)
{
    // The process id keeps test runs going on at the same time from sharing the file.
    const std::string textFile = testing::TempDir() + "/not_a_plugin_" + std::to_string(getpid()) + ".so";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load.
    std::ofstream(textFile) << "just text\n";
    struct Case { std::string path; const char* reason; };
    // The cases fail at successive stages: no file, a file that is no library, a library without
    // the entry point, and an entry point that returns null.
    const Case cases[] = {
        {"/nonexistent/folder/Plugin.so", "cannot load plug-in"},
        {textFile, "cannot load plug-in"},
        {TEST_SYNTH_NO_ENTRY_PATH, "no VSTPluginMain"},
        {TEST_SYNTH_NULL_PATH, "returned no effect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(PluginHost::load(c.path, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    std::remove(textFile.c_str());
}

TEST(PluginHost, WrapsIdentityAndParameterCalls)
{
    auto host = loadTestSynth();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->effectName(), "Test Synth");
    EXPECT_EQ(host->vendorString(), "Tessaline Tests");
    EXPECT_EQ(host->productString(), "Test Synth Product");
    EXPECT_EQ(host->vendorVersion(), 7);
    EXPECT_EQ(host->vstVersion(), 2400);
    EXPECT_EQ(host->category(), vst::kPlugCategSynth);
    EXPECT_EQ(host->canDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(host->canDo("offline"), -1);
    EXPECT_EQ(host->canDo("somethingElse"), 0);
    EXPECT_EQ(host->numParams(), 4);
    EXPECT_EQ(host->numOutputs(), 2);

    EXPECT_EQ(host->paramName(0), "Gain");
    EXPECT_EQ(host->paramLabel(0), "dB");
    EXPECT_EQ(host->paramDisplay(0), "0.0");
    EXPECT_TRUE(host->canBeAutomated(1));
    EXPECT_FALSE(host->canBeAutomated(2));
    EXPECT_EQ(host->paramName(99), "");  // the plug-in writes nothing: an empty text, not garbage

    vst::VstParameterProperties properties;
    ASSERT_TRUE(host->parameterProperties(1, properties));
    EXPECT_STREQ(properties.label, "Wave");
    EXPECT_EQ(properties.maxInteger, 1);
    EXPECT_FALSE(host->parameterProperties(-1, properties));

    EXPECT_EQ(host->findParameter("Wave"), 1);
    EXPECT_EQ(host->findParameter("tempo seen"), 2);
    EXPECT_EQ(host->findParameter("Volume"), -1);

    EXPECT_TRUE(host->string2parameter(0, "-30 dB"));
    EXPECT_FLOAT_EQ(host->getParameter(0), 0.5f);
    // Refused text must leave the value alone, so the 0.5 set by "-30 dB" is read again.
    EXPECT_FALSE(host->string2parameter(0, "loud"));
    EXPECT_FLOAT_EQ(host->getParameter(0), 0.5f);
    EXPECT_TRUE(host->string2parameter(1, "Square"));
    EXPECT_EQ(host->paramDisplay(1), "Square");
    EXPECT_FALSE(host->string2parameter(1, "square"));

    std::string name;
    EXPECT_EQ(host->programName(), "Only");
    EXPECT_TRUE(host->programNameIndexed(0, name));
    EXPECT_EQ(name, "Only");
    EXPECT_FALSE(host->programNameIndexed(1, name));
}

TEST(PluginHost, ChunkRoundTripAndRejection)
{
    auto host = loadTestSynth();
    ASSERT_TRUE(host);
    host->setParameter(0, 0.25f);
    host->setParameter(1, 1.0f);
    const std::vector<uint8_t> saved = host->getChunk();
    ASSERT_EQ(saved.size(), 12u);
    // Both values move away from the saved ones, so that only the chunk can bring back 0.25 and
    // 1.0.
    host->setParameter(0, 0.75f);
    host->setParameter(1, 0.0f);
    EXPECT_TRUE(host->setChunk(saved));
    EXPECT_FLOAT_EQ(host->getParameter(0), 0.25f);
    EXPECT_FLOAT_EQ(host->getParameter(1), 1.0f);
    // A wrong tag and an empty chunk are both refused, and the gain restored before them must
    // survive.
    EXPECT_FALSE(host->setChunk({'J', 'U', 'N', 'K'}));
    EXPECT_FALSE(host->setChunk({}));
    EXPECT_FLOAT_EQ(host->getParameter(0), 0.25f);
}

TEST(PluginHost, CallbackAnswersVersionAndNothingElseForStrangers)
{
    // A plug-in may ask for the version from its entry point, before its effect exists, so a null
    // effect gets an answer. The other requests here need a known effect and give 0, as does an
    // unknown opcode.
    EXPECT_EQ(PluginHost::hostCallback(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
    EXPECT_EQ(PluginHost::hostCallback(nullptr, vst::audioMasterGetTime, 0, 0, nullptr, 0.0f), 0);
    vst::AEffect stranger{};
    EXPECT_EQ(PluginHost::hostCallback(&stranger, vst::audioMasterGetTime, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(PluginHost::hostCallback(nullptr, vst::audioMasterCurrentId, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(PluginHost::hostCallback(nullptr, 12345, 0, 0, nullptr, 0.0f), 0);
}

TEST(PluginHost, TransportAdvancesWithRenderedFramesWhilePlaying)
{
    auto host = loadTestSynth();
    ASSERT_TRUE(host);
    host->resume(48000.0, 512);
    Transport& transport = host->transport();
    transport.tempo = 90.0;
    transport.timeSigNumerator = 3;
    transport.timeSigDenominator = 4;

    const vst::VstTimeInfo* info = askTime(*host);
    ASSERT_NE(info, nullptr);
    // These flags are expected whether the transport runs or not; playing and changed come on top.
    const int32_t always = vst::kVstPpqPosValid | vst::kVstTempoValid | vst::kVstBarsValid | vst::kVstTimeSigValid;
    EXPECT_EQ(info->flags, always);
    EXPECT_DOUBLE_EQ(info->sampleRate, 48000.0);

    host->process(4800);  // stopped: the position stays
    EXPECT_DOUBLE_EQ(askTime(*host)->ppqPos, 0.0);

    transport.playing = true;
    // Asking for the time uses up the changed flag, so this must be the first request after
    // playing is set.
    info = askTime(*host);
    EXPECT_EQ(info->flags, always | vst::kVstTransportPlaying | vst::kVstTransportChanged);
    EXPECT_EQ(askTime(*host)->flags, always | vst::kVstTransportPlaying);  // changed only once
    // 100 blocks of 512 frames make 51200 frames, about 1.067 s at 48 kHz. At 90 BPM, 1.5 quarters
    // a second, that is 1.6 quarters, still inside the first bar of three.
    for (int i = 0; i < 100; ++i) host->process(512);
    info = askTime(*host);
    EXPECT_DOUBLE_EQ(info->samplePos, 51200.0);
    EXPECT_NEAR(info->ppqPos, 51200.0 / 48000.0 * 1.5, 1e-9);  // 1.6 quarters
    EXPECT_DOUBLE_EQ(info->barStartPos, 0.0);
    EXPECT_DOUBLE_EQ(info->tempo, 90.0);
    EXPECT_EQ(info->timeSigNumerator, 3);
    EXPECT_EQ(info->timeSigDenominator, 4);
    // Bars of 3/4 start at 0, 3 and 6 quarters, so 7.5 lies in the one starting at 6.
    transport.ppqPosition = 7.5;  // in the third bar of 3/4
    EXPECT_DOUBLE_EQ(askTime(*host)->barStartPos, 6.0);
}

TEST(PluginHost, PluginSeesTheTransportAndDisplayRequestsAreCounted)
{
    auto host = loadTestSynth();
    ASSERT_TRUE(host);
    host->resume(44100.0, 256);
    host->transport().tempo = 150.0;
    host->transport().playing = true;
    // The synth's readouts follow the transport only once a block has run, so process comes before
    // each check: 150 / 300 gives 0.5.
    host->process(256);
    EXPECT_FLOAT_EQ(host->getParameter(2), 0.5f);  // tempo / 300
    EXPECT_FLOAT_EQ(host->getParameter(3), 1.0f);
    host->transport().playing = false;
    host->process(256);
    EXPECT_FLOAT_EQ(host->getParameter(3), 0.0f);

    // Compared with the count before, since loading or earlier calls may already have raised it.
    const int before = host->updateDisplayCount();
    host->setParameter(1, 1.0f);
    EXPECT_EQ(host->updateDisplayCount(), before + 1);
}

TEST(PluginHost, QueuedNotesSoundFromTheirFrameAndTheQueueEmpties)
{
    auto host = loadTestSynth();
    ASSERT_TRUE(host);
    host->resume(44100.0, 256);
    // A note-on for frame 100 of a 256-frame block: frames 0 to 99 must be exactly zero, and the
    // energy is summed over the other 156.
    host->queueMidi(100, 0x90, 69, 127);
    EXPECT_EQ(host->queuedEvents(), 1u);
    host->process(256);
    EXPECT_EQ(host->queuedEvents(), 0u);
    for (int ch = 0; ch < 2; ++ch) {
        const float* out = host->output(ch);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(out[i], 0.0f) << "frame " << i;
        double energy = 0.0;
        for (int i = 100; i < 256; ++i) energy += double(out[i]) * out[i];
        EXPECT_GT(energy, 1.0);
    }
    // The note-off falls on frame 0 and this synth has no release, so the whole block must be
    // exactly zero.
    host->queueMidi(0, 0x80, 69, 0);
    host->process(256);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(host->output(0)[i], 0.0f);

    // Blocks longer than the announced size and empty blocks are both served.
    host->queueMidi(0, 0x90, 60, 100);
    // 2000 frames against the announced 256: sound in the last one, 1999, shows that rendering
    // reached the end of the block.
    host->process(2000);
    EXPECT_NE(host->output(1)[1999], 0.0f);
    host->process(0);
}

} // namespace
} // namespace tessaline

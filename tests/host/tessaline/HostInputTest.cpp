// The built Tessaline under a careless host: unusable sample rates, tempos and positions through the VST interface.
#include "PluginHost.h"
#include "common/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace tessaline {
namespace {

constexpr int kBlock = 256;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Render {
    std::vector<float> left;
    float peak = 0.0f;
};

// Resumes at 44.1 kHz with the delay synced at full mix, lets `setUp` act as the host, holds a chord and renders
// `blocks` blocks; `beforeBlock` may change the transport before each one.
Render renderChord(const std::function<void(PluginHost&)>& setUp,
                   const std::function<void(Transport&, int)>& beforeBlock, int blocks)
{
    std::string error;
    auto host = PluginHost::load(TESSALINE_PLUGIN_PATH, error);
    EXPECT_TRUE(host) << error;
    Render render;
    if (!host) return render;
    host->setParameter(host->findParameter("Delay Sync"), 1.0f);
    host->setParameter(host->findParameter("Delay Mix"), 1.0f);
    host->setParameter(host->findParameter("Limiter"), 1.0f);
    host->resume(44100.0, kBlock);
    setUp(*host);
    for (const uint8_t note : {60, 64, 67}) host->queueMidi(0, 0x90, note, 127);
    for (int b = 0; b < blocks; ++b) {
        beforeBlock(host->transport(), b);
        host->process(kBlock);
        for (int i = 0; i < kBlock; ++i) {
            const float l = host->output(0)[i];
            const float r = host->output(1)[i];
            render.left.push_back(l);
            render.peak = std::max({render.peak, std::fabs(l), std::fabs(r)});
        }
    }
    return render;
}

void asHostDid(PluginHost&) {}
void steadyTransport(Transport&, int) {}

// Frames of two renders that differ, for the failure message.
int firstDifference(const Render& a, const Render& b)
{
    for (size_t i = 0; i < std::min(a.left.size(), b.left.size()); ++i)
        if (a.left[i] != b.left[i]) return int(i);
    return a.left.size() == b.left.size() ? -1 : int(std::min(a.left.size(), b.left.size()));
}

TEST(HostInput, UnusableTempoCountsAsNoTempoWhileItLastsAndLeavesNoTrace)
{
    // 250 blocks of a bad tempo (over a second) with the transport stopped, then 120 again.
    constexpr int kBadBlocks = 250;
    constexpr int kBlocks = kBadBlocks + 150;
    const Render clean = renderChord(asHostDid, steadyTransport, kBlocks);
    ASSERT_GT(clean.peak, 0.05f);
    ASSERT_LE(clean.peak, 0.9441f);
    for (const double tempo : {kNaN, kInfinity, -kInfinity, -120.0, 0.0}) {
        const Render bad = renderChord(asHostDid, [tempo](Transport& t, int b) {
            t.tempo = b < kBadBlocks ? tempo : 120.0;
        }, kBlocks);
        EXPECT_EQ(firstDifference(clean, bad), -1) << "tempo " << tempo;
        EXPECT_LE(bad.peak, 0.9441f) << "tempo " << tempo;
    }
}

TEST(HostInput, PositionThatIsNotANumberCountsAsNoPosition)
{
    // The arpeggiator's steps follow the position, the free-running one while there is none.
    const auto arpeggiate = [](PluginHost& host) { host.setParameter(host.findParameter("Arp On"), 1.0f); };
    const auto stopped = [](Transport& t, int) { t.playing = false; };
    const Render clean = renderChord(arpeggiate, stopped, 200);
    ASSERT_GT(clean.peak, 0.05f);
    for (const double position : {kNaN, kInfinity, -kInfinity}) {
        const Render bad = renderChord(arpeggiate, [position](Transport& t, int) {
            t.playing = true;
            t.ppqPosition = position;
        }, 200);
        EXPECT_EQ(firstDifference(clean, bad), -1) << "position " << position;
    }
}

TEST(HostInput, UnusableSampleRatesAreIgnored)
{
    const Render clean = renderChord(asHostDid, steadyTransport, 100);
    ASSERT_GT(clean.peak, 0.05f);
    const float kRates[] = {1e-5f, 0.0f, -44100.0f, 999.0f, 2e6f, 1e30f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const float rate : kRates) {
        const Render bad = renderChord([rate](PluginHost& host) {
            host.dispatch(vst::effMainsChanged, 0, 0);
            host.dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate);
            host.dispatch(vst::effMainsChanged, 0, 1);
        }, steadyTransport, 100);
        EXPECT_EQ(firstDifference(clean, bad), -1) << "rate " << rate;
    }
}

// Desktop hosts install the user's locale; numbers the plug-in reads and writes keep their decimal point.
TEST(HostInput, NumbersInTextsIgnoreTheHostsLocale)
{
    const testing_locale::DecimalCommaLocale locale;
    if (locale.installed.empty()) GTEST_SKIP() << "no decimal-comma locale on this system (scripts/setup.sh makes one)";
    std::string error;
    auto host = PluginHost::load(TESSALINE_PLUGIN_PATH, error);
    ASSERT_TRUE(host) << error;
    const int32_t level = host->findParameter("S1 Level");
    for (const char* text : {"-6.5", "2.5", "-0.5"}) {
        ASSERT_TRUE(host->string2parameter(level, text));
        EXPECT_EQ(host->paramDisplay(level), text);
    }
}

TEST(HostInput, ResumeStartsTheEffectsFromSilence)
{
    std::string error;
    auto host = PluginHost::load(TESSALINE_PLUGIN_PATH, error);
    ASSERT_TRUE(host) << error;
    host->setParameter(host->findParameter("Delay Mix"), 1.0f);
    host->setParameter(host->findParameter("Delay Fdbk"), 1.0f);
    host->setParameter(host->findParameter("Release"), 0.0f);
    host->resume(44100.0, kBlock);
    host->queueMidi(0, 0x90, 60, 127);
    for (int b = 0; b < 20; ++b) host->process(kBlock);
    host->queueMidi(0, 0x80, 60, 0);
    for (int b = 0; b < 20; ++b) host->process(kBlock);  // the voice has ended; the echoes go on
    float tail = 0.0f;
    for (int b = 0; b < 150; ++b) {
        host->process(kBlock);
        for (int i = 0; i < kBlock; ++i) tail = std::max(tail, std::fabs(host->output(0)[i]));
    }
    ASSERT_GT(tail, 0.001f);

    // Suspend and resume with nothing changed in between: nothing needs preparing again.
    host->dispatch(vst::effMainsChanged, 0, 0);
    host->dispatch(vst::effMainsChanged, 0, 1);
    for (int b = 0; b < 200; ++b) {
        host->process(kBlock);
        for (int i = 0; i < kBlock; ++i) {
            ASSERT_EQ(host->output(0)[i], 0.0f) << "block " << b << " frame " << i;
            ASSERT_EQ(host->output(1)[i], 0.0f) << "block " << b << " frame " << i;
        }
    }
}

} // namespace
} // namespace tessaline

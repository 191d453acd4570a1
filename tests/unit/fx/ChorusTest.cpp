// Chorus: the vibrato mode, the modulation depth floor, feedback limits, width and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FxTestSupport.h"

namespace tessaline {
namespace {

using namespace fxtest;

EngineSettings chorusSettings(int32_t mode, float mix)
{
    EngineSettings s = neutralSettings();
    s.chorusMode = mode;
    s.chorusMix = mix;
    return s;
}
TEST(Chorus, VibratoOutputsOnlyTheDelayedSignalAtAnyMix)
{
    const Stereo in = noiseBlock(20000);
    Stereo full = in;
    fxtest::PreparedChain reference;
    fxtest::render(reference, chorusSettings(3, 1.0f), full);
    for (const float mix : {0.002f, 0.3f}) {
        fxtest::PreparedChain chain;
        Stereo io = in;
        fxtest::render(chain, chorusSettings(3, mix), io);
        EXPECT_EQ(full.left, io.left) << mix;
        EXPECT_EQ(full.right, io.right) << mix;
    }
    // An impulse does not come through dry: its first frame is silent.
    fxtest::PreparedChain chain;
    Stereo pulse = fxtest::impulse(16);
    fxtest::render(chain, chorusSettings(3, 0.3f), pulse);
    EXPECT_EQ(0.0f, pulse.left[0]);
    // In the chorus mode the same mix keeps 70 % dry.
    fxtest::PreparedChain chorus;
    Stereo dryPulse = fxtest::impulse(16);
    fxtest::render(chorus, chorusSettings(0, 0.5f), dryPulse);
    EXPECT_FLOAT_EQ(0.7f, dryPulse.left[0]);
}

TEST(Chorus, DepthKnobAtZeroStillModulatesByThreeTenths)
{
    struct Case { int32_t mode; double depthSeconds; int32_t voices; };
    for (const Case c : {Case{0, 0.004, 2}, Case{1, 0.006, 3}, Case{2, 0.003, 1}, Case{4, 0.0015, 2}}) {
        EngineSettings s = chorusSettings(c.mode, 0.5f);
        s.chorusDepth = 0.0f;
        fxtest::PreparedChain chain(48000.0);
        chain.update(s, 120.0);
        EXPECT_DOUBLE_EQ(c.depthSeconds * 0.3 * 48000.0, chain.chorus.depth) << c.mode;
        EXPECT_EQ(c.voices, chain.chorus.voices);
    }
}

TEST(Chorus, FlangerFeedbackIsOffsetAndEveryFeedbackIsLimited)
{
    struct Case { int32_t mode; float knob; double feedback; };
    for (const Case c : {Case{2, 0.0f, 0.3}, Case{2, 0.9f, 0.84}, Case{2, 2.0f, 0.95}, Case{0, 0.5f, 0.5},
                         Case{0, -3.0f, -0.95}}) {
        EngineSettings s = chorusSettings(c.mode, 0.5f);
        s.chorusFb = c.knob;
        Chorus chorus;
        chorus.update(s);
        EXPECT_NEAR(c.feedback, chorus.feedback, 1e-6) << c.mode << " " << c.knob;
    }
}

TEST(Chorus, WidthZeroKeepsAMonoInputMonoAndWidthSplitsIt)
{
    Stereo mono(20000);
    fxtest::Noise noise;
    for (size_t i = 0; i < mono.size(); ++i)
        mono.left[i] = mono.right[i] = noise.next(0.5f);
    for (const float width : {0.0f, 1.0f}) {
        EngineSettings s = chorusSettings(2, 1.0f);   // one flanger voice
        s.chorusWidth = width;
        s.chorusRate = 3.0f;
        fxtest::PreparedChain chain;
        Stereo io = mono;
        fxtest::render(chain, s, io);
        EXPECT_EQ(width == 0.0f, io.left == io.right) << width;
    }
}

TEST(Chorus, StaysBoundedWithFullFeedbackForAMinuteOfNoise)
{
    for (int32_t mode = 0; mode < kNumChorusModes; ++mode) {
        EngineSettings s = chorusSettings(mode, 1.0f);
        s.chorusFb = 1.0f;   // beyond the knob: held at 0.95
        s.chorusRate = 8.0f;
        s.chorusDepth = 1.0f;
        const float peak = peakOverAMinuteOfNoise(s);
        EXPECT_LT(peak, 20.0f) << "mode " << mode;   // the feedback loop gain is at most 0.95
        EXPECT_GT(peak, 0.5f);
    }
}

// At a rate so low that the chorus line holds two samples, every mode still reads inside the line: the output
// stays within what the input and the feedback can give.
TEST(Chorus, EveryModeStaysBoundedAtARateOfTenHertz)
{
    for (int32_t mode = 0; mode < kNumChorusModes; ++mode) {
        Chorus chorus;
        chorus.prepare(10.0);
        chorus.update(chorusSettings(mode, 1.0f));
        Noise noise;
        Stereo io(64);
        for (int block = 0; block < 8; ++block) {
            for (size_t i = 0; i < io.size(); ++i) {
                io.left[i] = noise.next();
                io.right[i] = noise.next();
            }
            chorus.process(io.left.data(), io.right.data(), int32_t(io.size()));
            for (size_t i = 0; i < io.size(); ++i)
                ASSERT_LT(std::max(std::fabs(io.left[i]), std::fabs(io.right[i])), 20.0f) << "mode " << mode;
        }
    }
}

} // namespace
} // namespace tessaline

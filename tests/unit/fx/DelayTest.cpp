// Delay: times for synced, free, spread and ping-pong settings, echo offsets and gains, feedback and the throw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "FxTestSupport.h"

namespace tessaline {
namespace {

using namespace fxtest;

struct TimeCase {
    bool sync;
    int32_t division;
    double tempo;
    float ms;
    bool ping;
    float spread;
    double left, right;   // seconds on the lines
};

TEST(Delay, TimesOfBothLines)
{
    const TimeCase cases[] = {
        {true, 8, 120.0, 0.0f, true, 0.3f, 0.5, 0.75},        // "1/4": ping-pong puts the right at 1.5 t
        {true, 8, 120.0, 0.0f, false, 1.0f, 0.5, 0.625},      // spread 100 %: a quarter longer
        {true, 8, 120.0, 0.0f, false, 0.0f, 0.5, 0.5},
        {true, 0, 400.0, 0.0f, false, 0.0f, 0.01875, 0.01875}, // "1/32" at the fastest tempo
        {true, 11, 40.0, 0.0f, false, 0.0f, 4.0, 4.0},        // "1 Bar" below 60 bpm: held at 4 s
        {true, 11, 40.0, 0.0f, true, 0.0f, 4.0, 4.0},
        {true, 11, 50.0, 0.0f, false, 1.0f, 4.0, 4.0},        // spread beyond 4 s is held on the line
        {true, 9, 100.0, 0.0f, true, 0.0f, 0.9, 1.35},        // "1/4D"
        {true, 99, 120.0, 0.0f, false, 0.0f, 2.0, 2.0},       // out-of-range index: "1 Bar"
        {true, -4, 120.0, 0.0f, false, 0.0f, 0.0625, 0.0625}, // below range: "1/32"
        {false, 8, 120.0, 350.0f, false, 0.0f, 0.35, 0.35},
        {false, 8, 120.0, 2000.0f, true, 0.0f, 2.0, 3.0},
        {false, 8, 120.0, 3.0f, false, 0.0f, 0.01, 0.01},     // at least 10 ms
        // A tempo that is not a number gives the longest time, never a time that is not one.
        {true, 8, std::numeric_limits<double>::quiet_NaN(), 0.0f, true, 0.0f, 4.0, 4.0},
    };
    for (const TimeCase& c : cases) {
        EngineSettings s = neutralSettings();
        s.delaySync = c.sync;
        s.delayTime = c.division;
        s.delayMs = c.ms;
        s.delayPing = c.ping;
        s.delaySpread = c.spread;
        fxtest::PreparedChain chain;
        chain.update(s, c.tempo);
        EXPECT_NEAR(c.left * 44100.0, chain.delay.delayL, 1e-6) << c.division << " at " << c.tempo;
        EXPECT_NEAR(c.right * 44100.0, chain.delay.delayR, 1e-6) << c.division << " at " << c.tempo;
    }
}

TEST(Delay, FeedbackIsAFractionHeldBelow095)
{
    struct Case { float percent; float feedback; };
    for (const Case c : {Case{92.0f, 0.92f}, Case{35.0f, 0.35f}, Case{150.0f, 0.95f}, Case{-10.0f, 0.0f}}) {
        EngineSettings s = neutralSettings();
        s.delayFb = c.percent;
        StereoDelay d;
        float throwAmount = 0.0f;
        d.update(s, 120.0, throwAmount);
        EXPECT_FLOAT_EQ(c.feedback, d.feedbackL) << c.percent;
        EXPECT_FLOAT_EQ(c.feedback, d.feedbackR);
    }
}

TEST(Delay, PingPongEchoesAtTheirOffsetsWithFeedbackGains)
{
    EngineSettings s = neutralSettings();
    s.delayMix = 0.5f;
    s.delayFb = 50.0f;
    s.delayTone = 1.0f;
    s.delayTime = 8;
    s.delayPing = true;   // "1/4" at 120: 22050 samples left, 33075 right, both fed the mono sum
    fxtest::PreparedChain chain;
    Stereo io = fxtest::impulse(70000, 1.0f, 0.0f);
    fxtest::render(chain, s, io, 512);
    const float tone = chain.delay.toneCoefficient;
    const float first = 0.5f * tone * 0.5f;   // mono half, tone low-pass, wet
    EXPECT_EQ(1.0f, io.left[0]);
    EXPECT_EQ(0.0f, io.left[22049]);
    EXPECT_NEAR(first, io.left[22050], 1e-7f);
    EXPECT_NEAR(first * (1.0f - tone), io.left[22051], 1e-7f);   // the tone filter's decay follows
    EXPECT_NEAR(first * 0.5f, io.left[44100], 1e-7f);
    EXPECT_NEAR(first * 0.25f, io.left[66150], 1e-7f);
    EXPECT_EQ(0.0f, io.right[33074]);
    EXPECT_NEAR(first, io.right[33075], 1e-7f);
    EXPECT_NEAR(first * 0.5f, io.right[66150], 1e-7f);
}

TEST(Delay, SpreadLengthensTheRightLineWithoutPingPong)
{
    EngineSettings s = neutralSettings();
    s.delayMix = 1.0f;
    s.delayFb = 0.0f;
    s.delayTone = 1.0f;
    s.delayPing = false;
    s.delaySync = false;
    s.delayMs = 100.0f;
    s.delaySpread = 0.8f;   // right: 120 ms
    fxtest::PreparedChain chain(48000.0);
    Stereo io = fxtest::impulse(8000, 1.0f, 1.0f);
    fxtest::render(chain, s, io, 256);
    const float tone = chain.delay.toneCoefficient;
    EXPECT_NEAR(tone, io.left[4800], 1e-7f);
    EXPECT_NEAR(0.0f, io.right[4800], 1e-7f);
    const double right = chain.delay.delayR;
    EXPECT_NEAR(5760.0, right, 1e-3);
    EXPECT_NEAR(tone, io.right[5760], 1e-4f);   // 0.8f is not exact: a hair of interpolation
}

TEST(Delay, ThrowAddsEchoesAtZeroMixAndFadesPerBlock)
{
    EngineSettings s = neutralSettings();
    s.delayFb = 0.0f;
    s.delayTone = 1.0f;
    s.delayTime = 8;       // "1/4" at 120
    s.delayPing = false;   // left line alone: 22050 samples
    fxtest::PreparedChain chain;
    chain.update(s, 120.0);
    Stereo io = fxtest::impulse(30000, 1.0f, 0.0f);
    chain.throwDelay(0);   // a voice starting on the impulse
    chain.process(io.left.data(), io.right.data(), 256);
    for (size_t start = 256; start < io.size(); start += 256) {
        chain.update(s, 120.0);
        chain.process(io.left.data() + start, io.right.data() + start, int32_t(std::min<size_t>(256, io.size() - start)));
    }
    // The echo at 22050 falls into block 86, whose update saw the throw after 85 decays.
    const float wet = 0.35f * std::pow(0.98f, 85.0f);
    EXPECT_NEAR(chain.delay.toneCoefficient * wet, io.left[22050], 1e-6f);
    EXPECT_EQ(0.0f, io.left[22049]);
}

TEST(Delay, ThrowMidBlockStartsTheLinesAtThatFrame)
{
    EngineSettings s = neutralSettings();
    s.delayFb = 0.0f;
    s.delayTone = 1.0f;
    s.delayPing = false;
    s.delaySync = false;
    s.delayMs = 10.0f;   // 441 samples
    fxtest::PreparedChain chain;
    chain.update(s, 120.0);
    Stereo io(512);
    io.left[10] = 1.0f;    // before the throw: never enters the line
    io.left[100] = 1.0f;   // on the throw's frame: enters
    chain.throwDelay(100);
    chain.process(io.left.data(), io.right.data(), 512);
    Stereo next(600);
    chain.update(s, 120.0);
    chain.process(next.left.data(), next.right.data(), 600);
    EXPECT_EQ(0.0f, io.left[10 + 441]);  // within the first block, after the dry impulses
    EXPECT_NEAR(chain.delay.toneCoefficient * 0.35f, next.left[100 + 441 - 512], 1e-6f);
}

} // namespace
} // namespace tessaline

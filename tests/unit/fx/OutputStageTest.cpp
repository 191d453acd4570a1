// Output stage: width, the cut filters and their bypass, output gain and the limiter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "FxTestSupport.h"

namespace tessaline {
namespace {

using namespace fxtest;

// The tests feed the output stage known signals and compare what comes out with values from a
// formula or a fixed bound. Those that render through a chain start from neutral settings, change
// one or two fields, render a buffer in place and then inspect that same buffer. Each setting gets
// a new chain, so no filter or limiter state leaks in from an earlier one, except in the test
// where carried state is the point. The last test drives the stage directly, in the order prepare,
// update, process.
TEST(OutputStage, CutsBypassExactlyAtTheirThresholds)
{
    struct Case { float lowCut; float highCut; bool bypassed; };
    // The cases close in on each edge: 21 Hz still bypasses the low cut and 21.5 Hz does not;
    // 19900 Hz still bypasses the high cut and 19899 Hz does not.
    const Case cases[] = {
        {20.0f, 20000.0f, true}, {21.0f, 19900.0f, true}, {10.0f, 25000.0f, true},
        {21.5f, 20000.0f, false}, {20.0f, 19899.0f, false},
    };
    for (const Case& c : cases) {
        EngineSettings s = neutralSettings();
        s.lowCut = c.lowCut;
        s.highCut = c.highCut;
        fxtest::PreparedChain chain;
        Stereo io = noiseBlock(4000);
        const Stereo dry = io;
        fxtest::render(chain, s, io);
        // Bypass means equal sample values, not close ones, so a single altered sample in either
        // channel counts as filtered.
        EXPECT_EQ(c.bypassed, dry.left == io.left && dry.right == io.right) << c.lowCut << " " << c.highCut;
    }
}

TEST(OutputStage, LowCutRemovesDcAndHighCutRemovesTheTopOctave)
{
    EngineSettings s = neutralSettings();
    s.lowCut = 200.0f;
    fxtest::PreparedChain chain;
    Stereo dc = fxtest::constantBlock(20000, 0.5f, -0.5f);
    fxtest::render(chain, s, dc);
    EXPECT_NEAR(0.0f, dc.left.back(), 1e-5f);
    EXPECT_NEAR(0.0f, dc.right.back(), 1e-5f);

    s = neutralSettings();
    s.highCut = 1000.0f;
    fxtest::PreparedChain high;
    Stereo nyquist(4000);
    // The sign flips on every sample, which is the highest frequency the rate can carry. The
    // one-pole scales it by about 0.07, so 0.5 comes out near 0.036, well under the 0.08 bound.
    for (size_t i = 0; i < nyquist.size(); ++i)
        nyquist.left[i] = nyquist.right[i] = i % 2 ? 0.5f : -0.5f;
    fxtest::render(high, s, nyquist);
    EXPECT_LT(std::fabs(nyquist.left.back()), 0.08f);   // a one-pole at 1 kHz: about -23 dB at 22 kHz
}

TEST(OutputStage, CutFiltersRunWhileBypassedSoSwitchingOnHasNoTransient)
{
    EngineSettings s = neutralSettings();
    fxtest::PreparedChain chain;
    Stereo dc = fxtest::constantBlock(20000, 0.5f, 0.5f);
    fxtest::render(chain, s, dc);   // bypassed, but the low-pass of the low cut settles on the DC
    s.lowCut = 100.0f;
    Stereo more = fxtest::constantBlock(64, 0.5f, 0.5f);
    fxtest::render(chain, s, more);
    // The very first sample is checked because a low-pass starting from zero would let nearly the
    // whole 0.5 through here.
    EXPECT_NEAR(0.0f, more.left[0], 1e-4f);
}

TEST(OutputStage, WidthZeroIsMonoAndTwoDoublesTheSide)
{
    EngineSettings s = neutralSettings();
    Stereo in = noiseBlock(1000);
    for (const float width : {0.0f, 2.0f, 0.5f}) {
        s.width = width;
        fxtest::PreparedChain chain;
        Stereo io = in;
        fxtest::render(chain, s, io);
        for (size_t i = 0; i < io.size(); ++i) {
            // Width scales only the side. Inputs 0.4 and 0.2 have mid 0.3 and side 0.1, so width 2
            // gives 0.5 and 0.1, and width 0 gives 0.3 twice.
            const float mid = (in.left[i] + in.right[i]) / 2.0f, side = (in.left[i] - in.right[i]) / 2.0f;
            ASSERT_NEAR(mid + side * width, io.left[i], 1e-6f);
            ASSERT_NEAR(mid - side * width, io.right[i], 1e-6f);
            if (width == 0.0f) {
                ASSERT_EQ(io.left[i], io.right[i]);
            }
        }
    }
}

TEST(OutputStage, OutputGainInDecibels)
{
    for (const float db : {-24.0f, -6.0206f, 0.0f, 12.0f}) {
        EngineSettings s = neutralSettings();
        s.output = db;
        fxtest::PreparedChain chain;
        Stereo io(4);
        // Small samples keep even the 12 dB case, a gain of about 3.98, near 0.12 and so far below
        // full scale.
        io.left = {0.01f, -0.02f, 0.03f, 0.0f};
        io.right = io.left;
        fxtest::render(chain, s, io);
        const float gain = std::pow(10.0f, db / 20.0f);
        EXPECT_FLOAT_EQ(0.03f * gain, io.left[2]) << db;
    }
}

TEST(Limiter, CeilingIsMinusHalfADecibel)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &OutputStage::kLimiterCeiling, sizeof bits);
    // The exact bits are pinned, so a constant that is rounded differently fails even when it
    // passes the decibel check below.
    EXPECT_EQ(0x3F71ADF9u, bits);
    EXPECT_NEAR(-0.5, 20.0 * std::log10(double(OutputStage::kLimiterCeiling)), 1e-6);
}

TEST(Limiter, HoldsAFullScaleSquareAtTheCeilingAndNeverExceedsIt)
{
    for (const float db : {0.0f, 12.0f}) {
        EngineSettings s = neutralSettings();
        s.limiter = true;
        s.output = db;
        fxtest::PreparedChain chain;
        Stereo io(44100);
        // The magnitude is constant from the first sample and there is no warm-up, so the limiter
        // must act at once. At 12 dB an unheld gain would give 0.944 * 3.98, about 3.76, which
        // shows that limiting follows the output gain.
        for (size_t i = 0; i < io.size(); ++i)
            io.left[i] = io.right[i] = (i / 50) % 2 ? 1.0f : -1.0f;
        fxtest::render(chain, s, io);
        for (size_t i = 0; i < io.size(); ++i) {
            ASSERT_LE(std::fabs(io.left[i]), OutputStage::kLimiterCeiling * (1.0f + 1e-7f)) << i;
            ASSERT_NEAR(0.944f, std::fabs(io.right[i]), 0.001f) << i;
        }
    }
}

TEST(Limiter, ReleasesAfterAPeak)
{
    EngineSettings s = neutralSettings();
    s.limiter = true;
    fxtest::PreparedChain chain;
    Stereo io(44100);
    io.left[0] = 4.0f;
    for (size_t i = 1; i < io.size(); ++i)
        io.left[i] = 0.5f;
    fxtest::render(chain, s, io);
    // The envelope jumps to 4 on the peak itself, so the gain is the ceiling / 4, about 0.236,
    // with no overshoot.
    EXPECT_NEAR(OutputStage::kLimiterCeiling, io.left[0], 1e-6f);
    EXPECT_LT(io.left[1], 0.5f * OutputStage::kLimiterCeiling / 3.9f);    // still held down right after
    const size_t release80ms = 3528;   // one time constant: the envelope is 0.5 + 3.5 / e
    EXPECT_NEAR(0.5f * OutputStage::kLimiterCeiling / (0.5f + 3.5f / 2.7182817f), io.left[release80ms], 2e-3f);
    // After a second the envelope has fallen below the ceiling, where the gain is exactly 1, hence
    // the exact comparison.
    EXPECT_EQ(0.5f, io.left.back());
}

// The release is a time: one 80 ms time constant spans twice as many samples at twice the rate.
TEST(Limiter, ReleaseTimeIsTheSameInSecondsAtEveryRate)
{
    for (const double rate : {22050.0, 48000.0, 96000.0}) {
        EngineSettings s = neutralSettings();
        s.limiter = true;
        fxtest::PreparedChain chain(rate);
        Stereo io{size_t(rate)};
        io.left[0] = 4.0f;
        for (size_t i = 1; i < io.size(); ++i)
            io.left[i] = 0.5f;
        fxtest::render(chain, s, io);
        const auto expected = [](double seconds) {
            return 0.5f * OutputStage::kLimiterCeiling / (0.5f + 3.5f * float(std::exp(-seconds / 0.08)));
        };
        // The formula holds only while the envelope is above the ceiling. At 0.16 s it is 0.5 +
        // 3.5 / e^2, about 0.974, just over 0.944; a later time would need a gain of 1 instead.
        for (const double seconds : {0.04, 0.08, 0.16}) {
            EXPECT_NEAR(expected(seconds), io.left[size_t(seconds * rate)], 2e-3f) << seconds << " s at " << rate;
        }
    }
}

// The limiter and the cut filters keep working after a frame that is not finite reaches them (the chain's entry
// silences such frames; this is the stage's own guard).
TEST(Limiter, HoldsTheCeilingAfterAFrameThatIsNotFinite)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const float value : bad) {
        // 20 Hz bypasses the low cut and 100 Hz engages it. At 100 Hz each 50-sample plateau sags
        // to about half, from 0.944 to roughly 0.46, which still clears the 0.3 floor below.
        for (const float lowCut : {20.0f, 100.0f}) {
            EngineSettings s = neutralSettings();
            s.limiter = true;
            s.lowCut = lowCut;
            OutputStage stage;
            stage.prepare(44100.0);
            stage.update(s);
            constexpr int32_t kBlock = 64;
            Stereo io(44096);  // whole blocks
            io.left[0] = value;
            for (size_t i = 1; i < io.size(); ++i)
                io.left[i] = io.right[i] = (i / 50) % 2 ? 2.0f : -2.0f;
            for (size_t start = 0; start < io.size(); start += kBlock)
                stage.process(io.left.data() + start, io.right.data() + start, kBlock);
            // The bad frame itself comes out as silence. In the checks that follow, a NaN left in
            // the state would also fail, because its comparisons are false.
            EXPECT_EQ(0.0f, io.left[0]) << value;
            for (size_t i = 1; i < io.size(); ++i)
                ASSERT_LE(std::fabs(io.left[i]), OutputStage::kLimiterCeiling * (1.0f + 1e-7f)) << value << " " << i;
            // From the next block on, the square comes out at the ceiling (the low cut only tilts it).
            for (size_t i = kBlock; i < io.size(); ++i)
                ASSERT_GT(std::fabs(io.right[i]), 0.3f) << value << " " << lowCut << " " << i;
        }
    }
}

} // namespace
} // namespace tessaline

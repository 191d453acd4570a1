// Bit-crush: quantisation, fractional bit depths and the sample-and-hold rate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/FastMath.h"
#include "FxTestSupport.h"

namespace tessaline {
namespace {

using namespace fxtest;

// Checks the bit crusher from two sides. Rendered noise and ramps are compared with what the dry
// input predicts, at full wet mix so no dry signal blurs the result. Bare crushers are only
// updated, and their derived level count and phase increment are read directly.
TEST(BitCrusher, SixteenBitsAtTheHostRateIsPlainQuantisation)
{
    EngineSettings s = neutralSettings();
    s.crushBits = 16.0f;
    s.crushRate = 44100.0f;
    s.crushMix = 1.0f;
    fxtest::PreparedChain chain;
    Stereo io = noiseBlock(5000, 0.9f);
    const Stereo dry = io;
    fxtest::render(chain, s, io, 100);
    for (size_t i = 0; i < io.size(); ++i) {
        ASSERT_EQ(std::round(dry.left[i] * 32768.0f) / 32768.0f, io.left[i]) << i;
        ASSERT_EQ(std::round(dry.right[i] * 32768.0f) / 32768.0f, io.right[i]) << i;
    }
}

TEST(BitCrusher, ContinuousBitDepthQuantisesToFractionalLevels)
{
    // Levels follow 2^(bits - 1): 8 bits give 128 and 3.5 give 2^2.5 = 5.656854. The ends are
    // limited: 0.5 bits gives 1, and 30 gives 2^23, as 24 would.
    struct Case { float bits; float levels; };
    for (const Case c : {Case{8.0f, 128.0f}, Case{3.5f, 5.656854f}, Case{0.5f, 1.0f}, Case{30.0f, 8388608.0f}}) {
        EngineSettings s = neutralSettings();
        s.crushBits = c.bits;
        s.crushMix = 1.0f;
        BitCrusher crush;
        crush.update(s, 44100.0);
        EXPECT_FLOAT_EQ(c.levels, crush.levels) << c.bits;
    }
}

TEST(BitCrusher, HoldsEachValueForRateRatioSamples)
{
    EngineSettings s = neutralSettings();
    s.crushBits = 16.0f;
    s.crushRate = 1000.0f;
    s.crushMix = 1.0f;
    fxtest::PreparedChain chain;
    Stereo io(44100);
    for (size_t i = 0; i < io.size(); ++i)
        io.left[i] = io.right[i] = float(i) / 44100.0f;   // rising ramp: every hold shows as a run
    fxtest::render(chain, s, io, 512);
    std::vector<int> runs;
    int run = 1;
    for (size_t i = 1; i < io.size(); ++i) {
        // Neighbouring holds differ by about 44/44100 = 0.001, some 33 steps of 1/32768, so
        // quantisation cannot merge two holds into one run.
        if (io.left[i] == io.left[i - 1]) {
            ++run;
        } else {
            runs.push_back(run);
            run = 1;
        }
    }
    ASSERT_GT(runs.size(), 900u);
    for (size_t k = 1; k < runs.size(); ++k)
        ASSERT_TRUE(runs[k] == 44 || runs[k] == 45) << "run " << k << " is " << runs[k];
    // The unfinished last hold is never pushed, yet its samples are counted here. Over nearly 1000
    // runs that adds at most about 0.045, within the tolerance.
    EXPECT_NEAR(44.1, double(44100 - runs.front()) / double(runs.size() - 1), 0.05);
}

TEST(BitCrusher, RateBeyondTheHostRateOrBelowTwentyHertzIsLimited)
{
    EngineSettings s = neutralSettings();
    BitCrusher crush;
    s.crushRate = 96000.0f;
    crush.update(s, 44100.0);
    EXPECT_EQ(1.0, crush.phaseIncrement);
    s.crushRate = 1.0f;
    crush.update(s, 44100.0);
    EXPECT_DOUBLE_EQ(20.0 / 44100.0, crush.phaseIncrement);
}

} // namespace
} // namespace tessaline

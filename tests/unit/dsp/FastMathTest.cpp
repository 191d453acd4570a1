// The shared fast maths: the parabolic sine and soft clipper in shape and at their corners, floor and round bit
// for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/FastMath.h"

namespace tessaline {
namespace {

// The two eighth-cycle cases pin the approximation itself: 0.7078125, where the true sine is
// 0.7071068. A million whole cycles change nothing, since a double holds 1000000.125 exactly.
TEST(FastSine, ExactAtQuarterCyclesAndPeriodicInBothDirections)
{
    struct Case { double phase; float expected; };
    const Case cases[] = {
        {0.0, 0.0f}, {0.25, 1.0f}, {0.5, 0.0f}, {0.75, -1.0f}, {1.25, 1.0f}, {-0.25, -1.0f}, {-0.75, 1.0f},
        {0.125, 0.7078125f}, {1000000.125, 0.7078125f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, fastSine(c.phase)) << c.phase;
}

TEST(FastSine, StaysWithinTwoThousandthsOfTheTrueSine)
{
    // Just over two cycles on either side of zero, 997 steps to the cycle. As 997 is odd, no step
    // lands exactly on a quarter-cycle peak.
    for (int i = -2000; i <= 2000; ++i) {
        const double phase = i / 997.0;
        ASSERT_NEAR(std::sin(6.283185307179586 * phase), fastSine(phase), 0.002) << phase;
    }
}

TEST(FloorExact, MatchesStdFloorBitForBit)
{
    // -2147483648.5 must floor to -2147483649, which no int32 holds, and the smallest negative
    // denormal must floor to -1.
    const double special[] = {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 2147483647.5, -2147483648.0, -2147483648.5,
                              3e9, -3e9, 1e300, std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 4.9e-324, -4.9e-324};
    auto same = [](double x) {
        const double a = floorExact(x), b = std::floor(x);
        // Comparing bytes also checks the sign of zero, which == ignores.
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    for (const double x : special)
        EXPECT_TRUE(same(x)) << x;
    EXPECT_TRUE(std::isnan(floorExact(std::numeric_limits<double>::quiet_NaN())));
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // A third of the values lie within about ±4, the rest within about ±300000; the fixed seed
        // repeats them on every run.
        const double x = (double(int64_t(state)) / 9.2e18) * (i % 3 == 0 ? 4.0 : 3e5);
        ASSERT_TRUE(same(x)) << x;
    }
}

TEST(RoundExact, MatchesStdRoundBitForBit)
{
    // 0.49999997f must round to 0, although adding 0.5 to it in float gives 1. From 8388608 (2^23)
    // upwards a float has no fraction left to round.
    const float special[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -2.5f, 0.49999997f, -0.49999997f, 8388607.5f,
                             -8388607.5f, 8388608.0f, -16777217.0f, 3e38f, std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e-45f, -1e-45f};
    auto same = [](float x) {
        const float a = roundExact(x), b = std::round(x);
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    for (const float x : special)
        EXPECT_TRUE(same(x)) << x;
    EXPECT_TRUE(std::isnan(roundExact(std::numeric_limits<float>::quiet_NaN())));
    uint32_t state = 0x2545F491u;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        // The wider range reaches about ±8.6 million, just past 2^23.
        const float x = float(int32_t(state)) * (i % 3 == 0 ? 1e-9f : 4e-3f);
        ASSERT_TRUE(same(x)) << x;
    }
}

TEST(SoftClip, ReachesPlusMinusOneAtThreeAndIsOddAndRising)
{
    EXPECT_EQ(1.0f, softClip(3.0f));
    EXPECT_EQ(1.0f, softClip(1e30f));
    EXPECT_EQ(-1.0f, softClip(-3.5f));
    EXPECT_EQ(0.0f, softClip(0.0f));
    // x(27 + x²)/(27 + 9x²) gives 28/36 at 1 and 108/108 at 3.
    EXPECT_FLOAT_EQ(28.0f / 36.0f, softClip(1.0f));
    float previous = -1.0f;
    for (int i = -300; i <= 300; ++i) {
        const float x = i / 100.0f;
        const float y = softClip(x);
        ASSERT_EQ(-y, softClip(-x));
        ASSERT_GE(y, previous - 1e-7f) << x;   // rising, up to rounding near the flat ends
        previous = y;
    }
}

} // namespace
} // namespace tessaline

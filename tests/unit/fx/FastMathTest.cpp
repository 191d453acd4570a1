// The shared parabolic sine and soft clipper: exact values at the corners, closeness and shape elsewhere.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/FastMath.h"

namespace tessaline {
namespace {

TEST(FastSine, ExactAtQuarterCyclesAndPeriodicInBothDirections)
{
    struct Case { double phase; float expected; };
    // The phase counts cycles, so 0.25 is the positive peak and -0.75 falls on the same point. At
    // an eighth of a cycle the parabolic shape gives 0.7078125 where the true sine is about
    // 0.7071. The double 1000000.125 holds its fraction exactly, so a large phase must give that
    // same value and lose nothing when whole cycles are removed.
    const Case cases[] = {
        {0.0, 0.0f}, {0.25, 1.0f}, {0.5, 0.0f}, {0.75, -1.0f}, {1.25, 1.0f}, {-0.25, -1.0f}, {-0.75, 1.0f},
        {0.125, 0.7078125f}, {1000000.125, 0.7078125f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, fastSine(c.phase)) << c.phase;
}

TEST(FastSine, StaysWithinTwoThousandthsOfTheTrueSine)
{
    for (int i = -2000; i <= 2000; ++i) {
        const double phase = i / 997.0;
        ASSERT_NEAR(std::sin(6.283185307179586 * phase), fastSine(phase), 0.002) << phase;
    }
}

TEST(SoftClip, ReachesPlusMinusOneAtThreeAndIsOddAndRising)
{
    EXPECT_EQ(1.0f, softClip(3.0f));
    EXPECT_EQ(1.0f, softClip(1e30f));
    EXPECT_EQ(-1.0f, softClip(-3.5f));
    EXPECT_EQ(0.0f, softClip(0.0f));
    // This is x(27 + x²) / (27 + 9x²) at 1; the same formula gives 3 · 36 / 108 = 1 at 3.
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

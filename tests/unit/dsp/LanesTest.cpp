// The lane layer against its scalar instances: every kernel, on four lanes of awkward values, gives in each lane
// the bits the float kernel gives, with flushing on (the plug-in's mode, where NEON lanes stand in for the VFP).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/FastMath.h"
#include "dsp/Lanes.h"
#include "plugin/FlushToZero.h"

namespace tessaline {
namespace {

uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Halves and their neighbours, the ends of the fraction range, the clip corners, signed zeros, inf and NaN.
const float kValues[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -2.5f, 0.49999997f, -0.49999997f, 8388607.5f,
                         -8388607.5f, 8388608.0f, 16777215.0f, 2.9999998f, 3.0f, -3.0f, 3.0000002f, -7.25f,
                         1e30f, -1e30f, 0.1f, -123.456f, std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
constexpr int kCount = sizeof kValues / sizeof kValues[0];

template <class Kernel>
void expectLanesMatchScalar(const char* name, Kernel kernel)
{
    ASSERT_EQ(0, kCount % 4);
    for (int i = 0; i < kCount; i += 4) {
        float out[4];
        lanes::store(out, kernel(lanes::load4(kValues + i)));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(bitsOf(kernel(kValues[i + k])), bitsOf(out[k])) << name << " of " << kValues[i + k];
    }
}

TEST(Lanes, KernelsGiveTheScalarBitsInEveryLane)
{
    const mpc::ScopedFlushToZero flush;
    ASSERT_EQ(lanes::kSimd, lanes::lanesExact());
    expectLanesMatchScalar("roundExact", [](auto x) { return roundExact(x); });
    expectLanesMatchScalar("softClip", [](auto x) { return softClip(x); });
    expectLanesMatchScalar("sineParabola", [](auto x) { return sineParabola(x); });
    expectLanesMatchScalar("maxOf", [](auto x) { return lanes::maxOf(x, lanes::abs(x) - x); });
    expectLanesMatchScalar("select", [](auto x) {
        using T = decltype(x);
        return lanes::select(x < lanes::constant<T>(0.25f), lanes::copysign(lanes::constant<T>(2.0f), x), -x);
    });
}

TEST(Lanes, PairsKeepLeftAndRightApart)
{
    const mpc::ScopedFlushToZero flush;
    using namespace lanes;
    const Float2 a = pairOf(1.5f, -2.0f), b = splat2(0.25f);
    const Float2 y = half(a * b + a - b);
    EXPECT_EQ(bitsOf((1.5f * 0.25f + 1.5f - 0.25f) / 2.0f), bitsOf(left(y)));
    EXPECT_EQ(bitsOf((-2.0f * 0.25f + -2.0f - 0.25f) / 2.0f), bitsOf(right(y)));
    const Double2 d = roundToFloat(widen(a) * pairOf(0.1, 0.3));
    EXPECT_EQ(double(float(1.5 * 0.1)), lanes::left(d));
    EXPECT_EQ(double(float(-2.0 * 0.3)), lanes::right(d));
}

} // namespace
} // namespace tessaline

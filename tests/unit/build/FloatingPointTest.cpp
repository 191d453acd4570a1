// Checks that the build keeps floating-point arithmetic exact and reproducible: no fused multiply-add, IEEE NaNs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Volatile so the compiler cannot fold the arithmetic away and has to emit it as the build flags dictate.
template <typename T>
T multiplyAdd(T a, T b, T c)
{
    volatile T va = a, vb = b, vc = c;
    T x = va, y = vb, z = vc;
    return x * y + z;
}

TEST(FloatingPoint, ProductIsRoundedBeforeTheAddition)
{
    // (1 + e)(1 - e) = 1 - e^2 rounds to 1, so adding -1 gives exactly 0; a fused multiply-add gives -e^2.
    const float ef = std::ldexp(1.0f, -13);
    EXPECT_EQ(multiplyAdd(1.0f + ef, 1.0f - ef, -1.0f), 0.0f);
    const double ed = std::ldexp(1.0, -30);
    EXPECT_EQ(multiplyAdd(1.0 + ed, 1.0 - ed, -1.0), 0.0);
}

TEST(FloatingPoint, NaNsAndInfinitiesBehaveAsIeee)
{
    volatile float zero = 0.0f;
    const float nan = zero / zero;
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(std::isinf(1.0f / zero));
    EXPECT_EQ(std::numeric_limits<float>::denorm_min() * zero, 0.0f);
    volatile float tiny = std::numeric_limits<float>::min();
    EXPECT_GT(tiny / 2.0f, 0.0f) << "denormals are flushed to zero";
}

}  // namespace

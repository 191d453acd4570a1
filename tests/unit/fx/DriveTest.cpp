// Drive: the shapers, the type, gains and tone, the skip threshold, the DC blocker and the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/FastMath.h"
#include "FxTestSupport.h"

namespace tessaline {
namespace {

using namespace fxtest;

// Tests the drive in layers: the shaper function alone, then the values an update derives from the
// settings, then audio rendered through a whole chain. The update tests read gains, shape and tone
// coefficient straight from a bare drive, while the render tests depend on state carried from one
// block to the next.
TEST(Drive, ShapersByType)
{
    // The tube shape is lopsided: negative input is scaled by 0.4 before the soft clip and by 1.6
    // after it, so -2 becomes 1.6 * softClip(-0.8), while positive input is soft clipped as it is.
    struct Case { DriveShape shape; float x; float expected; };
    const Case cases[] = {
        {DriveShape::soft, 1.0f, softClip(1.0f)},
        {DriveShape::soft, 5.0f, 1.0f},
        {DriveShape::hard, 0.3f, 0.3f},
        {DriveShape::hard, 2.0f, 1.0f},
        {DriveShape::hard, -7.0f, -1.0f},
        {DriveShape::fold, 1.5707964f, 1.0f},   // a sine of the input in radians: folds back above pi/2
        {DriveShape::fold, 3.1415927f, 0.0f},
        {DriveShape::tube, 2.0f, softClip(2.0f)},
        {DriveShape::tube, -2.0f, 1.6f * softClip(-0.8f)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, driveShaper(c.shape, c.x), 1e-6f) << int(c.shape) << " " << c.x;
}

TEST(Drive, TypeIsTakenModuloFour)
{
    struct Case { int32_t type; int32_t shape; };
    // Negative types wrap upwards, unlike the C++ remainder: -6 % 4 is -2, which must end as 2 to
    // be a valid shape.
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{5, 1}, Case{-1, 3}, Case{-6, 2}}) {
        EngineSettings s = neutralSettings();
        s.driveType = c.type;
        Drive d;
        d.update(s, 44100.0);
        EXPECT_EQ(c.shape, d.shape) << c.type;
    }
}

TEST(Drive, GainsAndToneRange)
{
    EngineSettings s = neutralSettings();
    Drive d;
    s.drive = 1.0f;
    s.driveTone = 0.0f;
    d.update(s, 44100.0);
    EXPECT_FLOAT_EQ(31.0f, d.preGain);
    EXPECT_FLOAT_EQ(1.0f / std::sqrt(31.0f), d.postGain);
    EXPECT_FLOAT_EQ(float(1.0 - std::exp(-6.283185307179586 * 400.0 / 44100.0)), d.toneCoefficient);
    s.drive = 7.0f;   // held at full drive
    s.driveTone = 1.0f;
    d.update(s, 44100.0);
    EXPECT_FLOAT_EQ(31.0f, d.preGain);
    // Solves the one-pole formula 1 - exp(-2 pi f / rate) for f, giving the cutoff in hertz at
    // full tone; tone 0 gave 400 Hz above.
    EXPECT_NEAR(19401.0, -std::log(1.0 - d.toneCoefficient) * 44100.0 / 6.283185307179586, 5.0);
    s.drive = -0.5f;
    d.update(s, 44100.0);
    EXPECT_EQ(1.0f, d.preGain);
    EXPECT_FALSE(d.on);
}

TEST(Drive, AtMostOneThousandthLeavesTheSignalUntouched)
{
    // The threshold itself still counts as off, so 0.001 must pass bit for bit even at full wet
    // mix.
    for (const float amount : {0.0f, 0.001f}) {
        EngineSettings s = neutralSettings();
        s.drive = amount;
        s.driveMix = 1.0f;
        fxtest::PreparedChain chain;
        Stereo io = noiseBlock(3000, 0.9f);
        const Stereo dry = io;
        fxtest::render(chain, s, io);
        EXPECT_EQ(dry.left, io.left) << amount;
        EXPECT_EQ(dry.right, io.right);
    }
}

TEST(Drive, BlocksDcAndMixesDryWet)
{
    EngineSettings s = neutralSettings();
    s.drive = 0.5f;
    s.driveTone = 1.0f;
    s.driveMix = 1.0f;
    fxtest::PreparedChain chain;
    Stereo io = fxtest::constantBlock(20000, 0.4f, -0.4f);
    fxtest::render(chain, s, io);
    EXPECT_NEAR(0.0f, io.left.back(), 1e-4f);
    EXPECT_NEAR(0.0f, io.right.back(), 1e-4f);

    // Reuses the chain so the DC blocker stays settled; a fresh one would still be decaying. The
    // dry share leaves 0.75 * 0.4 = 0.3.
    s.driveMix = 0.25f;   // a quarter of the (now silent) wet, three quarters dry
    Stereo more = fxtest::constantBlock(1000, 0.4f, -0.4f);
    fxtest::render(chain, s, more);
    EXPECT_NEAR(0.3f, more.left.back(), 1e-4f);
    EXPECT_NEAR(-0.3f, more.right.back(), 1e-4f);
}

} // namespace
} // namespace tessaline

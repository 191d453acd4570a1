// Phaser: stage frequencies, the coefficient cadence, the mix and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FxTestSupport.h"

namespace tessaline {
namespace {

using namespace fxtest;

// The tests check the phaser's stage frequency formula directly, then render through a chain and
// read the phase and coefficients inside it. Settings reach the phaser through update, while
// process recomputes the coefficients from the LFO phase on its own sample count.
TEST(Phaser, StageFrequenciesAreKeptBetweenTwentyHertzAndFortyFivePercentOfTheRate)
{
    struct Case { double centre; double m; int32_t stage; double rate; double expected; };
    // Each result is centre * m * (1 + 0.12 * stage), then clamped. Stage 11 at 8000 Hz gives 8000
    // * 2.32 = 18560; with m = 4 stage 0 would reach 32000 and is held at 0.45 * 44100 = 19845; 40
    // * 0.25 = 10 is raised to 20.
    const Case cases[] = {
        {8000.0, 1.0, 0, 44100.0, 8000.0},
        {8000.0, 1.0, 11, 44100.0, 18560.0},
        {8000.0, 4.0, 0, 44100.0, 19845.0},
        {8000.0, 4.0, 11, 96000.0, 43200.0},
        {100.0, 0.25, 1, 44100.0, 28.0},
        {40.0, 0.25, 0, 44100.0, 20.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, Phaser::stageFrequency(c.centre, c.m, c.stage, c.rate), 1e-9)
            << c.centre << " x " << c.m << " stage " << c.stage;
}

TEST(Phaser, TwelvePolesAtTheTopCentreAreHeldAtTheLimitWhileTheLfoPeaks)
{
    EngineSettings s = neutralSettings();
    s.phaserMix = 1.0f;
    s.phaserPoles = 12;
    s.phaserCentre = 8000.0f;
    s.phaserDepth = 1.0f;
    fxtest::PreparedChain chain;
    chain.update(s, 120.0);
    // Set before the first sample is processed, since that sample computes the coefficients from
    // this phase.
    chain.phaser.phase = 0.25;   // left LFO at its top: a sweep factor of 4
    float l = 0.0f, r = 0.0f;
    chain.process(&l, &r, 1);
    const float limit = Phaser::allPassCoefficient(19845.0, 44100.0);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(limit, chain.phaser.coefficientL[i]) << i;
    EXPECT_GT(limit, chain.phaser.coefficientR[0]);   // the right LFO, a quarter cycle on, is near the centre
}

TEST(Phaser, CoefficientsFollowTheLfoEveryThirtyTwoSamplesAcrossBlocks)
{
    EngineSettings s = neutralSettings();
    s.phaserMix = 1.0f;
    s.phaserRate = 7.0f;
    fxtest::PreparedChain chain;
    std::vector<int> changes;
    // Lies outside the range of a stable all-pass coefficient, so the first sample registers as a
    // change.
    float last = 2.0f;
    Stereo io(7);
    // Blocks of 7 do not divide 32, so a counter restarted at each block would give other
    // positions. The 210 samples hold seven multiples of 32, up to 192.
    for (int frame = 0; frame < 7 * 30; frame += 7) {
        chain.update(s, 120.0);
        for (int j = 0; j < 7; ++j) {
            chain.process(&io.left[size_t(j)], &io.right[size_t(j)], 1);
            if (chain.phaser.coefficientL[0] != last)
                changes.push_back(frame + j);
            last = chain.phaser.coefficientL[0];
        }
    }
    EXPECT_EQ((std::vector<int>{0, 32, 64, 96, 128, 160, 192}), changes);
}

TEST(Phaser, HalfMixAlreadyGivesTheFullNotches)
{
    const Stereo in = noiseBlock(8000);
    Stereo half = in, full = in;
    for (auto [mix, io] : {std::pair{0.5f, &half}, std::pair{1.0f, &full}}) {
        EngineSettings s = neutralSettings();
        s.phaserMix = mix;
        fxtest::PreparedChain chain;
        fxtest::render(chain, s, *io);
    }
    EXPECT_EQ(full.left, half.left);
    // Guards against both renders matching merely because the phaser left the input alone.
    EXPECT_NE(in.left, half.left);
}

TEST(Phaser, StaysBoundedWithFullFeedbackForAMinuteOfNoise)
{
    for (const int32_t poles : {2, 12}) {
        for (const float feedback : {0.95f, -0.95f}) {
            EngineSettings s = neutralSettings();
            s.phaserMix = 1.0f;
            s.phaserPoles = poles;
            s.phaserFb = feedback;
            s.phaserDepth = 1.0f;
            s.phaserRate = 8.0f;
            s.phaserCentre = 3000.0f;
            EXPECT_LT(peakOverAMinuteOfNoise(s), 20.0f) << poles << " poles, feedback " << feedback;
        }
    }
}

} // namespace
} // namespace tessaline

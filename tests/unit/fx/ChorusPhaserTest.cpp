// Chorus and phaser: the vibrato mode, modulation depth floor, stage frequencies, coefficient cadence, bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FxTestSupport.h"

namespace tessaline {
namespace {

using fxtest::neutralSettings;
using fxtest::noiseBlock;
using fxtest::Noise;
using fxtest::Stereo;

// The largest output magnitude of a fresh chain fed a minute of full-scale noise at 44.1 kHz.
float peakOverAMinuteOfNoise(const EngineSettings& s)
{
    EffectChain chain;
    chain.prepare(44100.0);
    Noise noise;
    float peak = 0.0f;
    Stereo io(4096);
    // The division truncates to 645 blocks, 2,641,920 frames, which is just short of the full
    // minute.
    for (int block = 0; block < 44100 * 60 / 4096; ++block) {
        for (size_t i = 0; i < io.size(); ++i) {
            io.left[i] = noise.next();
            io.right[i] = noise.next();
        }
        // Rendering works in place, so both channels are refilled with noise before each block.
        // The chain lives outside the loop, so feedback keeps building up across all the blocks.
        fxtest::render(chain, s, io, 4096);
        for (size_t i = 0; i < io.size(); ++i) peak = std::max({peak, std::fabs(io.left[i]), std::fabs(io.right[i])});
    }
    return peak;
}

EngineSettings chorusSettings(int32_t mode, float mix)
{
    EngineSettings s = neutralSettings();
    s.chorusMode = mode;
    s.chorusMix = mix;
    return s;
}

// Mode 3 ignores the mix: a fully wet render is the reference, and lower mixes must match it bit
// for bit. Each render gets a fresh chain, because leftover line contents or a different LFO phase
// would break the exact comparison.
TEST(Chorus, VibratoOutputsOnlyTheDelayedSignalAtAnyMix)
{
    const Stereo in = noiseBlock(20000);
    Stereo full = in;
    EffectChain reference;
    reference.prepare(44100.0);
    fxtest::render(reference, chorusSettings(3, 1.0f), full);
    for (const float mix : {0.002f, 0.3f}) {
        EffectChain chain;
        chain.prepare(44100.0);
        Stereo io = in;
        fxtest::render(chain, chorusSettings(3, mix), io);
        EXPECT_EQ(full.left, io.left) << mix;
        EXPECT_EQ(full.right, io.right) << mix;
    }
    // An impulse does not come through dry: its first frame is silent.
    EffectChain chain;
    chain.prepare(44100.0);
    Stereo pulse = fxtest::impulse(16);
    fxtest::render(chain, chorusSettings(3, 0.3f), pulse);
    EXPECT_EQ(0.0f, pulse.left[0]);
    // In the chorus mode the same mix keeps 70 % dry.
    EffectChain chorus;
    chorus.prepare(44100.0);
    Stereo dryPulse = fxtest::impulse(16);
    fxtest::render(chorus, chorusSettings(0, 0.5f), dryPulse);
    EXPECT_FLOAT_EQ(0.7f, dryPulse.left[0]);
}

TEST(Chorus, DepthKnobAtZeroStillModulatesByThreeTenths)
{
    struct Case { int32_t mode; double depthSeconds; int32_t voices; };
    // Mode 3, the vibrato, is left out of the table. The depth is held in samples: mode 0 at 48
    // kHz with the knob at zero gives 0.004 * 0.3 * 48000 = 57.6.
    for (const Case c : {Case{0, 0.004, 2}, Case{1, 0.006, 3}, Case{2, 0.003, 1}, Case{4, 0.0015, 2}}) {
        EngineSettings s = chorusSettings(c.mode, 0.5f);
        s.chorusDepth = 0.0f;
        EffectChain chain;
        chain.prepare(48000.0);
        chain.update(s, 120.0);
        EXPECT_DOUBLE_EQ(c.depthSeconds * 0.3 * 48000.0, chain.chorus.depth) << c.mode;
        EXPECT_EQ(c.voices, chain.chorus.voices);
    }
}

TEST(Chorus, FlangerFeedbackIsOffsetAndEveryFeedbackIsLimited)
{
    struct Case { int32_t mode; float knob; double feedback; };
    // The rows for mode 2 fit 0.3 + 0.6 * knob: 0.9 gives 0.84, and 2.0 would give 1.5 but is cut
    // to 0.95. Mode 0 takes the knob as it is, within -0.95 to 0.95.
    for (const Case c : {Case{2, 0.0f, 0.3}, Case{2, 0.9f, 0.84}, Case{2, 2.0f, 0.95}, Case{0, 0.5f, 0.5},
                         Case{0, -3.0f, -0.95}}) {
        EngineSettings s = chorusSettings(c.mode, 0.5f);
        s.chorusFb = c.knob;
        Chorus chorus;
        chorus.update(s);
        // The tolerance is needed because the knob is a float, and 0.9f is not exactly 0.9.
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
        EffectChain chain;
        chain.prepare(44100.0);
        Stereo io = mono;
        fxtest::render(chain, s, io);
        // Compares two truth values: at width 0 the channels must be identical to the last bit,
        // and at width 1 they must differ somewhere.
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
        // For input within full scale, a loop gain of 0.95 sums to at most 1 / (1 - 0.95) = 20,
        // which is where the bound comes from.
        EXPECT_LT(peak, 20.0f) << "mode " << mode;   // the feedback loop gain is at most 0.95
        // The lower bound keeps a silent output from passing as a bounded one.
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
        // The chorus is prepared once per mode, so its line and feedback carry over through all
        // 512 frames, many times the length of the line.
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

TEST(Phaser, StageFrequenciesAreKeptBetweenTwentyHertzAndFortyFivePercentOfTheRate)
{
    struct Case { double centre; double m; int32_t stage; double rate; double expected; };
    // Each stage sits 12 % of the swept centre above the one before: stage 11 at 8000 Hz gives
    // 8000 * (1 + 11 * 0.12) = 18560. The result is then clamped: 8000 * 4 = 32000 is held at 0.45
    // * 44100 = 19845, and 40 * 0.25 = 10 is raised to 20.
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
    EffectChain chain;
    chain.prepare(44100.0);
    chain.update(s, 120.0);
    // Set after the update and right before the only frame, so that the first coefficient
    // calculation sees the peak. Even the lowest stage then asks for 32000 Hz, so all twelve land
    // on the same limit.
    chain.phaser.phase = 0.25;   // left LFO at its top: a sweep factor of 4
    float l = 0.0f, r = 0.0f;
    // One silent frame is enough, since the coefficients are worked out on the first frame
    // whatever the input is.
    chain.process(&l, &r, 1);
    const float limit = Phaser::allPassCoefficient(19845.0, 44100.0);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(limit, chain.phaser.coefficientL[i]) << i;
    EXPECT_GT(limit, chain.phaser.coefficientR[0]);   // the right LFO, a quarter cycle on, is near the centre
}

// Blocks of 7 frames do not divide 32, so the second change falls on the fifth frame of the fifth
// block (28 + 4). The countdown must therefore survive both update and process calls; restarting
// it in either would shift the list.
TEST(Phaser, CoefficientsFollowTheLfoEveryThirtyTwoSamplesAcrossBlocks)
{
    EngineSettings s = neutralSettings();
    s.phaserMix = 1.0f;
    s.phaserRate = 7.0f;
    EffectChain chain;
    chain.prepare(44100.0);
    std::vector<int> changes;
    // Lies outside the range of a stable all-pass coefficient, so the very first frame counts as a
    // change and 0 heads the list.
    float last = 2.0f;
    Stereo io(7);
    for (int frame = 0; frame < 7 * 30; frame += 7) {
        chain.update(s, 120.0);
        for (int j = 0; j < 7; ++j) {
            // Running one frame per call shows the exact frame on which a coefficient moves.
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
    // The pairs hold pointers so that the rendered audio ends up in half and full, which are
    // compared after the loop.
    for (auto [mix, io] : {std::pair{0.5f, &half}, std::pair{1.0f, &full}}) {
        EngineSettings s = neutralSettings();
        s.phaserMix = mix;
        EffectChain chain;
        chain.prepare(44100.0);
        fxtest::render(chain, s, *io);
    }
    EXPECT_EQ(full.left, half.left);
    // Without this check a phaser that passed its input through untouched would also satisfy the
    // equality above.
    EXPECT_NE(in.left, half.left);
}

TEST(Phaser, StaysBoundedWithFullFeedbackForAMinuteOfNoise)
{
    // Covers the shortest and longest stage chains with both feedback signs, as the sign decides
    // at which frequencies the loop resonates.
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

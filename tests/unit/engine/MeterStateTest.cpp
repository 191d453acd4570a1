// The output meters: set-up, the 48 dB output scale, the analyser's bands, its phase across blocks, pacing,
// and samples that are not finite numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/MeterState.h"

namespace tessaline::test {
namespace {

// A `MeterState` that never had `setUp` called already works at this rate: several tests below
// measure straight away and still expect figures for 44.1 kHz.
constexpr double kRate = 44100.0;
constexpr double kTwoPi = 6.283185307179586;

std::vector<float> sine(double hz, double amplitude, int32_t frames, double rate = kRate)
{
    std::vector<float> v(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) v[size_t(i)] = float(amplitude * std::sin(kTwoPi * hz * i / rate));
    return v;
}

// Feeds the block to both channels as one call, so a test that needs unequal channels calls the
// member directly.
void measure(MeterState& m, const std::vector<float>& block) { m.measure(block.data(), block.data(), int32_t(block.size())); }

// Band 0 sits at 40 Hz and each next one 0.73 octave higher: band 8 gives 40 x 2^5.84, about 2291
// Hz. For band 11 the formula gives about 10455 Hz, above the 9922.5 Hz at which the set-up test
// expects that band to be held.
double bandCentre(int32_t k) { return 40.0 * std::exp2(0.73 * k); }

TEST(MeterState, SetUpForTheRate)
{
    MeterState m;
    m.setUp(kRate);
    // 33 ms of frames, cut to a whole number: 44100 x 0.033 = 1455.3. The 1584 expected at 48 kHz
    // below follows in the same way.
    EXPECT_EQ(m.visualInterval, 1455);
    EXPECT_FLOAT_EQ(m.peakDecay, float(std::exp(-1.0 / (kRate * 0.3))));
    // The bands run on every second frame, so their 0.18 s time constant and their filter
    // coefficients are worked out at half the rate, 22050 Hz, while the peak decays at the full
    // one.
    EXPECT_FLOAT_EQ(m.bandDecay, float(std::exp(-1.0 / (kRate / 2 * 0.18))));
    EXPECT_FLOAT_EQ(m.bands.g[0], float(std::tan(3.141592653589793 * 40.0 / 22050.0)));
    // The top band is limited to 0.45 of the analyser's Nyquist frequency.
    EXPECT_FLOAT_EQ(m.bands.g[11], float(std::tan(3.141592653589793 * 9922.5 / 22050.0)));
    EXPECT_FLOAT_EQ(m.bandWeight[11], float(std::pow(1.22, 11)));
    EXPECT_FLOAT_EQ(m.bands.a3[5], m.bands.g[5] * m.bands.a2[5]);

    // A rate that is not a positive number keeps the last usable one.
    for (double bad : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // Each round starts again from a usable rate, so the values checked can only be those kept
        // from this call.
        m.setUp(48000.0);
        m.setUp(bad);
        EXPECT_EQ(m.visualInterval, 1584) << bad;
        EXPECT_EQ(m.sampleRate, 48000.0);
    }
    EXPECT_EQ(framesIn(2.0, 44100.0), 88200);
    // A product that is not a number gives 0 frames, and one too large stops at the largest
    // int32_t; converting either directly would be undefined behaviour.
    EXPECT_EQ(framesIn(2.0, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(framesIn(2.0, 1e300), std::numeric_limits<int32_t>::max());
}

TEST(MeterState, OutputLevelOnThe48DecibelScale)
{
    struct Case { double amplitude; int32_t level; };
    // Fifteen steps span 48 dB: -24 dB lies at 24 / 48 x 15 = 7.5 and reads 8, and -3.2 dB at 44.8
    // / 48 x 15 = 14. Amplitudes beyond full scale stay at 15.
    const Case cases[] = {{1.0, 15}, {std::pow(10.0, -24.0 / 20.0), 8}, {0.0, 0}, {2.0, 15},
                          {std::pow(10.0, -48.0 / 20.0), 0}, {std::pow(10.0, -3.2 / 20.0), 14}};
    for (const Case& c : cases) {
        // Fresh meters for each case, because a held peak from a louder case would hide a quieter
        // one.
        MeterState up, down;
        measure(up, std::vector<float>(1, float(c.amplitude)));
        measure(down, std::vector<float>(1, float(-c.amplitude)));
        EXPECT_EQ(up.outputLevel(), c.level) << c.amplitude;
        EXPECT_EQ(down.outputLevel(), c.level) << "negative " << c.amplitude;
    }
    // The louder channel decides, and the meter falls with its 0.3 s decay.
    MeterState m;
    std::vector<float> left(1, 1.0f), right(1, 0.25f);
    m.measure(left.data(), right.data(), 1);
    EXPECT_EQ(m.peakL, 1.0f);
    EXPECT_EQ(m.peakR, 0.25f);
    measure(m, std::vector<float>(13230, 0.0f));  // 0.3 s: one time constant
    EXPECT_NEAR(m.peakL, std::exp(-1.0), 1e-3);
}

TEST(MeterState, ASineLightsItsBandAboveTheOthers)
{
    for (int32_t band : {1, 3, 6, 8}) {
        MeterState m;
        // The tone is quiet because the strict comparison below could not hold if the band and a
        // neighbour both reached the top step. Its 0.3 s outlast the bands' 0.18 s time constant.
        measure(m, sine(bandCentre(band), 0.02, 13230));
        int32_t levels[kNumAnalyserBands];
        for (int32_t k = 0; k < kNumAnalyserBands; ++k) levels[k] = m.spectrumLevel(k);
        for (int32_t k = 0; k < kNumAnalyserBands; ++k) {
            if (k == band) continue;
            EXPECT_LT(levels[k], levels[band]) << "sine in band " << band << ", band " << k;
            if (std::abs(k - band) >= 3) {
                EXPECT_LE(levels[k], levels[band] - 3) << "band " << band << ", band " << k;
            }
        }
    }
    MeterState quiet;
    measure(quiet, std::vector<float>(4410, 0.0f));
    for (int32_t k = 0; k < kNumAnalyserBands; ++k) EXPECT_EQ(quiet.spectrumLevel(k), 0) << k;
    EXPECT_EQ(quiet.spectrumLevel(-1), 0);
    EXPECT_EQ(quiet.spectrumLevel(kNumAnalyserBands), 0);
}

TEST(MeterState, AnalysesEverySecondFrameAcrossBlocks)
{
    const std::vector<float> signal = sine(700.0, 0.5, 1000);
    MeterState whole, pieces;
    measure(whole, signal);
    int32_t start = 0;
    // The sizes add up to 1000. After the first piece of one frame, the next piece must analyse
    // its own first frame; a phase restarted at each call would pick the wrong frames.
    for (int32_t size : {1, 3, 2, 7, 64, 255, 1, 667}) {
        pieces.measure(signal.data() + start, signal.data() + start, size);
        start += size;
    }
    ASSERT_EQ(start, 1000);
    EXPECT_EQ(whole.analyserPhase, pieces.analyserPhase);
    for (int32_t k = 0; k < kNumAnalyserBands; ++k) {
        EXPECT_EQ(whole.bands.ic1[k], pieces.bands.ic1[k]) << k;
        EXPECT_EQ(whole.bands.envelope[k], pieces.bands.envelope[k]) << k;
    }
    // Only every second frame reaches the bands: a single frame after a fresh set-up is not analysed.
    MeterState one;
    const float x = 0.5f;
    one.measure(&x, &x, 1);
    EXPECT_EQ(one.bands.envelope[4], 0.0f);
    one.measure(&x, &x, 1);
    EXPECT_GT(one.bands.envelope[4], 0.0f);
}

TEST(MeterState, PacingAtTheVisualInterval)
{
    MeterState m;
    std::vector<bool> due;
    // Three calls make 1536 frames, the first total to reach 1455, and counting then starts again
    // from zero, so the sixth call is the next one due.
    for (int b = 0; b < 7; ++b) due.push_back(m.pace(512));  // 1455 frames between updates, remainder dropped
    EXPECT_EQ(due, (std::vector<bool>{false, false, true, false, false, true, false}));
    MeterState big;
    for (int b = 0; b < 5; ++b) EXPECT_TRUE(big.pace(2048)) << b;
}

TEST(MeterState, SamplesThatAreNotNumbersNeitherStickNorPoison)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> tone = sine(1000.0, 0.25, 2000);
    MeterState clean, dirty;
    measure(clean, tone);
    measure(dirty, tone);
    std::vector<float> bad = tone;
    // Every third sample is spoilt: odd indices become NaN, even ones alternate between the
    // infinities (0 negative, 6 positive, 12 negative).
    for (size_t i = 0; i < bad.size(); i += 3) bad[i] = i % 2 ? nan : (i % 4 ? inf : -inf);
    std::vector<float> cleaned = bad;
    // The reference states the rule: a sample that is not finite counts as silence, so both meters
    // must end with equal values.
    for (float& x : cleaned) x = std::isfinite(x) ? x : 0.0f;
    measure(dirty, bad);
    measure(clean, cleaned);
    EXPECT_EQ(dirty.peakL, clean.peakL);
    for (int32_t k = 0; k < kNumAnalyserBands; ++k) EXPECT_EQ(dirty.bands.envelope[k], clean.bands.envelope[k]) << k;

    // Two samples at the float limit overflow the mix; the band starts again instead of holding infinity.
    MeterState huge;
    measure(huge, std::vector<float>(64, std::numeric_limits<float>::max()));
    measure(huge, std::vector<float>(44100, 0.0f));
    for (int32_t k = 0; k < kNumAnalyserBands; ++k) {
        EXPECT_TRUE(std::isfinite(huge.bands.ic1[k]) && std::isfinite(huge.bands.envelope[k])) << k;
        EXPECT_GE(huge.spectrumLevel(k), 0);
        EXPECT_LE(huge.spectrumLevel(k), kSpectrumLevelSteps);
    }
    // The peak itself is finite and is not reset: after one second of decay it is still around
    // 1e37, far above full scale.
    EXPECT_EQ(huge.outputLevel(), 15);
}

TEST(MeterState, TinyValuesAreFlushedAndSentValuesForgotten)
{
    MeterState m;
    // The flush goes by magnitude, so the negative state is cleared too, while 0.5 must survive.
    // Decaying values left alone would sink into the denormal range, where arithmetic can be much
    // slower.
    m.peakL = 1e-21f;
    m.bands.ic1[3] = -1e-25f;
    m.bands.ic2[3] = 0.5f;
    m.bands.envelope[3] = 1e-30f;
    m.flushTiny();
    EXPECT_EQ(m.peakL, 0.0f);
    EXPECT_EQ(m.bands.ic1[3], 0.0f);
    EXPECT_EQ(m.bands.ic2[3], 0.5f);
    EXPECT_EQ(m.bands.envelope[3], 0.0f);

    m.sentOut = 9;
    m.sentSlot[7] = 3;
    m.sentSpec[11] = 2;
    m.forgetSent();
    EXPECT_EQ(m.sentOut, kNotSent);
    EXPECT_EQ(m.sentSlot[7], kNotSent);
    EXPECT_EQ(m.sentSpec[11], kNotSent);
}

// The meters' every value, bit for bit, after stereo noise in blocks of odd and even lengths: the processor's
// widest copy of the loop must give what the plain one gave.
TEST(MeterState, NoiseInBlocksGivesTheRecordedValuesBitForBit)
{
    MeterState m;
    m.setUp(kRate);
    uint32_t seed = 12345u;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits, centred on zero, fit a float exactly and give values from -1 up to
        // just below 1. The first draw has seed 87628868, hence (342300 - 8388608) / 8388608,
        // about -0.959.
        return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
    };
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](float x) {
        uint32_t bits;
        // Hashing the bit pattern tells apart even values that compare equal, such as 0 and -0.
        std::memcpy(&bits, &x, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    };
    // The odd lengths make blocks begin on either analyser phase: the 37, 128 and 3 start after an
    // odd number of frames.
    const int32_t blocks[] = {1, 37, 64, 2, 255, 128, 3, 512};
    std::vector<float> left(512), right(512);
    for (int32_t round = 0; round < 4; ++round) {
        for (int32_t n : blocks) {
            // The comma fixes the order of the draws, left before right; swapping them would
            // change the noise and with it the sum.
            for (int32_t j = 0; j < n; ++j) left[size_t(j)] = noise(), right[size_t(j)] = 0.5f * noise();
            m.measure(left.data(), right.data(), n);
            mix(m.peakL), mix(m.peakR);
            for (int32_t k = 0; k < kNumAnalyserBands; ++k)
                mix(m.bands.ic1[k]), mix(m.bands.ic2[k]), mix(m.bands.envelope[k]);
        }
    }
    // The sum depends on the seed, the block lengths and the order of the mixed values, so
    // changing any of these needs a newly recorded value.
    EXPECT_EQ(hash, 15072831306385620435ull);
}

} // namespace
} // namespace tessaline::test

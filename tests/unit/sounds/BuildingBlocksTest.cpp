// The signal building blocks of the built-in sounds: oscillators, filter, envelopes, noise and plucked string.
#include "sounds/Envelopes.h"
#include "sounds/Oscillators.h"
#include "sounds/PluckedString.h"
#include "sounds/RenderNoise.h"
#include "sounds/SoundConstants.h"
#include "sounds/SvfLowPass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

using namespace tessaline::sounds;

TEST(PhaseAccumulator, AdvancesBeforeReadingAndWrapsOnce) {
    PhaseAccumulator phase;
    EXPECT_DOUBLE_EQ(phase.advance(0.4), 0.4);
    EXPECT_DOUBLE_EQ(phase.advance(0.4), 0.8);
    // Compared with a tolerance because 0.8 + 0.4 - 1 is not exact in binary.
    EXPECT_NEAR(phase.advance(0.4), 0.2, 1e-15);  // 1.2 wraps by one subtraction
    PhaseAccumulator exact;
    exact.phase = 0.5;
    EXPECT_EQ(exact.advance(0.5), 0.0);  // reaching exactly 1 wraps to 0
}

TEST(PolyBlep, ResidualOnlyNextToTheWrapAndContinuousAcrossIt) {
    const double dt = 0.01;
    EXPECT_DOUBLE_EQ(polyBlep(0.0, dt), -1.0);
    // Just after the wrap t = 0.005 / 0.01 = 0.5, and the residual is 2t - t * t - 1 = -0.25.
    EXPECT_DOUBLE_EQ(polyBlep(0.005, dt), 2.0 * 0.5 - 0.25 - 1.0);
    EXPECT_EQ(polyBlep(dt, dt), 0.0);
    EXPECT_EQ(polyBlep(0.5, dt), 0.0);
    EXPECT_EQ(polyBlep(1.0 - dt, dt), 0.0);
    // Just before the wrap the residual is u * u + 2u + 1, here 0.25 - 1 + 1 = 0.25.
    EXPECT_NEAR(polyBlep(0.995, dt), 0.25, 1e-12);  // u = -0.5
    EXPECT_NEAR(polyBlep(1.0 - 1e-12, dt), 1.0, 1e-9);
    // The corrected saw runs into the wrap from both sides at 0 instead of jumping from +1 to -1.
    EXPECT_NEAR(blepSaw(1.0 - 1e-12, dt), 0.0, 1e-9);
    EXPECT_NEAR(blepSaw(1e-12, dt), 0.0, 1e-9);
    // Far from the wrap no correction applies, leaving the plain saw 2 * 0.25 - 1.
    EXPECT_DOUBLE_EQ(blepSaw(0.25, dt), -0.5);
}

TEST(BlepPulse, LevelsEdgesAndDuty) {
    const double dt = 0.01;
    // The phase is below the duty here and above it on the next line; both points are more than dt
    // away from an edge, so the levels are exact.
    EXPECT_DOUBLE_EQ(blepPulse(0.1, dt, 0.25), 1.0);
    EXPECT_DOUBLE_EQ(blepPulse(0.6, dt, 0.25), -1.0);
    // Both edges are smoothed through 0: the falling one at the duty, the rising one at the wrap.
    EXPECT_NEAR(blepPulse(0.25 - 1e-12, dt, 0.25), 0.0, 1e-9);
    EXPECT_NEAR(blepPulse(0.25 + 1e-12, dt, 0.25), 0.0, 1e-9);
    EXPECT_NEAR(blepPulse(1e-12, dt, 0.25), 0.0, 1e-9);
    // Over a cycle of a naive-enough step the mean is 2w - 1.
    for (double w : {0.5, 0.25, 0.125}) {
        double sum = 0.0;
        const int n = 10000;
        PhaseAccumulator phase;
        // The step doubles as dt, so the loop covers one full cycle and each edge correction spans
        // a single sample. For duty 0.25 the expected mean is -0.5.
        const double step = 1.0 / n;
        for (int i = 0; i < n; ++i) sum += blepPulse(phase.advance(step), step, w);
        EXPECT_NEAR(sum / n, 2.0 * w - 1.0, 1e-3) << "duty " << w;
    }
}

TEST(QuantisedTriangle, SixteenLevelsFromMinusOneToSevenEighths) {
    std::set<double> levels;
    for (int i = 0; i < 4096; ++i) {
        // The half-step offset keeps the sample points off the exact corners of the triangle at 0
        // and 0.5.
        const double p = (i + 0.5) / 4096.0;
        const double v = quantisedTriangle(p);
        // Holds only for whole multiples of 1/8, the spacing of the levels.
        EXPECT_EQ(v * 8.0, std::floor(v * 8.0));
        levels.insert(v);
    }
    EXPECT_EQ(levels.size(), 16u);
    EXPECT_EQ(*levels.begin(), -1.0);
    EXPECT_EQ(*levels.rbegin(), 0.875);
    // The rising half is 4p - 1, which gives -1 at 0 and 0 at 0.25.
    EXPECT_EQ(quantisedTriangle(0.0), -1.0);
    EXPECT_EQ(quantisedTriangle(0.25), 0.0);
    EXPECT_EQ(quantisedTriangle(0.7), 0.125);  // 3 - 2.8 = 0.2 -> floor(1.6) / 8
}

TEST(NaiveSquare, PositiveInTheFirstHalf) {
    EXPECT_EQ(naiveSquare(0.0, 0.4), 0.4);
    EXPECT_EQ(naiveSquare(0.4999, 0.4), 0.4);
    // The midpoint itself already belongs to the negative half.
    EXPECT_EQ(naiveSquare(0.5, 0.4), -0.4);
}

// Measures the gain by filtering one second of a sine with amplitude 1. Peaks are taken from the
// second half only, after the start-up transient has died away, so the peak is the gain itself.
double sineGain(double hz, double fc, double q, double rate) {
    SvfLowPass lp(q);
    lp.setCutoff(fc, rate);
    double peak = 0.0;
    const int n = static_cast<int>(rate);
    for (int i = 0; i < n; ++i) {
        const double y = lp.process(std::sin(kTwoPi * hz * i / rate));
        if (i > n / 2) peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

TEST(SvfLowPass, UnityAtDcResonanceAtCutoffAndRollOffAbove) {
    const double rate = 44100.0;
    SvfLowPass lp(0.7);
    lp.setCutoff(1000.0, rate);
    double y = 0.0;
    // A constant input must settle at its own value, which is the unity gain at DC.
    for (int i = 0; i < 20000; ++i) y = lp.process(1.0);
    EXPECT_NEAR(y, 1.0, 1e-9);

    EXPECT_NEAR(sineGain(1000.0, 1000.0, 0.707, rate), 0.707, 0.01);  // Butterworth-like: -3 dB at the cutoff
    EXPECT_NEAR(sineGain(1000.0, 1000.0, 6.0, rate), 6.0, 0.1);       // gain Q at the cutoff
    // Two poles: at a warped ratio of 8.985 the gain is 1 / |1 - r^2 + j r / Q| = 1 / 80.7.
    EXPECT_NEAR(sineGain(8000.0, 1000.0, 0.707, rate), 1.0 / 80.7, 0.0005);
}

TEST(SvfLowPass, CutoffClampedToNineTenthsOfNyquist) {
    const double rate = 44100.0;
    SvfLowPass a(1.0), b(1.0);
    // Nine tenths of Nyquist is 0.45 times the rate, or 19845 Hz here. The request for 40000 Hz
    // must end at the same coefficient.
    a.setCutoff(0.45 * rate, rate);
    b.setCutoff(40000.0, rate);
    EXPECT_EQ(a.g, b.g);
    EXPECT_NEAR(a.g, std::tan(0.45 * kWarpPi), 1e-12);
    // The moving-cutoff form is the fixed form with the coefficients taken first.
    SvfLowPass fixed(2.0), moving(2.0);
    fixed.setCutoff(500.0, rate);
    for (int i = 0; i < 100; ++i) {
        const double x = std::sin(0.1 * i);
        // Exact equality is intended: both filters start from the same state and have to perform
        // the same arithmetic on each sample.
        EXPECT_EQ(fixed.process(x), moving.process(x, 500.0, rate));
    }
}

TEST(Envelopes, AttackDecayRampAndHoldRelease) {
    EXPECT_EQ(adEnvelope(0.0, 0.01, 0.2), 0.0);
    EXPECT_DOUBLE_EQ(adEnvelope(0.005, 0.01, 0.2), 0.5);
    EXPECT_EQ(adEnvelope(0.01, 0.01, 0.2), 1.0);
    // 0.21 is 0.2 past the peak at 0.01, exactly one decay time constant.
    EXPECT_DOUBLE_EQ(adEnvelope(0.21, 0.01, 0.2), std::exp(-1.0));

    EXPECT_EQ(attackRamp(0.0, 0.003), 0.0);
    EXPECT_DOUBLE_EQ(attackRamp(0.0015, 0.003), 0.5);
    EXPECT_EQ(attackRamp(1.0, 0.003), 1.0);

    // Held at 1, back to 0 at the release time, up to 1 within a millisecond, then a decay from there.
    EXPECT_EQ(holdRelease(0.8999, 0.9, 0.15), 1.0);
    EXPECT_EQ(holdRelease(0.9, 0.9, 0.15), 0.0);
    // Half a millisecond into the one-millisecond rise gives 0.5. The tolerance absorbs the
    // rounding of 0.9005 - 0.9.
    EXPECT_NEAR(holdRelease(0.9005, 0.9, 0.15), 0.5, 1e-9);
    EXPECT_NEAR(holdRelease(0.901, 0.9, 0.15), 1.0, 1e-9);
    EXPECT_NEAR(holdRelease(0.901 + 0.15, 0.9, 0.15), std::exp(-1.0), 1e-9);
    EXPECT_DOUBLE_EQ(decay(0.3, 0.3), std::exp(-1.0));
}

TEST(RenderNoise, LinearCongruentialSequenceUniformInMinusOneToOne) {
    RenderNoise noise(77);
    // 1664525 * 77 + 1013904223 = 1142072648; >> 9 = 2230610; * 2^-22 - 1
    EXPECT_EQ(noise.next(), static_cast<float>(2230610.0 / 4194304.0 - 1.0));
    EXPECT_EQ(noise.state, 1142072648u);

    // The largest state acts as -1 modulo 2^32, so the next state is the increment minus the
    // multiplier. This pins down the unsigned wrap-around.
    RenderNoise wraps(0xFFFFFFFFu);
    wraps.next();
    EXPECT_EQ(wraps.state, static_cast<uint32_t>(1013904223u - 1664525u));

    double sum = 0.0, sumSquares = 0.0;
    float lo = 1.0f, hi = -1.0f;
    // The seed is fixed, so these statistics come out the same on each run and cannot fail by
    // chance.
    RenderNoise many(renderNoiseSeed(13));
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const float v = many.next();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
        sumSquares += double(v) * v;
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LT(hi, 1.0f);
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    // A uniform distribution on -1 to 1 has a mean square of 1/3.
    EXPECT_NEAR(sumSquares / n, 1.0 / 3.0, 0.01);
    EXPECT_EQ(renderNoiseSeed(0), 77u);
    EXPECT_EQ(renderNoiseSeed(13), 1780u);
}

TEST(PluckedString, PeriodIsTheRoundedRateOverPitch) {
    EXPECT_EQ(PluckedString(kMiddleCHz, 44100.0).periodSamples(), 169u);  // 168.56 rounds up
    EXPECT_EQ(PluckedString(kMiddleCHz, 48000.0).periodSamples(), 183u);  // 183.47 rounds down
    EXPECT_EQ(PluckedString(kMiddleCHz, 96000.0).periodSamples(), 367u);  // 366.94
    // 100 / 261.6 would round to 0, so the period is held at one sample.
    EXPECT_EQ(PluckedString(kMiddleCHz, 100.0).periodSamples(), 1u);      // never an empty loop
}

TEST(PluckedString, PlaysTheExcitationThenAveragesAdjacentValues) {
    const double rate = 44100.0;
    PluckedString string(kMiddleCHz, rate);
    RenderNoise noise(5);
    string.excite(noise, false);
    // A second generator with the same seed reproduces the values excite() drew, one per sample of
    // the period and in order.
    RenderNoise replay(5);
    std::vector<float> burst(169);
    for (float& v : burst) v = replay.next();
    std::vector<double> out(2 * 169);
    for (double& v : out) v = string.next(0.498, 0.6);
    // The first pass returns the excitation scaled by the level, because averaging affects just
    // the value written back for the following period.
    for (size_t i = 0; i < 169; ++i) ASSERT_EQ(out[i], 0.6 * burst[i]) << i;
    // Second period: c * (x[i] + x[i + 1]), the last value averaging with the first one's replacement.
    for (size_t i = 0; i < 168; ++i) {
        // The float cast mirrors the storage of the string, which keeps the comparison exact.
        const float written = static_cast<float>(0.498 * (double(burst[i]) + double(burst[i + 1])));
        ASSERT_EQ(out[169 + i], 0.6 * written) << i;
    }
    const float first = static_cast<float>(0.498 * (double(burst[0]) + double(burst[1])));
    // Index 337 is the last sample of the second period. Its right neighbour wraps round to
    // position 0, which by then holds the replacement and not burst[0].
    EXPECT_EQ(out[337], 0.6 * static_cast<float>(0.498 * (double(burst[168]) + double(first))));
}

TEST(PluckedString, SmoothingAveragesEachValueWithTheSmoothedOneBefore) {
    PluckedString string(kMiddleCHz, 44100.0);
    RenderNoise noise(9);
    string.excite(noise, true);
    RenderNoise replay(9);
    std::vector<float> burst(169);
    for (float& v : burst) v = replay.next();
    // Works in place and upwards, so burst[i - 1] is already smoothed when it is used. The first
    // value has no predecessor and stays as drawn.
    for (size_t i = 1; i < burst.size(); ++i) burst[i] = float((double(burst[i]) + double(burst[i - 1])) * 0.5);
    for (size_t i = 0; i < 169; ++i) ASSERT_EQ(string.next(0.497, 1.0), double(burst[i])) << i;
}

} // namespace

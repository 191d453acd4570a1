// The voice filter (every type's response, damping, cutoff limits, stability with drive) and the engine's
// filter LFO, vibrato, tremolo and auto-pan oscillators.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "engine/Engine.h"
#include "engine/EngineModulators.h"
#include "dsp/FastMath.h"
#include "engine/VoiceFilter.h"
#include "unit/engine/EngineTestSupport.h"

namespace tessaline::test {
namespace {

// At this rate a one-second window holds a whole number of cycles of any whole-numbered frequency,
// so the sine and cosine sums do not leak into each other.
constexpr double kFilterRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// Steady-state gain of the filter at a frequency, by projecting one second of output on sine and cosine.
double measuredGain(int32_t type, double cutoff, double k, double hz) {
    VoiceFilterState f;
    setFilterCoefficients(f, cutoff, k, kFilterRate);
    const int32_t n = int32_t(kFilterRate);
    double si = 0.0, co = 0.0;
    // The first second lets the transient die away and is not measured; only the second one enters
    // the sums.
    for (int32_t i = 0; i < 2 * n; ++i) {
        const double phase = kTwoPi * hz * i / kFilterRate;
        float l = float(0.25 * std::sin(phase)), r = l;
        // The samples are replaced in place. A drive of 0 keeps the filter linear, so the gain
        // does not depend on the input level of 0.25.
        filterSample(f, l, r, type, 0.0f);
        EXPECT_EQ(l, r);
        if (i >= n) {
            si += double(l) * std::sin(phase);
            co += double(l) * std::cos(phase);
        }
    }
    // A sine of amplitude A sums to A * n / 2 against itself, so 2 / n recovers A. At unity gain
    // si is 6000, which gives 0.25 and, after the division, 1. The hypotenuse makes the result
    // independent of the phase shift.
    return 2.0 / n * std::hypot(si, co) / 0.25;
}

// The trapezoidal state-variable filter is the bilinear transform of the analogue prototype.
double analogueGain(int32_t type, double cutoff, double k, double hz) {
    // The bilinear transform bends the frequency axis by a tangent, so both frequencies are
    // converted before their ratio is taken. At the cutoff w is exactly 1.
    const double w = std::tan(kPi * hz / kFilterRate) / std::tan(kPi * cutoff / kFilterRate);
    const std::complex<double> s(0.0, w);
    // At w = 1 the terms s * s and 1 cancel and leave d = k * s. The band output is then 1 / k,
    // and the low and high outputs cancel in the notch.
    const std::complex<double> d = s * s + k * s + 1.0;
    const std::complex<double> low = 1.0 / d, band = s / d, high = s * s / d;
    switch (type) {
    case kFilterLowPass: return std::abs(low);
    case kFilterLowPass24: return std::abs(low * low);
    case kFilterBandPass: return std::abs(band);
    case kFilterHighPass: return std::abs(high);
    case kFilterNotch: return std::abs(low + high);
    default: return std::abs(0.6 * band + 0.8 * band * band);
    }
}

TEST(VoiceFilter, EveryTypeHasItsResponse) {
    // The damping here is 2 - 1.95 * 0.1 = 1.805, so the band pass peaks at about 0.554 and the
    // vowel type at about 0.332 + 0.246 = 0.578.
    const double cutoff = 1000.0, k = filterDamping(0.1f);
    struct Case { int32_t type; double hz; double atLeast, atMost; } cases[] = {
        {kFilterLowPass, 100.0, 0.99, 1.01},    {kFilterLowPass, 10000.0, 0.0, 0.011},
        {kFilterLowPass24, 100.0, 0.98, 1.02},  {kFilterLowPass24, 10000.0, 0.0, 0.0002},
        {kFilterBandPass, 1000.0, 1 / k - 0.01, 1 / k + 0.01}, {kFilterBandPass, 100.0, 0.0, 0.11},
        {kFilterBandPass, 10000.0, 0.0, 0.11},  {kFilterHighPass, 100.0, 0.0, 0.011},
        {kFilterHighPass, 10000.0, 0.99, 1.01}, {kFilterNotch, 1000.0, 0.0, 0.001},
        {kFilterNotch, 100.0, 0.98, 1.01},      {kFilterNotch, 10000.0, 0.98, 1.01},
        {kFilterVowel, 1000.0, 0.6 / k + 0.8 / (k * k) - 0.01, 0.6 / k + 0.8 / (k * k) + 0.01},
        {kFilterVowel, 10000.0, 0.0, 0.1},
    };
    for (const auto& c : cases) {
        // The trace packs type and frequency into one number, with the frequency in the last five
        // digits.
        SCOPED_TRACE(c.type * 100000 + c.hz);
        const double g = measuredGain(c.type, cutoff, k, c.hz);
        EXPECT_GE(g, c.atLeast);
        EXPECT_LE(g, c.atMost);
        EXPECT_NEAR(g, analogueGain(c.type, cutoff, k, c.hz), 1e-3 + 1e-3 * g);
    }
}

// The damping falls in a straight line from 2 to 0.05, and resonance outside 0 to 1 is held at the
// ends. It must stay above 0, since the peak of 1 / k would otherwise have no limit.
TEST(VoiceFilter, ResonanceSetsTheDamping) {
    EXPECT_EQ(filterDamping(0.0f), 2.0);
    EXPECT_EQ(filterDamping(-0.3f), 2.0);
    EXPECT_NEAR(filterDamping(1.0f), 0.05, 1e-12);
    EXPECT_NEAR(filterDamping(4.0f), 0.05, 1e-12);
    EXPECT_NEAR(filterDamping(0.5f), 1.025, 1e-12);
    // Full resonance: a peak of 1/k = 20 at the cutoff.
    EXPECT_NEAR(measuredGain(kFilterBandPass, 2000.0, filterDamping(1.0f), 2000.0), 20.0, 0.05);
}

TEST(VoiceFilter, CutoffIsHeldBetweenTwentyHertzAndFortyFivePercentOfTheRate) {
    struct Case { double asked, used; } cases[] = {
        {30000.0, 0.45 * 44100.0}, {19845.0, 19845.0}, {5.0, 20.0}, {-100.0, 20.0}, {NAN, 0.45 * 44100.0}, {440.0, 440.0}};
    // Both states get the same damping, so equal coefficients mean equal cutoffs. The comparison
    // is exact because a held value should be the limit itself; NaN has to end at the upper limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        VoiceFilterState a, b;
        setFilterCoefficients(a, c.asked, 1.0, 44100.0);
        setFilterCoefficients(b, c.used, 1.0, 44100.0);
        EXPECT_EQ(a.a1, b.a1);
        EXPECT_EQ(a.a2, b.a2);
        EXPECT_EQ(a.a3, b.a3);
    }
}

// The rig receives a raw pointer, so the fixture keeps the shared sample as a member for as long
// as the test runs.
struct FilterRig : ::testing::Test {
    EngineRig rig;
    std::shared_ptr<Sample> sine = makeSine(441.0, 441000, 60.0f, kRate, 1.0f);
    void SetUp() override { rig.load(0, sine.get()); }
    Engine& e() { return rig.engine; }
};

TEST_F(FilterRig, UpdateCombinesLfoWheelEnvelopeAndKeyTracking) {
    EngineSettings& s = e().settings;
    s.filterType = kFilterLowPass;
    s.cutoff = 500.0f;
    s.lfoCutoff = 1.0f;
    s.resonance = 0.0f;
    s.filterKey = 1.0f;
    s.filterVel = 0.5f;
    s.filterEnv = 0.2f;  // one octave at full envelope
    s.vibrato = 0.4f;
    e().modWheel = 0.5f;
    e().noteOn(72, 1.0f);
    Voice& v = e().voicePool.voices[0];
    // Note 72 is an octave above 60, so full key tracking doubles the cutoff. Velocity adds 0.3
    // octave, which makes the factor about 2.46.
    EXPECT_NEAR(v.cutoffFactor, 2.0 * std::exp2(24 * 0.5 * 0.3 / 12.0), 1e-5);
    // Setting the envelope level by hand gives the full envelope without rendering any frames.
    v.filterLevel = 1.0f;
    e().updateVoiceFilters(0.5f, -1.0f);
    // LFO: half depth of ±3 octaves = 1.5 octaves; wheel 0.5: one octave.
    EXPECT_NEAR(e().modulatedCutoff, 500.0 * std::exp2(2.5), 1e-2);
    EXPECT_FLOAT_EQ(e().vibratoAmount, -1.0f * (0.4f + 0.15f) * 0.5f);
    EXPECT_DOUBLE_EQ(e().voicePath.vibratoFactor, std::exp2(double(e().vibratoAmount) / 12.0));
    VoiceFilterState expected;
    // The factor of 2 is the envelope's octave. The product is about 2828 * 2.46 * 2 = 13930 Hz,
    // still below the limit, so this checks the sum of all sources and not the clamp.
    setFilterCoefficients(expected, double(e().modulatedCutoff) * double(v.cutoffFactor) * 2.0, 2.0, kRate);
    EXPECT_NEAR(v.filter.a1, expected.a1, 1e-9);
    EXPECT_NEAR(v.filter.a2, expected.a2, 1e-9);
    EXPECT_EQ(v.filter.k, 2.0);
    // The envelope and tracking push past the limit: held at 0.45 of the rate.
    s.filterEnv = 1.0f;
    // LFO and wheel now give 500 * 16 = 8000 Hz, and the voice's factor raises that to about
    // 19700, so the envelope is what crosses the limit of 0.45 * kRate.
    e().updateVoiceFilters(1.0f, 0.0f);
    setFilterCoefficients(expected, 0.45 * kRate, 2.0, kRate);
    EXPECT_EQ(v.filter.a1, expected.a1);
    EXPECT_EQ(e().voicePath.vibratoFactor, 1.0);
}

TEST_F(FilterRig, DriveDoesNothingWithTheFilterOff) {
    e().settings.filterType = kFilterOff;
    e().noteOn(60, 1.0f);
    const std::vector<float> dry = rig.render(2048);
    // Preparing the engine again starts the second note from the same state as the first.
    // Otherwise the first note, which was never released, would still be part of the output.
    e().prepareEngine(kRate);
    e().settings.filterDrive = 1.0f;
    e().noteOn(60, 1.0f);
    EXPECT_EQ(rig.render(2048), dry);
}

TEST_F(FilterRig, FullResonanceWithDriveStaysStable) {
    for (int32_t type = kFilterLowPass; type < kNumFilterTypes; ++type) {
        SCOPED_TRACE(type);
        e().prepareEngine(kRate);
        EngineSettings& s = e().settings;
        s.filterType = type;
        s.resonance = 1.0f;
        s.filterDrive = 1.0f;
        s.cutoff = 441.0f;  // right on the sine: the strongest ring
        s.lfoCutoff = 1.0f;
        s.lfoRate = 3.0f;
        s.slots[0].gain = 4.0f;
        e().noteOn(60, 1.0f);
        rig.render(88200);
        float maxAbs = 0.0f;
        for (float x : rig.left) {
            // This check has to come first: fmax ignores a NaN argument, so the peak alone would
            // hide one.
            ASSERT_TRUE(std::isfinite(x));
            maxAbs = std::fmax(maxAbs, std::fabs(x));
        }
        // The lower bound catches a filter that has fallen silent, which would pass as finite; the
        // upper one catches output that is growing without limit.
        EXPECT_GT(maxAbs, 0.01f);
        EXPECT_LT(maxAbs, 100.0f);
    }
}

TEST(EngineOscillators, LfoShapesAndSyncRates) {
    struct Case { int32_t shape; double phase; float value; } cases[] = {
        {kLfoSine, 0.25, 1.0f},       {kLfoSine, 0.75, -1.0f},      {kLfoTriangle, 0.0, -1.0f},
        {kLfoTriangle, 0.5, 1.0f},    {kLfoTriangle, 0.75, 0.0f},   {kLfoSawUp, 0.25, -0.5f},
        {kLfoSawDown, 0.25, 0.5f},    {kLfoSquare, 0.49, 1.0f},     {kLfoSquare, 0.5, -1.0f},
        {kLfoRandom, 0.3, 0.125f},    {kLfoSmoothRandom, 0.3, -0.75f},
    };
    // The last two arguments are the held and the smoothed random value. The two random shapes
    // return them unchanged, whatever the phase.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape * 10 + c.phase);
        EXPECT_FLOAT_EQ(lfoShapeValue(c.shape, c.phase, 0.125f, -0.75f), c.value);
    }
    EngineSettings s;
    s.lfoRate = 3.0f;
    // Rates are in cycles per frame. Synced rates divide beats per frame by the length in beats:
    // at 120 BPM one bar gives 2 / 4 = 0.5 cycles per second, and at 90 BPM a third of a beat
    // gives 4.5.
    EXPECT_DOUBLE_EQ(modulatorRatesFor(s, 120.0, kRate).lfo, 3.0 / kRate);
    s.lfoSync = 3;  // "1 Bar"
    EXPECT_DOUBLE_EQ(modulatorRatesFor(s, 120.0, kRate).lfo, 2.0 / kRate / 4.0);
    s.lfoSync = 8;  // "1/8T"
    EXPECT_DOUBLE_EQ(modulatorRatesFor(s, 90.0, kRate).lfo, 1.5 / kRate / (1.0 / 3.0));
    s.lfoSync = 40;  // beyond the list: "1/32"
    EXPECT_DOUBLE_EQ(modulatorRatesFor(s, 120.0, kRate).lfo, 2.0 / kRate / 0.125);
}

TEST(EngineOscillators, SampleAndHoldDrawsAtEveryCycle) {
    EngineRig rig;
    rig.engine.settings.lfoRate = 441.0f;  // a cycle every 100 frames
    // The copy is taken before anything is rendered, so it predicts the first draw.
    Xorshift ref{rig.engine.random.state};
    rig.render(99);
    EXPECT_EQ(rig.engine.lfoHoldValue, 0.0f);
    // Frames 99 to 101 surround the end of the cycle, which leaves room for rounding in the phase.
    // The matching state below proves that exactly one draw was made.
    rig.render(2);
    EXPECT_EQ(rig.engine.lfoHoldValue, ref.uniform() * 2.0f - 1.0f);
    EXPECT_EQ(rig.engine.random.state, ref.x);
}

TEST(EngineOscillators, SmoothRandomTimeConstantIsTwoThousandFrames) {
    EngineRig rig;
    // A rate of 0 stops the phase, so no new value is drawn and the target stays at 1.
    rig.engine.settings.lfoRate = 0.0f;
    rig.engine.lfoHoldValue = 1.0f;
    rig.render(2000);
    EXPECT_EQ(rig.engine.lfoSmoothedValue, 0.0f);  // other shapes leave it alone
    rig.engine.settings.lfoShape = kLfoSmoothRandom;
    rig.render(2000);
    EXPECT_NEAR(rig.engine.lfoSmoothedValue, 1.0 - std::exp(-1.0), 2e-3);
    // After 20000 frames in total, ten time constants, the remaining distance is about 0.00005.
    rig.render(18000);
    EXPECT_NEAR(rig.engine.lfoSmoothedValue, 1.0, 1e-4);
}

TEST(EngineOscillators, TremoloAndAutoPanAtFullDepth) {
    // A constant sample turns the output into the gain curve itself. With no modulation it plays
    // at 0.6, tremolo only lowers that level, and a full pan raises one side by the square root of
    // 2 while the other reaches 0.
    auto one = makeConstant(1.0f, 100000);
    struct Case { float tremolo, autoPan; float leftMin, leftMax, rightMin, rightMax; } cases[] = {
        {1.0f, 0.0f, 0.0f, 0.6f, 0.0f, 0.6f},
        {0.5f, 0.0f, 0.3f, 0.6f, 0.3f, 0.6f},
        {0.0f, 1.0f, 0.0f, 0.6f * std::sqrt(2.0f), 0.0f, 0.6f * std::sqrt(2.0f)},
        {0.0f, 0.0f, 0.6f, 0.6f, 0.6f, 0.6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tremolo * 10 + c.autoPan);
        EngineRig rig;
        rig.load(0, one.get());
        rig.engine.settings.tremolo = c.tremolo;
        rig.engine.settings.autoPan = c.autoPan;
        rig.engine.settings.tremRate = 10.0f;
        rig.engine.settings.panRate = 10.0f;
        rig.engine.noteOn(60, 1.0f);
        // At 10 Hz this is one whole cycle, so both extremes of each oscillator are reached.
        rig.render(4410);
        float lMin = 9, lMax = 0, rMin = 9, rMax = 0;
        for (size_t i = 0; i < rig.left.size(); ++i) {
            lMin = std::fmin(lMin, rig.left[i]);
            lMax = std::fmax(lMax, rig.left[i]);
            rMin = std::fmin(rMin, rig.right[i]);
            rMax = std::fmax(rMax, rig.right[i]);
        }
        EXPECT_NEAR(lMin, c.leftMin, 1e-3);
        EXPECT_NEAR(lMax, c.leftMax, 1e-3);
        EXPECT_NEAR(rMin, c.rightMin, 1e-3);
        EXPECT_NEAR(rMax, c.rightMax, 1e-3);
    }
}

TEST(EngineOscillators, AutoPanSwingsToOppositeSides) {
    auto one = makeConstant(1.0f, 100000);
    EngineRig rig;
    rig.load(0, one.get());
    rig.engine.settings.autoPan = 1.0f;
    rig.engine.settings.panRate = 10.0f;  // 4410 frames a cycle: the crest near frame 1102
    rig.engine.noteOn(60, 1.0f);
    rig.render(4410);
    // A quarter of the cycle is frame 1102.5, where the sine is at its crest and the sound is
    // fully right; three quarters is frame 3307.5, where it is fully left.
    EXPECT_NEAR(rig.left[1102], 0.0f, 1e-3);
    EXPECT_NEAR(rig.right[1102], 0.6f * std::sqrt(2.0f), 1e-3);
    EXPECT_NEAR(rig.left[3307], 0.6f * std::sqrt(2.0f), 1e-3);
    EXPECT_NEAR(rig.right[3307], 0.0f, 1e-3);
}

} // namespace
} // namespace tessaline::test

// Pitch detection on synthetic signals of known pitch, and the cases that must give no detection.
#include <gtest/gtest.h>

#include <cmath>

#include "library/PitchDetector.h"
#include "unit/library/WaveFixtures.h"

namespace tessaline {
namespace {

constexpr double kRate = 44100.0;
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

double noteOf(double hz) { return 12.0 * std::log2(hz / 440.0) + 69.0; }

Sample monoSample(const std::vector<float>& signal, double rate = kRate)
{
    Sample s;
    s.left = signal;
    s.right = signal;
    s.frames = int32_t(signal.size());
    s.sampleRate = rate;
    return s;
}

// Harmonics 1..count with amplitudes 1/k, scaled to a peak near 0.5.
std::vector<float> harmonicTone(double hz, size_t frames, int count, size_t silentLead = 0)
{
    std::vector<float> v(frames, 0.0f);
    for (size_t i = silentLead; i < frames; ++i) {
        const double t = double(i - silentLead) / kRate;
        double sum = 0.0;
        for (int k = 1; k <= count; ++k)
            sum += std::sin(kTwoPi * hz * k * t) / k;
        v[i] = float(0.3 * sum);
    }
    return v;
}

std::vector<float> noise(size_t frames, float amplitude)
{
    std::vector<float> v(frames);
    uint32_t state = 12345;
    for (float& x : v) {
        state = state * 1664525u + 1013904223u;
        x = amplitude * (float(state >> 8) / float(1 << 24) * 2.0f - 1.0f);
    }
    return v;
}

TEST(PitchDetector, PureTonesAcrossTheRange)
{
    for (const double hz : {30.0, 32.7, 41.2, 55.0, 73.4, 110.0, 196.0, 261.63, 440.0, 659.3, 880.0, 1174.7, 1500.0}) {
        SCOPED_TRACE(hz);
        float note = 0.0f;
        float confidence = 0.0f;
        ASSERT_TRUE(detectPitch(monoSample(test::sineTone(hz, kRate, 2 * 44100)), note, &confidence));
        EXPECT_NEAR(note, noteOf(hz), 0.1);
        EXPECT_GT(confidence, 0.85f);
        EXPECT_LE(confidence, 1.0f);
    }
}

// Above 1500 Hz the first dip lies at two or more periods; the octave check brings it back to one.
TEST(PitchDetector, TonesAboveTheSearchRangeAreNotAnOctaveLow)
{
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (const double hz : {1760.0, 2000.0, 2637.0, 3000.0, 3520.0, 4000.0}) {
            SCOPED_TRACE(testing::Message() << hz << " Hz at " << rate);
            float note = 0.0f;
            ASSERT_TRUE(detectPitch(monoSample(test::sineTone(hz, rate, size_t(rate)), rate), note));
            EXPECT_NEAR(note, noteOf(hz), 0.15);
        }
    }
    for (const double hz : {2093.0, 3136.0}) {  // with a few harmonics as well
        SCOPED_TRACE(hz);
        float note = 0.0f;
        ASSERT_TRUE(detectPitch(monoSample(harmonicTone(hz, 44100, 3)), note));
        EXPECT_NEAR(note, noteOf(hz), 0.15);
    }
}

TEST(PitchDetector, HarmonicTonesGiveTheFundamental)
{
    for (const double hz : {36.7, 65.4, 123.5, 220.0, 392.0, 587.3, 987.8}) {
        SCOPED_TRACE(hz);
        float note = 0.0f;
        float confidence = 0.0f;
        ASSERT_TRUE(detectPitch(monoSample(harmonicTone(hz, 44100, 8)), note, &confidence));
        EXPECT_NEAR(note, noteOf(hz), 0.15);
        EXPECT_GT(confidence, 0.5f);
    }
}

TEST(PitchDetector, AnalysesFromTheOnset)
{
    // Silence before the sound must not count; the windows follow the onset wherever it is.
    for (const size_t lead : {size_t(0), size_t(1000), size_t(20000), size_t(40000)}) {
        SCOPED_TRACE(lead);
        float note = 0.0f;
        ASSERT_TRUE(detectPitch(monoSample(harmonicTone(220.0, lead + 30000, 5, lead)), note));
        EXPECT_NEAR(note, noteOf(220.0), 0.15);
    }
}

TEST(PitchDetector, StereoIsAnalysedAsMono)
{
    Sample s = monoSample(test::sineTone(330.0, kRate, 44100));
    s.right = test::sineTone(330.0, kRate, 44100, 0.2);
    float note = 0.0f;
    ASSERT_TRUE(detectPitch(s, note));
    EXPECT_NEAR(note, noteOf(330.0), 0.1);
}

TEST(PitchDetector, GivesNoDetection)
{
    struct Case {
        const char* what;
        Sample sample;
    };
    const Case cases[] = {
        {"silence", monoSample(std::vector<float>(88200, 0.0f))},
        {"below the peak threshold", monoSample(test::sineTone(220.0, kRate, 88200, 0.0009))},
        {"sound only after the first second", monoSample(harmonicTone(220.0, 100000, 4, 44100))},
        {"4095 frames", monoSample(test::sineTone(220.0, kRate, 4095))},
        {"too short for the first window after the onset", monoSample(test::sineTone(220.0, kRate, 5000))},
        {"white noise", monoSample(noise(88200, 0.5f))},
        {"rate below one", monoSample(test::sineTone(220.0, kRate, 88200), 0.5)},
        {"rate too low for any lag range", monoSample(test::sineTone(1.0, 50.0, 8000), 50.0)},
        {"rate too high for any lag range", monoSample(test::sineTone(220.0, kRate, 88200), 4.0e6)},
        {"frames larger than the channels", [] {
             Sample s = monoSample(test::sineTone(220.0, kRate, 3000));
             s.frames = 90000;
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float note = -5.0f;
        float confidence = -5.0f;
        EXPECT_FALSE(detectPitch(c.sample, note, &confidence));
    }
}

TEST(PitchDetector, ShortSoundUsesTheWindowsThatFit)
{
    // 0.2 s of tone: only the windows at 0.04 s and 0.12 s fit, and both agree.
    float note = 0.0f;
    float confidence = 0.0f;
    ASSERT_TRUE(detectPitch(monoSample(test::sineTone(440.0, kRate, 8820)), note, &confidence));
    EXPECT_NEAR(note, 69.0, 0.1);
    EXPECT_GT(confidence, 0.85f);
}

TEST(PitchDetector, ConfidenceDropsWhenWindowsDisagree)
{
    // Four windows: 0.04 and 0.12 s hear 220 Hz, 0.25 and 0.45 s hear 311 Hz (six semitones up).
    std::vector<float> v = test::sineTone(220.0, kRate, 44100);
    const std::vector<float> high = test::sineTone(311.13, kRate, 44100);
    for (size_t i = size_t(0.2 * kRate); i < v.size(); ++i)
        v[i] = high[i];
    float note = 0.0f;
    float confidence = 0.0f;
    ASSERT_TRUE(detectPitch(monoSample(v), note, &confidence));
    // Two runs of two: the lower one starts first; its upper middle is the 0.12 s window's 220 Hz.
    EXPECT_NEAR(note, noteOf(220.0), 0.1);
    EXPECT_NEAR(confidence, 0.5f, 0.05f);
}

TEST(PitchDetector, EstimatePeriodBounds)
{
    const std::vector<float> tone = test::sineTone(441.0, kRate, 4000);
    const std::vector<double> x(tone.begin(), tone.end());
    double hz = 0.0;
    double aperiodicity = 0.0;
    // The window plus the longest lag (1470) must fit: 2048 + 1470 = 3518 frames from the start.
    EXPECT_TRUE(estimatePeriod(x, 4000 - 3518, 2048, kRate, hz, aperiodicity));
    EXPECT_NEAR(hz, 441.0, 0.5);
    EXPECT_LT(aperiodicity, 0.05);
    EXPECT_FALSE(estimatePeriod(x, 4000 - 3517, 2048, kRate, hz, aperiodicity));
    EXPECT_FALSE(estimatePeriod(x, -1, 2048, kRate, hz, aperiodicity));
    EXPECT_FALSE(estimatePeriod(x, 0, 2048, 0.0, hz, aperiodicity));
    EXPECT_FALSE(estimatePeriod(x, 0, 2048, std::nan(""), hz, aperiodicity));
    EXPECT_FALSE(estimatePeriod({}, 0, 2048, kRate, hz, aperiodicity));
    EXPECT_FALSE(estimatePeriod(x, 0, 0, kRate, hz, aperiodicity));
}

TEST(PitchDetector, EstimatePeriodAtLowRatesWithOneLag)
{
    // At 60 Hz the shortest and the longest lag are both 2: the estimate is the rate over that lag.
    std::vector<double> x(4096);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i & 1) ? 0.5 : -0.5;
    double hz = 0.0;
    double aperiodicity = 1.0;
    ASSERT_TRUE(estimatePeriod(x, 0, 2048, 60.0, hz, aperiodicity));
    EXPECT_EQ(hz, 30.0);
    EXPECT_EQ(aperiodicity, 0.0);
}

} // namespace
} // namespace tessaline

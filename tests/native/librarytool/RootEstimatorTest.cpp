// The library tool's root estimator on made tones (sines, harmonic tones with a weak fundamental, low notes down
// to MIDI 21, decaying and vibrato tones) and on sounds without a clear pitch.
#include "RootEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace tessaline {
namespace {

double hzOf(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// A tone of `note` with the given harmonic amplitudes (first = fundamental), an exponential decay to 1/e in
// decaySeconds (0: none) and a vibrato of vibratoCents at 5.5 Hz.
std::vector<double> tone(double note, const std::vector<double>& harmonics, double seconds, double rate,
                         double decaySeconds = 0.0, double vibratoCents = 0.0)
{
    std::vector<double> x(size_t(seconds * rate));
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / rate;
        const double hz = hzOf(note) * std::pow(2.0, vibratoCents / 1200.0 * std::sin(2.0 * M_PI * 5.5 * t));
        phase += hz / rate;
        double v = 0.0;
        for (size_t h = 0; h < harmonics.size(); ++h) v += harmonics[h] * std::sin(2.0 * M_PI * double(h + 1) * phase);
        const double envelope = decaySeconds > 0.0 ? std::exp(-t / decaySeconds) : 1.0;
        x[i] = 0.3 * envelope * v * std::min(1.0, t / 0.005);
    }
    return x;
}

TEST(RootEstimator, FindsTheFundamentalOfMadeTones)
{
    const std::vector<double> sine = {1.0};
    const std::vector<double> bright = {1.0, 0.5, 0.33, 0.25, 0.2, 0.17, 0.14, 0.12};
    // A fundamental at a tenth (or less) of the second harmonic: low strings, bassoons, a tuba's low notes.
    const std::vector<double> weak = {0.1, 1.0, 0.7, 0.6, 0.4, 0.3, 0.2, 0.1};
    const std::vector<double> weaker = {0.03, 1.0, 0.8, 0.5, 0.5, 0.3};
    // Only even harmonics strong after a weak fundamental: still the fundamental, not the octave.
    const std::vector<double> evenHeavy = {0.15, 1.0, 0.3, 0.8, 0.2, 0.5};
    // Odd harmonics so weak that every frame's first dip is at half the period (a guitar's low E): only the
    // octave check over the whole sound finds the fundamental.
    const std::vector<double> oddWeak = {0.3, 1.0, 0.1, 0.6, 0.05, 0.3};
    struct Case {
        double note;
        const std::vector<double>* harmonics;
        double seconds, rate, decay, vibrato;
    };
    const Case cases[] = {
        {21.0, &sine, 2.0, 44100, 0, 0},   {21.0, &bright, 2.0, 44100, 0, 0}, {21.0, &weak, 2.0, 44100, 0, 0},
        {21.0, &bright, 2.0, 22050, 0, 0}, {23.87, &weak, 3.0, 44100, 0, 0},  {24.0, &weaker, 2.0, 48000, 0, 0},
        {28.0, &bright, 4.0, 44100, 1.0, 0}, {33.0, &weak, 1.0, 44100, 0, 0}, {36.0, &evenHeavy, 1.0, 44100, 0, 0},
        {40.0, &weaker, 1.0, 32000, 0, 0}, {45.3, &sine, 1.0, 44100, 0, 0},   {52.0, &bright, 2.0, 44100, 0.4, 0},
        {57.0, &weak, 1.0, 44100, 0, 20},  {60.0, &sine, 0.3, 44100, 0, 0},   {64.5, &evenHeavy, 1.0, 96000, 0, 0},
        {69.0, &bright, 1.0, 44100, 0, 30}, {72.0, &weak, 0.5, 22050, 0, 0},  {84.5, &sine, 1.0, 44100, 0, 0},
        {96.0, &bright, 1.0, 44100, 0.3, 0}, {100.0, &sine, 0.5, 44100, 0, 0}, {108.0, &sine, 0.5, 44100, 0, 0},
        {40.0, &oddWeak, 2.0, 44100, 1.5, 0}, {28.0, &oddWeak, 2.0, 44100, 0, 0}, {55.0, &oddWeak, 1.0, 48000, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "note " << c.note << " at " << c.rate << " Hz, " << c.harmonics->size()
                                          << " harmonics, decay " << c.decay << ", vibrato " << c.vibrato);
        const RootEstimate e = estimateRoot(tone(c.note, *c.harmonics, c.seconds, c.rate, c.decay, c.vibrato), c.rate);
        ASSERT_TRUE(e.measured) << e.doubt;
        EXPECT_TRUE(e.confident()) << e.doubt << " (confidence " << e.confidence << ")";
        EXPECT_NEAR(e.note, c.note, 0.1);
    }
}

TEST(RootEstimator, SoundsWithoutAClearPitchAreNotConfident)
{
    const double rate = 44100.0;
    std::vector<double> noise(static_cast<size_t>(rate));
    uint32_t state = 12345;
    for (double& v : noise) {
        state = state * 1664525u + 1013904223u;
        v = (double(state >> 8) / double(1u << 24) - 0.5) * 0.5;
    }
    // A glide over two octaves: every frame is periodic, but no note holds.
    std::vector<double> glide(size_t(2.0 * rate));
    double phase = 0.0;
    for (size_t i = 0; i < glide.size(); ++i) {
        phase += hzOf(48.0 + 24.0 * double(i) / double(glide.size())) / rate;
        glide[i] = 0.3 * std::sin(2.0 * M_PI * phase);
    }
    // Two notes a tritone apart, one after the other, each half the sound.
    std::vector<double> halves = tone(60.0, {1.0, 0.5}, 0.5, rate);
    const std::vector<double> second = tone(66.0, {1.0, 0.5}, 0.5, rate);
    halves.insert(halves.end(), second.begin(), second.end());

    const struct {
        const char* name;
        std::vector<double> x;
        bool measured;
    } cases[] = {
        {"silence", std::vector<double>(size_t(rate), 0.0), false},
        {"100 frames", tone(60.0, {1.0}, 100.0 / rate, rate), false},
        {"noise", noise, true},
        {"glide", glide, true},
        {"two notes", halves, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RootEstimate e = estimateRoot(c.x, rate);
        if (!c.measured) {
            EXPECT_FALSE(e.measured);
        }
        EXPECT_FALSE(e.confident()) << "note " << e.note << ", confidence " << e.confidence;
        EXPECT_FALSE(e.doubt.empty());
    }
    EXPECT_FALSE(estimateRoot(tone(60.0, {1.0}, 1.0, rate), 0.0).measured);
    EXPECT_FALSE(estimateFileRoot("/nonexistent/file.wav").measured);
}

} // namespace
} // namespace tessaline

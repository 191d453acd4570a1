// The rendered built-in sounds: facts that hold for the whole set, and per-recipe checks measured from the signal.
#include "sounds/BuiltinBank.h"
#include "sounds/BuiltinCatalogue.h"
#include "sounds/BuiltinSound.h"
#include "sounds/RenderFrame.h"
#include "sounds/SoundConstants.h"
#include "unit/sounds/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace tessaline;
using tessaline::sounds::kMiddleCHz;
using namespace tessaline::soundtest;

constexpr double kRate = 44100.0;
const double kC2Hz = 440.0 * std::pow(2.0, -33.0 / 12.0);

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Every sound rendered once for the whole suite: the shared bank (threaded) and the raw frames before normalisation
// (one thread).
class BuiltinSounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bank = builtinSampleBank(kRate);
        raw.clear();
        for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) raw.push_back(renderBuiltinSoundUnnormalised(i, kRate));
    }
    static void TearDownTestSuite() {
        bank.reset();
        raw.clear();
    }
    static const Sample& final(uint32_t i) { return *bank->samples[i]; }

    static std::shared_ptr<const BuiltinBank> bank;
    static std::vector<std::shared_ptr<Sample>> raw;
};
std::shared_ptr<const BuiltinBank> BuiltinSounds::bank;
std::vector<std::shared_ptr<Sample>> BuiltinSounds::raw;

TEST_F(BuiltinSounds, FieldsAndFrameCountsOfTheWholeSet) {
    ASSERT_EQ(bank->samples.size(), 48u);
    int64_t total = 0;
    for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) {
        const Sample& s = final(i);
        const BuiltinSoundInfo& info = kBuiltinCatalogue[i];
        EXPECT_EQ(s.name, info.name);
        EXPECT_EQ(s.frames, static_cast<int32_t>(kRate * info.length)) << info.name;
        EXPECT_EQ(s.left.size(), static_cast<size_t>(s.frames)) << info.name;
        EXPECT_EQ(s.right.size(), static_cast<size_t>(s.frames)) << info.name;
        EXPECT_EQ(s.rootNote, info.rootNote) << info.name;
        EXPECT_TRUE(s.rootKnown) << info.name;
        EXPECT_EQ(s.sampleRate, kRate) << info.name;
        total += s.frames;
    }
    EXPECT_EQ(total, 4282110);
    EXPECT_EQ(final(0).frames, 70560);
    EXPECT_EQ(final(42).frames, 198450);
}

TEST_F(BuiltinSounds, EverySoundPeaksAtPoint707) {
    for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) {
        const Sample& s = final(i);
        float peak = 0.0f;
        for (int32_t n = 0; n < s.frames; ++n) peak = std::max({peak, std::fabs(s.left[n]), std::fabs(s.right[n])});
        EXPECT_NEAR(peak, 0.707f, 1e-7f) << s.name;
    }
}

TEST_F(BuiltinSounds, FadeKeepsFullGainAtItsStartAndEndsAtGainOver2205) {
    for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) {
        const Sample& s = final(i);
        const Sample& r = *raw[i];
        float peak = 1e-6f;
        for (int32_t n = 0; n < r.frames; ++n) peak = std::max({peak, std::fabs(r.left[n]), std::fabs(r.right[n])});
        const float gain = 0.707f / peak;
        const int32_t last = s.frames - 1, fadeStart = s.frames - 2205;
        EXPECT_EQ(s.left[fadeStart - 1], r.left[fadeStart - 1] * gain) << s.name;
        EXPECT_EQ(s.left[fadeStart], r.left[fadeStart] * gain) << s.name;
        EXPECT_EQ(s.right[fadeStart], r.right[fadeStart] * gain) << s.name;
        EXPECT_EQ(s.left[fadeStart + 1], r.left[fadeStart + 1] * (gain * 2204.0f / 2205.0f)) << s.name;
        EXPECT_EQ(s.left[last], r.left[last] * (gain / 2205.0f)) << s.name;
        EXPECT_EQ(s.right[last], r.right[last] * (gain / 2205.0f)) << s.name;
    }
}

TEST_F(BuiltinSounds, NarrowSoundsHaveIdenticalChannelsWideOnesSwingAt07Hz) {
    for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) {
        const Sample& s = final(i);
        if (!kBuiltinCatalogue[i].wide) {
            EXPECT_TRUE(sameBits(s.left, s.right)) << s.name;
            continue;
        }
        // left = x * (1 + w), right = x * (1 - w) with w = 0.12 sin(2 pi 0.7 t): widest at a quarter cycle, none at
        // half a cycle.
        for (double t : {1.0 / (4.0 * 0.7), 1.0 / (2.0 * 0.7), 1.0}) {
            const auto begin = static_cast<size_t>(t * kRate);
            for (size_t n = begin; n < begin + 200; ++n) {
                const double w = 0.12 * std::sin(6.283185307179586 * 0.7 * static_cast<double>(n) / kRate);
                if (std::fabs(s.right[n]) > 1e-3f) {
                    EXPECT_NEAR(s.left[n] / s.right[n], (1.0 + w) / (1.0 - w), 1e-4) << s.name << " at " << n;
                }
            }
        }
    }
}

TEST_F(BuiltinSounds, SilentAtTimeZeroExceptUnrampedStartsAndPlucks) {
    // Plucked strings, the 808 clicks, the lo-fi hiss and the chip bell's square start at full level.
    const std::vector<uint32_t> loudAtZero = {13, 14, 28, 32, 33, 34, 40, 47};
    for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) {
        const bool loud = std::find(loudAtZero.begin(), loudAtZero.end(), i) != loudAtZero.end();
        if (loud) {
            EXPECT_NE(raw[i]->left[0], 0.0f) << raw[i]->name;
        } else {
            EXPECT_EQ(raw[i]->left[0], 0.0f) << raw[i]->name;
        }
    }
    EXPECT_NEAR(raw[47]->left[0], 0.3f, 1e-7f);  // the chip bell's square starts at +1
}

TEST_F(BuiltinSounds, ThreadedBankEqualsTheRawRenderNormalisedOnOneThread) {
    for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) {
        Sample copy = *raw[i];
        sounds::normaliseAndFade(copy.left.data(), copy.right.data(), copy.frames, kRate);
        EXPECT_TRUE(sameBits(copy.left, final(i).left)) << copy.name;
        EXPECT_TRUE(sameBits(copy.right, final(i).right)) << copy.name;
    }
}

TEST_F(BuiltinSounds, SameCallGivesBitIdenticalSamples) {
    for (uint32_t i : {0u, 13u, 14u, 26u, 32u, 40u}) {
        const SamplePtr again = renderBuiltinSound(i, kRate);
        EXPECT_TRUE(sameBits(again->left, final(i).left)) << again->name;
        EXPECT_TRUE(sameBits(again->right, final(i).right)) << again->name;
    }
}

TEST(BuiltinSoundRates, OtherRateChangesFrameCountsNotTheRecipes) {
    const std::shared_ptr<const BuiltinBank> bank48 = renderBuiltinBank(48000.0);
    ASSERT_EQ(bank48->samples.size(), 48u);
    for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) {
        EXPECT_EQ(bank48->samples[i]->frames, static_cast<int32_t>(48000.0 * kBuiltinCatalogue[i].length));
        EXPECT_EQ(bank48->samples[i]->sampleRate, 48000.0);
    }
    // Same pitch at either rate: "Chip Square" at middle C.
    const std::vector<float>& square = bank48->samples[2]->left;
    EXPECT_NEAR(crossingFrequency(square, 4800, 38400, 48000.0), kMiddleCHz, 0.05);
}

// The plucked loop delays by its period less half a sample (the two-point average), so the string sounds at
// rate / (P - 0.5) with P = rate / f0 rounded: 168.5 samples at 44.1 kHz, 182.5 at 48 kHz.
TEST(BuiltinSoundRates, PluckedStringPeriodFollowsTheRate) {
    struct Case {
        uint32_t index;
        double rate;
        double period;
    };
    for (const Case& c : {Case{13, 44100.0, 168.5}, Case{13, 48000.0, 182.5}, Case{28, 96000.0, 366.5},
                          Case{14, 44100.0, 168.5}}) {
        const SamplePtr s = renderBuiltinSound(c.index, c.rate);
        const auto begin = static_cast<size_t>(0.1 * c.rate);
        const double period = autocorrelationPeriod(s->left, begin, static_cast<size_t>(0.2 * c.rate),
                                                    static_cast<size_t>(c.period * 0.7), static_cast<size_t>(c.period * 1.3));
        EXPECT_NEAR(period, c.period, 0.1) << s->name << " at " << c.rate;
    }
}

TEST_F(BuiltinSounds, MeasuredPitchMatchesTheStatedOne) {
    struct Case {
        uint32_t index;
        double t0, t1;  // seconds
        double hz;
    };
    const double c4 = 440.0 * std::pow(2.0, -9.0 / 12.0);
    const Case cases[] = {
        {2, 0.1, 0.8, kMiddleCHz},             // "Chip Square"
        {5, 0.1, 0.8, kMiddleCHz},             // "Chip Triangle"
        {7, 0.05, 0.4, kMiddleCHz},            // "Marimba"
        {10, 0.1, 0.6, kMiddleCHz},            // "Soft Keys"
        {13, 0.05, 0.5, 44100.0 / 168.5},      // "Koto", the plucked period
        {21, 0.02, 0.3, kMiddleCHz},           // "Organ Blip"
        {26, 0.1, 0.3, kMiddleCHz},            // "Wood Flute", before the vibrato deepens
        {32, 0.3, 1.0, kC2Hz},                 // "808 Boom" after its sweep
        {35, 0.1, 1.0, kC2Hz},                 // "Sub Bass"
        {37, 0.6, 1.2, sounds::kC3Hz},         // "Acid Bass"
        {38, 0.1, 1.0, kC2Hz},                 // "Chip Bass"
        {41, 0.8, 1.4, c4},                    // "Toy Piano", once its inharmonic partials have gone
        {45, 0.02, 0.24, c4},                  // "Chip Lead" before its vibrato
    };
    for (const Case& c : cases) {
        const Sample& s = final(c.index);
        EXPECT_NEAR(autocorrelationPitch(s.left, kRate, c.t0, c.t1) / c.hz, 1.0, 0.002) << s.name;
    }
}

// The hard-synced saw repeats with its master, although the slave runs 1.15 to 4 times faster: late on, one rising
// zero crossing per master cycle.
TEST_F(BuiltinSounds, SyncLeadSoundsAtItsMasterPitch) {
    const std::vector<float>& x = final(24).left;
    EXPECT_NEAR(crossingFrequency(x, static_cast<size_t>(0.6 * kRate), static_cast<size_t>(1.0 * kRate), kRate),
                kMiddleCHz, 0.3);  // the crossing drifts later as the slave slows: 0.05 % over the window
    const double t0 = 0.05, t1 = 0.15;
    const std::vector<double> early = risingCrossings(x, static_cast<size_t>(t0 * kRate), static_cast<size_t>(t1 * kRate));
    ASSERT_GE(early.size(), 2u);
    // Early on the slave completes two cycles or more per master cycle, so the crossings come in groups.
    EXPECT_GT(static_cast<double>(early.size() - 1) / (t1 - t0), 1.5 * kMiddleCHz);
}

TEST_F(BuiltinSounds, FourSoundsPlayAnOctaveAwayFromTheirRoot) {
    struct Case {
        uint32_t index;
        double t0, t1;
        double ratio;  // to the root's own pitch
    };
    const Case cases[] = {
        {16, 0.6, 1.2, 0.5},  // "Bass Pluck", once its filter has settled
        {17, 0.3, 0.9, 0.5},  // "Sub Boop", after its drop
        {20, 0.3, 1.0, 2.0},  // "Celesta"
        {43, 1.0, 1.6, 2.0},  // "Crystal Bell"
    };
    for (const Case& c : cases) {
        const Sample& s = final(c.index);
        EXPECT_EQ(s.rootNote, 60.0f);
        const double rootHz = 440.0 * std::pow(2.0, (s.rootNote - 69.0) / 12.0);
        EXPECT_NEAR(autocorrelationPitch(s.left, kRate, c.t0, c.t1) / rootHz, c.ratio, c.ratio * 0.002) << s.name;
    }
}

// The drop sounds' pitch is base * (1 + depth * exp(-t / tau)): the cycles between two zero crossings equal its
// integral between them.
TEST_F(BuiltinSounds, DropSoundsFallAlongTheirSweep) {
    struct Case {
        uint32_t index;
        double base, depth, tau;
    };
    const Case cases[] = {
        {17, kMiddleCHz / 2.0, 1.5, 0.03},  // "Sub Boop"
        {23, kMiddleCHz, 3.0, 0.08},        // "Laser Zap"
        {31, kMiddleCHz, 0.5, 0.02},        // "Orbit Blip"
        {32, kC2Hz, 1.6, 0.035},            // "808 Boom"
        {33, kC2Hz, 3.0, 0.018},            // "808 Punch"
    };
    const double windows[][2] = {{0.005, 0.03}, {0.03, 0.08}, {0.08, 0.2}, {0.2, 0.5}};
    for (const Case& c : cases) {
        const Sample& s = final(c.index);
        double previousHz = 1e9;
        for (const auto& w : windows) {
            // The 808 clicks are gone after a few milliseconds; their body is clean from 0.04 s on.
            const double t0 = c.index >= 32 ? std::max(w[0], 0.04) : w[0];
            if (t0 >= w[1]) continue;
            const std::vector<double> x =
                risingCrossings(s.left, static_cast<size_t>(t0 * kRate), static_cast<size_t>(w[1] * kRate));
            ASSERT_GE(x.size(), 3u) << s.name;
            const double a = x.front() / kRate, b = x.back() / kRate;
            const double cycles =
                c.base * ((b - a) + c.depth * c.tau * (std::exp(-a / c.tau) - std::exp(-b / c.tau)));
            EXPECT_NEAR(static_cast<double>(x.size() - 1), cycles, 0.01 * cycles + 0.05) << s.name << " from " << a;
            const double hz = static_cast<double>(x.size() - 1) / (b - a);
            EXPECT_LT(hz, previousHz) << s.name << " from " << a;
            previousHz = hz;
        }
    }
}

TEST_F(BuiltinSounds, ArpeggiosStepAtTheirStatedTimes) {
    struct Case {
        uint32_t index;
        double stepSeconds;
        std::vector<double> ratios;
        double rootHz;
    };
    const double c4 = 440.0 * std::pow(2.0, -9.0 / 12.0);
    const Case cases[] = {
        {27, 0.04, {1.0, 1.5, 2.0}, kMiddleCHz},                 // "Pixel Arp"
        {46, 0.033, {1.0, 1.259921, 1.498307, 2.0}, c4},         // "Chip Arp Major"
    };
    for (const Case& c : cases) {
        const Sample& s = final(c.index);
        for (size_t step = 0; step < 2 * c.ratios.size(); ++step) {
            const double t0 = step * c.stepSeconds + 0.003, t1 = (step + 1) * c.stepSeconds - 0.003;
            const double hz = crossingFrequency(s.left, static_cast<size_t>(t0 * kRate), static_cast<size_t>(t1 * kRate),
                                                kRate);
            EXPECT_NEAR(hz / c.rootHz, c.ratios[step % c.ratios.size()], 0.01) << s.name << " step " << step;
        }
    }
}

TEST_F(BuiltinSounds, ChipSquareHoldsThenRestartsItsReleaseAtPoint9Seconds) {
    const std::vector<float>& x = raw[2]->left;  // 0.35 * pulse * ramp * hold-and-release, before normalisation
    const auto release = static_cast<size_t>(std::ceil(0.9 * kRate));  // first frame with t >= 0.9
    ASSERT_GE(static_cast<double>(release) / kRate, 0.9);
    EXPECT_NEAR(std::fabs(x[release - 1]), 0.35, 1e-6);
    EXPECT_EQ(x[release], 0.0f);
    EXPECT_NEAR(std::fabs(x[release + 22]), 0.35 * 22.0 / 44.1, 1e-6);  // half way up the 1 ms climb
    EXPECT_NEAR(std::fabs(x[release + 45]), 0.35 * std::exp(-(45.0 / kRate - 0.001) / 0.15), 1e-6);
    const size_t oneTau = release + static_cast<size_t>(0.151 * kRate);
    EXPECT_NEAR(std::fabs(x[oneTau]), 0.35 * std::exp(-(static_cast<double>(oneTau) / kRate - 0.901) / 0.15), 1e-6);
}

TEST(BuiltinSoundInput, IndexPastTheCatalogueGivesASilentChipBellNamedSample) {
    for (uint32_t index : {48u, 1000u, 0xFFFFFFFFu}) {
        const SamplePtr s = renderBuiltinSound(index, kRate);
        EXPECT_EQ(s->name, "Chip Bell");
        EXPECT_EQ(s->frames, 79380);
        EXPECT_EQ(s->rootNote, 60.0f);
        EXPECT_TRUE(s->rootKnown);
        EXPECT_TRUE(std::all_of(s->left.begin(), s->left.end(), [](float v) { return v == 0.0f; }));
        EXPECT_TRUE(sameBits(s->left, s->right));
    }
}

TEST(BuiltinSoundInput, RatesThatGiveNoFramesGiveAnEmptySample) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double rate : {0.0, -44100.0, std::nan(""), inf, -inf, 3.0e9}) {
        const SamplePtr s = renderBuiltinSound(0, rate);
        EXPECT_EQ(s->frames, 0) << rate;
        EXPECT_TRUE(s->left.empty());
        EXPECT_TRUE(s->right.empty());
        EXPECT_EQ(s->name, "Star Pluck");
    }
}

TEST(BuiltinSoundInput, VeryLowRatesRenderFiniteSounds) {
    for (double rate : {1.0, 100.0, 1000.0}) {
        for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) {
            const SamplePtr s = renderBuiltinSound(i, rate);
            ASSERT_EQ(s->frames, static_cast<int32_t>(rate * kBuiltinCatalogue[i].length));
            for (int32_t n = 0; n < s->frames; ++n) {
                ASSERT_TRUE(std::isfinite(s->left[n]) && std::isfinite(s->right[n])) << s->name << " at " << rate;
                ASSERT_LE(std::fabs(s->left[n]), 0.7071f) << s->name << " at " << rate;
            }
        }
    }
}

} // namespace

// Reverb: line lengths per rate, feedback per size, the tail's onset, pre-delay, decay and stereo width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "FxTestSupport.h"

namespace tessaline {
namespace {

using fxtest::neutralSettings;
using fxtest::Stereo;

EngineSettings wetOnly()
{
    EngineSettings s = neutralSettings();
    s.reverbMix = 1.0f;
    s.reverbPre = 0.0f;
    s.reverbDamp = 0.0f;
    s.reverbBright = 1.0f;   // no output low-pass: the first sample of the tail shows unsmoothed
    s.reverbWidth = 1.0f;
    return s;
}

// Starts at index 1 by default, so an impulse at index 0 is never taken for the tail. Returns the
// size when every sample is zero.
size_t firstNonZero(const std::vector<float>& x, size_t from = 1)
{
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return i;
    return x.size();
}

TEST(Reverb, LineLengthsAtTheCommonRates)
{
    struct Case { double rate; int32_t comb[4]; int32_t allPass[2]; uint32_t preDelaySize; };
    // The lengths scale with the rate from 44.1 kHz and are cut to whole samples: 1116 · 48000 /
    // 44100 = 1214.7 gives 1214. The pre-delay line is the smallest power of two that holds one
    // second.
    const Case cases[] = {
        {44100.0, {1116, 1188, 1277, 1356}, {556, 441}, 65536},
        {48000.0, {1214, 1293, 1389, 1475}, {605, 480}, 65536},
        {96000.0, {2429, 2586, 2779, 2951}, {1210, 960}, 131072},
    };
    for (const Case& c : cases) {
        Reverb r;
        r.prepare(c.rate);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(c.comb[k], r.combLength[k]) << c.rate;
            // The spare 64 samples leave room for the right side, whose shortest comb is 23
            // samples longer than the left one.
            EXPECT_GE(r.combLineSize(), uint32_t(c.comb[k] + 64));
        }
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(c.allPass[j], r.allPassLength[j]) << c.rate;
        EXPECT_EQ(c.preDelaySize, r.preDelayLine.size());
    }
}

TEST(Reverb, FeedbackFollowsTheSizeOnALogScale)
{
    struct Case { float size; float feedback; };
    // The values follow 0.7 + 0.28 · ln(size / 0.2) / ln 75, held at 0.7 below size 0.2 and at
    // 0.98 above 15. Size 3 gives 0.7 + 0.28 · 2.708 / 4.317 = 0.8756.
    for (const Case c : {Case{3.0f, 0.8756f}, Case{15.0f, 0.98f}, Case{30.0f, 0.98f}, Case{0.2f, 0.7f},
                         Case{0.05f, 0.7f}, Case{0.3f, 0.7263f}})
        EXPECT_NEAR(c.feedback, Reverb::feedbackForSize(c.size), 1e-4f) << c.size;
}

TEST(Reverb, TailStartsAtTheShortestCombOnEachSideAndReplacesTheDryAtFullMix)
{
    EffectChain chain;
    chain.prepare(44100.0);
    Stereo io = fxtest::impulse(4000);
    fxtest::render(chain, wetOnly(), io);
    EXPECT_EQ(0.0f, io.left[0]);   // the dry impulse is gone
    EXPECT_EQ(1116u, firstNonZero(io.left));
    EXPECT_EQ(1116u + 23u, firstNonZero(io.right));
}

TEST(Reverb, PreDelayPostponesTheTail)
{
    for (const float pre : {0.25f, 1.0f, 3.0f}) {
        EngineSettings s = wetOnly();
        s.reverbPre = pre;
        EffectChain chain;
        chain.prepare(44100.0);
        Stereo io = fxtest::impulse(50000);
        fxtest::render(chain, s, io);
        // 0.25 s is 11025 samples, so the tail starts at 12141. A setting of 3 s gives the same
        // start as 1 s, 45216, which still lies inside the buffer.
        const size_t expected = size_t(std::min(pre, 1.0f) * 44100.0f) + 1116u;   // the line holds up to 1 s
        EXPECT_EQ(std::min(expected, io.size()), firstNonZero(io.left)) << pre;
    }
}

TEST(Reverb, TailDecaysForEverySizeAndNeverGrows)
{
    for (const float size : {0.3f, 1.0f, 3.0f, 8.0f, 15.0f, 30.0f}) {
        for (const float damp : {0.0f, 0.95f}) {
            EngineSettings s = wetOnly();
            s.reverbSize = size;
            s.reverbDamp = damp;
            EffectChain chain;
            chain.prepare(44100.0);
            Stereo io = fxtest::impulse(44100 * 12);
            fxtest::render(chain, s, io, 1024);
            const size_t window = 8192;
            double previous = 0.0, first = 0.0, last = 0.0;
            // The first window is left out because the tail is still building up there; it only
            // begins at sample 1116.
            for (size_t start = window; start + window <= io.size(); start += window) {
                double energy = 0.0;
                for (size_t i = start; i < start + window; ++i)
                    energy += double(io.left[i]) * io.left[i] + double(io.right[i]) * io.right[i];
                // Each window may hold no more energy than the one before it, apart from rounding,
                // so a slow growth shows long before the level gets high.
                if (start > window)
                    ASSERT_LE(energy, previous * 1.0001) << "size " << size << " damp " << damp << " at " << start;
                else
                    first = energy;
                previous = last = energy;
            }
            EXPECT_GT(first, 0.0);
            // Also rules out a tail that merely holds its level, which the window check would
            // accept.
            EXPECT_LT(last, first * 0.05) << "size " << size << " damp " << damp;
        }
    }
}

TEST(Reverb, WidthZeroGivesAMonoTail)
{
    EngineSettings s = wetOnly();
    s.reverbWidth = 0.0f;
    EffectChain chain;
    chain.prepare(44100.0);
    // Unequal inputs, so equal outputs can only come from the width setting.
    Stereo io = fxtest::impulse(20000, 1.0f, 0.3f);
    fxtest::render(chain, s, io);
    for (size_t i = 1; i < io.size(); ++i)
        ASSERT_EQ(io.left[i], io.right[i]) << i;
    // An all-zero output would pass the comparison above; this makes sure there is a tail.
    EXPECT_GT(std::count_if(io.left.begin(), io.left.end(), [](float v) { return v != 0.0f; }), 5000);
}

} // namespace
} // namespace tessaline

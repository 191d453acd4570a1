// The modulation LFOs: shapes at known phases, the phase locked to the host position, free running, wraps and
// jumps, and host values that are not usable.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/EngineModulators.h"
#include "engine/LfoSyncs.h"
#include "engine/ModLfo.h"

namespace tessaline::test {
namespace {

constexpr int32_t kFree = 0, kFourBars = 1, kOneBar = 3, kQuarter = 5, kThirtySecond = 11;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

ModLfoClock running(double position, int32_t frames = 256)
{
    ModLfoClock c;
    c.frames = frames;
    c.running = true;
    c.position = position;
    return c;
}

ModLfoClock stopped(int32_t frames, double tempo = 120.0, double rate = 44100.0)
{
    ModLfoClock c;
    c.frames = frames;
    c.tempo = tempo;
    c.sampleRate = rate;
    return c;
}

TEST(ModLfo, ShapesAtKnownPhases)
{
    ModLfo lfo;
    lfo.held = 0.3f;
    lfo.previousTarget = -0.5f;
    lfo.target = 0.5f;
    struct Case { int32_t shape; double phase; float value; };
    const Case cases[] = {
        {kLfoSine, 0.0, 0.0f},          {kLfoSine, 0.25, 1.0f},          {kLfoSine, 0.75, -1.0f},
        {kLfoTriangle, 0.0, -1.0f},     {kLfoTriangle, 0.25, 0.0f},      {kLfoTriangle, 0.5, 1.0f},
        {kLfoTriangle, 0.75, 0.0f},     {kLfoSawUp, 0.0, -1.0f},         {kLfoSawUp, 0.75, 0.5f},
        {kLfoSawDown, 0.0, 1.0f},       {kLfoSawDown, 0.75, -0.5f},      {kLfoSquare, 0.25, 1.0f},
        {kLfoSquare, 0.5, -1.0f},       {kLfoRandom, 0.9, 0.3f},         {kLfoSmoothRandom, 0.0, -0.5f},
        {kLfoSmoothRandom, 0.5, 0.0f},  {kLfoSmoothRandom, 0.25, -0.34375f},
    };
    for (const Case& c : cases) {
        lfo.phase = c.phase;
        EXPECT_NEAR(lfo.value(c.shape), c.value, 1e-6) << "shape " << c.shape << " at " << c.phase;
    }
    // The sine is the exact one, not the parabolic approximation of the voice path.
    lfo.phase = 0.1;
    EXPECT_FLOAT_EQ(lfo.value(kLfoSine), float(std::sin(6.283185307179586 * 0.1)));
}

TEST(ModLfo, SyncedPhaseFollowsTheHostPosition)
{
    struct Case { int32_t sync; double position; double phase; };
    const Case cases[] = {
        {kOneBar, 5.0, 0.25}, {kOneBar, 4.0, 0.0}, {kQuarter, 5.5, 0.5}, {kFourBars, 4.0, 0.25},
        {kThirtySecond, 0.0625, 0.5}, {kOneBar, -1.0, 0.75},
    };
    for (const Case& c : cases) {
        ModLfo lfo;
        lfo.advance(running(c.position), c.sync, 3.0);
        EXPECT_NEAR(lfo.phase, c.phase, 1e-12) << c.sync << " at " << c.position;
    }
    // "Free" ignores the position even while the transport runs.
    ModLfo free;
    free.advance(running(5.0, 441), kFree, 10.0);
    EXPECT_NEAR(free.phase, 0.1, 1e-12);
}

TEST(ModLfo, WrapsAndBackwardJumpsAskForNewRandomValues)
{
    ModLfo lfo;
    EXPECT_FALSE(lfo.advance(running(5.0), kOneBar, 1.0));   // 0 -> 0.25
    EXPECT_FALSE(lfo.advance(running(7.5), kOneBar, 1.0));   // -> 0.875
    EXPECT_TRUE(lfo.advance(running(8.5), kOneBar, 1.0));    // the next bar
    EXPECT_FALSE(lfo.advance(running(9.0), kOneBar, 1.0));

    // A step back by less than half a cycle is not a jump; a step back by more is.
    ModLfo back;
    back.advance(running(3.0), kOneBar, 1.0);                // 0.75
    EXPECT_FALSE(back.advance(running(2.2), kOneBar, 1.0));  // 0.55
    EXPECT_TRUE(back.advance(running(0.0), kOneBar, 1.0));   // 0
    EXPECT_NEAR(back.phase, 0.0, 1e-12);

    lfo.held = 0.1f;
    lfo.target = 0.7f;
    lfo.renew(-0.2f, 0.4f);
    EXPECT_EQ(lfo.held, -0.2f);
    EXPECT_EQ(lfo.previousTarget, 0.7f);
    EXPECT_EQ(lfo.target, 0.4f);
}

// Blocks of a host playing at 120 bpm and 44.1 kHz from `start` quarter notes: the wraps counted, and whether
// every phase and wrap is the one the remainder of a division and a half-cycle step back gave.
struct BlockRun {
    int wraps = 0;
    bool asRemainder = true;
};

BlockRun runBlocks(int32_t sync, double start, int blocks, int32_t frames)
{
    const double beatsPerBlock = double(frames) / 44100.0 * 2.0;
    const double beats = lfoSyncBeats(sync);
    ModLfo lfo;
    double remainderPhase = 0.0;
    BlockRun run;
    for (int b = 0; b < blocks; ++b) {
        const double position = start + b * beatsPerBlock;
        const bool wrapped = lfo.advance(running(position, frames), sync, 1.0);
        run.wraps += wrapped ? 1 : 0;
        const double g = std::fmod(position / beats, 1.0);
        const bool remainderWrapped = g >= 1.0 || g < remainderPhase - 0.5;
        remainderPhase = g - std::floor(g);
        if (lfo.phase != remainderPhase || wrapped != remainderWrapped) run.asRemainder = false;
    }
    return run;
}

TEST(ModLfo, ACountInRenewsOnlyAtCycleLines)
{
    // 79 blocks of 512 frames cover -4.0 ... -2.17 before the downbeat and 4.0 ... 5.83 after it: the cycle lines
    // crossed are the wraps, before zero as after it. After zero the phases and wraps are bit for bit those of
    // the remainder; with blocks longer than a cycle every block crosses a line and wraps.
    constexpr int kHalf = 4, kEighth = 7, kSixteenth = 9;
    struct Case { int32_t sync; double start; int blocks; int32_t frames; int wraps; bool asRemainder; };
    const Case cases[] = {
        {kQuarter, -4.0, 79, 512, 1, false},       {kQuarter, 4.0, 79, 512, 1, true},
        {kOneBar, -4.0, 79, 512, 0, false},        {kOneBar, 4.0, 79, 512, 0, true},
        {kHalf, -4.0, 79, 512, 0, false},          {kEighth, -4.0, 79, 512, 3, false},
        {kEighth, 4.0, 79, 512, 3, true},          {kSixteenth, -4.0, 79, 512, 7, false},
        {kThirtySecond, -4.0, 79, 512, 14, false}, {kThirtySecond, 4.0, 79, 512, 14, true},
        {kFourBars, -16.0, 200, 512, 0, false},    {kQuarter, -2.0, 200, 512, 4, false},
        {kThirtySecond, 0.0, 20, 4096, 19, false},
    };
    for (const Case& c : cases) {
        const BlockRun run = runBlocks(c.sync, c.start, c.blocks, c.frames);
        EXPECT_EQ(run.wraps, c.wraps) << "sync " << c.sync << " from " << c.start;
        if (c.asRemainder) {
            EXPECT_TRUE(run.asRemainder) << "sync " << c.sync << " from " << c.start;
        }
    }

    // The phase before zero counts up from the cycle line as after it.
    struct PhaseCase { int32_t sync; double position; double phase; };
    for (const PhaseCase& c : {PhaseCase{kQuarter, -3.9, 0.1}, PhaseCase{kOneBar, -3.0, 0.25},
                               PhaseCase{kOneBar, -0.5, 0.875}, PhaseCase{kEighth, -0.25, 0.5}}) {
        ModLfo lfo;
        lfo.advance(running(c.position), c.sync, 1.0);
        EXPECT_NEAR(lfo.phase, c.phase, 1e-12) << c.position;
    }
}

TEST(ModLfo, FreeAndTempoRatesOverManyBlocks)
{
    // 1 Hz for 1000 blocks of 256 frames at 44.1 kHz: five whole cycles and a remainder.
    ModLfo lfo;
    int wraps = 0;
    for (int b = 0; b < 1000; ++b) wraps += lfo.advance(stopped(256), kFree, 1.0) ? 1 : 0;
    const double cycles = 1000.0 * 256.0 / 44100.0;
    EXPECT_EQ(wraps, 5);
    EXPECT_NEAR(lfo.phase, cycles - std::floor(cycles), 1e-9);

    // Synced without a running transport: "1/4" at 120 bpm is 2 Hz; the tempo is not clamped.
    struct Case { double tempo; int32_t frames; double phase; };
    for (const Case& c : {Case{120.0, 11025, 0.5}, Case{500.0, 2646, 0.5}, Case{30.0, 22050, 0.25}}) {
        ModLfo synced;
        synced.advance(stopped(c.frames, c.tempo), kQuarter, 1.0);
        EXPECT_NEAR(synced.phase, c.phase, 1e-12) << c.tempo;
    }
}

TEST(ModLfo, UnusableHostValuesNeverReachThePhase)
{
    // Each case runs a quarter-note LFO for 11025 frames, after which a usable 120 bpm at 44.1 kHz is at 0.5.
    struct Case { const char* what; ModLfoClock clock; };
    ModLfoClock nanPosition = running(kNaN, 11025);
    ModLfoClock infPosition = running(-kInf, 11025);
    const Case cases[] = {
        {"NaN tempo", stopped(11025, kNaN)},        {"infinite tempo", stopped(11025, kInf)},
        {"negative tempo", stopped(11025, -120.0)}, {"zero tempo", stopped(11025, 0.0)},
        {"NaN rate", stopped(11025, 120.0, kNaN)},  {"zero rate", stopped(11025, 120.0, 0.0)},
        {"negative rate", stopped(11025, 120.0, -44100.0)}, {"NaN position", nanPosition},
        {"infinite position", infPosition},
    };
    for (const Case& c : cases) {
        ModLfo lfo;
        lfo.advance(c.clock, kQuarter, 1.0);
        EXPECT_NEAR(lfo.phase, 0.5, 1e-12) << c.what;
    }
    // A finite position too large for its cycle count leaves the phase where it was.
    ModLfo huge;
    huge.phase = 0.3;
    EXPECT_FALSE(huge.advance(running(1.7e308), kThirtySecond, 1.0));
    EXPECT_EQ(huge.phase, 0.3);
    // A position just below a bar line never yields a whole cycle, and counts as on the line: stepping over it
    // next is no new cycle.
    ModLfo edge;
    edge.advance(running(-1e-18), kOneBar, 1.0);
    EXPECT_GE(edge.phase, 0.0);
    EXPECT_LT(edge.phase, 1.0);
    EXPECT_FALSE(edge.advance(running(0.01), kOneBar, 1.0));
}

} // namespace
} // namespace tessaline::test

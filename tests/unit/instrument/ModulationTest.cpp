// The instrument's modulation per block: LFO A and B from the host transport, the arpeggiator's random value,
// the matrix's offsets reaching the sound but not the cells, and the XY strip with loads on other threads.
#include "InstrumentFixture.h"

#include <cmath>
#include <limits>

#include "plugin/ParamMapping.h"

namespace tessaline::test {
namespace {

constexpr float kOneBar = 3.0f, kQuarter = 5.0f;  // `mlfo_a_sync` choices
constexpr float kLfoA = 1.0f, kLfoB = 2.0f, kArpRamp = 6.0f, kRandom = 5.0f;  // `modN_src` choices
constexpr float kCutoffDestination = 0.0f, kResonanceDestination = 1.0f;

// One direct processing call with a host transport.
struct Transport {
    bool valid = false, playing = false, tempoValid = false, ppqValid = false;
    double tempo = 120.0, ppq = 0.0;
};

void processWith(Instrument& inst, const Transport& t, int32_t frames = 256)
{
    inst.left.assign(size_t(frames), 0.0f);
    inst.right.assign(size_t(frames), 0.0f);
    float* outputs[2] = {inst.left.data(), inst.right.data()};
    mpc::ProcessBlock block;
    block.outputs = outputs;
    block.numOutputs = 2;
    block.frames = frames;
    block.timeInfoValid = t.valid;
    block.playing = t.playing;
    block.tempoValid = t.tempoValid;
    block.tempo = t.tempo;
    block.ppqValid = t.ppqValid;
    block.ppqPosition = t.ppq;
    block.events = inst.plugin->inEvents.data();
    block.eventCount = inst.plugin->inEventCount;
    inst.plugin->process(block);
    inst.plugin->inEventCount = 0;
}

Transport playingAt(double ppq) { return {true, true, true, true, 120.0, ppq}; }

TEST(Modulation, SyncedLfosLockToTheHostPositionAndDrawOnAJump)
{
    Instrument inst;
    inst.resume();
    Tessaline& t = *inst.plugin;
    inst.setPlain("mlfo_a_sync", kOneBar);
    inst.setPlain("mlfo_b_sync", kQuarter);
    processWith(inst, playingAt(5.0));
    EXPECT_NEAR(t.modLfos[0].phase, 0.25, 1e-12);
    EXPECT_NEAR(t.modLfos[1].phase, 0.0, 1e-12);

    processWith(inst, playingAt(7.5));
    const ModLfo before = t.modLfos[0];
    const uint32_t state = t.modSources.noteRandomState;
    processWith(inst, playingAt(0.5));  // the host jumps back
    EXPECT_NEAR(t.modLfos[0].phase, 0.125, 1e-12);
    EXPECT_NE(t.modSources.noteRandomState, state);
    EXPECT_EQ(t.modLfos[0].previousTarget, before.target);
    EXPECT_NE(t.modLfos[0].held, before.held);
    EXPECT_NE(t.modLfos[0].target, before.target);

    // Playing without a valid position runs the LFO free at the tempo, from where it is.
    Transport noPosition = playingAt(0.0);
    noPosition.ppqValid = false;
    const double phase = t.modLfos[0].phase;
    processWith(inst, noPosition, 441);
    EXPECT_NEAR(t.modLfos[0].phase, phase + 441.0 / 44100.0 * 0.5, 1e-12);
}

TEST(Modulation, ACountInRedrawsRandomLfosOnlyAtTheirCycleLines)
{
    // 79 blocks of 512 frames at 120 bpm: -4.0 ... -2.17 quarter notes in a host's pre-roll, and 4.0 ... 5.83.
    // A "1/4" LFO crosses one cycle line in either run, a "1 Bar" LFO none: the random values change that often
    // and no more (a redraw at every block would step whatever the LFO drives in block-sized jumps).
    constexpr float kRandomShape = 5.0f, kSmoothRandomShape = 6.0f;
    struct Case { double start; int lines; };
    for (const Case& c : {Case{-4.0, 1}, Case{4.0, 1}}) {
        Instrument inst;
        Tessaline& t = *inst.plugin;
        inst.setPlain("mlfo_a_shape", kRandomShape);
        inst.setPlain("mlfo_a_sync", kQuarter);
        inst.setPlain("mlfo_b_shape", kSmoothRandomShape);
        inst.setPlain("mlfo_b_sync", kOneBar);
        processWith(inst, playingAt(c.start), 512);
        int changesA = 0, changesB = 0;
        for (int b = 1; b < 79; ++b) {
            const float heldA = t.modLfos[0].held, targetB = t.modLfos[1].target;
            processWith(inst, playingAt(c.start + b * 512.0 / 44100.0 * 2.0), 512);
            changesA += t.modLfos[0].held != heldA ? 1 : 0;
            changesB += t.modLfos[1].target != targetB ? 1 : 0;
        }
        EXPECT_EQ(changesA, c.lines) << "from " << c.start;
        EXPECT_EQ(changesB, 0) << "from " << c.start;
    }
}

TEST(Modulation, UnusableHostTempoOrPositionNeverReachesTheLfos)
{
    Instrument inst;
    inst.resume();
    Tessaline& t = *inst.plugin;
    inst.setPlain("mlfo_a_sync", kQuarter);
    inst.setPlain("mod1_src", kLfoA);
    inst.setPlain("mod1_dst", kResonanceDestination);
    inst.setPlain("mod1_amt", 100.0f);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const Transport bad[] = {{true, false, true, false, nan, 0.0}, {true, false, true, false, inf, 0.0},
                             {true, false, true, false, -90.0, 0.0}, {true, true, true, true, 120.0, nan},
                             {true, true, true, true, 120.0, inf}, {true, true, true, true, 120.0, 1.7e308}};
    for (const Transport& transport : bad) {
        for (int b = 0; b < 3; ++b) processWith(inst, transport);
        ASSERT_TRUE(std::isfinite(t.modLfos[0].phase));
        ASSERT_TRUE(t.modLfos[0].phase >= 0.0 && t.modLfos[0].phase < 1.0);
        ASSERT_TRUE(std::isfinite(t.modOffsets[size_t(t.param.resonance)]));
        ASSERT_TRUE(std::isfinite(t.engine.settings.resonance));
    }
    // Afterwards the LFO still moves with a usable tempo.
    const double phase = t.modLfos[0].phase;
    processWith(inst, {true, false, true, false, 120.0, 0.0}, 2205);
    EXPECT_NEAR(t.modLfos[0].phase, std::fmod(phase + 0.1, 1.0), 1e-9);
}

TEST(Modulation, MatrixOffsetsReachTheSnapshotNotTheCells)
{
    Instrument inst;
    inst.resume();
    Tessaline& t = *inst.plugin;
    const int32_t cutoff = t.param.cutoff;
    inst.setPlain("cutoff", 1000.0f);
    const float cell = t.normalisedValue(cutoff);
    inst.setPlain("mlfo_a_shape", 2.0f);  // "Saw Up"
    inst.setPlain("mlfo_a_rate", 20.0f);
    inst.setPlain("mod1_src", kLfoA);
    inst.setPlain("mod1_dst", kCutoffDestination);
    inst.setPlain("mod1_amt", 50.0f);
    for (int b = 0; b < 20; ++b) {
        processWith(inst, {}, 256);
        const float lfo = float(2.0 * t.modLfos[0].phase - 1.0);
        ASSERT_FLOAT_EQ(t.modOffsets[size_t(cutoff)], lfo * 0.5f) << b;
        const float expected = mpc::toPlain(t.params[size_t(cutoff)], std::clamp(cell + lfo * 0.5f, 0.0f, 1.0f));
        ASSERT_FLOAT_EQ(t.engine.settings.cutoff, expected) << b;
        ASSERT_EQ(t.normalisedValue(cutoff), cell);
    }
    inst.setPlain("mod1_src", 0.0f);  // "Off": the offset is taken back at the next block
    processWith(inst, {});
    EXPECT_EQ(t.modOffsets[size_t(cutoff)], 0.0f);
    EXPECT_FLOAT_EQ(t.engine.settings.cutoff, 1000.0f);
}

TEST(Modulation, ArpeggiatorStepsRenewRandomAndDriveTheRamp)
{
    Instrument inst;
    inst.resume();
    Tessaline& t = *inst.plugin;
    inst.setPlain("arp_on", 1.0f);
    inst.setPlain("arp_steps", 4.0f);
    inst.setPlain("arp_rate", 9.0f);  // "1/16": 5512.5 frames per step at 120 bpm
    inst.setPlain("mod1_src", kArpRamp);
    inst.setPlain("mod1_dst", kResonanceDestination);
    inst.setPlain("mod1_amt", 60.0f);
    inst.setPlain("mod2_src", kRandom);
    inst.setPlain("mod2_dst", kCutoffDestination);
    inst.setPlain("mod2_amt", 100.0f);
    processWith(inst, {});
    EXPECT_EQ(t.modOffsets[size_t(t.param.resonance)], 0.0f) << "stopped: the ramp is 0";

    inst.midi({{0, 0x90, 60, 100}});
    int steps = 0, randoms = 0;
    for (int b = 0; b < 40; ++b) {
        // The modulation runs at the block start, on the step the previous block left playing.
        const int32_t step = t.engine.arpeggiator.currentStep;
        const float random = t.modSources.noteRandom;
        processWith(inst, {}, 1024);
        EXPECT_EQ(t.modSources.lastSeenArpStep, step);
        EXPECT_NEAR(t.modOffsets[size_t(t.param.resonance)], step < 0 ? 0.0f : float(step) / 3.0f * 0.6f, 1e-6);
        // After the note-on's block the value drawn at the block start is the one the matrix used.
        if (b > 0) {
            EXPECT_FLOAT_EQ(t.modOffsets[size_t(t.param.cutoff)], t.modSources.noteRandom);
        }
        if (t.engine.arpeggiator.currentStep != step) ++steps;
        if (t.modSources.noteRandom != random) ++randoms;
    }
    EXPECT_GE(steps, 6);
    EXPECT_GE(randoms, steps - 1) << "a new random value at every step";
}

} // namespace
} // namespace tessaline::test

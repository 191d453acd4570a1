// The per-block settings snapshot: conversions into engine units, modulation offsets and the space macro.
#include "InstrumentFixture.h"

#include "plugin/ParamMapping.h"

namespace tessaline::test {
namespace {

// One row of the table below. The reader returns double so that gains, choices and on/off fields
// all go through a single comparison.
struct ConversionCase {
    const char* id;
    // Written in the parameter's own unit, such as dB, percent or ms, not as a 0..1 value.
    float plain;
    std::function<double(const EngineSettings&)> field;
    double expected;
};

TEST(SettingsSnapshot, ConvertsEveryKindOfParameterIntoEngineUnits)
{
    // Ids count from 1 and the arrays from 0, so s3 is slots[2] and arp_step_12 is arpStep[11].
    // Level -6 becomes 10^(-6/20) = 0.501187, and percentages and milliseconds are divided by 100
    // and 1000. Some values pass unchanged: output stays at -12 while level becomes a gain. Two
    // choices are not linear: s3_root 48 gives 59 but 0 gives -1, and phaser_poles 4 gives 12 but
    // 0 gives 2.
    const ConversionCase cases[] = {
        {"s3_level", -6.0f, [](const EngineSettings& s) { return s.slots[2].gain; }, 0.501187},
        {"s3_pan", -50.0f, [](const EngineSettings& s) { return s.slots[2].pan; }, -0.5},
        {"s3_weight", 25.0f, [](const EngineSettings& s) { return s.slots[2].weight; }, 0.25},
        {"s3_start", 90.0f, [](const EngineSettings& s) { return s.slots[2].start; }, 0.9},
        {"s3_root", 48.0f, [](const EngineSettings& s) { return s.slots[2].root; }, 59.0},
        {"s3_root", 0.0f, [](const EngineSettings& s) { return s.slots[2].root; }, -1.0},
        {"s3_rev", 1.0f, [](const EngineSettings& s) { return s.slots[2].reverse; }, 1.0},
        {"pick_mode", 4.0f, [](const EngineSettings& s) { return s.pickMode; }, 4.0},
        {"change_chance", 40.0f, [](const EngineSettings& s) { return s.changeChance; }, 0.4},
        {"rnd_pitch", 30.0f, [](const EngineSettings& s) { return s.rndPitch; }, 30.0},
        {"rnd_timing", 12.0f, [](const EngineSettings& s) { return s.rndTiming; }, 12.0},
        {"attack", 500.0f, [](const EngineSettings& s) { return s.attack; }, 0.5},
        {"sustain", 50.0f, [](const EngineSettings& s) { return s.sustain; }, 0.5},
        {"transpose", -7.0f, [](const EngineSettings& s) { return s.transpose; }, -7.0},
        {"level", -20.0f, [](const EngineSettings& s) { return s.level; }, 0.1},
        {"key_track", 0.0f, [](const EngineSettings& s) { return s.keyTrack; }, 0.0},
        {"fine_tune", 1.0f, [](const EngineSettings& s) { return s.fineTune; }, 1.0},
        {"cutoff", 1000.0f, [](const EngineSettings& s) { return s.cutoff; }, 1000.0},
        {"filter_env", -100.0f, [](const EngineSettings& s) { return s.filterEnv; }, -1.0},
        {"vib_delay", 250.0f, [](const EngineSettings& s) { return s.vibDelay; }, 0.25},
        {"arp_new_slot", 0.0f, [](const EngineSettings& s) { return s.arpNewSlot; }, 0.0},
        {"arp_step_12", 6.0f, [](const EngineSettings& s) { return s.arpStep[11]; }, 6.0},
        {"crush_bits", 4.5f, [](const EngineSettings& s) { return s.crushBits; }, 4.5},
        {"phaser_fb", -90.0f, [](const EngineSettings& s) { return s.phaserFb; }, -0.9},
        {"phaser_poles", 4.0f, [](const EngineSettings& s) { return s.phaserPoles; }, 12.0},
        {"phaser_poles", 0.0f, [](const EngineSettings& s) { return s.phaserPoles; }, 2.0},
        {"delay_fb", 92.0f, [](const EngineSettings& s) { return s.delayFb; }, 92.0},
        {"reverb_pre", 250.0f, [](const EngineSettings& s) { return s.reverbPre; }, 0.25},
        {"width", 200.0f, [](const EngineSettings& s) { return s.width; }, 2.0},
        {"output", -12.0f, [](const EngineSettings& s) { return s.output; }, -12.0},
        {"limiter", 0.0f, [](const EngineSettings& s) { return s.limiter; }, 0.0},
    };
    Instrument inst;
    // All rows share one instrument, so earlier writes stay in place. A row checks its own field
    // only, and an id listed twice also shows that a second write replaces the first result.
    for (const ConversionCase& c : cases) {
        inst.setPlain(c.id, c.plain);
        // A write reaches the engine settings when a block is processed, so each row renders one
        // before reading.
        inst.process(16);
        // The tolerance covers float rounding and the expected gain, which is given to six
        // decimals.
        EXPECT_NEAR(c.field(inst.plugin->engine.settings), c.expected, 1e-4) << c.id << " = " << c.plain;
    }
}

TEST(SettingsSnapshot, SlotsNeedASoundAndTheirSwitch)
{
    Instrument inst;
    inst.process(16);
    // A reference to the live settings, so the checks after each later block see new values
    // without fetching them again.
    const EngineSettings& s = inst.plugin->engine.settings;
    EXPECT_TRUE(s.slots[0].enabled);
    EXPECT_FALSE(s.slots[7].enabled);
    inst.setPlain("s8_on", 1.0f);  // on, but sound 0
    // The opposite case to slot 8: the sound is taken away while the switch is left as it was.
    inst.setPlain("s2_sound", 0.0f);
    inst.process(16);
    EXPECT_FALSE(s.slots[7].enabled);
    EXPECT_FALSE(s.slots[1].enabled);
    // Tune counts semitones and fine counts hundredths of one, joined in a single field: -3 +
    // 25/100 = -2.75.
    inst.setPlain("s4_tune", -3.0f);
    inst.setPlain("s4_fine", 25.0f);
    inst.process(16);
    EXPECT_FLOAT_EQ(s.slots[3].tune, -2.75f);
}

TEST(SettingsSnapshot, SpaceFoldsIntoDelayAndReverb)
{
    Instrument inst;
    // With the macro full, the reverb mix rises from 0.2 to 0.7 and the size from 3 to 6, while
    // the delay mix of 0.8 ends at 1.0.
    inst.setPlain("space", 100.0f);
    inst.setPlain("delay_mix", 80.0f);
    inst.setPlain("reverb_mix", 20.0f);
    inst.setPlain("reverb_size", 3.0f);
    inst.process(16);
    const EngineSettings& s = inst.plugin->engine.settings;
    EXPECT_FLOAT_EQ(s.delayMix, 1.0f);
    EXPECT_FLOAT_EQ(s.reverbMix, 0.7f);
    EXPECT_FLOAT_EQ(s.reverbSize, 6.0f);
    // Half the macro adds 0.15 to the delay mix, 0.10 to 0.25, and takes the size from 3 to 4.5.
    // The low delay mix keeps the sum clear of the upper limit, so the added amount is visible.
    inst.setPlain("space", 50.0f);
    inst.setPlain("delay_mix", 10.0f);
    inst.process(16);
    EXPECT_FLOAT_EQ(s.delayMix, 0.25f);
    EXPECT_FLOAT_EQ(s.reverbSize, 4.5f);
}

TEST(SettingsSnapshot, ModulationOffsetsReachContinuousParametersOnly)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    const int32_t cutoff = inst.index("cutoff");
    const int32_t filterType = inst.index("filter_type");
    inst.setPlain("cutoff", 18000.0f);
    // Offsets are in normalised units and indexed like the parameters, so 0.5 is half the range,
    // whatever the unit.
    t.modOffsets[size_t(cutoff)] = 0.5f;
    t.modOffsets[size_t(filterType)] = 0.5f;
    inst.process(16);
    EXPECT_FLOAT_EQ(t.engine.settings.cutoff, 18000.0f);  // clamped at the top
    EXPECT_EQ(t.engine.settings.filterType, 1);           // a choice ignores its offset
    EXPECT_FLOAT_EQ(inst.plain("cutoff"), 18000.0f);       // the cell itself is untouched

    // From the bottom of the range the same offset has room to act: 0 + 0.5 gives the middle of
    // the normalised range. The offset set earlier still applies.
    inst.setPlain("cutoff", 40.0f);
    inst.process(16);
    // The expected value comes from the parameter's own mapping, so it follows a change of range
    // or curve.
    EXPECT_NEAR(t.engine.settings.cutoff, mpc::toPlain(t.params[size_t(cutoff)], 0.5f), 1e-2);
}

} // namespace
} // namespace tessaline::test

// The effect presets: each entry's settings, "Manual", several requests in one block, applying at the next block.
#include "unit/instrument/InstrumentFixture.h"
#include "unit/instrument/ParameterState.h"

#include <cmath>

namespace tessaline::test {
namespace {

// What one effect's preset parameter should offer. The position of an entry in the list is the
// parameter value that selects it.
struct ExpectedEffectPresets {
    std::string choice;  // the effect's preset parameter
    std::vector<expected_presets::ExpectedPreset> entries;
};

// The effect presets as the user manual lists them, by parameter id.
std::vector<ExpectedEffectPresets> expectedEffectPresets()
{
    // Each list starts with "Manual", which has no settings and so must write nothing. Entries
    // name just the parameters they write: "Game Boy" leaves drive_type out, so a drive_type set
    // by hand must survive it. "Slapback" turns delay_sync off and gives its time as delay_ms,
    // where the synced entries give delay_time.
    return {
        {"drive_preset", {
            {"Manual", {}},
            {"Clean", {{"drive", 0}, {"crush_mix", 0}}},
            {"Warm Tube", {{"drive", 30}, {"drive_type", 3}, {"drive_tone", 60}, {"drive_mix", 100},
                {"crush_mix", 0}}},
            {"Hard Clip", {{"drive", 45}, {"drive_type", 1}, {"drive_tone", 70}, {"drive_mix", 80},
                {"crush_mix", 0}}},
            {"Wavefold", {{"drive", 50}, {"drive_type", 2}, {"drive_tone", 55}, {"drive_mix", 70}, {"crush_mix", 0}}},
            {"Bitcrush 8", {{"drive", 10}, {"drive_type", 0}, {"crush_bits", 8}, {"crush_rate", 22050},
                {"crush_mix", 60}}},
            {"Game Boy", {{"drive", 0}, {"crush_bits", 4}, {"crush_rate", 11025}, {"crush_mix", 70}}},
            {"Lo-fi Crunch", {{"drive", 25}, {"drive_type", 3}, {"drive_tone", 40}, {"drive_mix", 100},
                {"crush_bits", 10}, {"crush_rate", 16000}, {"crush_mix", 35}}},
            {"Blown Out", {{"drive", 80}, {"drive_type", 2}, {"drive_tone", 80}, {"drive_mix", 100},
                {"crush_bits", 12}, {"crush_mix", 25}}},
        }},
        {"chorus_preset", {
            {"Manual", {}},
            {"Off", {{"chorus_mix", 0}}},
            {"Classic", {{"chorus_mode", 0}, {"chorus_rate", 0.6f}, {"chorus_depth", 40}, {"chorus_fb", 0},
                {"chorus_mix", 35}, {"chorus_width", 80}}},
            {"Ensemble", {{"chorus_mode", 1}, {"chorus_rate", 0.4f}, {"chorus_depth", 55}, {"chorus_fb", 0},
                {"chorus_mix", 45}, {"chorus_width", 100}}},
            {"Jet Flanger", {{"chorus_mode", 2}, {"chorus_rate", 0.15f}, {"chorus_depth", 70}, {"chorus_fb", 70},
                {"chorus_mix", 50}, {"chorus_width", 80}}},
            {"Tape Wobble", {{"chorus_mode", 3}, {"chorus_rate", 5.5f}, {"chorus_depth", 25}, {"chorus_fb", 0},
                {"chorus_mix", 100}, {"chorus_width", 60}}},
            {"Wide Double", {{"chorus_mode", 4}, {"chorus_rate", 0.3f}, {"chorus_depth", 30}, {"chorus_fb", 0},
                {"chorus_mix", 40}, {"chorus_width", 100}}},
            {"Slow Shimmer", {{"chorus_mode", 1}, {"chorus_rate", 0.08f}, {"chorus_depth", 80}, {"chorus_fb", 20},
                {"chorus_mix", 40}, {"chorus_width", 100}}},
        }},
        {"phaser_preset", {
            {"Manual", {}},
            {"Off", {{"phaser_mix", 0}}},
            {"Classic", {{"phaser_rate", 0.3f}, {"phaser_depth", 50}, {"phaser_fb", 30}, {"phaser_centre", 900},
                {"phaser_poles", 2}, {"phaser_mix", 40}}},
            {"Slow Sweep", {{"phaser_rate", 0.08f}, {"phaser_depth", 80}, {"phaser_fb", 50}, {"phaser_centre", 600},
                {"phaser_poles", 3}, {"phaser_mix", 50}}},
            {"Fast Swirl", {{"phaser_rate", 3}, {"phaser_depth", 60}, {"phaser_fb", 40}, {"phaser_centre", 1500},
                {"phaser_poles", 1}, {"phaser_mix", 40}}},
            {"Deep Notch", {{"phaser_rate", 0.2f}, {"phaser_depth", 90}, {"phaser_fb", -70}, {"phaser_centre", 700},
                {"phaser_poles", 4}, {"phaser_mix", 60}}},
            {"Laser", {{"phaser_rate", 6}, {"phaser_depth", 40}, {"phaser_fb", 80}, {"phaser_centre", 2500},
                {"phaser_poles", 2}, {"phaser_mix", 35}}},
        }},
        {"delay_preset", {
            {"Manual", {}},
            {"Off", {{"delay_mix", 0}}},
            {"1/8 Ping-Pong", {{"delay_sync", 1}, {"delay_time", 5}, {"delay_fb", 35}, {"delay_tone", 60},
                {"delay_ping", 1}, {"delay_spread", 40}, {"delay_mix", 22}}},
            {"Dotted 8th", {{"delay_sync", 1}, {"delay_time", 6}, {"delay_fb", 40}, {"delay_tone", 55},
                {"delay_ping", 0}, {"delay_spread", 30}, {"delay_mix", 25}}},
            {"Quarter Echo", {{"delay_sync", 1}, {"delay_time", 8}, {"delay_fb", 45}, {"delay_tone", 50},
                {"delay_ping", 0}, {"delay_spread", 20}, {"delay_mix", 22}}},
            {"Slapback", {{"delay_sync", 0}, {"delay_ms", 90}, {"delay_fb", 10}, {"delay_tone", 70},
                {"delay_ping", 0}, {"delay_spread", 10}, {"delay_mix", 25}}},
            {"Chip Echo", {{"delay_sync", 1}, {"delay_time", 2}, {"delay_fb", 55}, {"delay_tone", 80},
                {"delay_ping", 1}, {"delay_spread", 60}, {"delay_mix", 20}}},
            {"Dub Throw", {{"delay_sync", 1}, {"delay_time", 8}, {"delay_fb", 75}, {"delay_tone", 30},
                {"delay_ping", 1}, {"delay_spread", 50}, {"delay_mix", 30}}},
            {"Tape Wash", {{"delay_sync", 1}, {"delay_time", 7}, {"delay_fb", 65}, {"delay_tone", 25},
                {"delay_ping", 1}, {"delay_spread", 70}, {"delay_mix", 28}}},
        }},
        {"reverb_preset", {
            {"Manual", {}},
            {"Off", {{"reverb_mix", 0}}},
            {"Room", {{"reverb_size", 1.2f}, {"reverb_damp", 40}, {"reverb_bright", 55}, {"reverb_pre", 10},
                {"reverb_width", 80}, {"reverb_mix", 18}}},
            {"Hall", {{"reverb_size", 4}, {"reverb_damp", 30}, {"reverb_bright", 60}, {"reverb_pre", 30},
                {"reverb_width", 100}, {"reverb_mix", 28}}},
            {"Plate", {{"reverb_size", 2.2f}, {"reverb_damp", 15}, {"reverb_bright", 80}, {"reverb_pre", 15},
                {"reverb_width", 100}, {"reverb_mix", 24}}},
            {"Cathedral", {{"reverb_size", 10}, {"reverb_damp", 25}, {"reverb_bright", 55}, {"reverb_pre", 60},
                {"reverb_width", 100}, {"reverb_mix", 40}}},
            {"Galaxy Space", {{"reverb_size", 14}, {"reverb_damp", 10}, {"reverb_bright", 85}, {"reverb_pre", 80},
                {"reverb_width", 100}, {"reverb_mix", 45}}},
            {"Lo-fi Small", {{"reverb_size", 0.6f}, {"reverb_damp", 70}, {"reverb_bright", 30}, {"reverb_pre", 5},
                {"reverb_width", 50}, {"reverb_mix", 20}}},
        }},
    };
}

// Moves every parameter an effect's presets write to a value of its own, two fifths up its range.
void editByHand(Instrument& inst, const ExpectedEffectPresets& effect)
{
    // Walks through all entries of the effect, not just the one about to be tested, so that a
    // preset writing a parameter which belongs to a sibling entry is noticed as well. An id found
    // in several entries is simply set to the same value again.
    for (const auto& entry : effect.entries)
        for (const auto& [id, value] : entry.settings) {
            const int32_t i = inst.index(id);
            const mpc::ParamInfo& info = inst.plugin->params[size_t(i)];
            // Works from the parameter's own limits, so it stays in range for any id: a range from
            // 20 to 120 would give 20 + 0.4 * 100 = 60.
            inst.setPlain(id, info.min + 0.4f * (info.max - info.min));
        }
}

// Goes through every entry of every effect in three steps: edit by hand, choose the entry, play a
// block. The full parameter state is compared before and after that block, which proves both when
// the preset applies and that it touches nothing beyond its settings.
TEST(EffectPresets, EachEntryWritesItsSettingsAtTheNextBlockAndNothingElse)
{
    Instrument inst;
    inst.resume();
    Tessaline& t = *inst.plugin;
    for (const ExpectedEffectPresets& effect : expectedEffectPresets()) {
        // Aborts on a different count, because the loop below uses v as an index into both lists.
        ASSERT_EQ(t.params[size_t(inst.index(effect.choice))].choices.size(), effect.entries.size()) << effect.choice;
        for (size_t v = 0; v < effect.entries.size(); ++v) {
            const std::string what = effect.choice + " " + effect.entries[v].name;
            EXPECT_EQ(t.params[size_t(inst.index(effect.choice))].choices[v], effect.entries[v].name);
            // Repeated for every entry, so that the settings the previous one left behind can't
            // pass for the work of this one.
            editByHand(inst, effect);
            // Plays the hand edits through a block before the snapshot, so that the only thing
            // outstanding afterwards is the preset request.
            inst.process(32);
            // The snapshot covers all parameters and not just this effect's, so a stray write
            // anywhere shows up as a difference.
            std::map<std::string, float> expected = stateOf(t);
            inst.setPlain(effect.choice, float(v));
            // Until a block runs, the choice itself is the one parameter allowed to differ from
            // the snapshot.
            expected[effect.choice] = float(v);
            expectState(t, expected, what + ", before the block");
            inst.process(32);
            // Lays the entry's settings over the snapshot. For "Manual" there are none, so the
            // expected state stays as it was. at() throws on an id the state doesn't know, where
            // [] would quietly add it.
            for (const auto& [id, value] : effect.entries[v].settings) expected.at(id) = value;
            // Stops at the first entry that goes wrong, since carrying on would add a long run of
            // further mismatches to the output.
            if (expectState(t, expected, what) > 0) return;
            // The request must be used up by that one block; if it were left standing, it would
            // overwrite later hand edits.
            EXPECT_EQ(t.fxPresetRequests.load(), 0u) << what;
        }
    }
}

// Requests for different effects must not displace one another, and choosing an entry is an action
// rather than a lasting setting: it writes once and then leaves the parameters to the user.
TEST(EffectPresets, RequestsOfOneBlockAllApplyAndTheSameEntryAppliesAgain)
{
    Instrument inst;
    inst.resume();
    // The three writes come before a single block. Values count from 0 with "Manual" as 0, so 3 is
    // the fourth entry of the drive list.
    inst.setPlain("drive_preset", 3.0f);   // "Hard Clip"
    inst.setPlain("delay_preset", 5.0f);   // "Slapback"
    inst.setPlain("reverb_preset", 5.0f);  // "Cathedral"
    inst.process(32);
    // One or two telling values per effect are enough here: 45 comes from "Hard Clip", sync off
    // and 90 ms from "Slapback", and size 10 from "Cathedral".
    EXPECT_EQ(inst.plain("drive"), 45.0f);
    EXPECT_EQ(inst.plain("delay_sync"), 0.0f);
    EXPECT_NEAR(inst.plain("delay_ms"), 90.0f, 0.01f);
    EXPECT_NEAR(inst.plain("reverb_size"), 10.0f, 0.001f);

    // Hand edits stay until the same entry is chosen again.
    inst.setPlain("reverb_mix", 3.0f);
    // A block runs while reverb_preset still reads 5. The hand-set mix of 3 must survive it, so
    // the standing value of the parameter doesn't count as a request.
    inst.process(32);
    EXPECT_EQ(inst.plain("reverb_mix"), 3.0f);
    EXPECT_EQ(inst.plain("reverb_preset"), 5.0f);
    // Writes the value the parameter already has. The write itself has to raise the request, as a
    // comparison of old and new value would find no change.
    inst.setPlain("reverb_preset", 5.0f);
    inst.process(32);
    // Back from 3 to the 40 that "Cathedral" sets, so the whole entry was applied a second time.
    EXPECT_EQ(inst.plain("reverb_mix"), 40.0f);
}

} // namespace
} // namespace tessaline::test

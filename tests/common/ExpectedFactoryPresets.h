// The forty factory presets as the user manual lists them, by parameter id, written out independently of the
// plug-in's own table, and the whole parameter state a load must leave.
#pragma once

#include "common/ExpectedParameters.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace expected_presets {

// Holds the expected outcome of loading each factory preset and the means to compare it with
// values read back. Presets list just the settings that differ from a base state, and
// stateAfterLoading turns one into a full id-to-value map by layering it over the defaults from
// expectedParameters(). plainMatches then judges a single value, using the parameter's type and
// range from that same table. The functions keep no shared state: each call builds its tables
// afresh, so a caller may change what it gets.
struct ExpectedPreset {
    std::string name;
    // Being a list and not a map, it is applied front to back, and a repeated id would end with
    // its last value. An empty list has a meaning of its own: stateAfterLoading takes it as the
    // starting preset.
    std::vector<std::pair<std::string, float>> settings;  // parameter id and plain value, in applying order
};

// Position is the preset number less one, so "Galaxy Bells" is 1 and "Init" is 13; inserting or
// moving a row renumbers those after it. Values are plain, and for choice parameters that means a
// zero-based index into the texts in ExpectedParameters.h: pick_mode 3 is "Cycle Up" and arp_rate
// 9 is "1/32". A parameter that is not named in a row is expected at its default, apart from the
// slot sounds and switches.
inline std::vector<ExpectedPreset> expectedFactoryPresets()
{
    return {
        {"Galaxy Bells", {{"s1_sound", 2}, {"s2_sound", 9}, {"s3_sound", 21}, {"s4_sound", 26}, {"s5_sound", 20},
            {"s6_sound", 7}, {"pick_mode", 1}, {"rnd_pitch", 6}, {"rnd_pan", 40}, {"reverb_mix", 32},
            {"reverb_size", 5}, {"delay_mix", 18}}},
        {"Chiptune Rush", {{"s1_sound", 3}, {"s2_sound", 4}, {"s3_sound", 5}, {"s4_sound", 6}, {"s5_sound", 28},
            {"s6_sound", 32}, {"pick_mode", 3}, {"arp_on", 1}, {"arp_mode", 11}, {"arp_rate", 9}, {"arp_gate", 70},
            {"arp_oct", 2}, {"release", 60}, {"delay_mix", 15}, {"delay_time", 2}, {"crush_mix", 25},
            {"crush_bits", 8}}},
        {"Hyperpop Sparkle", {{"s1_sound", 13}, {"s2_sound", 1}, {"s3_sound", 21}, {"s4_sound", 32}, {"s5_sound", 25},
            {"s6_sound", 4}, {"s7_sound", 2}, {"s8_sound", 28}, {"pick_mode", 2}, {"rnd_oct", 25}, {"oct_range", 2},
            {"ratchet_chance", 15}, {"ratchet_rate", 9}, {"chorus_mix", 35}, {"delay_mix", 22}, {"reverb_mix", 20},
            {"drive", 18}}},
        {"Slushwave Dream", {{"s1_sound", 31}, {"s2_sound", 12}, {"s3_sound", 10}, {"s4_sound", 30}, {"s5_sound", 16},
            {"s6_sound", 11}, {"pick_mode", 6}, {"change_every", 9}, {"attack", 40}, {"release", 1600},
            {"chorus_mix", 50}, {"chorus_mode", 1}, {"reverb_mix", 45}, {"reverb_size", 9}, {"vibrato", 12},
            {"low_cut", 60}, {"high_cut", 9000}, {"rnd_pitch", 12}}},
        {"PlugnB Keys", {{"s1_sound", 10}, {"s2_sound", 31}, {"s3_sound", 9}, {"s4_sound", 11}, {"s5_sound", 26},
            {"pick_mode", 1}, {"change_every", 1}, {"delay_mix", 25}, {"delay_time", 8}, {"reverb_mix", 28},
            {"rnd_start", 10}, {"cutoff", 6000}, {"rnd_filter", 20}}},
        {"Future R&B Pluck", {{"s1_sound", 1}, {"s2_sound", 14}, {"s3_sound", 15}, {"s4_sound", 29}, {"s5_sound", 7},
            {"pick_mode", 9}, {"filter_env", 45}, {"cutoff", 1800}, {"resonance", 25}, {"phaser_mix", 20},
            {"delay_mix", 20}}},
        {"K-pop Bright Arp", {{"s1_sound", 13}, {"s2_sound", 21}, {"s3_sound", 9}, {"s4_sound", 28}, {"s5_sound", 3},
            {"arp_on", 1}, {"arp_mode", 2}, {"arp_rate", 6}, {"arp_oct", 2}, {"pick_mode", 3}, {"change_every", 0},
            {"arp_step_4", 2}, {"arp_step_8", 4}, {"arp_step_12", 2}, {"arp_step_16", 6}, {"delay_mix", 16},
            {"reverb_mix", 18}}},
        {"Velocity Zones", {{"s1_sound", 11}, {"s2_sound", 10}, {"s3_sound", 31}, {"s4_sound", 2}, {"pick_mode", 7},
            {"velocity", 85}, {"reverb_mix", 22}}},
        {"Bar by Bar", {{"s1_sound", 12}, {"s2_sound", 30}, {"s3_sound", 23}, {"s4_sound", 22}, {"pick_mode", 3},
            {"change_every", 7}, {"chorus_mix", 30}, {"reverb_mix", 24}}},
        {"Lo-fi Toybox", {{"s1_sound", 9}, {"s2_sound", 7}, {"s3_sound", 6}, {"s4_sound", 19}, {"s5_sound", 27},
            {"pick_mode", 0}, {"crush_mix", 45}, {"crush_bits", 9}, {"crush_rate", 16000}, {"rnd_pitch", 20},
            {"tremolo", 15}, {"high_cut", 7000}, {"reverb_mix", 18}}},
        {"Stacked Nebula", {{"s1_sound", 20}, {"s2_sound", 12}, {"s3_sound", 2}, {"s4_sound", 16}, {"s5_sound", 26},
            {"stack", 2}, {"pick_mode", 2}, {"attack", 15}, {"release", 2000}, {"reverb_mix", 40}, {"reverb_size", 8},
            {"chorus_mix", 25}, {"level", -6}}},
        {"Glitch Ratchets", {{"s1_sound", 24}, {"s2_sound", 32}, {"s3_sound", 28}, {"s4_sound", 4}, {"s5_sound", 17},
            {"pick_mode", 0}, {"ratchet_chance", 40}, {"ratchet_rate", 9}, {"ratchet_count", 4}, {"rnd_rev", 20},
            {"rnd_delay", 25}, {"delay_mix", 10}, {"rnd_crush", 15}}},
        {"Init", {}},
        {"Bass: Sub Deep", {{"s1_sound", 36}, {"s2_sound", 18}, {"pick_mode", 1}, {"voice_mode", 1}, {"glide", 40},
            {"release", 180}, {"cutoff", 2400}, {"limiter", 1}}},
        {"Bass: Reese Rumble", {{"s1_sound", 37}, {"s2_sound", 36}, {"s2_level", -8}, {"stack", 2}, {"voice_mode", 2},
            {"glide", 60}, {"cutoff", 1400}, {"resonance", 20}, {"drive", 25}, {"drive_type", 3}, {"width", 120},
            {"mod1_src", 1}, {"mod1_dst", 0}, {"mod1_amt", 22}, {"mlfo_a_sync", 4}, {"mlfo_a_shape", 1}}},
        {"Bass: Acid Line", {{"s1_sound", 38}, {"s2_sound", 17}, {"pick_mode", 0}, {"arp_on", 1}, {"arp_mode", 0},
            {"arp_rate", 6}, {"arp_gate", 45}, {"filter_type", 1}, {"cutoff", 520}, {"resonance", 62},
            {"filter_env", 55}, {"filter_decay", 220}, {"rnd_filter", 30}, {"delay_mix", 14}, {"delay_time", 6},
            {"arp_step_3", 2}, {"arp_step_7", 4}, {"arp_step_11", 2}, {"arp_step_14", 3}, {"mod1_src", 6},
            {"mod1_dst", 0}, {"mod1_amt", 18}}},
        {"Bass: Pluck Groove", {{"s1_sound", 17}, {"s2_sound", 18}, {"s3_sound", 39}, {"pick_mode", 0},
            {"release", 120}, {"filter_env", 30}, {"cutoff", 1800}, {"rnd_level", 20}, {"voice_mode", 1}}},
        {"808: Boom Glide", {{"s1_sound", 33}, {"voice_mode", 2}, {"glide", 120}, {"decay", 4000}, {"release", 500},
            {"drive", 10}, {"drive_type", 3}, {"low_cut", 25}, {"limiter", 1}}},
        {"808: Punch Slide", {{"s1_sound", 34}, {"voice_mode", 2}, {"glide", 70}, {"release", 250}, {"drive", 20},
            {"drive_type", 1}, {"low_cut", 28}, {"limiter", 1}}},
        {"808: Dirty Trap", {{"s1_sound", 35}, {"s2_sound", 33}, {"pick_mode", 0}, {"voice_mode", 2}, {"glide", 90},
            {"release", 400}, {"drive", 35}, {"drive_type", 3}, {"low_cut", 25}, {"limiter", 1}}},
        {"808: Hyperpop Blown", {{"s1_sound", 35}, {"s2_sound", 34}, {"pick_mode", 1}, {"voice_mode", 2},
            {"glide", 150}, {"drive", 60}, {"drive_type", 2}, {"crush_mix", 20}, {"crush_bits", 10}, {"rnd_oct", 15},
            {"oct_range", 2}, {"limiter", 1}, {"output", -3}}},
        {"Piano: Grand Room", {{"s1_sound", 40}, {"s2_sound", 31}, {"pick_mode", 1}, {"velocity", 90}, {"release", 600},
            {"reverb_mix", 22}, {"reverb_size", 2.5f}, {"rnd_level", 10}}},
        {"Piano: Lo-fi Tape", {{"s1_sound", 41}, {"s2_sound", 31}, {"s3_sound", 11}, {"pick_mode", 2},
            {"crush_mix", 20}, {"crush_bits", 11}, {"vibrato", 6}, {"vib_rate", 0.8f}, {"vib_delay", 0},
            {"high_cut", 6500}, {"rnd_pitch", 8}, {"reverb_mix", 20}}},
        {"Piano: Toy Box", {{"s1_sound", 42}, {"s2_sound", 9}, {"s3_sound", 7}, {"pick_mode", 0}, {"rnd_oct", 10},
            {"oct_range", 2}, {"delay_mix", 18}, {"delay_time", 6}, {"reverb_mix", 20}}},
        {"Keys: Neo Soul EP", {{"s1_sound", 10}, {"s2_sound", 11}, {"s3_sound", 31}, {"pick_mode", 1},
            {"chorus_mix", 30}, {"phaser_mix", 15}, {"tremolo", 20}, {"trem_rate", 4.5f}, {"reverb_mix", 18},
            {"change_every", 9}}},
        {"Bell: Tubular Hall", {{"s1_sound", 43}, {"s2_sound", 26}, {"pick_mode", 1}, {"release", 2500},
            {"reverb_mix", 40}, {"reverb_size", 7}, {"reverb_pre", 40}}},
        {"Bell: Crystal Shimmer", {{"s1_sound", 44}, {"s2_sound", 2}, {"s3_sound", 21}, {"pick_mode", 2},
            {"rnd_oct", 20}, {"oct_range", 2}, {"delay_mix", 25}, {"delay_time", 6}, {"reverb_mix", 35},
            {"chorus_mix", 20}}},
        {"Bell: Music Box Lullaby", {{"s1_sound", 9}, {"s2_sound", 21}, {"s3_sound", 48}, {"s4_sound", 42},
            {"pick_mode", 9}, {"rnd_pitch", 10}, {"tremolo", 10}, {"reverb_mix", 30}}},
        {"Pluck: Bright Stack", {{"s1_sound", 45}, {"s2_sound", 13}, {"s3_sound", 1}, {"stack", 2}, {"pick_mode", 2},
            {"filter_env", 35}, {"cutoff", 3500}, {"delay_mix", 20}, {"reverb_mix", 15}}},
        {"Pluck: Koto Garden", {{"s1_sound", 14}, {"s2_sound", 15}, {"s3_sound", 29}, {"s4_sound", 7}, {"pick_mode", 9},
            {"reverb_mix", 25}, {"delay_mix", 15}, {"rnd_pan", 40}}},
        {"Pluck: Future Arp", {{"s1_sound", 45}, {"s2_sound", 1}, {"s3_sound", 13}, {"pick_mode", 3}, {"arp_on", 1},
            {"arp_mode", 2}, {"arp_rate", 6}, {"arp_oct", 2}, {"delay_mix", 20}, {"delay_time", 6}, {"mod1_src", 1},
            {"mod1_dst", 0}, {"mod1_amt", 25}, {"mlfo_a_sync", 3}, {"cutoff", 5000}}},
        {"Lead: Sync Scream", {{"s1_sound", 25}, {"s2_sound", 46}, {"pick_mode", 1}, {"voice_mode", 2}, {"glide", 40},
            {"vibrato", 15}, {"drive", 20}, {"delay_mix", 18}, {"delay_time", 6}}},
        {"Pad: Nebula Wash", {{"s1_sound", 20}, {"s2_sound", 12}, {"s3_sound", 30}, {"s4_sound", 16}, {"stack", 2},
            {"attack", 400}, {"release", 2500}, {"reverb_mix", 55}, {"reverb_size", 10}, {"chorus_mix", 35},
            {"level", -6}, {"mod1_src", 2}, {"mod1_dst", 0}, {"mod1_amt", 18}, {"mlfo_b_rate", 0.15f}}},
        {"Chip: NES Hero Lead", {{"s1_sound", 46}, {"s2_sound", 3}, {"pick_mode", 1}, {"voice_mode", 1}, {"glide", 15},
            {"release", 80}, {"delay_mix", 20}, {"delay_time", 5}, {"crush_mix", 20}, {"crush_bits", 8}}},
        {"Chip: Game Boy Arp", {{"s1_sound", 47}, {"s2_sound", 4}, {"s3_sound", 5}, {"pick_mode", 3}, {"arp_on", 1},
            {"arp_mode", 0}, {"arp_rate", 9}, {"arp_oct", 2}, {"arp_gate", 55}, {"release", 50}, {"crush_mix", 30},
            {"crush_bits", 6}, {"crush_rate", 16000}}},
        {"Chip: Boss Battle", {{"s1_sound", 3}, {"s2_sound", 39}, {"s3_sound", 46}, {"s4_sound", 5}, {"pick_mode", 3},
            {"arp_on", 1}, {"arp_mode", 11}, {"arp_rate", 9}, {"arp_oct", 2}, {"drive", 15}, {"drive_type", 1},
            {"ratchet_chance", 20}, {"ratchet_rate", 9}, {"arp_step_4", 4}, {"arp_step_8", 6}, {"arp_step_12", 4},
            {"arp_step_16", 6}}},
        {"Chip: 8-bit Bells", {{"s1_sound", 48}, {"s2_sound", 6}, {"s3_sound", 28}, {"pick_mode", 2}, {"delay_mix", 25},
            {"delay_time", 4}, {"reverb_mix", 15}}},
        {"Chip: Arcade Bass", {{"s1_sound", 39}, {"s2_sound", 6}, {"pick_mode", 1}, {"arp_on", 1}, {"arp_mode", 0},
            {"arp_rate", 3}, {"arp_oct", 2}, {"arp_gate", 70}, {"release", 40}, {"arp_step_2", 4}, {"arp_step_6", 4}}},
        {"Chip: Pixel Trills", {{"s1_sound", 28}, {"s2_sound", 32}, {"s3_sound", 4}, {"pick_mode", 0}, {"arp_on", 1},
            {"arp_mode", 11}, {"arp_rate", 9}, {"arp_step_3", 4}, {"arp_step_6", 6}, {"arp_step_9", 7},
            {"arp_step_12", 5}, {"arp_step_15", 6}, {"delay_mix", 12}}},
        {"Chip: Overworld Theme", {{"s1_sound", 46}, {"s2_sound", 6}, {"s3_sound", 3}, {"pick_mode", 1},
            {"change_every", 1}, {"delay_mix", 15}, {"delay_ping", 1}, {"delay_time", 5}, {"release", 120}}},
    };
}

// The id of slot k's parameter with this suffix ("sound", "on" ...).
inline std::string slotId(int k, const char* suffix)
{
    // Slot 3 with "sound" gives "s3_sound". snprintf cuts an overlong id to 31 characters instead
    // of overrunning the buffer, so a much longer suffix would yield a wrong id without any error.
    char id[32];
    std::snprintf(id, sizeof id, "s%d_%s", k, suffix);
    return id;
}

// Every parameter at its registered default, by id.
inline std::map<std::string, float> defaultState()
{
    std::map<std::string, float> state;
    // The loop keeps the returned temporary vector alive until it ends. The map sorts by id, so
    // the table's own order is lost here.
    for (const expected_parameters::Expected& e : expected_parameters::expectedParameters()) state[e.id] = e.def;
    return state;
}

// Every parameter's plain value after loading preset `number` (1-based) over a state `before` (by id): the
// defaults, the slots emptied, then the settings, each slot that gets a sound switched on; "Init" gets the four
// starting sounds. `preset`, `step_tap_mode` and the visual outputs keep their values.
inline std::map<std::string, float> stateAfterLoading(int number, const std::map<std::string, float>& before)
{
    // Starts empty and is filled from the expected table, so an id that exists only in `before`
    // does not reach the result.
    std::map<std::string, float> state;
    for (const expected_parameters::Expected& e : expected_parameters::expectedParameters()) {
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        // "step_tap_mode" is compared whole, so the switches step_tap_1 to step_tap_16 are not
        // kept and go back to 0.
        const bool kept = e.id == "preset" || e.id == "step_tap_mode" || e.id.rfind("vis_", 0) == 0;
        // at() throws when `before` lacks a kept id, so `before` must hold at least those; a map
        // from defaultState() does. The kept "preset" value is the one from `before`, not
        // `number`.
        state[e.id] = kept ? before.at(e.id) : e.def;
    }
    // The defaults put sounds 1 to 4 in the first four slots and switch them on. Without this step
    // "Bass: Sub Deep", which names sounds for slots 1 and 2 only, would still show sounds 3 and 4
    // in the next two. Level, pan and the other slot values stay at their defaults.
    for (int k = 1; k <= 8; ++k) {
        state[slotId(k, "sound")] = 0.0f;
        state[slotId(k, "on")] = 0.0f;
    }
    // Copied by value because the list is a temporary that is gone after this statement. Number 1
    // reads index 0 and 40 reads index 39; 0 turns into a huge size_t, so at() throws for it just
    // as it does for 41.
    const ExpectedPreset preset = expectedFactoryPresets().at(size_t(number - 1));
    for (const auto& [id, value] : preset.settings) {
        // at() and not [] so that a misspelt id in the preset table throws instead of adding a
        // parameter that does not exist.
        state.at(id) = value;
        // The length test comes first so that size() - 6 cannot wrap on a short id. For "s3_sound"
        // the 8 characters less 6 leave "s3", and "s3_on" becomes 1. A sound of 0 means an empty
        // slot and leaves its switch off.
        if (id.size() > 6 && id.compare(id.size() - 6, 6, "_sound") == 0 && value > 0.0f)
            state.at(id.substr(0, id.size() - 6) + "_on") = 1.0f;
    }
    // Recognised by its empty settings, not by its name. The slots were cleared above, so sound k
    // is put back into slot k for 1 to 4 while 5 to 8 stay empty and off. The result equals
    // defaultState() except for the kept parameters.
    if (preset.settings.empty()) {
        for (int k = 1; k <= 4; ++k) {
            state[slotId(k, "sound")] = float(k);
            state[slotId(k, "on")] = 1.0f;
        }
    }
    return state;
}

// Whether a plain value read back matches the expected one: whole numbers for the stepped kinds, otherwise
// within the precision of the normalised round trip.
inline bool plainMatches(const expected_parameters::Expected& e, float expected, float actual)
{
    // Integer, Switch and Choice values all take this branch, so 2.9999 read back for an expected
    // 3 matches, while 2.4 does not.
    if (e.type != mpc::ParamType::Continuous) return std::lround(expected) == std::lround(actual);
    // The tolerance grows with the range. Cutoff runs from 40 to 18000, which allows about 1.8 Hz
    // either way; a 0 to 100 percentage allows about 0.01. The small constant keeps the tolerance
    // above zero when the range is tiny.
    return std::fabs(expected - actual) <= 1e-4f * std::fabs(e.max - e.min) + 1e-5f;
}

} // namespace expected_presets

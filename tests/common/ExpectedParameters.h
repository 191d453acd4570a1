// The instrument's 328 parameters as a host must see them, written out independently of the plug-in's own table.
#pragma once

#include "plugin/ParamInfo.h"

#include <sstream>
#include <string>
#include <vector>

namespace expected_parameters {

using mpc::ParamType;

// Describes every parameter as a flat list of records that tests can compare field by field or
// look up by id. Small factory functions, one for each kind of parameter, fill in the fields that
// kind has in common, and expectedParameters() calls them block by block in a fixed order. Choice
// parameters take their texts from the bar-separated strings below, which split() cuts up, so the
// maximum follows from the number of texts. The factories initialise the record by position, so
// reordering its fields means changing each of them too.
struct Expected {
    std::string id;
    std::string name;
    // Also decides how values are compared: plainMatches rounds every type but Continuous to whole
    // numbers.
    ParamType type;
    float min;
    float max;
    // A plain value in the same units as min and max; for a Choice it is the index of the text.
    float def;
    std::string label;
    // Differs from 1 only in records made by power().
    float skew;
    // True only in records made by logc(), which leave skew at 1, so no record here combines the
    // two.
    bool log;
    // Chosen by the caller for continuous parameters; the integer, switch and choice factories set
    // a fixed 2.
    int decimals;
    // Filled for Choice parameters only, where max is the number of texts less one; empty for the
    // others.
    std::vector<std::string> choices;
    // False for the records from numbered() and for those passed through readOnly().
    bool automatable;
};

// "Soft|Hard|Fold|Tube" gives four texts. Spaces and slashes stay part of a text, and an empty
// text between two bars is kept. An empty string gives an empty list, and a bar at the very end
// adds no empty text.
inline std::vector<std::string> split(const char* texts)
{
    std::vector<std::string> out;
    std::stringstream in(texts);
    std::string item;
    while (std::getline(in, item, '|')) out.push_back(item);
    return out;
}

inline Expected cont(const std::string& id, const std::string& name, float min, float max, float def, const char* label,
              int decimals)
{
    return {id, name, ParamType::Continuous, min, max, def, label, 1.0f, false, decimals, {}, true};
}
// The same as cont() but with a skew; the calls below use 0.4 or 0.5, mostly for times.
inline Expected power(const std::string& id, const std::string& name, float min, float max, float def, const char* label,
               float skew, int decimals)
{
    return {id, name, ParamType::Continuous, min, max, def, label, skew, false, decimals, {}, true};
}
// Takes no label because the unit is fixed to Hz. A logarithmic scale needs a minimum above zero;
// the lowest one passed below is 0.05.
inline Expected logc(const std::string& id, const std::string& name, float min, float max, float def, int decimals)
{
    return {id, name, ParamType::Continuous, min, max, def, "Hz", 1.0f, true, decimals, {}, true};
}
inline Expected integ(const std::string& id, const std::string& name, float min, float max, float def, const char* label = "")
{
    return {id, name, ParamType::Integer, min, max, def, label, 1.0f, false, 2, {}, true};
}
inline Expected sw(const std::string& id, const std::string& name, float def)
{
    return {id, name, ParamType::Switch, 0, 1, def, "", 1.0f, false, 2, {}, true};
}
// The default is an index, so it must be below the number of texts.
inline Expected ch(const std::string& id, const std::string& name, const char* texts, float def)
{
    std::vector<std::string> list = split(texts);
    // Eight step types give a maximum of 7. The list must not be empty, since size() - 1 is
    // unsigned and would wrap to a huge number.
    const float max = float(list.size() - 1);
    return {id, name, ParamType::Choice, 0, max, def, "", 1.0f, false, 2, list, true};
}
// A count of 9 gives the texts "0" to "8" and a maximum of 8. The default is 0, and the parameter
// is marked as not automatable.
inline Expected numbered(const std::string& id, const std::string& name, int count)
{
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) list.push_back(std::to_string(i));
    return {id, name, ParamType::Choice, 0, float(count - 1), 0, "", 1.0f, false, 2, list, false};
}
// Works on its own copy and changes nothing but the automatable flag, so it can wrap the result of
// any other factory.
inline Expected readOnly(Expected e)
{
    e.automatable = false;
    return e;
}

// In this and the following strings the position of a text is the parameter's value. Inserting or
// reordering texts therefore changes the meaning of the defaults below and of the settings in the
// factory presets; adding one at the end only raises the maximum.
inline const char* const kDiceSources = "Everything|Built-in|My Samples|Sample Pools";
inline const char* const kPickModes =
    "Random|No Repeat|Shuffle|Cycle Up|Cycle Down|Ping-Pong|Weighted|Velocity Zones|Key Zones|Drunk Walk|Bar Shuffle";
inline const char* const kChangeIntervals = "Note|2 Notes|3 Notes|4 Notes|8 Notes|Beat|2 Beats|Bar|2 Bars|Chord|Hold";
inline const char* const kOctaveRanges = "+-1 Oct|+-2 Oct|Up 1|Up 2|Down 1";
// Shared by ratchet_rate and arp_rate, whose default of 6 is "1/16".
inline const char* const kNoteRates = "1/2|1/4|1/4T|1/8|1/8D|1/8T|1/16|1/16D|1/16T|1/32|1/32T";
inline const char* const kVoiceModes = "Poly|Mono|Legato|One Shot";
inline const char* const kFilterTypes = "Off|Low Pass|Low Pass 24|Band Pass|High Pass|Notch|Vowel";
inline const char* const kLfoShapes = "Sine|Triangle|Saw Up|Saw Down|Square|Random|Smooth Rnd";
// Index 0 is "Free", the default of all three LFOs that use this list; a preset's mlfo_a_sync of 3
// means "1 Bar".
inline const char* const kLfoSyncs = "Free|4 Bars|2 Bars|1 Bar|1/2|1/4|1/4T|1/8|1/8T|1/16|1/16T|1/32";
inline const char* const kArpModes = "Up|Down|Up-Down|Down-Up|Random|As Played|Chord|Converge|Diverge|Pinky|Thumb|Chip Trill";
// Arp steps default to 1, "On". A preset that sets arp_step_4 to 4 and arp_step_8 to 6 asks for
// "Oct +" and "Ratchet".
inline const char* const kStepTypes = "Rest|On|Accent|Tie|Oct +|Oct -|Ratchet|Fifth";
inline const char* const kDriveTypes = "Soft|Hard|Fold|Tube";
inline const char* const kChorusModes = "Chorus|Ensemble|Flanger|Vibrato|Doubler";
// The value is the index and not the number shown: the default of 2 selects "6".
inline const char* const kPhaserPoles = "2|4|6|8|12";
// Ordered differently from kNoteRates, so indexes cannot be carried over: 6 is "1/8D" here but
// "1/16" there.
inline const char* const kDelayTimes = "1/32|1/16T|1/16|1/16D|1/8T|1/8|1/8D|1/4T|1/4|1/4D|1/2|1 Bar";
inline const char* const kStripPaths = "Diagonal|Cutoff|Space|Orbit";
inline const char* const kCategories =
    "Any|Bass|Lead|Pluck|Pad|Keys|Bell|Chord|Arp|Brass|Strings|Guitar|Vocal|Synth|FX|Other";
inline const char* const kFineTuneModes = "Exact|Semitone";
// This and the four other effect preset lists begin with "Manual", which is the default of each.
inline const char* const kDrivePresets =
    "Manual|Clean|Warm Tube|Hard Clip|Wavefold|Bitcrush 8|Game Boy|Lo-fi Crunch|Blown Out";
inline const char* const kChorusPresets = "Manual|Off|Classic|Ensemble|Jet Flanger|Tape Wobble|Wide Double|Slow Shimmer";
inline const char* const kPhaserPresets = "Manual|Off|Classic|Slow Sweep|Fast Swirl|Deep Notch|Laser";
inline const char* const kDelayPresets =
    "Manual|Off|1/8 Ping-Pong|Dotted 8th|Quarter Echo|Slapback|Chip Echo|Dub Throw|Tape Wash";
inline const char* const kReverbPresets = "Manual|Off|Room|Hall|Plate|Cathedral|Galaxy Space|Lo-fi Small";
inline const char* const kStepTapModes = "On / Off|Cycle";
// Index 0 is "Off", whereas index 0 of the destinations is a real target, "Cutoff". A modulation
// row at its defaults is therefore off through its source and its amount of 0.
inline const char* const kModSources = "Off|LFO A|LFO B|Velocity|Mod Wheel|Random|Arp Ramp|Note|Pitch Bend";
// The compiler joins these literals into one string, so each line but the last must end in a bar;
// without it two names would merge and every later index would drop by one. The 49 names give a
// maximum of 48.
inline const char* const kModDestinations =
    "Cutoff|Resonance|Filter Env|Filter Drive|Attack|Decay|Release|Level|Glide|Vibrato|Tremolo|Auto Pan|Rnd Pitch|"
    "Rnd Octave|Change Chance|Ratchet Chance|Arp Gate|Arp Swing|Arp Accent|Drive|Drive Mix|Crush Bits|Crush Rate|"
    "Crush Mix|Chorus Rate|Chorus Depth|Chorus Mix|Phaser Rate|Phaser Depth|Phaser Center|Phaser Mix|Delay Fdbk|"
    "Delay Tone|Delay Mix|Reverb Size|Reverb Mix|Space|Width|Low Cut|High Cut|Output|S1 Level|S2 Level|S3 Level|"
    "S4 Level|S5 Level|S6 Level|S7 Level|S8 Level";

// Returns a new list on each call, in the order in which the blocks are appended. Later additions
// to a group stand in blocks of their own, so a slot's category comes long after its other twelve
// parameters; searching by id is the dependable way to find one.
inline std::vector<Expected> expectedParameters()
{
    std::vector<Expected> e = {
        integ("preset", "Preset", 1, 40, 1),
        sw("dice_slots", "Dice Slots", 0),
        sw("dice_var", "Dice Variation", 0),
        sw("dice_fx", "Dice FX", 0),
        sw("dice_all", "Dice All", 0),
        cont("dice_amt", "Dice Amount", 0, 100, 60, "%", 0),
        ch("dice_src", "Dice Source", kDiceSources, 0),
    };
    // Ids run from "s1_" to "s8_", the same form slotId() builds, so the two must change together.
    // Each slot adds twelve records, 96 in all, after the seven above.
    for (int k = 1; k <= 8; ++k) {
        const std::string s = "s" + std::to_string(k) + "_";
        const std::string n = "S" + std::to_string(k) + " ";
        // Slots 1 to 4 start switched on with the sound of their own number; 5 to 8 start off with
        // sound 0, which stands for an empty slot.
        const bool early = k <= 4;
        e.push_back(integ(s + "sound", n + "Sound", 0, 4095, early ? float(k) : 0.0f));
        e.push_back(sw(s + "on", n + "On", early ? 1.0f : 0.0f));
        e.push_back(cont(s + "weight", n + "Weight", 0, 100, 50, "%", 0));
        e.push_back(cont(s + "level", n + "Level", -36, 6, 0, "dB", 1));
        e.push_back(cont(s + "pan", n + "Pan", -100, 100, 0, "", 0));
        e.push_back(integ(s + "tune", n + "Tune", -24, 24, 0, "st"));
        e.push_back(cont(s + "fine", n + "Fine", -100, 100, 0, "ct", 0));
        e.push_back(integ(s + "root", n + "Root", 0, 108, 0));
        e.push_back(cont(s + "start", n + "Start", 0, 90, 0, "%", 0));
        e.push_back(sw(s + "rev", n + "Reverse", 0));
        e.push_back(sw(s + "lock", n + "Lock", 0));
        e.push_back(readOnly(integ(s + "info", n + "Info", 0, 1, 0)));
    }
    const std::vector<Expected> middle = {
        ch("pick_mode", "Pick Mode", kPickModes, 1),
        ch("change_every", "Change Every", kChangeIntervals, 0),
        integ("stack", "Stack", 1, 4, 1),
        cont("change_chance", "Change Chance", 0, 100, 100, "%", 0),
        sw("freeze", "Freeze", 0),
        cont("rnd_pitch", "Rnd Pitch", 0, 100, 0, "ct", 0),
        cont("rnd_oct", "Rnd Octave", 0, 100, 0, "%", 0),
        ch("oct_range", "Octave Range", kOctaveRanges, 0),
        cont("rnd_level", "Rnd Level", 0, 100, 0, "%", 0),
        cont("rnd_pan", "Rnd Pan", 0, 100, 0, "%", 0),
        cont("rnd_start", "Rnd Start", 0, 100, 0, "%", 0),
        cont("rnd_rev", "Rnd Reverse", 0, 100, 0, "%", 0),
        cont("rnd_filter", "Rnd Filter", 0, 100, 0, "%", 0),
        cont("rnd_attack", "Rnd Attack", 0, 100, 0, "%", 0),
        cont("rnd_decay", "Rnd Decay", 0, 100, 0, "%", 0),
        cont("rnd_timing", "Rnd Timing", 0, 60, 0, "ms", 0),
        cont("ratchet_chance", "Ratchet Chance", 0, 100, 0, "%", 0),
        ch("ratchet_rate", "Ratchet Rate", kNoteRates, 6),
        integ("ratchet_count", "Ratchet Count", 2, 8, 2),
        cont("rnd_delay", "Rnd Delay Throw", 0, 100, 0, "%", 0),
        cont("rnd_crush", "Rnd Crush", 0, 100, 0, "%", 0),
        cont("rnd_glide", "Rnd Glide", 0, 100, 0, "%", 0),
        ch("voice_mode", "Voice Mode", kVoiceModes, 0),
        integ("polyphony", "Polyphony", 1, 16, 12),
        power("glide", "Glide", 0, 1000, 0, "ms", 0.5f, 0),
        power("attack", "Attack", 0, 2000, 2, "ms", 0.4f, 0),
        power("decay", "Decay", 10, 8000, 1200, "ms", 0.4f, 0),
        cont("sustain", "Sustain", 0, 100, 100, "%", 0),
        power("release", "Release", 5, 6000, 350, "ms", 0.4f, 0),
        cont("velocity", "Velocity", 0, 100, 70, "%", 0),
        integ("transpose", "Transpose", -24, 24, 0, "st"),
        integ("bend_range", "Bend Range", 0, 24, 2, "st"),
        sw("key_track", "Key Track", 1),
        cont("start_fade", "Start Fade", 0, 100, 0, "ms", 0),
        cont("level", "Level", -36, 6, -3, "dB", 1),
        ch("filter_type", "Filter Type", kFilterTypes, 1),
        logc("cutoff", "Cutoff", 40, 18000, 18000, 0),
        cont("resonance", "Resonance", 0, 100, 10, "%", 0),
        cont("filter_env", "Filter Env", -100, 100, 0, "%", 0),
        power("filter_attack", "Filter Attack", 0, 2000, 1, "ms", 0.4f, 0),
        power("filter_decay", "Filter Decay", 10, 5000, 300, "ms", 0.4f, 0),
        cont("filter_key", "Filter Key", 0, 100, 50, "%", 0),
        cont("filter_vel", "Filter Vel", 0, 100, 30, "%", 0),
        cont("filter_drive", "Filter Drive", 0, 100, 0, "%", 0),
        ch("lfo_shape", "LFO Shape", kLfoShapes, 0),
        ch("lfo_sync", "LFO Sync", kLfoSyncs, 0),
        logc("lfo_rate", "LFO Rate", 0.05f, 20, 2, 2),
        cont("lfo_cutoff", "LFO > Cutoff", -100, 100, 0, "%", 0),
        cont("vibrato", "Vibrato", 0, 100, 0, "%", 0),
        cont("vib_rate", "Vib Rate", 0.5f, 12, 5.5f, "Hz", 1),
        cont("vib_delay", "Vib Delay", 0, 2000, 300, "ms", 0),
        cont("tremolo", "Tremolo", 0, 100, 0, "%", 0),
        cont("trem_rate", "Trem Rate", 0.2f, 20, 4, "Hz", 1),
        cont("auto_pan", "Auto Pan", 0, 100, 0, "%", 0),
        cont("pan_rate", "Pan Rate", 0.05f, 10, 0.5f, "Hz", 2),
        sw("arp_on", "Arp On", 0),
        ch("arp_mode", "Arp Mode", kArpModes, 0),
        ch("arp_rate", "Arp Rate", kNoteRates, 6),
        integ("arp_oct", "Arp Octaves", 1, 4, 1),
        cont("arp_gate", "Arp Gate", 5, 100, 60, "%", 0),
        cont("arp_swing", "Arp Swing", 0, 100, 0, "%", 0),
        sw("arp_latch", "Arp Latch", 0),
        integ("arp_steps", "Arp Steps", 1, 16, 16),
        cont("arp_accent", "Arp Accent", 0, 100, 30, "%", 0),
        integ("arp_ratchet", "Arp Ratchet", 2, 4, 2),
        sw("arp_new_slot", "Arp New Slot", 1),
    };
    // Appends copies at the end, so the position of this call among the others sets the position
    // of the block.
    e.insert(e.end(), middle.begin(), middle.end());
    for (int k = 1; k <= 16; ++k) e.push_back(ch("arp_step_" + std::to_string(k), "Arp Step " + std::to_string(k), kStepTypes, 1));
    const std::vector<Expected> effects = {
        cont("drive", "Drive", 0, 100, 0, "%", 0),
        ch("drive_type", "Drive Type", kDriveTypes, 0),
        cont("drive_tone", "Drive Tone", 0, 100, 70, "%", 0),
        cont("drive_mix", "Drive Mix", 0, 100, 100, "%", 0),
        cont("crush_bits", "Crush Bits", 2, 16, 8, "bit", 1),
        logc("crush_rate", "Crush Rate", 1000, 44100, 11025, 0),
        cont("crush_mix", "Crush Mix", 0, 100, 0, "%", 0),
        ch("chorus_mode", "Chorus Mode", kChorusModes, 0),
        cont("chorus_rate", "Chorus Rate", 0.05f, 8, 0.6f, "Hz", 2),
        cont("chorus_depth", "Chorus Depth", 0, 100, 40, "%", 0),
        cont("chorus_fb", "Chorus Fdbk", 0, 90, 0, "%", 0),
        cont("chorus_mix", "Chorus Mix", 0, 100, 0, "%", 0),
        cont("chorus_width", "Chorus Width", 0, 100, 80, "%", 0),
        cont("phaser_rate", "Phaser Rate", 0.02f, 8, 0.3f, "Hz", 2),
        cont("phaser_depth", "Phaser Depth", 0, 100, 50, "%", 0),
        cont("phaser_fb", "Phaser Fdbk", -90, 90, 30, "%", 0),
        logc("phaser_centre", "Phaser Center", 100, 8000, 900, 0),
        ch("phaser_poles", "Phaser Poles", kPhaserPoles, 2),
        cont("phaser_mix", "Phaser Mix", 0, 100, 0, "%", 0),
        sw("delay_sync", "Delay Sync", 1),
        ch("delay_time", "Delay Time", kDelayTimes, 6),
        power("delay_ms", "Delay Ms", 10, 2000, 350, "ms", 0.5f, 0),
        cont("delay_fb", "Delay Fdbk", 0, 92, 35, "%", 0),
        cont("delay_tone", "Delay Tone", 0, 100, 60, "%", 0),
        sw("delay_ping", "Delay Ping-Pong", 1),
        cont("delay_spread", "Delay Spread", 0, 100, 30, "%", 0),
        cont("delay_mix", "Delay Mix", 0, 100, 0, "%", 0),
        power("reverb_size", "Reverb Size", 0.3f, 15, 3, "s", 0.5f, 1),
        cont("reverb_damp", "Reverb Damp", 0, 95, 30, "%", 0),
        cont("reverb_bright", "Reverb Bright", 0, 100, 60, "%", 0),
        cont("reverb_pre", "Reverb Pre", 0, 250, 20, "ms", 0),
        cont("reverb_width", "Reverb Width", 0, 100, 100, "%", 0),
        cont("reverb_mix", "Reverb Mix", 0, 100, 0, "%", 0),
        cont("space", "Space", 0, 100, 0, "%", 0),
        cont("width", "Width", 0, 200, 100, "%", 0),
        logc("low_cut", "Low Cut", 20, 1000, 20, 0),
        logc("high_cut", "High Cut", 1000, 20000, 20000, 0),
        sw("limiter", "Limiter", 1),
        cont("output", "Output", -24, 12, 0, "dB", 1),
        cont("xy_strip", "XY Strip", 0, 1, 0, "", 3),
        ch("strip_path", "Strip Path", kStripPaths, 0),
    };
    e.insert(e.end(), effects.begin(), effects.end());
    // Here the last argument is a count and not a maximum: 8 gives the values 0 to 7. The "vis_"
    // prefix matters as well, because stateAfterLoading uses it to recognise the values a preset
    // load leaves alone.
    for (int k = 1; k <= 8; ++k) e.push_back(numbered("vis_slot_" + std::to_string(k), "Vis Slot " + std::to_string(k), 8));
    e.push_back(numbered("vis_now", "Vis Now", 9));
    e.push_back(numbered("vis_orbit", "Vis Orbit", 24));
    e.push_back(numbered("vis_arp", "Vis Arp", 17));
    e.push_back(numbered("vis_out", "Vis Out", 16));
    for (int k = 1; k <= 12; ++k) e.push_back(numbered("vis_spec_" + std::to_string(k), "Vis Spec " + std::to_string(k), 12));
    for (int k = 1; k <= 8; ++k) {
        e.push_back(ch("s" + std::to_string(k) + "_category", "S" + std::to_string(k) + " Category", kCategories, 0));
    }
    const std::vector<Expected> presets = {
        ch("dice_category", "Dice Category", kCategories, 0),
        ch("fine_tune", "Fine Tune", kFineTuneModes, 0),
        ch("drive_preset", "Drive Preset", kDrivePresets, 0),
        ch("chorus_preset", "Chorus Preset", kChorusPresets, 0),
        ch("phaser_preset", "Phaser Preset", kPhaserPresets, 0),
        ch("delay_preset", "Delay Preset", kDelayPresets, 0),
        ch("reverb_preset", "Reverb Preset", kReverbPresets, 0),
        ch("step_tap_mode", "Step Tap Mode", kStepTapModes, 0),
    };
    e.insert(e.end(), presets.begin(), presets.end());
    // Plain switches with the automatable flag taken away; their default of 0 is also what
    // stateAfterLoading expects after a load.
    for (int k = 1; k <= 16; ++k) e.push_back(readOnly(sw("step_tap_" + std::to_string(k), "Step Tap " + std::to_string(k), 0)));
    // Eight rows of source, destination and amount. A preset with mod1_src 1, mod1_dst 0 and
    // mod1_amt 22 sends "LFO A" to "Cutoff" at 22 percent.
    for (int k = 1; k <= 8; ++k) {
        const std::string n = std::to_string(k);
        e.push_back(ch("mod" + n + "_src", "Mod " + n + " Source", kModSources, 0));
        e.push_back(ch("mod" + n + "_dst", "Mod " + n + " Dest", kModDestinations, 0));
        e.push_back(cont("mod" + n + "_amt", "Mod " + n + " Amount", -100, 100, 0, "%", 0));
    }
    const std::vector<Expected> lfos = {
        ch("mlfo_a_shape", "LFO A Shape", kLfoShapes, 0),
        ch("mlfo_a_sync", "LFO A Sync", kLfoSyncs, 0),
        logc("mlfo_a_rate", "LFO A Rate", 0.05f, 20, 1, 2),
        ch("mlfo_b_shape", "LFO B Shape", kLfoShapes, 0),
        ch("mlfo_b_sync", "LFO B Sync", kLfoSyncs, 0),
        logc("mlfo_b_rate", "LFO B Rate", 0.05f, 20, 0.25f, 2),
    };
    e.insert(e.end(), lfos.begin(), lfos.end());
    // Brings the list to its full 328 records; a count of 24 gives each of these the values 0 to
    // 23.
    for (int k = 1; k <= 16; ++k) e.push_back(numbered("vis_step_" + std::to_string(k), "Vis Step " + std::to_string(k), 24));
    return e;
}

} // namespace expected_parameters

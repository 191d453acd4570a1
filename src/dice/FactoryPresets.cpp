// The forty factory presets: a name and the settings that differ from the defaults, in applying order.
#include "dice/FactoryPresets.h"

#include <algorithm>
#include <cmath>

namespace tessaline {
namespace {

// Sound values are entry numbers of built-in sounds: every slot category is "Any" once the defaults are back.
const PresetRecord kFactoryPresets[] = {
    {"Galaxy Bells", {{"S1 Sound", 2}, {"S2 Sound", 9}, {"S3 Sound", 21}, {"S4 Sound", 26}, {"S5 Sound", 20},
        {"S6 Sound", 7}, {"Pick Mode", 1}, {"Rnd Pitch", 6}, {"Rnd Pan", 40}, {"Reverb Mix", 32}, {"Reverb Size", 5},
        {"Delay Mix", 18}}},
    {"Chiptune Rush", {{"S1 Sound", 3}, {"S2 Sound", 4}, {"S3 Sound", 5}, {"S4 Sound", 6}, {"S5 Sound", 28},
        {"S6 Sound", 32}, {"Pick Mode", 3}, {"Arp On", 1}, {"Arp Mode", 11}, {"Arp Rate", 9}, {"Arp Gate", 70},
        {"Arp Octaves", 2}, {"Release", 60}, {"Delay Mix", 15}, {"Delay Time", 2}, {"Crush Mix", 25},
        {"Crush Bits", 8}}},
    {"Hyperpop Sparkle", {{"S1 Sound", 13}, {"S2 Sound", 1}, {"S3 Sound", 21}, {"S4 Sound", 32}, {"S5 Sound", 25},
        {"S6 Sound", 4}, {"S7 Sound", 2}, {"S8 Sound", 28}, {"Pick Mode", 2}, {"Rnd Octave", 25}, {"Octave Range", 2},
        {"Ratchet Chance", 15}, {"Ratchet Rate", 9}, {"Chorus Mix", 35}, {"Delay Mix", 22}, {"Reverb Mix", 20},
        {"Drive", 18}}},
    {"Slushwave Dream", {{"S1 Sound", 31}, {"S2 Sound", 12}, {"S3 Sound", 10}, {"S4 Sound", 30}, {"S5 Sound", 16},
        {"S6 Sound", 11}, {"Pick Mode", 6}, {"Change Every", 9}, {"Attack", 40}, {"Release", 1600},
        {"Chorus Mix", 50}, {"Chorus Mode", 1}, {"Reverb Mix", 45}, {"Reverb Size", 9}, {"Vibrato", 12},
        {"Low Cut", 60}, {"High Cut", 9000}, {"Rnd Pitch", 12}}},
    {"PlugnB Keys", {{"S1 Sound", 10}, {"S2 Sound", 31}, {"S3 Sound", 9}, {"S4 Sound", 11}, {"S5 Sound", 26},
        {"Pick Mode", 1}, {"Change Every", 1}, {"Delay Mix", 25}, {"Delay Time", 8}, {"Reverb Mix", 28},
        {"Rnd Start", 10}, {"Cutoff", 6000}, {"Rnd Filter", 20}}},
    {"Future R&B Pluck", {{"S1 Sound", 1}, {"S2 Sound", 14}, {"S3 Sound", 15}, {"S4 Sound", 29}, {"S5 Sound", 7},
        {"Pick Mode", 9}, {"Filter Env", 45}, {"Cutoff", 1800}, {"Resonance", 25}, {"Phaser Mix", 20},
        {"Delay Mix", 20}}},
    {"K-pop Bright Arp", {{"S1 Sound", 13}, {"S2 Sound", 21}, {"S3 Sound", 9}, {"S4 Sound", 28}, {"S5 Sound", 3},
        {"Arp On", 1}, {"Arp Mode", 2}, {"Arp Rate", 6}, {"Arp Octaves", 2}, {"Pick Mode", 3}, {"Change Every", 0},
        {"Arp Step 4", 2}, {"Arp Step 8", 4}, {"Arp Step 12", 2}, {"Arp Step 16", 6}, {"Delay Mix", 16},
        {"Reverb Mix", 18}}},
    {"Velocity Zones", {{"S1 Sound", 11}, {"S2 Sound", 10}, {"S3 Sound", 31}, {"S4 Sound", 2}, {"Pick Mode", 7},
        {"Velocity", 85}, {"Reverb Mix", 22}}},
    {"Bar by Bar", {{"S1 Sound", 12}, {"S2 Sound", 30}, {"S3 Sound", 23}, {"S4 Sound", 22}, {"Pick Mode", 3},
        {"Change Every", 7}, {"Chorus Mix", 30}, {"Reverb Mix", 24}}},
    {"Lo-fi Toybox", {{"S1 Sound", 9}, {"S2 Sound", 7}, {"S3 Sound", 6}, {"S4 Sound", 19}, {"S5 Sound", 27},
        {"Pick Mode", 0}, {"Crush Mix", 45}, {"Crush Bits", 9}, {"Crush Rate", 16000}, {"Rnd Pitch", 20},
        {"Tremolo", 15}, {"High Cut", 7000}, {"Reverb Mix", 18}}},
    {"Stacked Nebula", {{"S1 Sound", 20}, {"S2 Sound", 12}, {"S3 Sound", 2}, {"S4 Sound", 16}, {"S5 Sound", 26},
        {"Stack", 2}, {"Pick Mode", 2}, {"Attack", 15}, {"Release", 2000}, {"Reverb Mix", 40}, {"Reverb Size", 8},
        {"Chorus Mix", 25}, {"Level", -6}}},
    {"Glitch Ratchets", {{"S1 Sound", 24}, {"S2 Sound", 32}, {"S3 Sound", 28}, {"S4 Sound", 4}, {"S5 Sound", 17},
        {"Pick Mode", 0}, {"Ratchet Chance", 40}, {"Ratchet Rate", 9}, {"Ratchet Count", 4}, {"Rnd Reverse", 20},
        {"Rnd Delay Throw", 25}, {"Delay Mix", 10}, {"Rnd Crush", 15}}},
    {"Init", {}},
    {"Bass: Sub Deep", {{"S1 Sound", 36}, {"S2 Sound", 18}, {"Pick Mode", 1}, {"Voice Mode", 1}, {"Glide", 40},
        {"Release", 180}, {"Cutoff", 2400}, {"Limiter", 1}}},
    {"Bass: Reese Rumble", {{"S1 Sound", 37}, {"S2 Sound", 36}, {"S2 Level", -8}, {"Stack", 2}, {"Voice Mode", 2},
        {"Glide", 60}, {"Cutoff", 1400}, {"Resonance", 20}, {"Drive", 25}, {"Drive Type", 3}, {"Width", 120},
        {"Mod 1 Source", 1}, {"Mod 1 Dest", 0}, {"Mod 1 Amount", 22}, {"LFO A Sync", 4}, {"LFO A Shape", 1}}},
    {"Bass: Acid Line", {{"S1 Sound", 38}, {"S2 Sound", 17}, {"Pick Mode", 0}, {"Arp On", 1}, {"Arp Mode", 0},
        {"Arp Rate", 6}, {"Arp Gate", 45}, {"Filter Type", 1}, {"Cutoff", 520}, {"Resonance", 62}, {"Filter Env", 55},
        {"Filter Decay", 220}, {"Rnd Filter", 30}, {"Delay Mix", 14}, {"Delay Time", 6}, {"Arp Step 3", 2},
        {"Arp Step 7", 4}, {"Arp Step 11", 2}, {"Arp Step 14", 3}, {"Mod 1 Source", 6}, {"Mod 1 Dest", 0},
        {"Mod 1 Amount", 18}}},
    {"Bass: Pluck Groove", {{"S1 Sound", 17}, {"S2 Sound", 18}, {"S3 Sound", 39}, {"Pick Mode", 0}, {"Release", 120},
        {"Filter Env", 30}, {"Cutoff", 1800}, {"Rnd Level", 20}, {"Voice Mode", 1}}},
    {"808: Boom Glide", {{"S1 Sound", 33}, {"Voice Mode", 2}, {"Glide", 120}, {"Decay", 4000}, {"Release", 500},
        {"Drive", 10}, {"Drive Type", 3}, {"Low Cut", 25}, {"Limiter", 1}}},
    {"808: Punch Slide", {{"S1 Sound", 34}, {"Voice Mode", 2}, {"Glide", 70}, {"Release", 250}, {"Drive", 20},
        {"Drive Type", 1}, {"Low Cut", 28}, {"Limiter", 1}}},
    {"808: Dirty Trap", {{"S1 Sound", 35}, {"S2 Sound", 33}, {"Pick Mode", 0}, {"Voice Mode", 2}, {"Glide", 90},
        {"Release", 400}, {"Drive", 35}, {"Drive Type", 3}, {"Low Cut", 25}, {"Limiter", 1}}},
    {"808: Hyperpop Blown", {{"S1 Sound", 35}, {"S2 Sound", 34}, {"Pick Mode", 1}, {"Voice Mode", 2}, {"Glide", 150},
        {"Drive", 60}, {"Drive Type", 2}, {"Crush Mix", 20}, {"Crush Bits", 10}, {"Rnd Octave", 15},
        {"Octave Range", 2}, {"Limiter", 1}, {"Output", -3}}},
    {"Piano: Grand Room", {{"S1 Sound", 40}, {"S2 Sound", 31}, {"Pick Mode", 1}, {"Velocity", 90}, {"Release", 600},
        {"Reverb Mix", 22}, {"Reverb Size", 2.5f}, {"Rnd Level", 10}}},
    {"Piano: Lo-fi Tape", {{"S1 Sound", 41}, {"S2 Sound", 31}, {"S3 Sound", 11}, {"Pick Mode", 2}, {"Crush Mix", 20},
        {"Crush Bits", 11}, {"Vibrato", 6}, {"Vib Rate", 0.8f}, {"Vib Delay", 0}, {"High Cut", 6500},
        {"Rnd Pitch", 8}, {"Reverb Mix", 20}}},
    {"Piano: Toy Box", {{"S1 Sound", 42}, {"S2 Sound", 9}, {"S3 Sound", 7}, {"Pick Mode", 0}, {"Rnd Octave", 10},
        {"Octave Range", 2}, {"Delay Mix", 18}, {"Delay Time", 6}, {"Reverb Mix", 20}}},
    {"Keys: Neo Soul EP", {{"S1 Sound", 10}, {"S2 Sound", 11}, {"S3 Sound", 31}, {"Pick Mode", 1}, {"Chorus Mix", 30},
        {"Phaser Mix", 15}, {"Tremolo", 20}, {"Trem Rate", 4.5f}, {"Reverb Mix", 18}, {"Change Every", 9}}},
    {"Bell: Tubular Hall", {{"S1 Sound", 43}, {"S2 Sound", 26}, {"Pick Mode", 1}, {"Release", 2500},
        {"Reverb Mix", 40}, {"Reverb Size", 7}, {"Reverb Pre", 40}}},
    {"Bell: Crystal Shimmer", {{"S1 Sound", 44}, {"S2 Sound", 2}, {"S3 Sound", 21}, {"Pick Mode", 2},
        {"Rnd Octave", 20}, {"Octave Range", 2}, {"Delay Mix", 25}, {"Delay Time", 6}, {"Reverb Mix", 35},
        {"Chorus Mix", 20}}},
    {"Bell: Music Box Lullaby", {{"S1 Sound", 9}, {"S2 Sound", 21}, {"S3 Sound", 48}, {"S4 Sound", 42},
        {"Pick Mode", 9}, {"Rnd Pitch", 10}, {"Tremolo", 10}, {"Reverb Mix", 30}}},
    {"Pluck: Bright Stack", {{"S1 Sound", 45}, {"S2 Sound", 13}, {"S3 Sound", 1}, {"Stack", 2}, {"Pick Mode", 2},
        {"Filter Env", 35}, {"Cutoff", 3500}, {"Delay Mix", 20}, {"Reverb Mix", 15}}},
    {"Pluck: Koto Garden", {{"S1 Sound", 14}, {"S2 Sound", 15}, {"S3 Sound", 29}, {"S4 Sound", 7}, {"Pick Mode", 9},
        {"Reverb Mix", 25}, {"Delay Mix", 15}, {"Rnd Pan", 40}}},
    {"Pluck: Future Arp", {{"S1 Sound", 45}, {"S2 Sound", 1}, {"S3 Sound", 13}, {"Pick Mode", 3}, {"Arp On", 1},
        {"Arp Mode", 2}, {"Arp Rate", 6}, {"Arp Octaves", 2}, {"Delay Mix", 20}, {"Delay Time", 6},
        {"Mod 1 Source", 1}, {"Mod 1 Dest", 0}, {"Mod 1 Amount", 25}, {"LFO A Sync", 3}, {"Cutoff", 5000}}},
    {"Lead: Sync Scream", {{"S1 Sound", 25}, {"S2 Sound", 46}, {"Pick Mode", 1}, {"Voice Mode", 2}, {"Glide", 40},
        {"Vibrato", 15}, {"Drive", 20}, {"Delay Mix", 18}, {"Delay Time", 6}}},
    {"Pad: Nebula Wash", {{"S1 Sound", 20}, {"S2 Sound", 12}, {"S3 Sound", 30}, {"S4 Sound", 16}, {"Stack", 2},
        {"Attack", 400}, {"Release", 2500}, {"Reverb Mix", 55}, {"Reverb Size", 10}, {"Chorus Mix", 35},
        {"Level", -6}, {"Mod 1 Source", 2}, {"Mod 1 Dest", 0}, {"Mod 1 Amount", 18}, {"LFO B Rate", 0.15f}}},
    {"Chip: NES Hero Lead", {{"S1 Sound", 46}, {"S2 Sound", 3}, {"Pick Mode", 1}, {"Voice Mode", 1}, {"Glide", 15},
        {"Release", 80}, {"Delay Mix", 20}, {"Delay Time", 5}, {"Crush Mix", 20}, {"Crush Bits", 8}}},
    {"Chip: Game Boy Arp", {{"S1 Sound", 47}, {"S2 Sound", 4}, {"S3 Sound", 5}, {"Pick Mode", 3}, {"Arp On", 1},
        {"Arp Mode", 0}, {"Arp Rate", 9}, {"Arp Octaves", 2}, {"Arp Gate", 55}, {"Release", 50}, {"Crush Mix", 30},
        {"Crush Bits", 6}, {"Crush Rate", 16000}}},
    {"Chip: Boss Battle", {{"S1 Sound", 3}, {"S2 Sound", 39}, {"S3 Sound", 46}, {"S4 Sound", 5}, {"Pick Mode", 3},
        {"Arp On", 1}, {"Arp Mode", 11}, {"Arp Rate", 9}, {"Arp Octaves", 2}, {"Drive", 15}, {"Drive Type", 1},
        {"Ratchet Chance", 20}, {"Ratchet Rate", 9}, {"Arp Step 4", 4}, {"Arp Step 8", 6}, {"Arp Step 12", 4},
        {"Arp Step 16", 6}}},
    {"Chip: 8-bit Bells", {{"S1 Sound", 48}, {"S2 Sound", 6}, {"S3 Sound", 28}, {"Pick Mode", 2}, {"Delay Mix", 25},
        {"Delay Time", 4}, {"Reverb Mix", 15}}},
    {"Chip: Arcade Bass", {{"S1 Sound", 39}, {"S2 Sound", 6}, {"Pick Mode", 1}, {"Arp On", 1}, {"Arp Mode", 0},
        {"Arp Rate", 3}, {"Arp Octaves", 2}, {"Arp Gate", 70}, {"Release", 40}, {"Arp Step 2", 4},
        {"Arp Step 6", 4}}},
    {"Chip: Pixel Trills", {{"S1 Sound", 28}, {"S2 Sound", 32}, {"S3 Sound", 4}, {"Pick Mode", 0}, {"Arp On", 1},
        {"Arp Mode", 11}, {"Arp Rate", 9}, {"Arp Step 3", 4}, {"Arp Step 6", 6}, {"Arp Step 9", 7},
        {"Arp Step 12", 5}, {"Arp Step 15", 6}, {"Delay Mix", 12}}},
    {"Chip: Overworld Theme", {{"S1 Sound", 46}, {"S2 Sound", 6}, {"S3 Sound", 3}, {"Pick Mode", 1},
        {"Change Every", 1}, {"Delay Mix", 15}, {"Delay Ping-Pong", 1}, {"Delay Time", 5}, {"Release", 120}}},
};

// The array takes its length from its initialisers, so this check ties it to the count in the
// header, and the two have to change together. `presetText` limits its index by that constant and
// not by the array: with 39 entries, preset 40 would read past the end, and with 41 the last name
// could not be reached through it. Only the number of entries is checked here. Their order matters
// just as much, because an entry's position is its preset number: "Init" is entry 12 and so preset
// 13, and a new entry placed before it would make it preset 14 and move every later preset up by
// one.
static_assert(std::size(kFactoryPresets) == std::size_t(kNumFactoryPresets));

} // namespace

// The array converts to a span that carries its length, so a caller can loop over the presets
// without using the constant. No entry is copied. The table has static storage, and so do the
// setting lists inside it, which means the span, the names and the settings stay valid for the
// whole run. Copying a PresetRecord out of the span copies only the name pointer and a view of the
// settings, and that is fine for the same reason. One entry, "Init", has an empty settings list,
// so code that walks the settings has to accept a list of length zero. Parameter names are plain
// text here, and `resolvePresets` is what matches them to parameters.
std::span<const PresetRecord> factoryPresets() { return kFactoryPresets; }

// The argument is the parameter's plain value, the preset number counted from 1, and neither a
// normalised value nor a table index. It arrives as a float, so it is turned into a whole number
// before it can select an entry. Numbers outside the table give the text of the nearest end
// instead of an empty string or an error: 0 reads "1 Galaxy Bells" and 41 reads "40 Chip:
// Overworld Theme". The function reads only constant data and builds a new string on each call, so
// the caller owns the result and no state is shared between calls.
std::string presetText(float plain)
{
    // Rounding to the nearest number, not cutting off the fraction, keeps a value that lies
    // slightly below a whole number on its own preset: 12.9999 gives 13, where a plain cast would
    // give 12. Halves round away from zero, so 12.5 also gives 13. The clamp then keeps the number
    // within 1 to 40, which the index in the next statement depends on. `std::lround` returns a
    // long and `std::clamp` needs its three arguments to be of one type, hence the `1L` and the
    // cast of the 32-bit constant.
    const long n = std::clamp(std::lround(plain), 1L, long(kNumFactoryPresets));
    // The shown number counts from 1 and the array from 0, so the index is one less: n = 13 reads
    // entry 12 and gives "13 Init". The lowest n is 1, so the index never falls below 0.
    // `std::to_string` has to stay at the front of the expression, because it makes the first `+`
    // a string operation; a literal and the name are both character pointers, which cannot be
    // added to each other.
    return std::to_string(n) + " " + kFactoryPresets[n - 1].name;
}

} // namespace tessaline

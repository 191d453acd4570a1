// The five effect-preset tables; their names are also the texts of the effects' preset choices.
#include "dice/EffectPresets.h"

#include <algorithm>
#include <cstddef>

namespace tessaline {
namespace {

// Choice values follow their lists: drive types "Soft", "Hard", "Fold", "Tube"; phaser poles "2" ... "12";
// delay times "1/32" ... "1 Bar"; chorus modes "Chorus", "Ensemble", "Flanger", "Vibrato", "Doubler".
constexpr PresetRecord kDrivePresets[] = {
    {"Manual", {}},
    {"Clean", {{"Drive", 0}, {"Crush Mix", 0}}},
    {"Warm Tube", {{"Drive", 30}, {"Drive Type", 3}, {"Drive Tone", 60}, {"Drive Mix", 100}, {"Crush Mix", 0}}},
    {"Hard Clip", {{"Drive", 45}, {"Drive Type", 1}, {"Drive Tone", 70}, {"Drive Mix", 80}, {"Crush Mix", 0}}},
    {"Wavefold", {{"Drive", 50}, {"Drive Type", 2}, {"Drive Tone", 55}, {"Drive Mix", 70}, {"Crush Mix", 0}}},
    {"Bitcrush 8", {{"Drive", 10}, {"Drive Type", 0}, {"Crush Bits", 8}, {"Crush Rate", 22050}, {"Crush Mix", 60}}},
    {"Game Boy", {{"Drive", 0}, {"Crush Bits", 4}, {"Crush Rate", 11025}, {"Crush Mix", 70}}},
    {"Lo-fi Crunch", {{"Drive", 25}, {"Drive Type", 3}, {"Drive Tone", 40}, {"Drive Mix", 100}, {"Crush Bits", 10},
        {"Crush Rate", 16000}, {"Crush Mix", 35}}},
    {"Blown Out", {{"Drive", 80}, {"Drive Type", 2}, {"Drive Tone", 80}, {"Drive Mix", 100}, {"Crush Bits", 12},
        {"Crush Mix", 25}}},
};

// A record's place in the table is also its place in the list of names, so moving a record changes
// which preset a given number selects. Record 0, "Manual", carries no settings, and "Off" carries
// the mix alone. The other records each give the same six settings, so none of the six is left
// over from the preset before. "Chorus Mode" counts from 0 through the mode list: 3 in "Tape
// Wobble" is "Vibrato".
constexpr PresetRecord kChorusPresets[] = {
    {"Manual", {}},
    {"Off", {{"Chorus Mix", 0}}},
    {"Classic", {{"Chorus Mode", 0}, {"Chorus Rate", 0.6f}, {"Chorus Depth", 40}, {"Chorus Fdbk", 0},
        {"Chorus Mix", 35}, {"Chorus Width", 80}}},
    {"Ensemble", {{"Chorus Mode", 1}, {"Chorus Rate", 0.4f}, {"Chorus Depth", 55}, {"Chorus Fdbk", 0},
        {"Chorus Mix", 45}, {"Chorus Width", 100}}},
    {"Jet Flanger", {{"Chorus Mode", 2}, {"Chorus Rate", 0.15f}, {"Chorus Depth", 70}, {"Chorus Fdbk", 70},
        {"Chorus Mix", 50}, {"Chorus Width", 80}}},
    {"Tape Wobble", {{"Chorus Mode", 3}, {"Chorus Rate", 5.5f}, {"Chorus Depth", 25}, {"Chorus Fdbk", 0},
        {"Chorus Mix", 100}, {"Chorus Width", 60}}},
    {"Wide Double", {{"Chorus Mode", 4}, {"Chorus Rate", 0.3f}, {"Chorus Depth", 30}, {"Chorus Fdbk", 0},
        {"Chorus Mix", 40}, {"Chorus Width", 100}}},
    {"Slow Shimmer", {{"Chorus Mode", 1}, {"Chorus Rate", 0.08f}, {"Chorus Depth", 80}, {"Chorus Fdbk", 20},
        {"Chorus Mix", 40}, {"Chorus Width", 100}}},
};

// "Phaser Poles" is a position in the pole list, not a number of poles: 0 would be "2", so the 4
// in "Deep Notch" does not mean four poles. Feedback is signed, as the -70 there shows.
constexpr PresetRecord kPhaserPresets[] = {
    {"Manual", {}},
    {"Off", {{"Phaser Mix", 0}}},
    {"Classic", {{"Phaser Rate", 0.3f}, {"Phaser Depth", 50}, {"Phaser Fdbk", 30}, {"Phaser Center", 900},
        {"Phaser Poles", 2}, {"Phaser Mix", 40}}},
    {"Slow Sweep", {{"Phaser Rate", 0.08f}, {"Phaser Depth", 80}, {"Phaser Fdbk", 50}, {"Phaser Center", 600},
        {"Phaser Poles", 3}, {"Phaser Mix", 50}}},
    {"Fast Swirl", {{"Phaser Rate", 3}, {"Phaser Depth", 60}, {"Phaser Fdbk", 40}, {"Phaser Center", 1500},
        {"Phaser Poles", 1}, {"Phaser Mix", 40}}},
    {"Deep Notch", {{"Phaser Rate", 0.2f}, {"Phaser Depth", 90}, {"Phaser Fdbk", -70}, {"Phaser Center", 700},
        {"Phaser Poles", 4}, {"Phaser Mix", 60}}},
    {"Laser", {{"Phaser Rate", 6}, {"Phaser Depth", 40}, {"Phaser Fdbk", 80}, {"Phaser Center", 2500},
        {"Phaser Poles", 2}, {"Phaser Mix", 35}}},
};

// "Delay Sync" decides which time a record gives: the synced ones set "Delay Time", a position in
// the list of note lengths, while "Slapback" turns sync off and sets "Delay Ms" instead. Going by
// the record names, 5 is the eighth, 6 the dotted eighth and 8 the quarter, so a length inserted
// earlier in that list would shift them all.
constexpr PresetRecord kDelayPresets[] = {
    {"Manual", {}},
    {"Off", {{"Delay Mix", 0}}},
    {"1/8 Ping-Pong", {{"Delay Sync", 1}, {"Delay Time", 5}, {"Delay Fdbk", 35}, {"Delay Tone", 60},
        {"Delay Ping-Pong", 1}, {"Delay Spread", 40}, {"Delay Mix", 22}}},
    {"Dotted 8th", {{"Delay Sync", 1}, {"Delay Time", 6}, {"Delay Fdbk", 40}, {"Delay Tone", 55},
        {"Delay Ping-Pong", 0}, {"Delay Spread", 30}, {"Delay Mix", 25}}},
    {"Quarter Echo", {{"Delay Sync", 1}, {"Delay Time", 8}, {"Delay Fdbk", 45}, {"Delay Tone", 50},
        {"Delay Ping-Pong", 0}, {"Delay Spread", 20}, {"Delay Mix", 22}}},
    {"Slapback", {{"Delay Sync", 0}, {"Delay Ms", 90}, {"Delay Fdbk", 10}, {"Delay Tone", 70}, {"Delay Ping-Pong", 0},
        {"Delay Spread", 10}, {"Delay Mix", 25}}},
    {"Chip Echo", {{"Delay Sync", 1}, {"Delay Time", 2}, {"Delay Fdbk", 55}, {"Delay Tone", 80},
        {"Delay Ping-Pong", 1}, {"Delay Spread", 60}, {"Delay Mix", 20}}},
    {"Dub Throw", {{"Delay Sync", 1}, {"Delay Time", 8}, {"Delay Fdbk", 75}, {"Delay Tone", 30},
        {"Delay Ping-Pong", 1}, {"Delay Spread", 50}, {"Delay Mix", 30}}},
    {"Tape Wash", {{"Delay Sync", 1}, {"Delay Time", 7}, {"Delay Fdbk", 65}, {"Delay Tone", 25},
        {"Delay Ping-Pong", 1}, {"Delay Spread", 70}, {"Delay Mix", 28}}},
};

// "Reverb Size" has a scale of its own, from 0.6 to 14 in these records, and is not a percentage
// like the mix.
constexpr PresetRecord kReverbPresets[] = {
    {"Manual", {}},
    {"Off", {{"Reverb Mix", 0}}},
    {"Room", {{"Reverb Size", 1.2f}, {"Reverb Damp", 40}, {"Reverb Bright", 55}, {"Reverb Pre", 10},
        {"Reverb Width", 80}, {"Reverb Mix", 18}}},
    {"Hall", {{"Reverb Size", 4}, {"Reverb Damp", 30}, {"Reverb Bright", 60}, {"Reverb Pre", 30},
        {"Reverb Width", 100}, {"Reverb Mix", 28}}},
    {"Plate", {{"Reverb Size", 2.2f}, {"Reverb Damp", 15}, {"Reverb Bright", 80}, {"Reverb Pre", 15},
        {"Reverb Width", 100}, {"Reverb Mix", 24}}},
    {"Cathedral", {{"Reverb Size", 10}, {"Reverb Damp", 25}, {"Reverb Bright", 55}, {"Reverb Pre", 60},
        {"Reverb Width", 100}, {"Reverb Mix", 40}}},
    {"Galaxy Space", {{"Reverb Size", 14}, {"Reverb Damp", 10}, {"Reverb Bright", 85}, {"Reverb Pre", 80},
        {"Reverb Width", 100}, {"Reverb Mix", 45}}},
    {"Lo-fi Small", {{"Reverb Size", 0.6f}, {"Reverb Damp", 70}, {"Reverb Bright", 30}, {"Reverb Pre", 5},
        {"Reverb Width", 50}, {"Reverb Mix", 20}}},
};
// A function cannot return a plain array, so the struct wraps one to let namesOf return it by
// value.
template <std::size_t N>
struct NameList {
    const char* names[N];
};

// N is deduced from the table, so the names always match the records in number and order: the
// seven phaser records give seven names. A new record needs no second edit.
template <std::size_t N>
constexpr NameList<N> namesOf(const PresetRecord (&records)[N])
{
    NameList<N> list{};
    for (std::size_t i = 0; i < N; ++i) list.names[i] = records[i].name;
    // Copies the pointer only; the text is a string literal, which lives as long as the program.
    return list;
}

// The lists need names and static storage because kTables keeps pointers into them; a pointer into
// a temporary result of namesOf would dangle.
constexpr auto kDriveNames = namesOf(kDrivePresets);
constexpr auto kChorusNames = namesOf(kChorusPresets);
constexpr auto kPhaserNames = namesOf(kPhaserPresets);
constexpr auto kDelayNames = namesOf(kDelayPresets);
constexpr auto kReverbNames = namesOf(kReverbPresets);

// The names pointer carries no length and its array has no null at the end; the size of presets is
// the count for both.
struct EffectTable {
    std::span<const PresetRecord> presets;
    const char* const* names;
};

// The position here is the effect number that callers pass: 0 drive, 1 chorus, 2 phaser, 3 delay,
// 4 reverb. Each row must pair a table with the names made from it.
constexpr EffectTable kTables[kNumPresetEffects] = {
    {kDrivePresets, kDriveNames.names},   {kChorusPresets, kChorusNames.names}, {kPhaserPresets, kPhaserNames.names},
    {kDelayPresets, kDelayNames.names},   {kReverbPresets, kReverbNames.names},
};

// An effect number out of range gets the nearest table instead of reading past the array: -1 gives
// the drive presets, and one too large gives the last table.
const EffectTable& tableOf(int32_t effect) { return kTables[std::clamp(effect, 0, kNumPresetEffects - 1)]; }

} // namespace

// The span looks into constant tables, so it stays valid for the whole run and the caller frees
// nothing.
std::span<const PresetRecord> effectPresets(int32_t effect) { return tableOf(effect).presets; }
// Entry i names record i of effectPresets for the same effect; take the count from that span.
const char* const* effectPresetNames(int32_t effect) { return tableOf(effect).names; }

} // namespace tessaline

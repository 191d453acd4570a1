// The instrument's parameter set as data, and the one routine that registers it.
#include "instrument/ParameterTable.h"

#include "dice/FactoryPresets.h"
#include "instrument/ChoiceLists.h"
#include "plugin/ParamMapping.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace tessaline {
namespace {

using mpc::ParamType;

constexpr int32_t kSlotsOnAtStart = 4;  // slots 1-4 start on, playing sounds 1-4

// How a group member's default differs from the row's default.
enum class MemberDefault : uint8_t {
    Fixed,               // the row's default for every member
    NumberInFirstSlots,  // members 1-4 default to their own number
    OneInFirstSlots,     // members 1-4 default to 1
};

// One parameter, or one parameter of every member of a group: '#' in the id and name stands for the member number.
struct ParamRow {
    // Relative to the section's memberBase: rows made with SLOT count from the start of a
    // SlotParams, all others from the start of ParamIndices.
    std::size_t indexAt;  // byte offset of its index member in ParamIndices
    ParamType type;
    const char* id;
    const char* name;
    float min;
    // For a choice row without a list this is the last number shown, so the choice count is max +
    // 1. For a choice row with a list, min and max are not used.
    float max;
    float defaultValue;
    const char* label;
    // 1 in every row except those made by skewed().
    float skew;
    bool logarithmic;
    int32_t decimals;
    // Points at the list itself, which must therefore live as long as the table does.
    const ChoiceList* choices;  // choice rows; null gives the texts "0" to max
    // describe() copies this last, so it overrides whatever the choice makers put into the
    // ParamInfo.
    bool automatable;
    MemberDefault memberDefault;

    // Returns a copy with only the automation flag cleared; type, range and default stay. It does
    // not stop writes: the step taps use it and still act on being written.
    constexpr ParamRow output() const
    {
        ParamRow row = *this;
        row.automatable = false;
        return row;
    }
    // Returns a copy with another default rule. It is meant for rows of a group: a single row is
    // registered as member 1, so either of the first-slot rules would turn its default into 1.
    constexpr ParamRow defaultPerSlot(MemberDefault rule) const
    {
        ParamRow row = *this;
        row.memberDefault = rule;
        return row;
    }
};

enum class Curve : uint8_t { Linear, Log };

// Skew is fixed at 1 here, and skewed() fixes the logarithmic flag at false, so no row built by
// these helpers has both. The decimals come before the optional curve.
constexpr ParamRow continuous(std::size_t at, const char* id, const char* name, float min, float max, float def,
                              const char* label, int32_t decimals, Curve curve = Curve::Linear)
{
    return {at, ParamType::Continuous, id, name, min, max, def, label, 1.0f, curve == Curve::Log, decimals,
            nullptr, true, MemberDefault::Fixed};
}

// The skew stands before the decimals in the argument list. Both are numbers and convert silently,
// so swapping them still compiles: 0.5f, 0 would become a skew of 0 and no decimals.
constexpr ParamRow skewed(std::size_t at, const char* id, const char* name, float min, float max, float def,
                          const char* label, float skew, int32_t decimals)
{
    return {at, ParamType::Continuous, id, name, min, max, def, label, skew, false, decimals,
            nullptr, true, MemberDefault::Fixed};
}

// Bounds and default are whole numbers kept as floats, which hold values of this size, such as
// 4095, exactly.
constexpr ParamRow integer(std::size_t at, const char* id, const char* name, float min, float max, float def,
                           const char* label = "")
{
    return {at, ParamType::Integer, id, name, min, max, def, label, 1.0f, false, 2, nullptr, true, MemberDefault::Fixed};
}

// The range is 0 to 1, and the code that reads switches takes 0.5 and above as on.
constexpr ParamRow toggle(std::size_t at, const char* id, const char* name, float def)
{
    return {at, ParamType::Switch, id, name, 0.0f, 1.0f, def, "", 1.0f, false, 2, nullptr, true, MemberDefault::Fixed};
}

// The default is a position in the list counted from zero, so 6 means the seventh entry. Inserting
// an entry ahead of it in the list changes what the default selects. The list is kept by address,
// so a temporary must not be passed.
constexpr ParamRow choice(std::size_t at, const char* id, const char* name, const ChoiceList& list, float def)
{
    // The range comes from the list when the parameter is made.
    return {at, ParamType::Choice, id, name, 0.0f, 0.0f, def, "", 1.0f, false, 2, &list, true, MemberDefault::Fixed};
}

// A read-only output whose texts are the numbers "0" to last.
constexpr ParamRow numbered(std::size_t at, const char* id, const char* name, int32_t last)
{
    // The null list is what sends the row to the numbered branch of describe(). A last value of 7
    // gives eight texts, "0" to "7". The default of 0 is not handed on, since that branch passes
    // only the count.
    return {at, ParamType::Choice, id, name, 0.0f, float(last), 0.0f, "", 1.0f, false, 2,
            nullptr, false, MemberDefault::Fixed};
}

// For an array member this is the offset of element 0, and the section's stride reaches the
// others. An element can also be named directly, as the LFO rows do.
#define AT(member) offsetof(ParamIndices, member)
// Only valid in a section whose memberBase is the offset of slots. In a section based at 0,
// SLOT(sound) is offset 0, the same place as AT(preset), and would overwrite that index.
#define SLOT(member) offsetof(SlotParams, member)

// Short name for the last argument of continuous().
constexpr Curve kLog = Curve::Log;

// Preset and dice
constexpr ParamRow kPresetAndDice[] = {
    integer(AT(preset), "preset", "Preset", 1, float(kNumFactoryPresets), 1),
    toggle(AT(diceSlots), "dice_slots", "Dice Slots", 0),
    toggle(AT(diceVar), "dice_var", "Dice Variation", 0),
    toggle(AT(diceFx), "dice_fx", "Dice FX", 0),
    toggle(AT(diceAll), "dice_all", "Dice All", 0),
    continuous(AT(diceAmt), "dice_amt", "Dice Amount", 0, 100, 60, "%", 0),
    choice(AT(diceSrc), "dice_src", "Dice Source", choices::diceSources, 0),
};

// One sound slot; offsets are within SlotParams
constexpr ParamRow kSlot[] = {
    integer(SLOT(sound), "s#_sound", "S# Sound", 0, 4095, 0).defaultPerSlot(MemberDefault::NumberInFirstSlots),
    toggle(SLOT(on), "s#_on", "S# On", 0).defaultPerSlot(MemberDefault::OneInFirstSlots),
    continuous(SLOT(weight), "s#_weight", "S# Weight", 0, 100, 50, "%", 0),
    continuous(SLOT(level), "s#_level", "S# Level", -36, 6, 0, "dB", 1),
    continuous(SLOT(pan), "s#_pan", "S# Pan", -100, 100, 0, "", 0),
    integer(SLOT(tune), "s#_tune", "S# Tune", -24, 24, 0, "st"),
    continuous(SLOT(fine), "s#_fine", "S# Fine", -100, 100, 0, "ct", 0),
    integer(SLOT(root), "s#_root", "S# Root", 0, 108, 0),
    continuous(SLOT(start), "s#_start", "S# Start", 0, 90, 0, "%", 0),
    toggle(SLOT(rev), "s#_rev", "S# Reverse", 0),
    toggle(SLOT(lock), "s#_lock", "S# Lock", 0),
    integer(SLOT(info), "s#_info", "S# Info", 0, 1, 0).output(),
};

// Slot picking, per-note randomisation, voice, envelopes, filter, movement and arpeggiator
constexpr ParamRow kPlaying[] = {
    choice(AT(pickMode), "pick_mode", "Pick Mode", choices::pickModes, 1),
    choice(AT(changeEvery), "change_every", "Change Every", choices::changeIntervals, 0),
    integer(AT(stack), "stack", "Stack", 1, 4, 1),
    continuous(AT(changeChance), "change_chance", "Change Chance", 0, 100, 100, "%", 0),
    toggle(AT(freeze), "freeze", "Freeze", 0),
    continuous(AT(rndPitch), "rnd_pitch", "Rnd Pitch", 0, 100, 0, "ct", 0),
    continuous(AT(rndOct), "rnd_oct", "Rnd Octave", 0, 100, 0, "%", 0),
    choice(AT(octRange), "oct_range", "Octave Range", choices::octaveRanges, 0),
    continuous(AT(rndLevel), "rnd_level", "Rnd Level", 0, 100, 0, "%", 0),
    continuous(AT(rndPan), "rnd_pan", "Rnd Pan", 0, 100, 0, "%", 0),
    continuous(AT(rndStart), "rnd_start", "Rnd Start", 0, 100, 0, "%", 0),
    continuous(AT(rndRev), "rnd_rev", "Rnd Reverse", 0, 100, 0, "%", 0),
    continuous(AT(rndFilter), "rnd_filter", "Rnd Filter", 0, 100, 0, "%", 0),
    continuous(AT(rndAttack), "rnd_attack", "Rnd Attack", 0, 100, 0, "%", 0),
    continuous(AT(rndDecay), "rnd_decay", "Rnd Decay", 0, 100, 0, "%", 0),
    continuous(AT(rndTiming), "rnd_timing", "Rnd Timing", 0, 60, 0, "ms", 0),
    continuous(AT(ratchetChance), "ratchet_chance", "Ratchet Chance", 0, 100, 0, "%", 0),
    choice(AT(ratchetRate), "ratchet_rate", "Ratchet Rate", choices::noteRates, 6),
    integer(AT(ratchetCount), "ratchet_count", "Ratchet Count", 2, 8, 2),
    continuous(AT(rndDelay), "rnd_delay", "Rnd Delay Throw", 0, 100, 0, "%", 0),
    continuous(AT(rndCrush), "rnd_crush", "Rnd Crush", 0, 100, 0, "%", 0),
    continuous(AT(rndGlide), "rnd_glide", "Rnd Glide", 0, 100, 0, "%", 0),

    choice(AT(voiceMode), "voice_mode", "Voice Mode", choices::voiceModes, 0),
    integer(AT(polyphony), "polyphony", "Polyphony", 1, 16, 12),
    skewed(AT(glide), "glide", "Glide", 0, 1000, 0, "ms", 0.5f, 0),
    skewed(AT(attack), "attack", "Attack", 0, 2000, 2, "ms", 0.4f, 0),
    skewed(AT(decay), "decay", "Decay", 10, 8000, 1200, "ms", 0.4f, 0),
    continuous(AT(sustain), "sustain", "Sustain", 0, 100, 100, "%", 0),
    skewed(AT(release), "release", "Release", 5, 6000, 350, "ms", 0.4f, 0),
    continuous(AT(velocity), "velocity", "Velocity", 0, 100, 70, "%", 0),
    integer(AT(transpose), "transpose", "Transpose", -24, 24, 0, "st"),
    integer(AT(bendRange), "bend_range", "Bend Range", 0, 24, 2, "st"),
    toggle(AT(keyTrack), "key_track", "Key Track", 1),
    continuous(AT(startFade), "start_fade", "Start Fade", 0, 100, 0, "ms", 0),
    continuous(AT(level), "level", "Level", -36, 6, -3, "dB", 1),
    choice(AT(filterType), "filter_type", "Filter Type", choices::filterTypes, 1),
    continuous(AT(cutoff), "cutoff", "Cutoff", 40, 18000, 18000, "Hz", 0, kLog),
    continuous(AT(resonance), "resonance", "Resonance", 0, 100, 10, "%", 0),
    continuous(AT(filterEnv), "filter_env", "Filter Env", -100, 100, 0, "%", 0),
    skewed(AT(filterAttack), "filter_attack", "Filter Attack", 0, 2000, 1, "ms", 0.4f, 0),
    skewed(AT(filterDecay), "filter_decay", "Filter Decay", 10, 5000, 300, "ms", 0.4f, 0),
    continuous(AT(filterKey), "filter_key", "Filter Key", 0, 100, 50, "%", 0),
    continuous(AT(filterVel), "filter_vel", "Filter Vel", 0, 100, 30, "%", 0),
    continuous(AT(filterDrive), "filter_drive", "Filter Drive", 0, 100, 0, "%", 0),
    choice(AT(lfoShape), "lfo_shape", "LFO Shape", choices::lfoShapes, 0),
    choice(AT(lfoSync), "lfo_sync", "LFO Sync", choices::lfoSyncs, 0),
    continuous(AT(lfoRate), "lfo_rate", "LFO Rate", 0.05f, 20, 2, "Hz", 2, kLog),
    continuous(AT(lfoCutoff), "lfo_cutoff", "LFO > Cutoff", -100, 100, 0, "%", 0),
    continuous(AT(vibrato), "vibrato", "Vibrato", 0, 100, 0, "%", 0),
    continuous(AT(vibRate), "vib_rate", "Vib Rate", 0.5f, 12, 5.5f, "Hz", 1),
    continuous(AT(vibDelay), "vib_delay", "Vib Delay", 0, 2000, 300, "ms", 0),
    continuous(AT(tremolo), "tremolo", "Tremolo", 0, 100, 0, "%", 0),
    continuous(AT(tremRate), "trem_rate", "Trem Rate", 0.2f, 20, 4, "Hz", 1),
    continuous(AT(autoPan), "auto_pan", "Auto Pan", 0, 100, 0, "%", 0),
    continuous(AT(panRate), "pan_rate", "Pan Rate", 0.05f, 10, 0.5f, "Hz", 2),

    toggle(AT(arpOn), "arp_on", "Arp On", 0),
    choice(AT(arpMode), "arp_mode", "Arp Mode", choices::arpModes, 0),
    choice(AT(arpRate), "arp_rate", "Arp Rate", choices::noteRates, 6),
    integer(AT(arpOct), "arp_oct", "Arp Octaves", 1, 4, 1),
    continuous(AT(arpGate), "arp_gate", "Arp Gate", 5, 100, 60, "%", 0),
    continuous(AT(arpSwing), "arp_swing", "Arp Swing", 0, 100, 0, "%", 0),
    toggle(AT(arpLatch), "arp_latch", "Arp Latch", 0),
    integer(AT(arpSteps), "arp_steps", "Arp Steps", 1, 16, 16),
    continuous(AT(arpAccent), "arp_accent", "Arp Accent", 0, 100, 30, "%", 0),
    integer(AT(arpRatchet), "arp_ratchet", "Arp Ratchet", 2, 4, 2),
    toggle(AT(arpNewSlot), "arp_new_slot", "Arp New Slot", 1),
};

// The offset is that of step 1. Step 3 adds two strides of four bytes, so its index lands 8 bytes
// further on, in arpStep[2].
constexpr ParamRow kArpStep[] = {
    choice(AT(arpStep), "arp_step_#", "Arp Step #", choices::stepTypes, 1),
};

// Effects, output and the XY strip
constexpr ParamRow kEffects[] = {
    continuous(AT(drive), "drive", "Drive", 0, 100, 0, "%", 0),
    choice(AT(driveType), "drive_type", "Drive Type", choices::driveTypes, 0),
    continuous(AT(driveTone), "drive_tone", "Drive Tone", 0, 100, 70, "%", 0),
    continuous(AT(driveMix), "drive_mix", "Drive Mix", 0, 100, 100, "%", 0),
    continuous(AT(crushBits), "crush_bits", "Crush Bits", 2, 16, 8, "bit", 1),
    continuous(AT(crushRate), "crush_rate", "Crush Rate", 1000, 44100, 11025, "Hz", 0, kLog),
    continuous(AT(crushMix), "crush_mix", "Crush Mix", 0, 100, 0, "%", 0),
    choice(AT(chorusMode), "chorus_mode", "Chorus Mode", choices::chorusModes, 0),
    continuous(AT(chorusRate), "chorus_rate", "Chorus Rate", 0.05f, 8, 0.6f, "Hz", 2),
    continuous(AT(chorusDepth), "chorus_depth", "Chorus Depth", 0, 100, 40, "%", 0),
    continuous(AT(chorusFb), "chorus_fb", "Chorus Fdbk", 0, 90, 0, "%", 0),
    continuous(AT(chorusMix), "chorus_mix", "Chorus Mix", 0, 100, 0, "%", 0),
    continuous(AT(chorusWidth), "chorus_width", "Chorus Width", 0, 100, 80, "%", 0),
    continuous(AT(phaserRate), "phaser_rate", "Phaser Rate", 0.02f, 8, 0.3f, "Hz", 2),
    continuous(AT(phaserDepth), "phaser_depth", "Phaser Depth", 0, 100, 50, "%", 0),
    continuous(AT(phaserFb), "phaser_fb", "Phaser Fdbk", -90, 90, 30, "%", 0),
    continuous(AT(phaserCentre), "phaser_centre", "Phaser Center", 100, 8000, 900, "Hz", 0, kLog),
    choice(AT(phaserPoles), "phaser_poles", "Phaser Poles", choices::phaserPoles, 2),
    continuous(AT(phaserMix), "phaser_mix", "Phaser Mix", 0, 100, 0, "%", 0),
    toggle(AT(delaySync), "delay_sync", "Delay Sync", 1),
    choice(AT(delayTime), "delay_time", "Delay Time", choices::delayTimes, 6),
    skewed(AT(delayMs), "delay_ms", "Delay Ms", 10, 2000, 350, "ms", 0.5f, 0),
    continuous(AT(delayFb), "delay_fb", "Delay Fdbk", 0, 92, 35, "%", 0),
    continuous(AT(delayTone), "delay_tone", "Delay Tone", 0, 100, 60, "%", 0),
    toggle(AT(delayPing), "delay_ping", "Delay Ping-Pong", 1),
    continuous(AT(delaySpread), "delay_spread", "Delay Spread", 0, 100, 30, "%", 0),
    continuous(AT(delayMix), "delay_mix", "Delay Mix", 0, 100, 0, "%", 0),
    skewed(AT(reverbSize), "reverb_size", "Reverb Size", 0.3f, 15, 3, "s", 0.5f, 1),
    continuous(AT(reverbDamp), "reverb_damp", "Reverb Damp", 0, 95, 30, "%", 0),
    continuous(AT(reverbBright), "reverb_bright", "Reverb Bright", 0, 100, 60, "%", 0),
    continuous(AT(reverbPre), "reverb_pre", "Reverb Pre", 0, 250, 20, "ms", 0),
    continuous(AT(reverbWidth), "reverb_width", "Reverb Width", 0, 100, 100, "%", 0),
    continuous(AT(reverbMix), "reverb_mix", "Reverb Mix", 0, 100, 0, "%", 0),
    continuous(AT(space), "space", "Space", 0, 100, 0, "%", 0),
    continuous(AT(width), "width", "Width", 0, 200, 100, "%", 0),
    continuous(AT(lowCut), "low_cut", "Low Cut", 20, 1000, 20, "Hz", 0, kLog),
    continuous(AT(highCut), "high_cut", "High Cut", 1000, 20000, 20000, "Hz", 0, kLog),
    toggle(AT(limiter), "limiter", "Limiter", 1),
    continuous(AT(output), "output", "Output", -24, 12, 0, "dB", 1),

    continuous(AT(xyStrip), "xy_strip", "XY Strip", 0, 1, 0, "", 3),
    choice(AT(stripPath), "strip_path", "Strip Path", choices::stripPaths, 0),
};

// One row registered eight times, as vis_slot_1 to vis_slot_8, each with the values 0 to 7. The
// section has stride 0, so only the first index is kept.
constexpr ParamRow kVisSlot[] = {numbered(AT(visSlotFirst), "vis_slot_#", "Vis Slot #", 7)};

// The last argument is the highest value, not the count: 8, 23, 16 and 15 give 9, 24, 17 and 16
// texts.
constexpr ParamRow kVisSingles[] = {
    numbered(AT(visNow), "vis_now", "Vis Now", 8),
    numbered(AT(visOrbit), "vis_orbit", "Vis Orbit", 23),
    numbered(AT(visArp), "vis_arp", "Vis Arp", 16),
    numbered(AT(visOut), "vis_out", "Vis Out", 15),
};

// Twelve bands with twelve values each, 0 to 11. The two twelves are independent: the band count
// comes from kNumSpectrumBands, the range from this row.
constexpr ParamRow kVisSpec[] = {numbered(AT(visSpecFirst), "vis_spec_#", "Vis Spec #", 11)};

// Uses AT, not SLOT, because the categories sit in their own array outside SlotParams. They are
// registered after the effects, so a slot's category index is not next to its other indices
// although the ids share the "s#_" prefix.
constexpr ParamRow kSlotCategory[] = {
    choice(AT(slotCategory), "s#_category", "S# Category", choices::categories, 0),
};

// Dice category, fine tuning, effect presets and the step-tap mode
constexpr ParamRow kPresetsAndTaps[] = {
    choice(AT(diceCategory), "dice_category", "Dice Category", choices::categories, 0),
    choice(AT(fineTune), "fine_tune", "Fine Tune", choices::fineTuneModes, 0),
    choice(AT(drivePreset), "drive_preset", "Drive Preset", choices::drivePresets, 0),
    choice(AT(chorusPreset), "chorus_preset", "Chorus Preset", choices::chorusPresets, 0),
    choice(AT(phaserPreset), "phaser_preset", "Phaser Preset", choices::phaserPresets, 0),
    choice(AT(delayPreset), "delay_preset", "Delay Preset", choices::delayPresets, 0),
    choice(AT(reverbPreset), "reverb_preset", "Reverb Preset", choices::reverbPresets, 0),
    choice(AT(stepTapMode), "step_tap_mode", "Step Tap Mode", choices::stepTapModes, 0),
};

// Not automatable, yet still an input: writing 0.5 or more makes the hook raise the tap's request
// bit.
constexpr ParamRow kStepTap[] = {toggle(AT(stepTap), "step_tap_#", "Step Tap #", 0).output()};

// The three rows fill three separate arrays, and one stride of four bytes moves all of them on
// together. For member 2 the indices go to modSrc[1], modDst[1] and modAmt[1]. Registration runs
// source, destination, amount, then the next slot.
constexpr ParamRow kModSlot[] = {
    choice(AT(modSrc), "mod#_src", "Mod # Source", choices::modSources, 0),
    choice(AT(modDst), "mod#_dst", "Mod # Dest", choices::modDestinations, 0),
    continuous(AT(modAmt), "mod#_amt", "Mod # Amount", -100, 100, 0, "%", 0),
};

// Written out per LFO instead of as a group: '#' can only become a number, while these ids carry
// the letters a and b, and the default rates differ, 1 Hz for A and 0.25 Hz for B.
constexpr ParamRow kModLfos[] = {
    choice(AT(mlfoShape[0]), "mlfo_a_shape", "LFO A Shape", choices::lfoShapes, 0),
    choice(AT(mlfoSync[0]), "mlfo_a_sync", "LFO A Sync", choices::lfoSyncs, 0),
    continuous(AT(mlfoRate[0]), "mlfo_a_rate", "LFO A Rate", 0.05f, 20, 1, "Hz", 2, kLog),
    choice(AT(mlfoShape[1]), "mlfo_b_shape", "LFO B Shape", choices::lfoShapes, 0),
    choice(AT(mlfoSync[1]), "mlfo_b_sync", "LFO B Sync", choices::lfoSyncs, 0),
    continuous(AT(mlfoRate[1]), "mlfo_b_rate", "LFO B Rate", 0.05f, 20, 0.25f, "Hz", 2, kLog),
};

// Each step's index is stored in its own element of visStep, so readers need not rely on the steps
// being consecutive.
constexpr ParamRow kVisStep[] = {numbered(AT(visStep), "vis_step_#", "Vis Step #", 23)};

#undef AT
#undef SLOT

// A run of rows registered `count` times, member by member; a group of one is a run of single parameters.
struct ParamSection {
    // Borrowed from one of the constant tables above; the section owns nothing.
    const ParamRow* rows;
    int32_t rowCount;
    // With a stride other than 0 this must not exceed the length of the index array, or of slots,
    // that the section fills: storeIndex does not check where it writes.
    int32_t count;
    std::size_t memberBase;    // byte offset in ParamIndices that the rows' offsets are relative to
    std::size_t memberStride;  // bytes from one member's indices to the next; 0 stores only the first member's
};

// The row count is deduced from the array, so a row added to a table is registered without any
// other change. As member 1 with base 0, each row's index goes exactly to its own offset.
template <std::size_t N>
constexpr ParamSection singles(const ParamRow (&rows)[N])
{
    return {rows, int32_t(N), 1, 0, 0};
}

// The stride says how the indices are laid out: sizeof(SlotParams) for an array of records,
// kIndexBytes for plain index arrays, 0 when only the first member's index is wanted.
template <std::size_t N>
constexpr ParamSection group(const ParamRow (&rows)[N], int32_t count, std::size_t base, std::size_t stride)
{
    return {rows, int32_t(N), count, base, stride};
}

// The distance between neighbouring elements of an index array, and the number of bytes storeIndex
// writes.
constexpr std::size_t kIndexBytes = sizeof(int32_t);

// The order here is the registration order, and with it the registry indices: a section or row
// inserted in the middle moves every later parameter up. Code must therefore go through
// ParamIndices and not through fixed numbers.
const ParamSection kSections[] = {
    singles(kPresetAndDice),
    group(kSlot, kNumSlots, offsetof(ParamIndices, slots), sizeof(SlotParams)),
    singles(kPlaying),
    group(kArpStep, kNumArpSteps, 0, kIndexBytes),
    singles(kEffects),
    group(kVisSlot, kNumVisSlots, 0, 0),
    singles(kVisSingles),
    group(kVisSpec, kNumSpectrumBands, 0, 0),
    group(kSlotCategory, kNumSlots, 0, kIndexBytes),
    singles(kPresetsAndTaps),
    group(kStepTap, kNumStepTaps, 0, kIndexBytes),
    group(kModSlot, kNumModSlots, 0, kIndexBytes),
    singles(kModLfos),
    group(kVisStep, kNumVisSteps, 0, kIndexBytes),
};

// Replaces '#' with the member number.
std::string compose(const char* pattern, int32_t member)
{
    // Every '#' is replaced and the number is not padded: "arp_step_#" gives "arp_step_3" for
    // member 3 and "arp_step_12" for member 12. A pattern without '#' comes back unchanged, which
    // is what single parameters rely on.
    std::string text;
    for (const char* c = pattern; *c != '\0'; ++c) {
        if (*c == '#') {
            text += std::to_string(member);
        } else {
            text += *c;
        }
    }
    return text;
}

float memberDefault(const ParamRow& row, int32_t member)
{
    // Members count from 1, so slots 1 to 4 qualify and slot 5 falls back to the row's default.
    const bool firstSlots = member >= 1 && member <= kSlotsOnAtStart;
    switch (row.memberDefault) {
    case MemberDefault::NumberInFirstSlots:
        // Slot 3 starts with sound 3; slot 5 gets the row's 0.
        return firstSlots ? float(member) : row.defaultValue;
    case MemberDefault::OneInFirstSlots:
        return firstSlots ? 1.0f : row.defaultValue;
    case MemberDefault::Fixed:
    default:
        return row.defaultValue;
    }
}

// Builds the plugin's description of one member's parameter. Choice rows go through the two maker
// functions, which work out the range from a count or a list; every other type is copied field by
// field from the row.
mpc::ParamInfo describe(const ParamRow& row, int32_t member)
{
    const std::string id = compose(row.id, member);
    const std::string name = compose(row.name, member);
    // Used by the list and plain branches; a numbered output has no place for it.
    const float def = memberDefault(row, member);
    mpc::ParamInfo info;
    // The test for a missing list must come first, because the next branch dereferences the
    // pointer.
    if (row.type == ParamType::Choice && row.choices == nullptr) {
        // The row holds the last number, so one is added for the zero: vis_orbit with 23 becomes
        // 24 choices.
        info = mpc::makeNumberedChoiceParameter(id, name, int32_t(row.max) + 1);
    } else if (row.type == ParamType::Choice) {
        info = mpc::makeChoiceParameter(id, name, row.choices->toStrings(), def);
    } else {
        // Continuous, integer and switch rows end up here. A column added to ParamRow has no
        // effect on them until it is copied in this block.
        info.type = row.type;
        info.id = id;
        info.name = name;
        info.label = row.label;
        info.min = row.min;
        info.max = row.max;
        info.defaultValue = def;
        info.skew = row.skew;
        info.logarithmic = row.logarithmic;
        info.decimals = row.decimals;
    }
    // Set after all three branches, so output() and numbered() also take effect on parameters
    // built by the maker functions.
    info.automatable = row.automatable;
    return info;
}

// The offset must be that of an int32_t member inside ParamIndices. Writing raw bytes into the
// record is allowed only because it is trivially copyable, which the static_assert beside its
// definition enforces.
void storeIndex(ParamIndices& indices, std::size_t offset, int32_t index)
{
    std::memcpy(reinterpret_cast<unsigned char*>(&indices) + offset, &index, sizeof index);
}

} // namespace

// Walks sections, then members, then rows, so all twelve parameters of slot 1 are registered
// before the first of slot 2. It has to run before buildHookRoles, which reads both the indices
// and the number of parameters.
void registerParameters(mpc::Plugin& plugin, ParamIndices& indices)
{
    for (const ParamSection& section : kSections) {
        for (int32_t member = 1; member <= section.count; ++member) {
            // With stride 0 every member would be stored at the same offset and the last would
            // win: visSlotFirst would then hold the index of slot output 8 instead of 1.
            const bool storeThis = section.memberStride != 0 || member == 1;
            // Slot 3 starts 2 * 48 = 96 bytes after slots. Its pan, the fifth index in SlotParams,
            // adds 16, so that index is stored 112 bytes after the start of slots.
            const std::size_t memberAt = section.memberBase + std::size_t(member - 1) * section.memberStride;
            for (int32_t r = 0; r < section.rowCount; ++r) {
                const ParamRow& row = section.rows[r];
                // Registered even when its index is not stored; such members are reached by
                // counting on from the first.
                const int32_t index = plugin.addParameter(describe(row, member));
                if (storeThis) storeIndex(indices, memberAt + row.indexAt, index);
            }
        }
    }
}

} // namespace tessaline

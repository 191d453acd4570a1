// Converts the parameter cells, with their modulation offsets, into EngineSettings once per block.
#include "instrument/SettingsSnapshot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "plugin/ParamMapping.h"
#include "plugin/Plugin.h"

namespace tessaline {

namespace {

using Conversion = SettingsSnapshot::Conversion;

// One row of the binding table. The conversion decides which type is written at `offset`, so it
// has to suit the member: Rounded and PhaserStages write an int32_t, On and Semitone a bool, the
// others a float.
struct FieldRow {
    const char* id;
    Conversion conversion;
    size_t offset;
};

// Only the member's offset survives the macro, not its type, so the compiler does not notice a
// conversion that writes a different type than the member has.
#define FIELD(id, conversion, member) {id, Conversion::conversion, offsetof(EngineSettings, member)}

// The global fields in engine units, by parameter id. The three fields that fold in `space` are
// computed after the table.
const FieldRow kFieldRows[] = {
    FIELD("pick_mode", Rounded, pickMode),
    FIELD("change_every", Rounded, changeEvery),
    FIELD("stack", Rounded, stack),
    FIELD("change_chance", Fraction, changeChance),
    FIELD("freeze", On, freeze),
    FIELD("rnd_pitch", Plain, rndPitch),
    FIELD("rnd_oct", Fraction, rndOct),
    FIELD("rnd_level", Fraction, rndLevel),
    FIELD("rnd_pan", Fraction, rndPan),
    FIELD("rnd_start", Fraction, rndStart),
    FIELD("rnd_rev", Fraction, rndRev),
    FIELD("rnd_filter", Fraction, rndFilter),
    FIELD("rnd_attack", Fraction, rndAttack),
    FIELD("rnd_decay", Fraction, rndDecay),
    FIELD("rnd_timing", Plain, rndTiming),
    FIELD("ratchet_chance", Fraction, ratchetChance),
    FIELD("rnd_delay", Fraction, rndDelay),
    FIELD("rnd_crush", Fraction, rndCrush),
    FIELD("rnd_glide", Fraction, rndGlide),
    FIELD("oct_range", Rounded, octRange),
    FIELD("ratchet_rate", Rounded, ratchetRate),
    FIELD("ratchet_count", Rounded, ratchetCount),
    FIELD("voice_mode", Rounded, voiceMode),
    FIELD("polyphony", Rounded, polyphony),
    FIELD("glide", Seconds, glide),
    FIELD("attack", Seconds, attack),
    FIELD("decay", Seconds, decay),
    FIELD("sustain", Fraction, sustain),
    FIELD("release", Seconds, release),
    FIELD("velocity", Fraction, velocity),
    FIELD("transpose", RoundedFloat, transpose),
    FIELD("bend_range", RoundedFloat, bendRange),
    FIELD("level", Gain, level),
    FIELD("start_fade", Seconds, startFade),
    FIELD("key_track", On, keyTrack),
    FIELD("fine_tune", Semitone, fineTune),
    FIELD("filter_type", Rounded, filterType),
    FIELD("cutoff", Plain, cutoff),
    FIELD("resonance", Fraction, resonance),
    FIELD("filter_env", Fraction, filterEnv),
    FIELD("filter_attack", Seconds, filterAttack),
    FIELD("filter_decay", Seconds, filterDecay),
    FIELD("filter_key", Fraction, filterKey),
    FIELD("filter_vel", Fraction, filterVel),
    FIELD("filter_drive", Fraction, filterDrive),
    FIELD("lfo_shape", Rounded, lfoShape),
    FIELD("lfo_sync", Rounded, lfoSync),
    FIELD("lfo_rate", Plain, lfoRate),
    FIELD("lfo_cutoff", Fraction, lfoCutoff),
    FIELD("vibrato", Fraction, vibrato),
    FIELD("vib_rate", Plain, vibRate),
    FIELD("vib_delay", Seconds, vibDelay),
    FIELD("tremolo", Fraction, tremolo),
    FIELD("trem_rate", Plain, tremRate),
    FIELD("auto_pan", Fraction, autoPan),
    FIELD("pan_rate", Plain, panRate),
    FIELD("arp_on", On, arpOn),
    FIELD("arp_latch", On, arpLatch),
    FIELD("arp_mode", Rounded, arpMode),
    FIELD("arp_rate", Rounded, arpRate),
    FIELD("arp_oct", Rounded, arpOct),
    FIELD("arp_steps", Rounded, arpSteps),
    FIELD("arp_ratchet", Rounded, arpRatchet),
    FIELD("arp_gate", Fraction, arpGate),
    FIELD("arp_swing", Fraction, arpSwing),
    FIELD("arp_accent", Fraction, arpAccent),
    FIELD("arp_new_slot", OnAsFloat, arpNewSlot),
    FIELD("drive", Fraction, drive),
    FIELD("drive_tone", Fraction, driveTone),
    FIELD("drive_mix", Fraction, driveMix),
    FIELD("drive_type", Rounded, driveType),
    FIELD("crush_bits", Plain, crushBits),
    FIELD("crush_rate", Plain, crushRate),
    FIELD("crush_mix", Fraction, crushMix),
    FIELD("chorus_mode", Rounded, chorusMode),
    FIELD("chorus_rate", Plain, chorusRate),
    FIELD("chorus_depth", Fraction, chorusDepth),
    FIELD("chorus_fb", Fraction, chorusFb),
    FIELD("chorus_mix", Fraction, chorusMix),
    FIELD("chorus_width", Fraction, chorusWidth),
    FIELD("phaser_rate", Plain, phaserRate),
    FIELD("phaser_depth", Fraction, phaserDepth),
    FIELD("phaser_fb", Fraction, phaserFb),
    FIELD("phaser_centre", Plain, phaserCentre),
    FIELD("phaser_mix", Fraction, phaserMix),
    FIELD("phaser_poles", PhaserStages, phaserPoles),
    FIELD("delay_time", Rounded, delayTime),
    FIELD("delay_sync", On, delaySync),
    FIELD("delay_ping", On, delayPing),
    FIELD("delay_ms", Plain, delayMs),
    FIELD("delay_fb", Plain, delayFb),
    FIELD("delay_tone", Fraction, delayTone),
    FIELD("delay_spread", Fraction, delaySpread),
    FIELD("reverb_damp", Fraction, reverbDamp),
    FIELD("reverb_bright", Fraction, reverbBright),
    FIELD("reverb_pre", Seconds, reverbPre),
    FIELD("reverb_width", Fraction, reverbWidth),
    FIELD("width", Fraction, width),
    FIELD("low_cut", Plain, lowCut),
    FIELD("high_cut", Plain, highCut),
    FIELD("output", Plain, output),
    FIELD("limiter", On, limiter),
};

#undef FIELD

// Indexed by the parameter's rounded value: 0 gives 2, 2 gives 6, 4 gives 12. The clamp in
// convertField repeats the last index, so a longer or shorter table needs that limit changed too.
constexpr int32_t kPhaserStages[] = {2, 4, 6, 8, 12};

// Parameter ids are composed with append rather than operator+, which GCC 12 warns about spuriously.
std::string composeId(const char* prefix, int number, const char* suffix)
{
    std::string id(prefix);
    id.append(std::to_string(number));
    id.append(suffix);
    return id;
}

// A linear search returning the first match, or -1. Only bind() uses it, which keeps string
// building and searching out of the per-block path.
int32_t findParameter(const mpc::Plugin& plugin, const std::string& id)
{
    for (int32_t i = 0; i < plugin.numParameters(); ++i)
        if (plugin.params[size_t(i)].id == id) return i;
    return -1;
}

// Twenty decibels are a factor of ten: 0 gives 1, 20 gives 10, -20 gives 0.1.
float dbToGain(float db) { return std::pow(10.0f, db / 20.0f); }

// Copies exactly the bytes of the deduced type, so callers must pass the value already in the
// field's own type.
template <typename T>
void store(unsigned char* field, T value) { std::memcpy(field, &value, sizeof value); }

// The caches compare bit patterns because a NaN never equals itself as a float, which would
// convert it again on every block. Zero and minus zero count as different, at the cost of one
// extra conversion.
uint32_t bitsOf(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The starting point of every cache entry: a NaN no cell holds, and the conversion of exactly that value.
constexpr uint32_t kNoValueBits = 0xFFFFFFFFu;

float noValue()
{
    float x;
    std::memcpy(&x, &kNoValueBits, sizeof x);
    return x;
}

// One field's bytes for a plain value; returns how many bytes the field has.
uint32_t convertField(Conversion conversion, float v, unsigned char* field)
{
    // Worked values: Fraction turns 50 into 0.5, Seconds turns 250 into 0.25, On is true from 0.5
    // upwards, and Semitone is true only for a value that rounds to 1.
    switch (conversion) {
    case Conversion::Plain: store(field, v); return sizeof v;
    case Conversion::Fraction: store(field, v / 100.0f); return sizeof(float);
    case Conversion::Seconds: store(field, v / 1000.0f); return sizeof(float);
    case Conversion::Gain: store(field, dbToGain(v)); return sizeof(float);
    case Conversion::Rounded: store(field, int32_t(std::lroundf(v))); return sizeof(int32_t);
    case Conversion::RoundedFloat: store(field, float(std::lroundf(v))); return sizeof(float);
    case Conversion::On: store(field, v >= 0.5f); return sizeof(bool);
    case Conversion::OnAsFloat: store(field, v >= 0.5f ? 1.0f : 0.0f); return sizeof(float);
    case Conversion::Semitone: store(field, std::lroundf(v) == 1); return sizeof(bool);
    case Conversion::PhaserStages:
        // bind() also passes a NaN through here, whose rounded result is unspecified; the clamp
        // keeps the lookup inside the table even then.
        store(field, kPhaserStages[std::clamp(int32_t(std::lroundf(v)), 0, 4)]);
        return sizeof(int32_t);
    }
    // Reached only by a value outside the cases above. With a size of 0, take() copies nothing for
    // that field.
    return 0;
}

} // namespace

// Returns a parameter's plain value with its modulation applied, converting only when the
// normalised input has changed. `index` must not be negative; take() filters out -1 first. The
// cache is written although the method is const, so calls on one snapshot must not overlap.
float SettingsSnapshot::plainOf(const mpc::Plugin& plugin, const float* modOffsets, int32_t index) const
{
    if (size_t(index) >= plainCache.size()) {
        // Not bound yet: converted every time.
        const mpc::ParamInfo& info = plugin.params[size_t(index)];
        float n = plugin.normalisedValue(index);
        if (info.type == mpc::ParamType::Continuous && modOffsets != nullptr && modOffsets[index] != 0.0f)
            n = std::clamp(n + modOffsets[index], 0.0f, 1.0f);
        return mpc::toPlain(info, n);
    }
    PlainCache& cached = plainCache[size_t(index)];
    float n = plugin.normalisedValue(index);
    // Offsets are in normalised units and apply to continuous parameters only. A cell at 0.9 with
    // an offset of 0.25 is held at 1.0, and a zero offset leaves the cell's value untouched.
    if (cached.continuous && modOffsets != nullptr) {
        const float offset = modOffsets[index];
        if (offset != 0.0f) n = std::clamp(n + offset, 0.0f, 1.0f);
    }
    const uint32_t bits = bitsOf(n);
    // The key is the value after modulation, so a moving offset triggers a conversion just as a
    // moved cell does.
    if (bits != cached.normalisedBits) {
        cached.normalisedBits = bits;
        cached.plain = mpc::toPlain(plugin.params[size_t(index)], n);
    }
    return cached.plain;
}

// Keeps the last decibel value and its gain per parameter, sparing a power function per slot and
// block. An index of -1 becomes a huge size_t and takes the uncached path; since take() reads such
// a parameter as 0, the gain is 1.
float SettingsSnapshot::gainOf(int32_t index, float plain) const
{
    if (size_t(index) >= gainCache.size()) return dbToGain(plain);
    GainCache& cached = gainCache[size_t(index)];
    const uint32_t bits = bitsOf(plain);
    if (bits != cached.plainBits) {
        cached.plainBits = bits;
        cached.gain = dbToGain(plain);
    }
    return cached.gain;
}

// Looks up every index by id and rebuilds the caches, so it must run after the parameters are
// registered and again if their order changes. Allocation happens here, leaving take() to work on
// vectors of fixed size. Clearing first makes a repeated call start afresh.
void SettingsSnapshot::bind(const mpc::Plugin& plugin)
{
    plainCache.clear();
    gainCache.clear();
    for (const mpc::ParamInfo& info : plugin.params) {
        const bool continuous = info.type == mpc::ParamType::Continuous;
        // Each entry pairs the starting bits with their true conversion, so a lookup that happened
        // to match them would still return the right result without a separate "filled" flag.
        plainCache.push_back({kNoValueBits, mpc::toPlain(info, noValue()), continuous});
        gainCache.push_back({kNoValueBits, dbToGain(noValue())});
    }
    bindings.clear();
    fieldCache.clear();
    for (const FieldRow& row : kFieldRows) {
        int32_t index = findParameter(plugin, row.id);
        // An id that no parameter has gets no binding, and take() then leaves that member of the
        // settings as it was. The offset is narrowed to 16 bits, so bound members must lie within
        // the first 65536 bytes.
        if (index >= 0) bindings.push_back({index, row.conversion, uint16_t(row.offset)});
    }
    // Ids count from 1 and the array from 0: step 3 is read from "arp_step_4" and lands 12 bytes
    // after the start of `arpStep`.
    for (int step = 0; step < kNumArpSteps; ++step) {
        int32_t index = findParameter(plugin, composeId("arp_step_", step + 1, ""));
        if (index >= 0)
            bindings.push_back({index, Conversion::Rounded,
                                uint16_t(offsetof(EngineSettings, arpStep) + sizeof(int32_t) * size_t(step))});
    }
    // Runs once the bindings are complete, because entry i of fieldCache belongs to entry i of
    // bindings. A binding added later would have no cache entry.
    for (const Binding& b : bindings) {
        FieldCache cached{kNoValueBits, {}, 0};
        cached.size = convertField(b.conversion, noValue(), cached.bytes);
        fieldCache.push_back(cached);
    }
    for (int slot = 0; slot < kNumSlots; ++slot) {
        auto find = [&](const char* suffix) { return findParameter(plugin, composeId("s", slot + 1, suffix)); };
        // The values are assigned by position, so their order must follow the member order of
        // SlotIndices. Slot 0 looks for "s1_sound", "s1_on" and so on; a missing id stays -1 and
        // reads as 0.
        slots[slot] = {find("_sound"), find("_on"),   find("_weight"), find("_level"), find("_pan"),
                       find("_tune"),  find("_fine"), find("_root"),   find("_start"), find("_rev")};
    }
    // These four are kept apart from the table because take() combines them, so no single
    // parameter determines the resulting fields.
    space = findParameter(plugin, "space");
    delayMix = findParameter(plugin, "delay_mix");
    reverbSize = findParameter(plugin, "reverb_size");
    reverbMix = findParameter(plugin, "reverb_mix");
}

// Fills the engine's settings from the current cells, and process() calls it after updating the
// modulation and before rendering. A null `modOffsets` means no modulation. A parameter whose
// index is -1 reads as 0.
void SettingsSnapshot::take(const mpc::Plugin& plugin, const float* modOffsets, EngineSettings& settings) const
{
    // Continuous parameters carry their modulation offset; the stored cell is never changed.
    auto read = [&](int32_t index) -> float { return index < 0 ? 0.0f : plainOf(plugin, modOffsets, index); };
    // Rounds to the nearest whole number, since a value converted from its normalised form can
    // fall slightly beside it and truncation would then pick the choice below.
    auto rounded = [&](int32_t index) { return int32_t(std::lroundf(read(index))); };
    auto on = [&](int32_t index) { return read(index) >= 0.5f; };

    for (int slot = 0; slot < kNumSlots; ++slot) {
        const SlotIndices& s = slots[slot];
        SlotSettings& out = settings.slots[slot];
        // Sound 0 is the empty choice, so a slot that is switched on without a sound stays
        // disabled.
        out.enabled = on(s.on) && rounded(s.sound) > 0;
        out.reverse = on(s.rev);
        out.weight = read(s.weight) / 100.0f;
        out.gain = gainOf(s.level, read(s.level));
        out.pan = read(s.pan) / 100.0f;
        // Fine tuning counts in hundredths of a tune step: a tune of 3 with a fine value of -25
        // gives 2.75.
        out.tune = float(rounded(s.tune)) + read(s.fine) / 100.0f;
        out.start = read(s.start) / 100.0f;
        const int32_t root = rounded(s.root);
        // Root 0 means automatic and is passed on as -1; 1 becomes note 12. The 11 must stay equal
        // to kRootNoteOffset in ParameterTexts.cpp, or the displayed note would differ from the
        // one used here.
        out.root = root == 0 ? -1.0f : float(root + 11);
    }

    // Every field is written each block; only a field whose plain value moved is converted again.
    auto* base = reinterpret_cast<unsigned char*>(&settings);
    // Walks bindings and fieldCache in step. The cached bytes are already in the field's final
    // type, so an unchanged parameter costs a read, a comparison and a small copy.
    for (size_t i = 0; i < bindings.size(); ++i) {
        const Binding& b = bindings[i];
        const float v = read(b.index);
        FieldCache& cached = fieldCache[i];
        const uint32_t bits = bitsOf(v);
        if (bits != cached.plainBits) {
            cached.plainBits = bits;
            // The size is stored with the bytes because the copy below depends on it to choose
            // between a four-byte field and a bool.
            cached.size = convertField(b.conversion, v, cached.bytes);
        }
        // The two field sizes, each copied as one store rather than a call.
        if (cached.size == sizeof(int32_t)) std::memcpy(base + b.offset, cached.bytes, sizeof(int32_t));
        else if (cached.size == sizeof(bool)) std::memcpy(base + b.offset, cached.bytes, sizeof(bool));
    }

    // The space macro folds into the delay and the reverb.
    const float spaceAmount = read(space) / 100.0f;
    // With a mix of 40 and space at 50 this is 0.4 + 0.15 = 0.55. The cap matters near the top: 90
    // with space at 100 would reach 1.2 and is held at 1.
    settings.delayMix = std::min(1.0f, read(delayMix) / 100.0f + 0.3f * spaceAmount);
    // Space scales the size instead of adding to it: at 0 the size is unchanged, at 100 it
    // doubles. No upper limit is applied here.
    settings.reverbSize = (1.0f + spaceAmount) * read(reverbSize);
    // The reverb takes a larger share than the delay: a mix of 20 with space at 50 gives 0.2 +
    // 0.25 = 0.45.
    settings.reverbMix = std::min(1.0f, read(reverbMix) / 100.0f + 0.5f * spaceAmount);
}

} // namespace tessaline

// The dice tables: every randomised parameter and its rule, in drawing order.
#include "dice/DiceRules.h"

#include <string_view>

namespace tessaline {
namespace {

constexpr DiceRow scaled(const char* id, float k) { return {id, DrawRule::Scaled, k}; }
constexpr DiceRow chance(const char* id, float p, float k) { return {id, DrawRule::Chance, k, p}; }
constexpr DiceRow floored(const char* id, float lo, float k) { return {id, DrawRule::Floor, k, 0.0f, lo}; }
constexpr DiceRow offset(const char* id, float lo, float k) { return {id, DrawRule::Offset, k, 0.0f, lo}; }
constexpr DiceRow normalised(const char* id, float k) { return {id, DrawRule::Normalised, k}; }
template <std::size_t N>
constexpr DiceRow element(const char* id, const float (&elements)[N])
{
    return {id, DrawRule::Element, float(N), 0.0f, 0.0f, elements};
}

const DiceRow kVariation[] = {
    scaled("rnd_pitch", 25),
    chance("rnd_oct", 0.5f, 40),
    floored("oct_range", 0, 5),
    scaled("rnd_level", 40),
    scaled("rnd_pan", 80),
    chance("rnd_start", 0.3f, 30),
    chance("rnd_rev", 0.25f, 30),
    scaled("rnd_filter", 50),
    chance("rnd_attack", 0.3f, 40),
    scaled("rnd_decay", 50),
    chance("rnd_timing", 0.4f, 20),
    chance("ratchet_chance", 0.4f, 35),
    floored("ratchet_rate", 6, 4),  // "1/16" to "1/32"
    chance("rnd_delay", 0.4f, 30),
    chance("rnd_crush", 0.2f, 25),
};

const DiceRow kEffects[] = {
    chance("chorus_mix", 0.6f, 50),
    floored("chorus_mode", 0, 5),
    normalised("chorus_rate", 0.6f),
    chance("phaser_mix", 0.35f, 45),
    normalised("phaser_rate", 0.5f),
    normalised("phaser_centre", 1.0f),
    chance("delay_mix", 0.7f, 35),
    floored("delay_time", 1, 9),  // "1/16T" to "1/4D"
    offset("delay_fb", 15, 50),
    scaled("reverb_mix", 45),
    offset("reverb_size", 1, 9),
    chance("drive", 0.4f, 40),
    floored("drive_type", 0, 4),
    chance("crush_mix", 0.25f, 50),
    offset("crush_bits", 6, 8),
    chance("tremolo", 0.2f, 40),
};

// The pick modes worth a surprise, and the change rules with "Note" twice as likely as each other.
constexpr float kDicePickModes[] = {0, 1, 2, 3, 5, 6, 9};  // Random ... Ping-Pong, Weighted, Drunk Walk
constexpr float kDiceChangeRules[] = {0, 0, 1, 3, 5, 9};   // Note, Note, 2 Notes, 4 Notes, Beat, Chord

const DiceRow kPickRules[] = {
    element("pick_mode", kDicePickModes),
    element("change_every", kDiceChangeRules),
};

} // namespace

std::span<const DiceRow> variationDice() { return kVariation; }
std::span<const DiceRow> effectDice() { return kEffects; }
std::span<const DiceRow> pickRuleDice() { return kPickRules; }

bool qualifiesForDice(const LibraryEntry& entry, int32_t source, int32_t category)
{
    bool bySource = false;
    switch (source) {
    case 0: bySource = true; break;
    case 1: bySource = entry.source == "Built-in"; break;
    case 2: bySource = entry.source == "My Samples"; break;
    case 3: bySource = std::string_view(entry.source).starts_with("Pool:"); break;
    default: break;
    }
    return bySource && (category == 0 || category == entry.category);
}

DiceKey diceKeyOf(const LibraryEntry& entry)
{
    uint32_t source = 0;
    for (uint32_t s = 1; s <= 3 && source == 0; ++s)
        if (qualifiesForDice(entry, int32_t(s), 0)) source = s;
    // Category 0 ("Any") matches every entry whatever its value, so a value outside 1 to 15 keeps 0 here, which
    // no other dice category equals.
    const uint32_t category = entry.category >= 1 && entry.category <= 15 ? uint32_t(entry.category) : 0u;
    return DiceKey(source << 4 | category);
}

} // namespace tessaline

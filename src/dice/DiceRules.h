// The dice as data: how each randomised parameter draws its value, and which library sounds the slot dice may pick.
#pragma once

#include "library/LibraryEntry.h"

#include <cstdint>
#include <span>

namespace tessaline {

// Bits of a dice request, in the order the parts run; "Dice All" asks for every part.
enum DicePart : uint32_t {
    kDiceSlotsPart = 1,
    kDiceVariationPart = 2,
    kDiceEffectsPart = 4,
    kDicePickRulesPart = 8,
    kDiceAllParts = 15,
};

// A draw is one value r in [0, 1) from the shared generator; b is the dice amount (0 to 1).
enum class DrawRule : uint8_t {
    Scaled,      // b * k * r
    Chance,      // r < p ? b * k * r' (a second draw) : 0
    Floor,       // lo + integer part of k * r, at most lo + k - 1
    Offset,      // lo + k * r, whatever the amount
    Normalised,  // min(1, k * r), written to the value cell directly
    Element,     // element (integer part of k * r) of `elements`, k of them
};

struct DiceRow {
    const char* id;  // the parameter's id
    DrawRule rule;
    float k;
    float p = 0.0f;
    float lo = 0.0f;
    const float* elements = nullptr;
};

// A row bound to its parameter's index, resolved once.
struct ResolvedDiceRow {
    DiceRow row;
    int32_t index;
};

struct DiceValue {
    float value;
    bool normalised;  // true: `value` is a normalised value for the cell
};

// The variation, effect and pick-rule dice, each in drawing order.
std::span<const DiceRow> variationDice();
std::span<const DiceRow> effectDice();
std::span<const DiceRow> pickRuleDice();

// One row's value; `draw` returns the next r.
template <typename Draw>
DiceValue rollRow(const DiceRow& row, float amount, Draw&& draw)
{
    switch (row.rule) {
    case DrawRule::Scaled: return {amount * draw() * row.k, false};
    case DrawRule::Chance: {
        if (draw() >= row.p) return {0.0f, false};
        return {amount * draw() * row.k, false};
    }
    case DrawRule::Floor: {
        // k * r can round up to k in single precision: the range stops one below.
        const int32_t i = int32_t(row.k * draw());
        const int32_t last = int32_t(row.k) - 1;
        return {row.lo + float(i < last ? i : last), false};
    }
    case DrawRule::Offset: return {row.lo + draw() * row.k, false};
    case DrawRule::Normalised: {
        const float v = row.k * draw();
        return {v < 1.0f ? v : 1.0f, true};
    }
    case DrawRule::Element: {
        const int32_t count = int32_t(row.k);
        const int32_t i = int32_t(row.k * draw());
        return {row.elements[i < count ? i : count - 1], false};
    }
    }
    return {0.0f, false};
}

// Position (1-based) in a list of m entries for a draw r: r * m rounded down, at most m.
inline int32_t pickPosition(int32_t m, float r)
{
    const int32_t i = int32_t(r * float(m));
    return (i < m - 1 ? i : m - 1) + 1;
}

// Whether an entry may be drawn by the slot dice under a source choice (0 "Everything", 1 "Built-in",
// 2 "My Samples", 3 "Sample Pools") and a dice category (0 "Any").
bool qualifiesForDice(const LibraryEntry& entry, int32_t source, int32_t category);

// An entry's source and category in one byte, made when the entry joins the library, so that a roll over a full
// library compares bytes instead of texts: the source choice the entry answers to (1 to 3, or 0 for none of them)
// in the high bits, the category (1 to 15, or none for any other value) in the low four bits.
using DiceKey = uint8_t;
DiceKey diceKeyOf(const LibraryEntry& entry);

// The same answer as qualifiesForDice for the entry the key was made from.
inline bool keyQualifiesForDice(DiceKey key, int32_t source, int32_t category)
{
    return (source == 0 || source == int32_t(key >> 4)) && (category == 0 || category == int32_t(key & 15u));
}

} // namespace tessaline

// The dice drawn into parameters: the slot dice, the dice rows, and a slot's new sound when its category changes,
// in the order the shared generator is read. Templates over the writer, so the audio thread makes no virtual call.
#pragma once

#include "dice/DiceRules.h"
#include "dice/ParameterWriter.h"
#include "dsp/EngineSettings.h"
#include "library/CategoryList.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <span>

namespace tessaline {

// The parameters of one slot that the dice read and write.
struct DiceSlot {
    int32_t sound, on, tune, fine, start, pan, weight, rev, lock, category;
};

using DiceSlots = std::array<DiceSlot, kNumSlots>;
// The number of entries in each category's list, list 0 holding the whole library.
using CategoryListSizes = std::array<int32_t, kNumCategories>;

namespace dicedraw {

inline constexpr float kSlotChangeFloor = 0.15f;  // a filled slot changes at least this often, whatever the amount
inline constexpr float kMaxDicePan = 60.0f;       // pan spread at full amount: -30 to +30
inline constexpr float kMinDiceWeight = 30.0f;
inline constexpr float kDiceWeightSpan = 70.0f;
inline constexpr float kReverseChance = 0.08f;    // at full amount

inline int32_t rounded(float plain) { return int32_t(std::lround(plain)); }

} // namespace dicedraw

// Every unlocked slot that the draw lets change gets a sound and new settings, and its bit in reloadMask.
// candidates: the entry numbers the slots without a category draw from; null when entry number = position.
template <ParameterWriter Writer>
void rollSlotDice(Writer& writer, const DiceSlots& slots, float amount, const int32_t* candidates,
                  int32_t candidateCount, const CategoryListSizes& listSizes, std::atomic<uint32_t>& reloadMask)
{
    for (int32_t k = 0; k < kNumSlots; ++k) {
        const DiceSlot& slot = slots[size_t(k)];
        if (writer.plain(slot.lock) >= 0.5f) continue;
        // An empty slot always gets a sound; a filled one changes with a chance that grows with the amount.
        if (dicedraw::rounded(writer.plain(slot.sound)) >= 1 &&
            !(writer.draw() <= std::max(amount, dicedraw::kSlotChangeFloor)))
            continue;

        // With a category of its own the slot draws a position in that category's list.
        const int32_t category = dicedraw::rounded(writer.plain(slot.category));
        if (category != 0) {
            const int32_t m = listSizes[size_t(std::clamp(category, 0, kNumCategories - 1))];
            if (m > 0) writer.writePlain(slot.sound, float(pickPosition(m, writer.draw())));
        } else {
            const int32_t position = pickPosition(candidateCount, writer.draw());
            writer.writePlain(slot.sound, float(candidates != nullptr ? candidates[size_t(position - 1)] : position));
        }
        writer.writePlain(slot.on, 1.0f);
        writer.writePlain(slot.tune, 0.0f);
        writer.writePlain(slot.fine, 0.0f);
        writer.writePlain(slot.start, 0.0f);
        writer.writePlain(slot.pan, amount * (writer.draw() - 0.5f) * dicedraw::kMaxDicePan);
        writer.writePlain(slot.weight, dicedraw::kMinDiceWeight + dicedraw::kDiceWeightSpan * writer.draw());
        writer.writePlain(slot.rev, writer.draw() < dicedraw::kReverseChance * amount ? 1.0f : 0.0f);
        reloadMask.fetch_or(1u << k, std::memory_order_seq_cst);
    }
}

// Each row's value, drawn in table order, written to its parameter.
template <ParameterWriter Writer>
void rollDiceRows(Writer& writer, std::span<const ResolvedDiceRow> rows, float amount)
{
    for (const ResolvedDiceRow& r : rows) {
        const DiceValue v = rollRow(r.row, amount, [&writer] { return writer.draw(); });
        if (v.normalised) {
            writer.writeNormalised(r.index, v.value);
        } else {
            writer.writePlain(r.index, v.value);
        }
    }
}

// Slots whose category changed (bit k = slot k) get a sound of their new category and their bit in reloadMask.
template <ParameterWriter Writer>
void repickSlotCategories(Writer& writer, const DiceSlots& slots, uint32_t bits,
                          const CategoryListSizes& listSizes, std::atomic<uint32_t>& reloadMask)
{
    for (int32_t k = 0; k < kNumSlots; ++k) {
        if ((bits & (1u << k)) == 0) continue;
        const DiceSlot& slot = slots[size_t(k)];
        const int32_t category = dicedraw::rounded(writer.plain(slot.category));
        if (category != 0) {
            const int32_t m = listSizes[size_t(std::clamp(category, 0, kNumCategories - 1))];
            if (m == 0) {
                writer.writePlain(slot.sound, 0.0f);  // nothing of that category: the slot falls silent
            } else {
                writer.writePlain(slot.sound, float(pickPosition(m, writer.draw())));
                writer.writePlain(slot.on, 1.0f);
            }
        }
        // "Any" writes nothing, but the worker still checks the slot: its sound value now means an entry number.
        reloadMask.fetch_or(1u << k, std::memory_order_seq_cst);
    }
}

} // namespace tessaline

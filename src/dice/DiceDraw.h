// The dice drawn into parameters: the slot dice, the dice rows, and a slot's new sound when its category changes.
#pragma once

#include "dice/DiceRules.h"
#include "dice/ParameterWriter.h"
#include "dsp/EngineSettings.h"
#include "library/CategoryList.h"

#include <array>
#include <atomic>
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

// Every unlocked slot that the draw lets change gets a sound and new settings, and its bit in reloadMask.
// candidates: the entry numbers the slots without a category draw from; null when entry number = position.
void rollSlotDice(ParameterWriter& writer, const DiceSlots& slots, float amount, const int32_t* candidates,
                  int32_t candidateCount, const CategoryListSizes& listSizes, std::atomic<uint32_t>& reloadMask);
// Each row's value, drawn in table order, written to its parameter.
void rollDiceRows(ParameterWriter& writer, std::span<const ResolvedDiceRow> rows, float amount);
// Slots whose category changed (bit k = slot k) get a sound of their new category and their bit in reloadMask.
void repickSlotCategories(ParameterWriter& writer, const DiceSlots& slots, uint32_t bits,
                          const CategoryListSizes& listSizes, std::atomic<uint32_t>& reloadMask);

} // namespace tessaline

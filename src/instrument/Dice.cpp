// The dice and the category change on the audio thread: draws from the shared generator, written as parameters.
#include "instrument/Tessaline.h"

#include "sounds/BuiltinCatalogue.h"

#include <algorithm>
#include <cmath>

namespace tessaline {
namespace {

constexpr float kSlotChangeFloor = 0.15f;  // a filled slot changes at least this often, whatever the amount
constexpr float kMaxDicePan = 60.0f;       // pan spread at full amount: -30 to +30
constexpr float kMinDiceWeight = 30.0f;
constexpr float kDiceWeightSpan = 70.0f;
constexpr float kReverseChance = 0.08f;    // at full amount

int32_t rounded(float plain) { return int32_t(std::lround(plain)); }

} // namespace

float Tessaline::diceDraw()
{
    return float(modSources.nextNoteRandomState(diceClock()) >> 8) * (1.0f / 16777216.0f);
}

// The library only grows once, but the worker may be appending to it: the audio thread never waits for it.
bool Tessaline::copyCategoryListSizes(std::array<int32_t, kNumCategories>& sizes)
{
    const std::unique_lock<std::mutex> lock(libraryMutex, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    for (size_t c = 0; c < sizes.size(); ++c) sizes[c] = int32_t(categoryLists[c].size());
    return true;
}

// A category's list holds every entry that may qualify for it, and a source's group every entry of that source,
// so neither needs the whole library looked at.
int32_t Tessaline::findDiceCandidates(int32_t source, int32_t category)
{
    const size_t count = std::min(libraryEntries.size(), diceCandidates.size());
    int32_t found = 0;
    if (diceKeys.size() == libraryEntries.size() && entriesBySource.size() == libraryEntries.size() &&
        libraryEntries.size() <= diceCandidates.size()) {
        if (category == 0 && source == 0) {
            for (size_t i = 0; i < count; ++i) diceCandidates[i] = int32_t(i + 1);
            return int32_t(count);
        }
        if (category == 0 && source >= 1 && source <= 3) {
            const int32_t* group = entriesBySource.data() + entriesBySourceStart[size_t(source)];
            const int32_t size = entriesBySourceStart[size_t(source) + 1] - entriesBySourceStart[size_t(source)];
            std::copy(group, group + size, diceCandidates.data());
            return size;
        }
        if (category >= 1 && category < kNumCategories) {
            // Branch-free: every number is written, and the count moves on past the ones that qualify.
            const std::vector<int32_t>& list = categoryLists[size_t(category)];
            const DiceKey* keys = diceKeys.data();
            int32_t* out = diceCandidates.data();
            for (int32_t number : list) {
                out[found] = number;
                found += keyQualifiesForDice(keys[size_t(number) - 1], source, category) ? 1 : 0;
            }
            return found;
        }
        if (category == 0) return 0;  // a source choice no entry answers to
    }
    for (size_t i = 0; i < count; ++i) {
        if (qualifiesForDice(libraryEntries[i], source, category)) diceCandidates[size_t(found++)] = int32_t(i + 1);
    }
    return found;
}

bool Tessaline::rollDice(uint32_t bits)
{
    const float amount = plainValue(param.diceAmt) / 100.0f;
    int32_t candidates = 0;
    const int32_t* candidateList = diceCandidates.data();
    std::array<int32_t, kNumCategories> listSizes{};
    if ((bits & kDiceSlotsPart) != 0) {
        const std::unique_lock<std::mutex> lock(libraryMutex, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        const int32_t source = rounded(plainValue(param.diceSrc));
        const int32_t category = rounded(plainValue(param.diceCategory));
        if (source == 0 && category == 0 && diceKeys.size() == libraryEntries.size()) {
            // Everything qualifies: entry number = position, with no list to fill.
            candidates = int32_t(std::min(libraryEntries.size(), diceCandidates.size()));
            candidateList = nullptr;
        } else {
            candidates = findDiceCandidates(source, category);
        }
        for (size_t c = 0; c < listSizes.size(); ++c) listSizes[c] = int32_t(categoryLists[c].size());
    }
    if ((bits & kDiceSlotsPart) != 0 && candidates == 0) {
        // Nothing qualifies: the built-in sounds.
        for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) diceCandidates[i] = int32_t(i + 1);
        candidates = int32_t(kBuiltinSoundCount);
        candidateList = diceCandidates.data();
    }

    const InternalWriteScope bulk(*this);
    if ((bits & kDiceSlotsPart) != 0) rollSlotDice(amount, candidateList, candidates, listSizes);
    if ((bits & kDiceVariationPart) != 0) rollDiceRows(presets->variationDice, amount);
    if ((bits & kDiceEffectsPart) != 0) rollDiceRows(presets->effectDice, amount);
    if ((bits & kDicePickRulesPart) != 0) rollDiceRows(presets->pickRuleDice, amount);
    return true;
}

void Tessaline::rollSlotDice(float amount, const int32_t* candidates, int32_t candidateCount,
                             const std::array<int32_t, kNumCategories>& listSizes)
{
    for (int32_t k = 0; k < kNumSlots; ++k) {
        const SlotParams& slot = param.slots[k];
        if (plainValue(slot.lock) >= 0.5f) continue;
        // An empty slot always gets a sound; a filled one changes with a chance that grows with the amount.
        if (rounded(plainValue(slot.sound)) >= 1 && !(diceDraw() <= std::max(amount, kSlotChangeFloor))) continue;

        // With a category of its own the slot draws a position in that category's list.
        const int32_t category = rounded(plainValue(param.slotCategory[k]));
        if (category != 0) {
            const int32_t m = listSizes[size_t(std::clamp(category, 0, kNumCategories - 1))];
            if (m > 0) setParameterPlain(slot.sound, float(pickPosition(m, diceDraw())));
        } else {
            const int32_t position = pickPosition(candidateCount, diceDraw());
            setParameterPlain(slot.sound, float(candidates != nullptr ? candidates[size_t(position - 1)] : position));
        }
        setParameterPlain(slot.on, 1.0f);
        setParameterPlain(slot.tune, 0.0f);
        setParameterPlain(slot.fine, 0.0f);
        setParameterPlain(slot.start, 0.0f);
        setParameterPlain(slot.pan, amount * (diceDraw() - 0.5f) * kMaxDicePan);
        setParameterPlain(slot.weight, kMinDiceWeight + kDiceWeightSpan * diceDraw());
        setParameterPlain(slot.rev, diceDraw() < kReverseChance * amount ? 1.0f : 0.0f);
        slotReloadMask.fetch_or(1u << k, std::memory_order_seq_cst);
    }
}

void Tessaline::rollDiceRows(const std::vector<ResolvedDiceRow>& rows, float amount)
{
    for (const ResolvedDiceRow& r : rows) {
        const DiceValue v = rollRow(r.row, amount, [this] { return diceDraw(); });
        if (v.normalised) {
            setParameterNormalised(r.index, v.value);
        } else {
            setParameterPlain(r.index, v.value);
        }
    }
}

bool Tessaline::repickSlotCategories(uint32_t bits)
{
    std::array<int32_t, kNumCategories> listSizes{};
    if (!copyCategoryListSizes(listSizes)) return false;
    const InternalWriteScope bulk(*this);
    for (int32_t k = 0; k < kNumSlots; ++k) {
        if ((bits & (1u << k)) == 0) continue;
        const int32_t category = rounded(plainValue(param.slotCategory[k]));
        if (category != 0) {
            const int32_t m = listSizes[size_t(std::clamp(category, 0, kNumCategories - 1))];
            if (m == 0) {
                setParameterPlain(param.slots[k].sound, 0.0f);  // nothing of that category: the slot falls silent
            } else {
                setParameterPlain(param.slots[k].sound, float(pickPosition(m, diceDraw())));
                setParameterPlain(param.slots[k].on, 1.0f);
            }
        }
        // "Any" writes nothing, but the worker still checks the slot: its sound value now means an entry number.
        slotReloadMask.fetch_or(1u << k, std::memory_order_seq_cst);
    }
    return true;
}

} // namespace tessaline

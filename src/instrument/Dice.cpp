// The dice and the category change on the audio thread: the library's candidates, and the instrument's
// parameters handed to the dice to draw into.
#include "instrument/Tessaline.h"

#include "dice/DiceDraw.h"
#include "sounds/BuiltinCatalogue.h"

#include <algorithm>
#include <cmath>

namespace tessaline {
namespace {

int32_t rounded(float plain) { return int32_t(std::lround(plain)); }

// The instrument's parameters and generator as the dice see them.
class InstrumentWriter final : public ParameterWriter {
public:
    explicit InstrumentWriter(Tessaline& instrument) : instrument(instrument) {}
    float plain(int32_t index) const override { return instrument.plainValue(index); }
    void writePlain(int32_t index, float plain) override { instrument.setParameterPlain(index, plain); }
    void writeNormalised(int32_t index, float normalised) override
    {
        instrument.setParameterNormalised(index, normalised);
    }
    float draw() override { return instrument.diceDraw(); }

private:
    Tessaline& instrument;
};

DiceSlots diceSlots(const ParamIndices& param)
{
    DiceSlots slots{};
    for (int32_t k = 0; k < kNumSlots; ++k) {
        const SlotParams& s = param.slots[k];
        slots[size_t(k)] = {s.sound, s.on, s.tune, s.fine, s.start, s.pan, s.weight, s.rev, s.lock,
                            param.slotCategory[k]};
    }
    return slots;
}

} // namespace

float Tessaline::diceDraw()
{
    return float(modSources.nextNoteRandomState(diceClock()) >> 8) * (1.0f / 16777216.0f);
}

// The library only grows once, but the worker may be appending to it: the audio thread never waits for it.
bool Tessaline::copyCategoryListSizes(std::array<int32_t, kNumCategories>& sizes)
{
    const std::unique_lock<std::mutex> lock(library.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    for (size_t c = 0; c < sizes.size(); ++c) sizes[c] = int32_t(library.categoryLists[c].size());
    return true;
}

// A category's list holds every entry that may qualify for it, and a source's group every entry of that source,
// so neither needs the whole library looked at.
int32_t Tessaline::findDiceCandidates(int32_t source, int32_t category)
{
    const size_t count = std::min(library.entries.size(), diceCandidates.size());
    int32_t found = 0;
    if (diceKeys.size() == library.entries.size() && entriesBySource.size() == library.entries.size() &&
        library.entries.size() <= diceCandidates.size()) {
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
            const std::vector<int32_t>& list = library.categoryLists[size_t(category)];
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
        if (qualifiesForDice(library.entries[i], source, category)) diceCandidates[size_t(found++)] = int32_t(i + 1);
    }
    return found;
}

bool Tessaline::rollDice(uint32_t bits)
{
    const float amount = plainValue(param.diceAmt) / 100.0f;
    int32_t candidates = 0;
    const int32_t* candidateList = diceCandidates.data();
    CategoryListSizes listSizes{};
    if ((bits & kDiceSlotsPart) != 0) {
        const std::unique_lock<std::mutex> lock(library.mutex, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        const int32_t source = rounded(plainValue(param.diceSrc));
        const int32_t category = rounded(plainValue(param.diceCategory));
        if (source == 0 && category == 0 && diceKeys.size() == library.entries.size()) {
            // Everything qualifies: entry number = position, with no list to fill.
            candidates = int32_t(std::min(library.entries.size(), diceCandidates.size()));
            candidateList = nullptr;
        } else {
            candidates = findDiceCandidates(source, category);
        }
        for (size_t c = 0; c < listSizes.size(); ++c) listSizes[c] = int32_t(library.categoryLists[c].size());
    }
    if ((bits & kDiceSlotsPart) != 0 && candidates == 0) {
        // Nothing qualifies: the built-in sounds.
        for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) diceCandidates[i] = int32_t(i + 1);
        candidates = int32_t(kBuiltinSoundCount);
        candidateList = diceCandidates.data();
    }

    const InternalWriteScope bulk(*this);
    InstrumentWriter writer(*this);
    if ((bits & kDiceSlotsPart) != 0) {
        rollSlotDice(writer, diceSlots(param), amount, candidateList, candidates, listSizes, slotReloadMask);
    }
    if ((bits & kDiceVariationPart) != 0) rollDiceRows(writer, presets->variationDice, amount);
    if ((bits & kDiceEffectsPart) != 0) rollDiceRows(writer, presets->effectDice, amount);
    if ((bits & kDicePickRulesPart) != 0) rollDiceRows(writer, presets->pickRuleDice, amount);
    return true;
}

bool Tessaline::repickSlotCategories(uint32_t bits)
{
    CategoryListSizes listSizes{};
    if (!copyCategoryListSizes(listSizes)) return false;
    const InternalWriteScope bulk(*this);
    InstrumentWriter writer(*this);
    tessaline::repickSlotCategories(writer, diceSlots(param), bits, listSizes, slotReloadMask);
    return true;
}

} // namespace tessaline

// The dice and the category change on the audio thread: the library's candidates, and the instrument's
// parameters handed to the dice to draw into.
#include "instrument/Tessaline.h"

#include "dice/DiceDraw.h"
#include "sounds/BuiltinCatalogue.h"

#include <algorithm>
#include <cmath>

namespace tessaline {
namespace {

// Rolls new values into the instrument's parameters without ever waiting for the library. Whatever
// a draw needs from the library, the candidates and the size of each category list, is copied
// under a lock that is only tried; if the lock is taken, the call returns false before it has
// written a parameter. With the copies made and the lock released, an InstrumentWriter carries the
// dice code's reads, writes and random draws back to the instrument.
int32_t rounded(float plain) { return int32_t(std::lround(plain)); }

// The instrument's parameters and generator as the dice see them.
class InstrumentWriter {
public:
    explicit InstrumentWriter(Tessaline& instrument) : instrument(instrument) {}
    float plain(int32_t index) const { return instrument.plainValue(index); }
    void writePlain(int32_t index, float plain) { instrument.setParameterPlain(index, plain); }
    void writeNormalised(int32_t index, float normalised)
    {
        instrument.setParameterNormalised(index, normalised);
    }
    float draw() { return instrument.diceDraw(); }

private:
    // Borrowed, not owned: a writer lives on the stack of one call and must not outlast the
    // instrument.
    Tessaline& instrument;
};

// The initialiser is positional, so its order must match the field order of the slot type in
// DiceSlots.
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
    // The shift keeps the top 24 bits, which a float holds exactly, so the result stays in [0, 1):
    // state 0x80000000 gives 8388608 / 16777216 = 0.5, and the largest is just below 1.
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

// False is possible only when bits asks for the slots part; the other parts need no lock.
bool Tessaline::rollDice(uint32_t bits)
{
    const float amount = plainValue(param.diceAmt) / 100.0f;
    int32_t candidates = 0;
    const int32_t* candidateList = diceIndex.candidates.data();
    CategoryListSizes listSizes{};
    if ((bits & kDiceSlotsPart) != 0) {
        const std::unique_lock<std::mutex> lock(library.mutex, std::try_to_lock);
        if (!lock.owns_lock()) return false;
        const int32_t source = rounded(plainValue(param.diceSrc));
        const int32_t category = rounded(plainValue(param.diceCategory));
        if (source == 0 && category == 0 && diceIndex.keys.size() == library.entries.size()) {
            // Everything qualifies: entry number = position, with no list to fill.
            candidates = int32_t(std::min(library.entries.size(), diceIndex.candidates.size()));
            candidateList = nullptr;
        } else {
            candidates = diceIndex.findCandidates(library, source, category);
        }
        for (size_t c = 0; c < listSizes.size(); ++c) listSizes[c] = int32_t(library.categoryLists[c].size());
    }
    if ((bits & kDiceSlotsPart) != 0 && candidates == 0) {
        // Nothing qualifies: the built-in sounds.
        for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) diceIndex.candidates[i] = int32_t(i + 1);
        candidates = int32_t(kBuiltinSoundCount);
        // An empty library can take the shortcut above and leave this pointer null, which stands
        // for position numbering, so it must point at the list just filled.
        candidateList = diceIndex.candidates.data();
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
    // Qualified because the member of the same name would otherwise hide the free function.
    tessaline::repickSlotCategories(writer, diceSlots(param), bits, listSizes, slotReloadMask);
    return true;
}

} // namespace tessaline

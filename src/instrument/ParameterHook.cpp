// The parameter-change hook: turns writes of trigger parameters into requests for the other threads.
#include "instrument/Tessaline.h"

#include <cmath>

#include "engine/StepTaps.h"

namespace tessaline {

InternalWriteScope::InternalWriteScope(Tessaline& instrument) : owner(instrument)
{
    const std::thread::id self = std::this_thread::get_id();
    for (int i = 0; i < Tessaline::kMaxBulkWriters && slot < 0; ++i) {
        std::thread::id none;
        if (owner.bulkWriters[size_t(i)].compare_exchange_strong(none, self, std::memory_order_seq_cst)) slot = i;
    }
    owner.internalParamWrite.fetch_add(1, std::memory_order_seq_cst);
}

InternalWriteScope::~InternalWriteScope()
{
    owner.internalParamWrite.fetch_sub(1, std::memory_order_seq_cst);
    if (slot >= 0) owner.bulkWriters[size_t(slot)].store(std::thread::id(), std::memory_order_seq_cst);
}

bool Tessaline::internalWriteActive() const
{
    if (internalParamWrite.load(std::memory_order_seq_cst) == 0) return false;
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& writer : bulkWriters)
        if (writer.load(std::memory_order_seq_cst) == self) return true;
    return false;
}

void Tessaline::buildHookRoles()
{
    hookRoles.assign(params.size(), HookEntry{});
    auto set = [&](int32_t index, HookRole role, uint32_t bits) {
        if (index >= 0 && size_t(index) < hookRoles.size()) hookRoles[size_t(index)] = {role, bits};
    };
    set(param.preset, HookRole::Preset, 0);
    set(param.diceSlots, HookRole::Dice, kDiceSlotsPart);
    set(param.diceVar, HookRole::Dice, kDiceVariationPart);
    set(param.diceFx, HookRole::Dice, kDiceEffectsPart);
    set(param.diceAll, HookRole::Dice, kDiceAllParts);
    const int32_t effectPresets[] = {param.drivePreset, param.chorusPreset, param.phaserPreset, param.delayPreset,
                                     param.reverbPreset};
    for (uint32_t e = 0; e < 5; ++e) set(effectPresets[e], HookRole::EffectPreset, 1u << e);
    for (uint32_t k = 0; k < uint32_t(kNumStepTaps); ++k) set(param.stepTap[k], HookRole::StepTap, 1u << k);
    for (uint32_t k = 0; k < uint32_t(kNumSlots); ++k) {
        set(param.slots[k].sound, HookRole::SlotSound, 1u << k);
        set(param.slotCategory[k], HookRole::SlotCategory, 1u << k);
    }
    set(param.xyStrip, HookRole::XyStrip, 0);
    // The hook does nothing for the other parameters, so their writes need not reach it.
    changeHooked.assign(params.size(), 0);
    for (size_t i = 0; i < hookRoles.size(); ++i) changeHooked[i] = hookRoles[i].role != HookRole::None ? 1 : 0;
}

void Tessaline::raiseRequest(std::atomic<uint32_t>& word, std::atomic<uint32_t>& held, uint32_t bits)
{
    if (stateLoadOnThisThread()) return;
    (stateLoadActive() ? held : word).fetch_or(bits, std::memory_order_seq_cst);
}

// Runs on whichever thread wrote the parameter, after its cell was stored.
void Tessaline::parameterChanged(int32_t index, float plain)
{
    if (index < 0 || size_t(index) >= hookRoles.size()) return;
    const HookEntry entry = hookRoles[size_t(index)];
    switch (entry.role) {
    case HookRole::None:
        return;
    case HookRole::Preset:
        // Loads at once, on the writing thread; a bulk write never nests a load.
        if (!internalWriteActive()) loadFactoryPreset(int32_t(std::lround(plain)) - 1);
        return;
    case HookRole::Dice:
        if (plain >= 0.5f) raiseRequest(diceRequests, heldRequests.dice, entry.bits);
        return;
    case HookRole::EffectPreset:
        if (!internalWriteActive()) raiseRequest(fxPresetRequests, heldRequests.fxPreset, entry.bits);
        return;
    case HookRole::StepTap:
        if (plain >= 0.5f) raiseRequest(stepTapRequests, heldRequests.stepTap, entry.bits);
        return;
    case HookRole::SlotSound:
        // The hook does not compare with the old value: the worker decides whether the slot changed. Any
        // write but the worker's own restore supersedes a path still waiting from an earlier state load.
        if (!(internalWriteActive() && std::this_thread::get_id() == worker.threadId.load(std::memory_order_seq_cst)))
            stalePendingMask.fetch_or(entry.bits, std::memory_order_seq_cst);
        slotReloadMask.fetch_or(entry.bits, std::memory_order_seq_cst);
        worker.wake();
        return;
    case HookRole::SlotCategory:
        if (!internalWriteActive()) raiseRequest(categoryRequests, heldRequests.category, entry.bits);
        // The worker checks the slot too (at its next poll, no wake-up): a host that saves before the audio thread
        // has re-picked the slot's sound, or that never processes at all, still saves the sample the parameters
        // select, not the one the slot held before.
        slotReloadMask.fetch_or(entry.bits, std::memory_order_seq_cst);
        return;
    case HookRole::XyStrip:
        // The strip written by a load (a state, a host program, a factory preset) is where the load leaves it,
        // not a move: the loaded cutoff and space stay as loaded.
        if (internalWriteActive() || stateLoadActive()) xyStripPosition.post(plain);
        return;
    }
}

void Tessaline::pollTriggerSwitches()
{
    for (int32_t index : {param.diceSlots, param.diceVar, param.diceFx, param.diceAll})
        if (plainValue(index) >= 0.5f) setParameterPlain(index, 0.0f);
}

// The dice and the category change raise slot loads; their sound writes wake the worker. A request the library is
// too busy for stays for the next block. Runs only outside state loads, so the requests held during one are served
// now.
void Tessaline::takeRequests()
{
    auto take = [](std::atomic<uint32_t>& word, std::atomic<uint32_t>& held) {
        return word.exchange(0, std::memory_order_seq_cst) | held.exchange(0, std::memory_order_seq_cst);
    };
    if (const uint32_t dice = take(diceRequests, heldRequests.dice); dice != 0 && !rollDice(dice))
        diceRequests.fetch_or(dice, std::memory_order_seq_cst);
    if (const uint32_t slots = take(categoryRequests, heldRequests.category);
        slots != 0 && !repickSlotCategories(slots))
        categoryRequests.fetch_or(slots, std::memory_order_seq_cst);
    if (const uint32_t fx = take(fxPresetRequests, heldRequests.fxPreset); fx != 0) applyEffectPresets(fx);
    if (const uint32_t taps = take(stepTapRequests, heldRequests.stepTap); taps != 0) applyStepTaps(taps);
}

void Tessaline::applyStepTaps(uint32_t bits)
{
    int32_t types[kNumArpSteps];
    for (int32_t i = 0; i < kNumArpSteps; ++i) types[i] = int32_t(std::lround(plainValue(param.arpStep[i])));
    tapSteps(types, rememberedStepTypes.data(), int32_t(std::lround(plainValue(param.stepTapMode))), bits);
    for (int32_t i = 0; i < kNumArpSteps; ++i) {
        if ((bits & (1u << i)) == 0) continue;
        setParameterPlain(param.arpStep[i], float(types[i]));
        setParameterPlain(param.stepTap[i], 0.0f);
        if (plainValue(param.arpOn) < 0.5f) setParameterPlain(param.arpOn, 1.0f);
    }
}

} // namespace tessaline

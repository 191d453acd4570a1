// The preset and dice tables bound to the instrument's parameters: every name resolved to its index once.
#pragma once

#include "dice/DiceRules.h"
#include "dice/EffectPresets.h"
#include "dice/PresetTable.h"
#include "plugin/ParamInfo.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

struct PresetTables {
    ResolvedPresets factory;
    std::array<ResolvedPresets, kNumPresetEffects> effects;
    std::vector<ResolvedDiceRow> variationDice, effectDice, pickRuleDice;
    // Every parameter a factory preset load returns to its default, in index order: all but `preset`,
    // `step_tap_mode` and the visual outputs.
    std::vector<int32_t> defaultsPass;
    // Each of those parameters' default as its cell holds it, converted once.
    std::vector<float> defaultsNormalised;
    // Names and ids in the tables that no parameter has: empty for a correct table.
    std::vector<std::string> missing;
};

// Built on the first call, from the first instance's parameters (every instance has the same set), and shared by
// all instances for the life of the process. The constructor calls it, so the audio thread never builds it.
const PresetTables& presetTables(const std::vector<mpc::ParamInfo>& params);

} // namespace tessaline

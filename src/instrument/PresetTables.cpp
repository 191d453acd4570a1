// Binding the factory presets, the effect presets and the dice rows to parameter indices.
#include "instrument/PresetTables.h"

#include "dice/FactoryPresets.h"
#include "plugin/ParamMapping.h"

#include <string_view>

namespace tessaline {
namespace {

// Scans the parameters in order for each row's id and stops at the first match. A row without a
// match is dropped and reported, so every resolved row carries a valid index and the rows keep
// their order.
std::vector<ResolvedDiceRow> resolveRows(std::span<const DiceRow> rows, const std::vector<mpc::ParamInfo>& params,
                                         std::vector<std::string>& missing)
{
    std::vector<ResolvedDiceRow> resolved;
    for (const DiceRow& row : rows) {
        int32_t index = -1;
        for (std::size_t i = 0; i < params.size() && index < 0; ++i)
            if (params[i].id == row.id) index = int32_t(i);
        if (index < 0) {
            missing.push_back(std::string("dice: ") + row.id);
            continue;
        }
        resolved.push_back({row, index});
    }
    return resolved;
}

PresetTables build(const std::vector<mpc::ParamInfo>& params)
{
    PresetTables tables;
    tables.factory = resolvePresets(factoryPresets(), params);
    tables.missing = tables.factory.missing;
    for (int32_t e = 0; e < kNumPresetEffects; ++e) {
        tables.effects[std::size_t(e)] = resolvePresets(effectPresets(e), params);
        // Each effect's unmatched names join the factory ones, so `missing` covers all the tables.
        const auto& missing = tables.effects[std::size_t(e)].missing;
        tables.missing.insert(tables.missing.end(), missing.begin(), missing.end());
    }
    tables.variationDice = resolveRows(variationDice(), params, tables.missing);
    tables.effectDice = resolveRows(effectDice(), params, tables.missing);
    tables.pickRuleDice = resolveRows(pickRuleDice(), params, tables.missing);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const mpc::ParamInfo& info = params[i];
        if (info.id == "preset" || info.id == "step_tap_mode" || std::string_view(info.name).starts_with("Vis "))
            continue;
        // Both vectors grow together in this loop; loadFactoryPreset walks them with one counter,
        // so a skipped parameter must be left out of both.
        tables.defaultsPass.push_back(int32_t(i));
        tables.defaultsNormalised.push_back(mpc::toNormalised(info, info.defaultValue));
    }
    return tables;
}

} // namespace

const PresetTables& presetTables(const std::vector<mpc::ParamInfo>& params)
{
    // The static is initialised once, even under concurrent first calls. Later calls ignore
    // `params`, so the indices hold only while every instance registers the same parameters in the
    // same order.
    static const PresetTables tables = build(params);
    return tables;
}

} // namespace tessaline

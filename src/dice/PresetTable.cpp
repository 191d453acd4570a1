// Resolving the shown names of preset settings to parameter indices.
#include "dice/PresetTable.h"

#include "plugin/ParamMapping.h"

namespace tessaline {

int32_t parameterIndexByName(const std::vector<mpc::ParamInfo>& params, const char* name)
{
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].name == name) return int32_t(i);
    return -1;
}

ResolvedPresets resolvePresets(std::span<const PresetRecord> records, const std::vector<mpc::ParamInfo>& params)
{
    ResolvedPresets resolved;
    resolved.presets.reserve(records.size());
    for (const PresetRecord& record : records) {
        // Only the name pointer is taken over, so the records' name texts must outlive the result.
        ResolvedPreset preset{record.name, {}};
        preset.settings.reserve(record.settings.size());
        for (const PresetSetting& setting : record.settings) {
            const int32_t index = parameterIndexByName(params, setting.paramName);
            if (index < 0) {
                // Collected rather than fatal: the entry reads "preset: setting", and the preset's
                // other settings still resolve in their original order.
                resolved.missing.push_back(std::string(record.name) + ": " + setting.paramName);
                continue;
            }
            preset.settings.push_back({index, setting.value, mpc::toNormalised(params[size_t(index)], setting.value)});
        }
        // A preset is added even when it has no settings, as with "Init", so position k in the
        // result stays position k in `records`.
        resolved.presets.push_back(std::move(preset));
    }
    return resolved;
}

} // namespace tessaline

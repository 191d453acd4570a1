// A preset as plain data: a name and settings naming parameters by their shown names, and the same preset with
// the names resolved to parameter indices.
#pragma once

#include "plugin/ParamInfo.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace tessaline {

struct PresetSetting {
    const char* paramName;  // a parameter's shown name exactly as registered
    float value;            // plain value
};

struct PresetRecord {
    const char* name;
    std::initializer_list<PresetSetting> settings;  // in applying order
};

struct ResolvedSetting {
    int32_t index;
    float value;       // plain value
    float normalised;  // the same value for the parameter's cell, converted once
};

struct ResolvedPreset {
    const char* name;
    std::vector<ResolvedSetting> settings;
};

struct ResolvedPresets {
    std::vector<ResolvedPreset> presets;
    std::vector<std::string> missing;  // setting names no parameter has; the table is wrong when any exists
};

// Index of the first parameter whose shown name equals `name` exactly, or -1.
int32_t parameterIndexByName(const std::vector<mpc::ParamInfo>& params, const char* name);

// Resolves every setting once, so that loading a preset never searches by name.
ResolvedPresets resolvePresets(std::span<const PresetRecord> records, const std::vector<mpc::ParamInfo>& params);

} // namespace tessaline

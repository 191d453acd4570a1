// Conversions between a parameter's normalised host value, its plain value and its default text.
#pragma once

#include "plugin/ParamInfo.h"

#include <string>
#include <vector>

namespace mpc {

// Clamps to [0, 1]; NaN counts as 0, so a careless host can never store NaN in a cell.
float clampNormalised(float x);

// Plain value in the parameter's range for any float (out-of-range and NaN inputs are clamped first).
float toPlain(const ParamInfo& info, float normalised);

// Normalised value in [0, 1] for any float; NaN gives 0.
float toNormalised(const ParamInfo& info, float plain);

// The shown value when the plug-in supplies no text of its own; the label is not included.
std::string defaultText(const ParamInfo& info, float plain);

ParamInfo makeChoiceParameter(std::string id, std::string name, std::vector<std::string> choices, float defaultValue);

// A read-only output parameter whose texts are "0" to count - 1.
ParamInfo makeNumberedChoiceParameter(std::string id, std::string name, int32_t count);

} // namespace mpc

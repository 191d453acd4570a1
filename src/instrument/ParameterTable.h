// The instrument's parameter set as data, and the one routine that registers it.
#pragma once

#include "instrument/ParameterIndices.h"
#include "plugin/Plugin.h"

namespace tessaline {

constexpr int32_t kNumParameters = 328;

// Adds every instrument parameter to the registry in its fixed order and stores each index in `indices`.
void registerParameters(mpc::Plugin& plugin, ParamIndices& indices);

} // namespace tessaline

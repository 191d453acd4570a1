// The factory presets reached through the `preset` parameter.
#pragma once

#include "dice/PresetTable.h"

#include <cstdint>
#include <span>
#include <string>

namespace tessaline {

constexpr int32_t kNumFactoryPresets = 40;

// The forty presets in `preset` order (preset number k is entry k - 1); plain data, shared by every instance.
std::span<const PresetRecord> factoryPresets();

// The `preset` parameter's text: the preset number, limited to 1 ... 40, a space and the preset's name.
std::string presetText(float plain);

} // namespace tessaline

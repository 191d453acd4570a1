// The factory presets reached through the `preset` parameter.
#pragma once

#include <cstdint>

namespace tessaline {

constexpr int32_t kNumFactoryPresets = 40;

} // namespace tessaline

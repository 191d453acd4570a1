// The effect presets: per effect of the chain, a list of named settings of that effect's parameters.
#pragma once

#include "dice/PresetTable.h"

#include <cstdint>
#include <span>

namespace tessaline {

// The effects with a preset choice, in the order of their request bits (bit 0 drive ... bit 4 reverb).
enum EffectWithPresets : int32_t { kDriveEffect, kChorusEffect, kPhaserEffect, kDelayEffect, kReverbEffect };
constexpr int32_t kNumPresetEffects = 5;

// The presets of one effect; an entry's position is the plain value of the effect's preset choice, and entry 0,
// "Manual", writes nothing. Plain data, shared by every instance.
std::span<const PresetRecord> effectPresets(int32_t effect);

// The entries' names, in order: the texts of the effect's preset choice.
const char* const* effectPresetNames(int32_t effect);

} // namespace tessaline

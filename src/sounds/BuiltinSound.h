// Renders one built-in sound into a new Sample.
#pragma once

#include "engine/Sample.h"

#include <cstdint>
#include <memory>

namespace tessaline {

namespace sounds {
class SharedRenderTables;
}

// The built-in sound of the given catalogue index at the given rate, normalised to a peak of 0.707 with a 50 ms end
// fade. Depends on nothing but its arguments. An index past the catalogue gives a silent 1.8 s sound; a rate that
// gives no frames (zero, negative, not a number, or too high for a 32-bit frame count) gives an empty Sample.
SamplePtr renderBuiltinSound(uint32_t index, double sampleRate);

// The same sound for a bank that shares the curves of its sounds through tables (at the same rate; tables at another
// rate are not used). The result is bit for bit that of renderBuiltinSound(index, sampleRate).
SamplePtr renderBuiltinSound(uint32_t index, double sampleRate, const sounds::SharedRenderTables* tables);

// The same render before normalisation and fade: the recipe's values rounded to float, widened where the sound is
// Wide. renderBuiltinSound is this followed by sounds::normaliseAndFade.
std::shared_ptr<Sample> renderBuiltinSoundUnnormalised(uint32_t index, double sampleRate,
                                                       const sounds::SharedRenderTables* tables = nullptr);

} // namespace tessaline

// The synthesis recipes of the 48 built-in sounds, each filling the raw (not yet normalised) frames of one sound.
#pragma once

#include "sounds/RenderFrame.h"

#include <cstdint>

namespace tessaline::sounds {

// Renders frames samples of the recipe of context.index into both channels, stereo widening included; an index
// past the catalogue renders silence.
void renderBuiltinRecipe(const RecipeContext& context, float* left, float* right, int32_t frames);

} // namespace tessaline::sounds

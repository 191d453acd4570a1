// Renders one built-in sound: the Sample's fields from the catalogue, the recipe's frames, normalisation and fade.
#include "sounds/BuiltinSound.h"

#include "sounds/BuiltinCatalogue.h"
#include "sounds/BuiltinRecipes.h"
#include "sounds/RenderFrame.h"
#include "sounds/SharedRenderTables.h"

#include <cmath>
#include <limits>

namespace tessaline {

namespace {
// Turns a catalogue index and a sample rate into a filled stereo Sample in two stages. The first
// sizes zeroed channels and has the recipe write into them; the second scales and fades those same
// buffers in place. Callers needing the raw level stop after the first.
int32_t frameCount(double sampleRate, double length) {
    const double frames = sampleRate * length;
    // The negated test also catches NaN, and the upper bound keeps the cast defined; 0.5 s at
    // 44100 Hz gives 22050, while anything under one frame gives 0.
    if (!(frames >= 1.0) || frames >= static_cast<double>(std::numeric_limits<int32_t>::max())) return 0;
    return static_cast<int32_t>(frames);
}
} // namespace

std::shared_ptr<Sample> renderBuiltinSoundUnnormalised(uint32_t index, double sampleRate,
                                                       const sounds::SharedRenderTables* tables) {
    const BuiltinSoundInfo& info = builtinSoundInfo(index);
    auto sample = std::make_shared<Sample>();
    sample->name = info.name;
    sample->sampleRate = sampleRate;
    sample->rootNote = info.rootNote;
    sample->rootKnown = true;

    const int32_t frames = frameCount(sampleRate, info.length);
    // Name, rate and root note are already set here, so an unusable length still yields a
    // described Sample without audio.
    if (frames <= 0) return sample;
    sample->frames = frames;
    sample->left.assign(static_cast<size_t>(frames), 0.0f);
    sample->right.assign(static_cast<size_t>(frames), 0.0f);

    sounds::RecipeContext context;
    context.index = index;
    context.rate = sampleRate;
    // Tables built for another rate are dropped, not resampled; the match must be exact.
    context.tables = tables && tables->rate() == sampleRate ? tables : nullptr;
    sounds::renderBuiltinRecipe(context, sample->left.data(), sample->right.data(), frames);
    return sample;
}

SamplePtr renderBuiltinSound(uint32_t index, double sampleRate) { return renderBuiltinSound(index, sampleRate, nullptr); }

SamplePtr renderBuiltinSound(uint32_t index, double sampleRate, const sounds::SharedRenderTables* tables) {
    std::shared_ptr<Sample> sample = renderBuiltinSoundUnnormalised(index, sampleRate, tables);
    sounds::normaliseAndFade(sample->left.data(), sample->right.data(), sample->frames, sampleRate);
    return sample;
}

} // namespace tessaline

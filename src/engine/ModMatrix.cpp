// The eight-slot mod matrix: source values times amounts, summed as offsets on parameters' normalised values.
#include "engine/ModMatrix.h"

#include <algorithm>

#include "dsp/IntMath.h"

namespace tessaline {
namespace {

constexpr float kNoteCentre = 60.0f;
constexpr float kNoteSpan = 24.0f;

} // namespace

float arpRamp(bool arpRunning, int32_t arpCurrentStep, int32_t arpSteps)
{
    if (!arpRunning || arpCurrentStep < 0) return 0.0f;
    const int32_t steps = std::max(arpSteps, 1);
    return float(floorMod(arpCurrentStep, steps)) / float(std::max(arpSteps, 2) - 1);
}

float noteSource(float lastNote) { return std::clamp((lastNote - kNoteCentre) / kNoteSpan, -1.0f, 1.0f); }

void ModMatrix::apply(const std::array<ModSlot, kNumMatrixSlots>& slots, const ModSourceValues& sources,
                      const int32_t* destinations, int32_t destinationCount, float* offsets, int32_t parameterCount)
{
    // Only what the matrix touched is reset, so the cost does not grow with the number of parameters.
    for (int32_t i = 0; i < touchedCount; ++i) offsets[touchedParams[size_t(i)]] = 0.0f;
    touchedCount = 0;
    if (destinationCount <= 0) return;

    for (const ModSlot& slot : slots) {
        if (slot.source <= kModOff || slot.source >= kNumModSources || slot.amount == 0.0f) continue;
        const int32_t d = std::clamp(slot.destination, 0, destinationCount - 1);
        const int32_t p = destinations[d];
        if (p < 0 || p >= parameterCount) continue;
        if (offsets[p] == 0.0f) touchedParams[size_t(touchedCount++)] = p;
        offsets[p] += sources[size_t(slot.source)] * slot.amount;
    }
}

} // namespace tessaline

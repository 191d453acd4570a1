// The instrument's modulation glue: the XY strip, LFO A and B, the arpeggiator's random value and the mod matrix.
#include "instrument/Tessaline.h"

#include <algorithm>
#include <cmath>

#include "engine/EngineModulators.h"
#include "engine/XyStrip.h"
#include "instrument/MidiInput.h"

namespace tessaline {

static_assert(kNumModSlots == kNumMatrixSlots, "one matrix slot per group of mod parameters");

void Tessaline::updateXyStrip()
{
    // The strip is compared with where the last load left it, posted by the loading thread.
    const uint32_t posts = xyStripPosition.posts();
    if (posts != stripPostsTaken) {
        lastSeenStrip = xyStripPosition;
        stripPostsTaken = posts;
    }
    // While a load writes the cells, a strip value that differs may be the load's own.
    const uint32_t loads = stateLoadsSoFar();
    if (stateLoadActive() || internalParamWrite.load(std::memory_order_seq_cst) != 0) return;
    const float x = plainValue(param.xyStrip);
    if (x == lastSeenStrip) return;
    // A load that began since the checks above may have written x; it posts it before it ends.
    if (xyStripPosition.posts() != posts || stateLoadsSoFar() != loads || stateLoadActive() ||
        internalParamWrite.load(std::memory_order_seq_cst) != 0)
        return;

    lastSeenStrip = x;
    const StripPoint current{normalisedValue(param.cutoff), normalisedValue(param.space)};
    const StripPoint moved = stripPoint(roundedPlain(param.stripPath), x, current);
    // Real parameter writes, so the host sees the controls move; also when a value stays the same.
    setParameterNormalised(param.cutoff, moved.cutoff);
    setParameterNormalised(param.space, moved.space);
}

void Tessaline::updateModulation(int32_t frames, bool running, double position, double tempo)
{
    const ModLfoClock clock{frames, instrumentSampleRate, running, position, tempo};
    std::array<float, kNumModLfos> lfoValues{};
    for (int32_t i = 0; i < kNumModLfos; ++i) {
        ModLfo& lfo = modLfos[size_t(i)];
        if (lfo.advance(clock, roundedPlain(param.mlfoSync[i]), double(plainValue(param.mlfoRate[i])))) {
            const float first = modSources.drawBipolar(monotonicNanoseconds());
            const float second = modSources.drawBipolar(monotonicNanoseconds());
            lfo.renew(first, second);
        }
        lfoValues[size_t(i)] = lfo.value(std::clamp(roundedPlain(param.mlfoShape[i]), 0, int32_t(kLfoSmoothRandom)));
    }

    // "Random" also changes at every arpeggiator step.
    if (engine.arpeggiator.currentStep != modSources.lastSeenArpStep) {
        modSources.lastSeenArpStep = engine.arpeggiator.currentStep;
        if (engine.arpeggiator.currentStep >= 0) modSources.noteRandom = modSources.drawBipolar(monotonicNanoseconds());
    }

    ModSourceValues sources{};
    sources[kModLfoA] = lfoValues[0];
    sources[kModLfoB] = lfoValues[1];
    sources[kModVelocity] = modSources.lastVelocity;
    sources[kModWheel] = modSources.modWheel;
    sources[kModRandom] = modSources.noteRandom;
    sources[kModArpRamp] = arpRamp(engine.arpeggiator.running, engine.arpeggiator.currentStep, roundedPlain(param.arpSteps));
    sources[kModNote] = noteSource(modSources.lastNote);
    sources[kModPitchBend] = modSources.pitchBend;

    std::array<ModSlot, kNumMatrixSlots> slots;
    for (int32_t s = 0; s < kNumModSlots; ++s) {
        slots[size_t(s)] = {roundedPlain(param.modSrc[s]), roundedPlain(param.modDst[s]),
                            plainValue(param.modAmt[s]) / 100.0f};
    }
    modMatrix.apply(slots, sources, modDestinations.data(), int32_t(modDestinations.size()), modOffsets.data(),
                    int32_t(modOffsets.size()));
}

} // namespace tessaline

// The arpeggiator: the latched notes and what each pattern step plays.
#include "engine/Arpeggiator.h"

#include <algorithm>

namespace tessaline {

// Collects latched keys and turns each pattern step into a plan that the caller carries out on the
// voices. The latched list filled here feeds planStep once no key is held, and the sequence
// position carries over from one planned step to the next, so steps must be planned in playing
// order.
void Arpeggiator::noteOn(int32_t note, float velocity, bool latch, int32_t heldCount) {
    if (!latch) return;
    // The latched list grows with every new key while latch stays on; only the first key played while no
    // latched notes remained (and all-notes-off) starts it afresh.
    if (heldCount == 1 && !latchedNotesRemain) latchedCount = 0;
    bool present = false;
    for (int32_t i = 0; i < latchedCount; ++i)
        if (latched[i].note == note) present = true;
    // A repeated key keeps its first place and velocity; once 16 notes are latched, further keys
    // are dropped.
    if (!present && latchedCount < kMaxHeldNotes) latched[latchedCount++] = HeldNote{note, velocity};
}

ArpStepPlan Arpeggiator::planStep(int32_t step, double beatsPerStep, const EngineSettings& settings,
                                  const HeldNote* held, int32_t heldCount, double tempo, double sampleRate,
                                  RandomSource& random) {
    ArpStepPlan plan;
    const int32_t steps = std::clamp(settings.arpSteps, 1, kNumArpSteps);
    const int32_t i = floorMod(step, steps);
    currentStep = i;
    const int32_t type = settings.arpStep[i];
    // A rest returns before the sequence advances or a random number is drawn, so the next
    // sounding step continues where the last one stopped.
    if (type == kStepRest) return plan;

    plan.gate = std::clamp(settings.arpGate, 0.05f, 1.0f);
    // A quarter-beat step at 120 BPM and 48000 Hz gives 0.25 * 60 / 120 * 48000 = 6000 samples.
    plan.samplesPerStep = beatsPerStep * 60.0 / tempo * sampleRate;

    // With no note played yet, a tie falls through and plays like a plain step.
    if (type == kStepTie && lastNote >= 0) {
        plan.action = ArpStepPlan::kHold;
        return plan;
    }

    const bool useLatched = settings.arpLatch && latchedCount > 0 && heldCount == 0;
    const HeldNote* source = useLatched ? latched : held;
    const int32_t n = std::clamp(useLatched ? latchedCount : heldCount, 0, kMaxHeldNotes);
    if (n == 0) return plan;

    ArpElement notes[kMaxArpNotes];
    for (int32_t k = 0; k < n; ++k) notes[k] = ArpElement{source[k].note, source[k].velocity};
    // Drawing only when the mode needs it leaves the shared random sequence undisturbed otherwise.
    const uint32_t x = arpSequenceDraws(settings.arpMode, n, settings.arpOct) ? random.next() : 0u;
    ArpSequenceState state{sequencePosition, sequenceDirection};
    ArpElement played[kMaxArpChordNotes];
    const int32_t count = nextArpElements(notes, n, settings.arpOct, settings.arpMode, step, x, state, played);
    sequencePosition = state.position;
    sequenceDirection = state.direction;
    if (count == 0) return plan;

    const float bonus = type == kStepAccent ? settings.arpAccent : 0.0f;
    int32_t offset = 0;
    if (type == kStepOctaveUp) offset = 12;
    else if (type == kStepOctaveDown) offset = -12;
    else if (type == kStepFifth) offset = 7;
    plan.hits = type == kStepRatchet ? std::clamp(settings.arpRatchet, 2, 4) : 1;
    plan.newSlot = settings.arpNewSlot != 0.0f;
    lastNote = played[0].note + offset;

    // Raising the accent also lowers plain steps: with accent 0.4, velocity 0.5 becomes 0.4
    // unaccented and 0.8 accented.
    const float softening = 1.0f - 0.5f * settings.arpAccent;
    plan.action = ArpStepPlan::kPlay;
    plan.count = count;
    for (int32_t k = 0; k < count; ++k) {
        plan.note[k] = played[k].note + offset;
        plan.velocity[k] = std::clamp(bonus + played[k].velocity * softening, 0.05f, 1.0f);
    }
    return plan;
}

} // namespace tessaline

// The arpeggiator: latched notes, the tempo-locked step clock with swing, and what each pattern step plays.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/ArpSequence.h"
#include "engine/Engine.h"
#include "dsp/IntMath.h"
#include "engine/NoteRates.h"

namespace tessaline {

namespace {

void startClock(Engine& e) {
    e.arpRunning = true;
    e.arpLastStep = -1;
    e.arpSequencePosition = -1;
    e.arpSequenceDirection = 1;
    // Without the host transport the pattern starts at step 0.
    if (!e.transportRunning) e.freeRunPosition = 0.0;
}

} // namespace

void Engine::arpNoteOn(int32_t note, float velocity) {
    if (settings.arpLatch) {
        // The latched list grows with every new key while latch stays on; only the first key played while no
        // latched notes remained (and all-notes-off) starts it afresh.
        if (heldCount == 1 && !latchedNotesRemain) arpNoteCount = 0;
        bool present = false;
        for (int32_t i = 0; i < arpNoteCount; ++i)
            if (arpNotes[i].note == note) present = true;
        if (!present && arpNoteCount < kMaxHeldNotes) arpNotes[arpNoteCount++] = HeldNote{note, velocity};
    }
    if (!arpRunning) startClock(*this);
}

void Engine::clockTick(double position) {
    slotPicker.tickBoundaries(position, settings.changeEvery, settings.pickMode);
    tickArpeggiator(position);
}

void Engine::tickArpeggiator(double position) {
    if (!settings.arpOn) {
        arpRunning = false;
        arpCurrentStep = -1;
        return;
    }
    const bool hasNotes = heldCount > 0 || (settings.arpLatch && arpNoteCount > 0);
    if (!hasNotes) {
        if (arpRunning) {
            arpRunning = false;
            arpCurrentStep = -1;
        }
        return;
    }
    if (!arpRunning) {
        startClock(*this);
        // This frame's free-running position was taken before the restart.
        if (!transportRunning) position = freeRunPosition;
    }

    const double h = noteRateBeats(settings.arpRate);
    const int32_t step = floorToInt32((position + 1e-9) / h);
    if (step == arpLastStep) return;
    // Swing holds odd steps back by up to half a step.
    if ((step & 1) != 0 && position - step * h < h * settings.arpSwing * 0.5) return;
    arpLastStep = step;
    arpStep(step, h);
}

void Engine::arpStep(int32_t step, double beatsPerStep) {
    const int32_t steps = std::clamp(settings.arpSteps, 1, kNumArpSteps);
    const int32_t i = floorMod(step, steps);
    arpCurrentStep = i;
    const int32_t type = settings.arpStep[i];
    if (type == kStepRest) return;

    const float gate = std::clamp(settings.arpGate, 0.05f, 1.0f);
    const double samplesPerStep = beatsPerStep * 60.0 / tempo * sampleRate;

    if (type == kStepTie && lastArpNote >= 0) {
        // Hold the notes of the previous step one step longer instead of playing.
        const int32_t extra = static_cast<int32_t>(samplesPerStep);
        for (Voice& v : voices) {
            if (v.active && !v.released && v.gate >= 0)
                v.gate = v.gate > std::numeric_limits<int32_t>::max() - extra ? std::numeric_limits<int32_t>::max()
                                                                            : v.gate + extra;
        }
        return;
    }

    const bool useLatched = settings.arpLatch && arpNoteCount > 0 && heldCount == 0;
    const HeldNote* source = useLatched ? arpNotes : heldNotes;
    const int32_t n = std::clamp(useLatched ? arpNoteCount : heldCount, 0, kMaxHeldNotes);
    if (n == 0) return;

    ArpElement notes[kMaxArpNotes];
    for (int32_t k = 0; k < n; ++k) notes[k] = ArpElement{source[k].note, source[k].velocity};
    const uint32_t x = arpSequenceDraws(settings.arpMode, n, settings.arpOct) ? random.next() : 0u;
    ArpSequenceState state{arpSequencePosition, arpSequenceDirection};
    ArpElement played[kMaxArpChordNotes];
    const int32_t count = nextArpElements(notes, n, settings.arpOct, settings.arpMode, step, x, state, played);
    arpSequencePosition = state.position;
    arpSequenceDirection = state.direction;
    if (count == 0) return;

    const float bonus = type == kStepAccent ? settings.arpAccent : 0.0f;
    int32_t offset = 0;
    if (type == kStepOctaveUp) offset = 12;
    else if (type == kStepOctaveDown) offset = -12;
    else if (type == kStepFifth) offset = 7;
    const int32_t hits = type == kStepRatchet ? std::clamp(settings.arpRatchet, 2, 4) : 1;

    // Steps can re-pick the slots under the beat- and bar-based change rules.
    if (settings.arpNewSlot != 0.0f) slotPicker.boundaryFlag = true;
    lastArpNote = played[0].note + offset;

    const float softening = 1.0f - 0.5f * settings.arpAccent;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t note = played[k].note + offset;
        const float velocity = std::clamp(bonus + played[k].velocity * softening, 0.05f, 1.0f);
        if (hits == 1) {
            playNote(note, static_cast<int32_t>(samplesPerStep * gate), false, velocity);
        } else {
            const int32_t s = static_cast<int32_t>(samplesPerStep);
            const int32_t hitGate = std::max(s / hits, 96) - 32;
            playNote(note, hitGate, false, velocity);
            for (int32_t hit = 1; hit < hits; ++hit)
                scheduleNote(static_cast<int32_t>((static_cast<int64_t>(hit) * s) / hits), note, hitGate,
                             0.85f * velocity, -1);
        }
    }
}

} // namespace tessaline

// The engine's clock: the change rules' beat and bar flags and the arpeggiator's steps, once per frame, and
// what a step plays on the voices.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/Engine.h"
#include "engine/NoteRates.h"

namespace tessaline {

void Engine::startArpeggiator() {
    arpeggiator.start();
    // Without the host transport the pattern starts at step 0.
    if (!transportRunning) freeRunPosition = 0.0;
}

void Engine::arpNoteOn(int32_t note, float velocity) {
    arpeggiator.noteOn(note, velocity, settings.arpLatch, heldCount);
    if (!arpeggiator.running) startArpeggiator();
}

void Engine::clockTick(double position) {
    slotPicker.tickBoundaries(position, settings.changeEvery, settings.pickMode);
    tickArpeggiator(position);
}

void Engine::tickArpeggiator(double position) {
    if (!settings.arpOn) {
        arpeggiator.stop();
        return;
    }
    const bool hasNotes = heldCount > 0 || (settings.arpLatch && arpeggiator.latchedCount > 0);
    if (!hasNotes) {
        if (arpeggiator.running) arpeggiator.stop();
        return;
    }
    if (!arpeggiator.running) {
        startArpeggiator();
        // This frame's free-running position was taken before the restart.
        if (!transportRunning) position = freeRunPosition;
    }

    const double h = noteRateBeats(settings.arpRate);
    int32_t step;
    if (arpeggiator.stepDue(position, h, settings.arpSwing, step)) arpStep(step, h);
}

void Engine::arpStep(int32_t step, double beatsPerStep) {
    const ArpStepPlan plan = arpeggiator.planStep(step, beatsPerStep, settings, heldNotes, heldCount, tempo,
                                                  sampleRate, random);
    if (plan.action == ArpStepPlan::kHold) {
        // Hold the notes of the previous step one step longer instead of playing.
        const int32_t extra = static_cast<int32_t>(plan.samplesPerStep);
        for (Voice& v : voicePool.voices) {
            if (v.active && !v.released && v.gate >= 0)
                v.gate = v.gate > std::numeric_limits<int32_t>::max() - extra ? std::numeric_limits<int32_t>::max()
                                                                            : v.gate + extra;
        }
        return;
    }
    if (plan.action != ArpStepPlan::kPlay) return;

    if (plan.newSlot) slotPicker.boundaryFlag = true;
    for (int32_t k = 0; k < plan.count; ++k) {
        const int32_t note = plan.note[k];
        const float velocity = plan.velocity[k];
        if (plan.hits == 1) {
            playNote(note, static_cast<int32_t>(plan.samplesPerStep * plan.gate), false, velocity);
        } else {
            const int32_t s = static_cast<int32_t>(plan.samplesPerStep);
            const int32_t hitGate = std::max(s / plan.hits, 96) - 32;
            playNote(note, hitGate, false, velocity);
            for (int32_t hit = 1; hit < plan.hits; ++hit)
                scheduleNote(static_cast<int32_t>((static_cast<int64_t>(hit) * s) / plan.hits), note, hitGate,
                             0.85f * velocity, -1);
        }
    }
}

} // namespace tessaline

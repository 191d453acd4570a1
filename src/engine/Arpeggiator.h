// The arpeggiator: latched notes, the tempo-locked step clock with swing, and what each pattern step plays.
#pragma once

#include <cstdint>

#include "dsp/EngineSettings.h"
#include "dsp/IntMath.h"
#include "engine/ArpSequence.h"
#include "engine/RandomSource.h"

namespace tessaline {

constexpr int kMaxHeldNotes = 16;

struct HeldNote {
    int32_t note = 0;
    float velocity = 0.0f;
};

// What one pattern step does: nothing, hold the previous step's notes one step longer, or play notes.
struct ArpStepPlan {
    enum Action : int32_t { kNothing = 0, kHold = 1, kPlay = 2 };
    Action action = kNothing;
    double samplesPerStep = 0.0;
    float gate = 1.0f;        // of the step, for a step of one hit
    int32_t hits = 1;         // a ratchet step plays its notes 2 to 4 times within the step
    bool newSlot = false;     // the step may re-pick the slots under the beat- and bar-based change rules
    int32_t count = 0;
    int32_t note[kMaxArpChordNotes] = {};
    float velocity[kMaxArpChordNotes] = {};
};

class Arpeggiator {
public:
    // A key played while the arpeggiator is on; heldCount already counts it.
    void noteOn(int32_t note, float velocity, bool latch, int32_t heldCount);
    // The step clock restarts from its first step.
    void start() {
        running = true;
        lastStep = -1;
        sequencePosition = -1;
        sequenceDirection = 1;
    }
    void stop() {
        running = false;
        currentStep = -1;
    }
    // True when a new step begins at this position (in beats), with its number in step. Swing holds odd steps
    // back by up to half a step.
    bool stepDue(double position, double beatsPerStep, float swing, int32_t& step) {
        step = floorToInt32((position + 1e-9) / beatsPerStep);
        if (step == lastStep) return false;
        if ((step & 1) != 0 && position - step * beatsPerStep < beatsPerStep * swing * 0.5) return false;
        lastStep = step;
        return true;
    }
    // The notes of pattern step `step` from the held keys (or the latched ones once none is held); advances the
    // sequence and may draw one random number.
    ArpStepPlan planStep(int32_t step, double beatsPerStep, const EngineSettings& settings, const HeldNote* held,
                         int32_t heldCount, double tempo, double sampleRate, RandomSource& random);

    // --- state ---
    bool running = false;
    int32_t currentStep = -1;  // pattern step last played, -1 while stopped (shown in the editor)
    int32_t lastStep = -1;
    int32_t sequencePosition = -1;
    int32_t sequenceDirection = 1;
    int32_t lastNote = -1;
    HeldNote latched[kMaxHeldNotes];
    int32_t latchedCount = 0;
    bool latchedNotesRemain = false;
};

} // namespace tessaline

// The sound-producing object: settings snapshot, slot samples, transport, voices, sequencing and effects.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/EngineSettings.h"
#include "engine/Sample.h"
#include "engine/Voice.h"

namespace tessaline {

constexpr int kNumVoices = 16;
constexpr int kNumPendingNotes = 32;
constexpr int kMaxHeldNotes = 16;
constexpr int kMaxLayers = 4;

struct PendingNote {
    bool active = false;
    int32_t countdown = 0;   // samples left, at least 1 when scheduled
    int32_t note = 60;
    int32_t gate = -1;       // samples, -1 for none
    float velocity = 0.0f;
    bool hasFixedSlot = false;
    int32_t slot = 0;
};

struct HeldNote {
    int32_t note = 0;
    float velocity = 0.0f;
};

class Engine {
public:
    Engine();

    // Control thread, never while renderBlock runs: sizes every buffer for the rate.
    void prepareEngine(double sampleRate);

    // Audio thread. Writes n frames, overwriting the output. blockOffset is the number of frames of the
    // host block already rendered before this call (the musical position continues from the block start).
    void renderBlock(float* left, float* right, int32_t n, int32_t blockOffset);

    // Note input (audio thread).
    void noteOn(int32_t note, float velocity);
    void noteOff(int32_t note);
    void allNotesOff();
    // Silences the engine on reset: voices released, scheduled notes and note lists cleared.
    void silence();

    void playNote(int32_t note, int32_t gate, bool legato, float velocity);
    void startVoice(int32_t note, int32_t gate, int32_t slot, float velocity, bool legato);
    Voice& allocateVoice();
    void scheduleNote(int32_t delay, int32_t note, int32_t gate, float velocity, int32_t slot);

    // Slot picking.
    int32_t pickSlots(int32_t note, float velocity, int32_t out[kMaxLayers]);  // returns the count
    int32_t pickSlot(int32_t note, uint32_t exclude, float velocity);
    bool slotAvailable(int32_t slot) const;

    // Clock: boundary flags and the arpeggiator, once per frame.
    void clockTick(double position);
    void arpNoteOn(int32_t note, float velocity);
    void arpStep(int32_t step, double beatsPerStep);

    // Random numbers of the engine (xorshift32).
    uint32_t nextRandom();
    float uniform();   // [0, 1)
    float bipolar();   // [-1, 1)

    // --- members, in the engine's order ---
    EngineSettings settings;
    std::atomic<const Sample*> slotSample[kNumSlots] = {};
    int32_t lastSlotPlayed = -1;
    int32_t arpCurrentStep = -1;
    std::atomic<uint32_t> slotTriggerCount[kNumSlots] = {};
    std::atomic<uint32_t> totalTriggerCount{0};

    double sampleRate = 44100.0;
    double tempo = 120.0;
    double songPosition = 0.0;
    double freeRunPosition = 0.0;
    double lfoPhase = 0.0, vibratoPhase = 0.0, tremoloPhase = 0.0, autoPanPhase = 0.0;
    bool transportRunning = false;
    float pitchBend = 0.0f, modWheel = 0.0f;
    float lfoHoldValue = 0.0f, lfoSmoothedValue = 0.0f;
    uint32_t xorshiftState = 0x9E3779B9u;

    Voice voices[kNumVoices];
    PendingNote pending[kNumPendingNotes];
    HeldNote heldNotes[kMaxHeldNotes];
    int32_t heldCount = 0;
    HeldNote arpNotes[kMaxHeldNotes];
    int32_t arpNoteCount = 0;
    bool latchedNotesRemain = false;

    // Slot picking state
    int32_t primarySlot = -1;
    int32_t layers[3] = {-1, -1, -1};
    int32_t lastPicked = -1;
    int32_t cyclePosition = -1;
    int32_t pingPongDirection = 1;
    int32_t drunkPosition = 0;
    int32_t notesSinceChange = 1048576;
    int32_t shuffleBag[kNumSlots] = {};
    int32_t shuffleCount = 0;
    bool newChordFlag = true;
    bool boundaryFlag = true;
    int32_t lastBeat = -1;
    int32_t lastBar = -1;

    // Arpeggiator state
    bool arpRunning = false;
    int32_t arpLastStep = -1;
    int32_t arpSequencePosition = -1;
    int32_t arpSequenceDirection = 1;
    int32_t lastArpNote = -1;

    // Effect chain after the voice mix: `EffectChain effects;` from fx/EffectChain.h joins here.

    // Results of the filter update every 16th frame
    float modulatedCutoff = 0.0f;
    float vibratoAmount = 0.0f;
};

} // namespace tessaline

// The sound-producing object: settings snapshot, slot samples, transport and modulators, wiring the slot picker,
// the arpeggiator, the voice pool and the effects.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/Arpeggiator.h"
#include "engine/EngineModulators.h"
#include "dsp/EngineSettings.h"
#include "engine/RandomSource.h"
#include "engine/Sample.h"
#include "engine/SlotPicker.h"
#include "engine/Voice.h"
#include "engine/VoiceGroups.h"
#include "engine/VoicePool.h"
#include "engine/VoiceRender.h"
#include "fx/EffectChain.h"

namespace tessaline {

constexpr int kNumPendingNotes = 32;

struct PendingNote {
    bool active = false;
    int32_t countdown = 0;   // samples left, at least 1 when scheduled
    int32_t note = 60;
    int32_t gate = -1;       // samples, -1 for none
    float velocity = 0.0f;
    bool hasFixedSlot = false;
    int32_t slot = 0;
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
    // Silences the engine on reset: voices released, scheduled notes, held keys and latched notes cleared.
    void silence();

    // Any thread: true while a voice still reads this sample. A sample replaced in its slot stays retired
    // on the control side until no processing call can pick it up any more AND this returns false; only then
    // is its last shared reference dropped, so a voice that outlives the retirement period (a long sample
    // played far below its root) keeps its sample, and the audio thread never frees one.
    bool sampleInUse(const Sample* sample) const { return voicePool.sampleInUse(sample); }

    void playNote(int32_t note, int32_t gate, bool legato, float velocity);
    void startVoice(int32_t note, int32_t gate, int32_t slot, float velocity, bool legato);
    // The first frame of every group (kGroupFrames) of a renderBlock call: modulated cutoff, vibrato amount and the voices' filters.
    void updateVoiceFilters(float lfo, float vibratoSine);
    void scheduleNote(int32_t delay, int32_t note, int32_t gate, float velocity, int32_t slot);

    // Clock: boundary flags and the arpeggiator, once per frame.
    void clockTick(double position);
    void tickArpeggiator(double position);  // arpeggiator steps, after the boundary flags
    void arpNoteOn(int32_t note, float velocity);
    void arpStep(int32_t step, double beatsPerStep);  // plays what the pattern step holds
    void startArpeggiator();

    // The engine LFO (with its held and smoothed random values) and the vibrato, tremolo and auto-pan phases,
    // one frame on.
    [[gnu::always_inline]] inline void advanceModulators()
    {
        advanceModulators(lfoPhase, lfoHoldValue, lfoSmoothedValue, vibratoPhase, tremoloPhase, autoPanPhase,
                          modulatorRates);
    }
    // The same on copies of that state (a loop keeps them in registers); only the random draw touches the engine.
    [[gnu::always_inline]] inline void advanceModulators(double& lfo, float& hold, float& smoothed, double& vibrato,
                                                         double& tremolo, double& autoPan, const ModulatorRates& rates)
    {
        lfo += rates.lfo;
        if (lfo >= 1.0) {
            lfo -= 1.0;
            hold = random.bipolar();
        }
        smoothed += (hold - smoothed) * rates.smoothing;
        advancePhase(vibrato, rates.vibrato);
        advancePhase(tremolo, rates.tremolo);
        advancePhase(autoPan, rates.autoPan);
    }

    // --- members, in the engine's order ---
    EngineSettings settings;
    std::atomic<const Sample*> slotSample[kNumSlots] = {};
    int32_t lastSlotPlayed = -1;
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
    RandomSource random;

    VoicePool voicePool;
    PendingNote pending[kNumPendingNotes];
    HeldNote heldNotes[kMaxHeldNotes];
    int32_t heldCount = 0;

    SlotPicker slotPicker{settings, slotSample, random};

    Arpeggiator arpeggiator;

    // Effect chain after the voice mix
    EffectChain effects;

    // Results of the filter update on the first frame of every group
    float modulatedCutoff = 0.0f;
    float vibratoAmount = 0.0f;
    // Per-call constants of the voice path and the oscillator rates, set at the start of renderBlock.
    VoicePathConstants voicePath;
    ModulatorRates modulatorRates;
    int32_t pendingCount = 0;  // active entries of `pending`, so an empty queue costs one test per frame
    int32_t currentFrame = 0;  // frame of the renderBlock call being rendered; 0 between calls
    bool wideLanes = false;    // the voice quads run their AVX code (x86-64 with AVX); set by prepareEngine
    VoiceRenderer voiceRenderer = kDefaultVoiceRenderer;  // quads where they are built, else spans

private:
    // The frame loop, one instantiation per filter type, drive and transport state, chosen once per call.
    template <int32_t FilterType>
    void renderFramesForDrive(float* left, float* right, int32_t n, int32_t blockOffset, bool drive);
    template <int32_t FilterType, bool Drive>
    void renderFramesFor(float* left, float* right, int32_t n, int32_t blockOffset);
    template <int32_t FilterType, bool Drive, bool Running>
    void renderFrames(float* left, float* right, int32_t n, int32_t blockOffset);
    template <int32_t FilterType, bool Drive, bool Running, bool UpdateFilters>
    void renderFrame(float* left, float* right, int32_t j, int32_t k, double beatsPerSample);
    template <int32_t FilterType, bool Drive, bool Running>
    void renderGroup(float* left, float* right, int32_t start, int32_t end, int32_t blockOffset,
                     double beatsPerSample);
    template <bool Running>
    void clockGroup(int32_t k, int32_t count, double beatsPerSample);
    void runScheduledNotes();
};

} // namespace tessaline

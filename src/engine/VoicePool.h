// The engine's sixteen voices: allocation and stealing, release, the samples they read, and starting a voice.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/EngineSettings.h"
#include "engine/RandomSource.h"
#include "engine/Sample.h"
#include "engine/Voice.h"

namespace tessaline {

constexpr int kNumVoices = 16;
constexpr int32_t kMinPlayableFrames = 16;  // a shorter sample does not start a voice

// `voiceMode` choice indices.
enum VoiceMode : int32_t { kVoicePoly = 0, kVoiceMono = 1, kVoiceLegato = 2, kVoiceOneShot = 3 };

// Everything a voice start reads: the note, its slot and sample, the settings, the rate and the random numbers.
struct VoiceStart {
    const EngineSettings& settings;
    const SlotSettings& slotSettings;
    const Sample& sample;
    RandomSource& random;
    double sampleRate;
    int32_t note;
    int32_t gate;  // samples, -1 for none
    int32_t slot;
    float velocity;
    bool legato;
};

class VoicePool {
public:
    // Control thread, never while the voices render: every voice idle, no sample published.
    void prepare() {
        for (int i = 0; i < kNumVoices; ++i) {
            voices[i] = Voice{};
            voiceSampleInUse[i].store(nullptr, std::memory_order_release);
        }
    }

    // Any thread: true while a voice still reads this sample (see the engine).
    bool sampleInUse(const Sample* sample) const {
        if (sample == nullptr) return false;
        for (const auto& inUse : voiceSampleInUse)
            if (inUse.load(std::memory_order_acquire) == sample) return true;
        return false;
    }

    // Starts (or, in mono and legato, retunes) a voice; returns true when the start also throws into the delay,
    // the last of its random draws.
    bool start(const VoiceStart& start);

    // A free voice while fewer than `polyphony` sound, else the oldest released voice, else the oldest voice.
    Voice& allocate(int32_t polyphony);
    // Into release: the amplitude and filter envelopes go to their release stage.
    static void release(Voice& v) {
        v.released = true;
        if (v.ampStage != kStageIdle) v.ampStage = kStageRelease;
        if (v.filterStage != kStageIdle) v.filterStage = kStageRelease;
    }
    void releaseAll() {
        for (Voice& v : voices) release(v);
    }
    bool anyActive() const {
        bool anyActive = false;
        for (const Voice& v : voices) anyActive = anyActive || v.active;
        return anyActive;
    }
    // A voice that has just ended drops its sample and tells the control side.
    void ended(int32_t i) {
        voices[i].sample = nullptr;
        voiceSampleInUse[i].store(nullptr, std::memory_order_release);
    }

    Voice voices[kNumVoices];
    // The sample each voice reads, published for the control side: stored (release) by start right after the
    // engine loads the slot pointer, cleared (release) when the voice ends, replaced when the voice is stolen.
    // The only gap, between that load and the store, lies inside one processing call, which the control side
    // waits out before it frees a replaced sample.
    std::atomic<const Sample*> voiceSampleInUse[kNumVoices] = {};

private:
    Voice* chooseVoice(const VoiceStart& start, double increment, bool& glideFromCurrent);
};

} // namespace tessaline

// The engine object: preparation, the per-frame order of work, the voice pool and the scheduled-note queue.
#include "engine/Engine.h"

#include <cmath>

namespace tessaline {

constexpr uint32_t kPrepareSeedMix = 0x01234567u;

Engine::Engine() = default;

void Engine::prepareEngine(double rate) {
    // A host that reports no usable rate keeps the previous one rather than dividing by zero everywhere.
    if (std::isfinite(rate) && rate > 0.0) sampleRate = rate;
    effects.prepare(sampleRate);
    for (int i = 0; i < kNumVoices; ++i) {
        voices[i] = Voice{};
        voiceSampleInUse[i].store(nullptr, std::memory_order_release);
    }
    xorshiftState ^= kPrepareSeedMix;
}

bool Engine::sampleInUse(const Sample* sample) const {
    if (sample == nullptr) return false;
    for (const auto& inUse : voiceSampleInUse)
        if (inUse.load(std::memory_order_acquire) == sample) return true;
    return false;
}

// --- block rendering ---

template <int32_t FilterType, bool Drive, bool Running, bool UpdateFilters>
inline void Engine::renderFrame(float* left, float* right, int32_t j, int32_t k, double beatsPerSample) {
    currentFrame = j;
    // Clock: the host position continues from the block start; a stopped transport runs on its own grid.
    if constexpr (Running) {
        clockTick(songPosition + double(k) * beatsPerSample);
    } else {
        clockTick(freeRunPosition);
        freeRunPosition += beatsPerSample;
    }

    if (pendingCount > 0) runScheduledNotes();

    // Oscillators.
    lfoPhase += modulatorRates.lfo;
    if (lfoPhase >= 1.0) {
        lfoPhase -= 1.0;
        lfoHoldValue = bipolar();
    }
    lfoSmoothedValue += (lfoHoldValue - lfoSmoothedValue) * modulatorRates.smoothing;
    advancePhase(vibratoPhase, modulatorRates.vibrato);
    advancePhase(tremoloPhase, modulatorRates.tremolo);
    advancePhase(autoPanPhase, modulatorRates.autoPan);
    const float tremoloSine = fastSine(tremoloPhase);
    const float autoPanSine = fastSine(autoPanPhase);
    if constexpr (UpdateFilters) {
        updateVoiceFilters(lfoShapeValue(settings.lfoShape, lfoPhase, lfoHoldValue, lfoSmoothedValue),
                           fastSine(vibratoPhase));
    }

    // Voices, in index order.
    float mixL = 0.0f, mixR = 0.0f;
    for (int i = 0; i < kNumVoices; ++i) {
        Voice& v = voices[i];
        if (!v.active) continue;
        if (!renderVoice<FilterType, Drive>(v, mixL, mixR, voicePath)) {
            v.sample = nullptr;
            voiceSampleInUse[i].store(nullptr, std::memory_order_release);
        }
    }

    // Tremolo and auto-pan on the mix.
    const float gain = tremoloGain(settings.tremolo, tremoloSine);
    mixL *= gain;
    mixR *= gain;
    const float m = settings.autoPan * autoPanSine;
    if (m != 0.0f) {
        const float q = (m + 1.0f) * 0.5f;
        mixL *= std::sqrt(2.0f * (1.0f - q));
        mixR *= std::sqrt(2.0f * q);
    }

    left[j] = mixL;
    right[j] = mixR;
}

template <int32_t FilterType, bool Drive, bool Running>
void Engine::renderFrames(float* left, float* right, int32_t n, int32_t blockOffset) {
    const double beatsPerSample = tempo / 60.0 / sampleRate;
    // Frames run in groups of 16; the first frame of each group updates the voice filters.
    for (int32_t start = 0; start < n; start += kFilterUpdateInterval) {
        const int32_t end = n - start < kFilterUpdateInterval ? n : start + kFilterUpdateInterval;
        renderFrame<FilterType, Drive, Running, true>(left, right, start, start + blockOffset, beatsPerSample);
        for (int32_t j = start + 1; j < end; ++j)
            renderFrame<FilterType, Drive, Running, false>(left, right, j, j + blockOffset, beatsPerSample);
    }
}

template <int32_t FilterType, bool Drive>
void Engine::renderFramesFor(float* left, float* right, int32_t n, int32_t blockOffset) {
    if (transportRunning)
        renderFrames<FilterType, Drive, true>(left, right, n, blockOffset);
    else
        renderFrames<FilterType, Drive, false>(left, right, n, blockOffset);
}

template <int32_t FilterType>
void Engine::renderFramesForDrive(float* left, float* right, int32_t n, int32_t blockOffset, bool drive) {
    if (drive)
        renderFramesFor<FilterType, true>(left, right, n, blockOffset);
    else
        renderFramesFor<FilterType, false>(left, right, n, blockOffset);
}

void Engine::renderBlock(float* left, float* right, int32_t n, int32_t blockOffset) {
    if (left == nullptr || right == nullptr || n <= 0) return;
    if (blockOffset < 0) blockOffset = 0;

    effects.update(settings, tempo);

    modulatorRates = modulatorRatesFor(settings, tempo, sampleRate);
    voicePath.bendFactor = pitchBend != 0.0f ? std::exp2(double(pitchBend * settings.bendRange) / 12.0) : 1.0;
    voicePath.vibratoDelaySamples = int32_t(sampleRate * double(settings.vibDelay));
    voicePath.drive = filterDriveFor(settings.filterDrive);

    const bool drive = settings.filterDrive > 0.0f;
    switch (settings.filterType) {
    case kFilterLowPass: renderFramesForDrive<kFilterLowPass>(left, right, n, blockOffset, drive); break;
    case kFilterLowPass24: renderFramesForDrive<kFilterLowPass24>(left, right, n, blockOffset, drive); break;
    case kFilterBandPass: renderFramesForDrive<kFilterBandPass>(left, right, n, blockOffset, drive); break;
    case kFilterHighPass: renderFramesForDrive<kFilterHighPass>(left, right, n, blockOffset, drive); break;
    case kFilterNotch: renderFramesForDrive<kFilterNotch>(left, right, n, blockOffset, drive); break;
    case kFilterVowel: renderFramesForDrive<kFilterVowel>(left, right, n, blockOffset, drive); break;
    default: renderFramesFor<kFilterOff, false>(left, right, n, blockOffset); break;
    }

    // Nothing earlier in a frame depends on the effect output, so running the chain over the rendered
    // frames gives the same samples as running it at the end of every frame.
    effects.process(left, right, n);
    currentFrame = 0;

    if (!transportRunning && !arpRunning) {
        bool anyActive = false;
        for (const Voice& v : voices) anyActive = anyActive || v.active;
        if (!anyActive) freeRunPosition = 0.0;
    }
}

// --- scheduled notes ---

void Engine::runScheduledNotes() {
    for (PendingNote& p : pending) {
        if (!p.active) continue;
        p.countdown -= 1;
        if (p.countdown > 0) continue;
        p.active = false;
        pendingCount -= 1;
        const int32_t slot = p.hasFixedSlot ? p.slot : pickSlot(p.note, 0u, p.velocity);
        startVoice(p.note, p.gate, slot, p.velocity, false);
    }
}

void Engine::scheduleNote(int32_t delay, int32_t note, int32_t gate, float velocity, int32_t slot) {
    for (PendingNote& p : pending) {
        if (p.active) continue;
        p.active = true;
        p.countdown = delay >= 2 ? delay : 1;
        p.note = note;
        p.gate = gate;
        p.velocity = velocity;
        p.hasFixedSlot = slot >= 0;
        p.slot = slot >= 0 ? slot : 0;
        pendingCount += 1;
        return;
    }
    // All 32 entries in use: the note is dropped.
}

// --- voice pool ---

Voice& Engine::allocateVoice() {
    const int32_t polyphony = settings.polyphony < 1 ? 1 : (settings.polyphony > kNumVoices ? kNumVoices : settings.polyphony);
    Voice* freeVoice = nullptr;
    int32_t activeCount = 0;
    for (Voice& v : voices) {
        if (v.active)
            ++activeCount;
        else if (freeVoice == nullptr)
            freeVoice = &v;
    }
    if (freeVoice != nullptr && activeCount < polyphony) return *freeVoice;

    Voice* oldestReleased = nullptr;
    Voice* oldest = nullptr;
    for (Voice& v : voices) {
        if (!v.active) continue;
        if (oldest == nullptr || v.samplesPlayed > oldest->samplesPlayed) oldest = &v;
        if (v.released && (oldestReleased == nullptr || v.samplesPlayed > oldestReleased->samplesPlayed))
            oldestReleased = &v;
    }
    if (oldestReleased != nullptr) return *oldestReleased;
    if (oldest != nullptr) return *oldest;
    return voices[0];  // unreachable: with no active voice the free voice above is taken
}

void Engine::releaseVoice(Voice& v) {
    v.released = true;
    if (v.ampStage != kStageIdle) v.ampStage = kStageRelease;
    if (v.filterStage != kStageIdle) v.filterStage = kStageRelease;
}

// --- silencing ---

void Engine::silence() {
    for (Voice& v : voices) releaseVoice(v);
    for (PendingNote& p : pending) p.active = false;
    pendingCount = 0;
    heldCount = 0;
    arpNoteCount = 0;
}

void Engine::allNotesOff() {
    silence();
    latchedNotesRemain = false;
    arpRunning = false;
}

} // namespace tessaline

// The engine object: preparation, the per-frame order of work, the scheduled-note queue and the voice start.
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

#include "dsp/IntMath.h"
#include "engine/VoiceGroups.h"

namespace tessaline {

constexpr uint32_t kPrepareSeedMix = 0x01234567u;
Engine::Engine() = default;

void Engine::prepareEngine(double rate) {
    // A host that reports no usable rate keeps the previous one rather than dividing by zero everywhere.
    if (std::isfinite(rate) && rate > 0.0) sampleRate = rate;
    effects.prepare(sampleRate);
    voicePool.prepare();
    random.state ^= kPrepareSeedMix;
#if defined(TESSALINE_VOICE_LANES)
    wideLanes = voiceLanesWide();
#endif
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
    advanceModulators();
    const float tremoloSine = fastSine(tremoloPhase);
    const float autoPanSine = fastSine(autoPanPhase);
    if constexpr (UpdateFilters) {
        updateVoiceFilters(lfoShapeValue(settings.lfoShape, lfoPhase, lfoHoldValue, lfoSmoothedValue),
                           fastSine(vibratoPhase));
    }

    // Voices, in index order.
    float mixL = 0.0f, mixR = 0.0f;
    for (int i = 0; i < kNumVoices; ++i) {
        Voice& v = voicePool.voices[i];
        if (!v.active) continue;
        if (!renderVoice<FilterType, Drive>(v, mixL, mixR, voicePath)) voicePool.ended(i);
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

// The clock of a group of frames in which no note can start. Positions only ever move one way inside a call, so
// when the first and the last frame fall on the same beat and bar, so do all between: the first frame's tick then
// does all the ticking would do. The free-running position still advances by one addition per frame.
template <bool Running>
void Engine::clockGroup(int32_t k, int32_t count, double beatsPerSample) {
    double first, last;
    if constexpr (Running) {
        first = songPosition + double(k) * beatsPerSample;
        last = songPosition + double(k + count - 1) * beatsPerSample;
    } else {
        first = last = freeRunPosition;
        double p = first;
        for (int32_t j = 0; j < count; ++j) {
            last = p;
            p += beatsPerSample;
        }
        freeRunPosition = p;
    }
    if (floorToInt32(first + 1e-9) == floorToInt32(last + 1e-9) &&
        floorToInt32(first * 0.25 + 1e-9) == floorToInt32(last * 0.25 + 1e-9)) {
        clockTick(first);
        return;
    }
    double p = first;
    for (int32_t j = 0; j < count; ++j) {
        if constexpr (Running) {
            clockTick(songPosition + double(k + j) * beatsPerSample);
        } else {
            clockTick(p);
            p += beatsPerSample;
        }
    }
}

// A group of frames in which no note can start (no scheduled note waits and the arpeggiator is off): the
// voices cannot meet, so the engine's own per-frame work runs apart from them. The clock and the oscillators run
// first, frame by frame; the first frame's values update the voice filters before any voice renders, as the
// frame loop does. Then the active voices render the whole group (renderVoiceGroup), and tremolo and auto-pan apply
// per frame.
template <int32_t FilterType, bool Drive, bool Running>
void Engine::renderGroup(float* left, float* right, int32_t start, int32_t end, int32_t blockOffset,
                         double beatsPerSample) {
    const int32_t count = end - start;
    clockGroup<Running>(start + blockOffset, count, beatsPerSample);

    // With no depth the tremolo gain is exactly 1 and the pan is skipped, whatever the sine: its phase still
    // advances, and stays finite over the group when it starts finite and moves by less than a cycle a frame.
    const bool tremolo = !(settings.tremolo == 0.0f && std::isfinite(tremoloPhase) &&
                           std::fabs(modulatorRates.tremolo) < 1.0);
    const bool autoPan = !(settings.autoPan == 0.0f && std::isfinite(autoPanPhase) &&
                           std::fabs(modulatorRates.autoPan) < 1.0);
    float tremoloSine[kGroupFrames], autoPanSine[kGroupFrames];
    advanceModulators();
    if (tremolo) tremoloSine[0] = fastSine(tremoloPhase);
    if (autoPan) autoPanSine[0] = fastSine(autoPanPhase);
    updateVoiceFilters(lfoShapeValue(settings.lfoShape, lfoPhase, lfoHoldValue, lfoSmoothedValue),
                       fastSine(vibratoPhase));
    {
        double lfo = lfoPhase, vibrato = vibratoPhase, tremoloAt = tremoloPhase, autoPanAt = autoPanPhase;
        float hold = lfoHoldValue, smoothed = lfoSmoothedValue;
        const ModulatorRates rates = modulatorRates;
        for (int32_t j = 1; j < count; ++j) {
            advanceModulators(lfo, hold, smoothed, vibrato, tremoloAt, autoPanAt, rates);
            if (tremolo) tremoloSine[j] = fastSine(tremoloAt);
            if (autoPan) autoPanSine[j] = fastSine(autoPanAt);
        }
        lfoPhase = lfo, vibratoPhase = vibrato, tremoloPhase = tremoloAt, autoPanPhase = autoPanAt;
        lfoHoldValue = hold, lfoSmoothedValue = smoothed;
    }

    float* mixL = left + start;
    float* mixR = right + start;
    renderVoiceGroup<FilterType, Drive>(voiceRenderer, voicePool, count, voicePath, wideLanes, mixL, mixR);

    if (tremolo) {
        for (int32_t j = 0; j < count; ++j) {
            const float gain = tremoloGain(settings.tremolo, tremoloSine[j]);
            mixL[j] *= gain;
            mixR[j] *= gain;
        }
    }
    if (autoPan) {
        for (int32_t j = 0; j < count; ++j) {
            const float m = settings.autoPan * autoPanSine[j];
            if (m != 0.0f) {
                const float q = (m + 1.0f) * 0.5f;
                mixL[j] *= std::sqrt(2.0f * (1.0f - q));
                mixR[j] *= std::sqrt(2.0f * q);
            }
        }
    }
}

template <int32_t FilterType, bool Drive, bool Running>
void Engine::renderFrames(float* left, float* right, int32_t n, int32_t blockOffset) {
    const double beatsPerSample = tempo / 60.0 / sampleRate;
    // Frames run in groups of kGroupFrames; the first frame of each group updates the voice filters. A group in which a
    // note may start (a scheduled note, an arpeggiator step) runs frame by frame.
    for (int32_t start = 0; start < n; start += kGroupFrames) {
        const int32_t end = n - start < kGroupFrames ? n : start + kGroupFrames;
        if (pendingCount == 0 && !settings.arpOn) {
            renderGroup<FilterType, Drive, Running>(left, right, start, end, blockOffset, beatsPerSample);
            continue;
        }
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

    if (!transportRunning && !arpeggiator.running && !voicePool.anyActive()) freeRunPosition = 0.0;
}

// --- scheduled notes ---

void Engine::runScheduledNotes() {
    for (PendingNote& p : pending) {
        if (!p.active) continue;
        p.countdown -= 1;
        if (p.countdown > 0) continue;
        p.active = false;
        pendingCount -= 1;
        const int32_t slot = p.hasFixedSlot ? p.slot : slotPicker.pickSlot(p.note, 0u, p.velocity);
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

// --- voice start ---

void Engine::startVoice(int32_t note, int32_t gate, int32_t slot, float velocity, bool legato) {
    if (slot < 0 || slot >= kNumSlots) return;
    const Sample* sample = slotSample[slot].load(std::memory_order_acquire);
    if (sample == nullptr || sample->frames < kMinPlayableFrames) return;

    lastSlotPlayed = slot;
    slotTriggerCount[slot].fetch_add(1u);
    totalTriggerCount.fetch_add(1u);

    const VoiceStart start{settings, settings.slots[slot], *sample, random, sampleRate, note, gate, slot, velocity,
                           legato};
    if (voicePool.start(start)) effects.throwDelay(currentFrame);
}

// --- silencing ---

void Engine::silence() {
    voicePool.releaseAll();
    for (PendingNote& p : pending) p.active = false;
    pendingCount = 0;
    heldCount = 0;
    arpeggiator.latchedCount = 0;
}

void Engine::allNotesOff() {
    silence();
    arpeggiator.latchedNotesRemain = false;
    arpeggiator.running = false;
}

} // namespace tessaline

// The render cases the speed figures are taken on, shared by the Google benchmarks (x86-64 time) and the
// render-cost harness (instructions under qemu-arm): the same engine settings and effect chains in both.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "dsp/EngineSettings.h"
#include "fx/EffectChain.h"

namespace tessaline::bench {

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 256;

// A 220 Hz sine, the same on both channels, rooted at A3 so the notes above play it faster.
inline std::shared_ptr<Sample> benchSine(double seconds) {
    auto s = std::make_shared<Sample>();
    const int32_t frames = int32_t(kRate * seconds);
    s->left.resize(size_t(frames));
    for (int32_t i = 0; i < frames; ++i)
        s->left[size_t(i)] = 0.5f * float(std::sin(6.283185307179586 * 220.0 * i / kRate));
    s->right = s->left;
    s->frames = frames;
    s->sampleRate = kRate;
    s->rootNote = 57.0f;
    return s;
}

// An engine with `voices` notes sounding from one slot (effects off), re-struck when the sample runs out.
struct BenchEngine {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    std::shared_ptr<Sample> sample;
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    int32_t voices;

    BenchEngine(int32_t voiceCount, int32_t filterType, bool modulation, double sampleSeconds = 20.0)
        : sample(benchSine(sampleSeconds)), voices(voiceCount) {
        Engine& e = *engine;
        e.prepareEngine(kRate);
        EngineSettings& s = e.settings;
        s.slots[0].enabled = true;
        e.slotSample[0].store(sample.get());
        s.changeEvery = 10;  // "Hold"
        s.polyphony = 16;
        s.filterType = filterType;
        s.cutoff = 2000.0f;
        s.resonance = 0.5f;
        s.filterEnv = 0.5f;
        s.vibrato = modulation ? 0.5f : 0.0f;
        s.vibDelay = 0.0f;
        s.autoPan = modulation ? 0.5f : 0.0f;
        s.limiter = false;
        s.release = 0.35f;
        s.level = 1.0f;
        start();
    }

    void start() {
        engine->allNotesOff();
        engine->prepareEngine(kRate);
        for (int32_t i = 0; i < voices; ++i) engine->noteOn(48 + i, 0.8f);
        if (chords) {
            // Notes of different lengths, as the arpeggiator and the ratchets give them: each voice's gate runs out
            // at its own frame, and its release follows.
            for (int32_t i = 0; i < voices; ++i) engine->voicePool.voices[i].gate = 9000 + 1733 * i;
        }
        blocks = 0;
    }

    // Chords: every note slides in (glide, random slide from below), fades in, holds for its gate and is struck
    // again every kChordBlocks blocks, so the voices spend their time gliding, fading, gated and releasing.
    static constexpr int32_t kChordBlocks = 96;  // about 0.56 s
    bool chords = false;
    int32_t blocks = 0;
    void playChords() {
        chords = true;
        EngineSettings& s = engine->settings;
        s.glide = 0.2f;
        s.rndGlide = 1.0f;
        s.startFade = 0.01f;
        s.release = 0.1f;
        start();
    }

    void renderBlock() {
        engine->renderBlock(left.data(), right.data(), kBlock, 0);
        ++blocks;
        // The sample ran out, or the chord is over: strike again.
        if (voices > 0 && (!engine->voicePool.voices[voices - 1].active || (chords && blocks == kChordBlocks)))
            start();
    }
};

// The effect chain cases: every stage on, everything off, the defaults, and each stage alone.
enum ChainVariant { allOff, defaults, allOn, driveOnly, crushOnly, chorusOnly, phaserOnly, delayOnly, reverbOnly,
                    chainVariantCount };
inline const char* const kChainVariantNames[chainVariantCount] = {
    "everything off", "limiter only", "everything on", "drive", "bit-crush", "chorus", "phaser", "delay", "reverb"};

inline EngineSettings chainSettingsFor(int variant) {
    EngineSettings s;  // the defaults have every switchable stage off and the limiter on
    const bool all = variant == allOn;
    if (all || variant == driveOnly) { s.drive = 0.5f; s.driveType = 3; }
    if (all || variant == crushOnly) { s.crushMix = 0.5f; s.crushBits = 6.5f; }
    if (all || variant == chorusOnly) { s.chorusMix = 0.5f; s.chorusMode = 1; s.chorusFb = 0.5f; }  // 3 voices
    if (all || variant == phaserOnly) { s.phaserMix = 0.5f; s.phaserPoles = 12; }
    if (all || variant == delayOnly) { s.delayMix = 0.4f; s.delayFb = 60.0f; }
    if (all || variant == reverbOnly) { s.reverbMix = 0.3f; s.reverbSize = 6.0f; }
    if (all) { s.width = 1.3f; s.lowCut = 60.0f; s.highCut = 12000.0f; s.output = -1.0f; }
    if (variant == allOff) s.limiter = false;
    return s;
}

// An effect chain fed with a second of noise, copied in block by block so that making the input costs
// next to nothing.
struct BenchChain {
    EngineSettings settings;
    EffectChain chain;
    static constexpr size_t kNoiseFrames = 44100 / kBlock * kBlock;
    std::vector<float> noiseL = std::vector<float>(kNoiseFrames), noiseR = std::vector<float>(kNoiseFrames);
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    size_t offset = 0;

    explicit BenchChain(int variant) : settings(chainSettingsFor(variant)) {
        chain.prepare(kRate);
        uint32_t noise = 0x12345678u;
        for (size_t i = 0; i < kNoiseFrames; ++i) {
            noise ^= noise << 13; noise ^= noise >> 17; noise ^= noise << 5;
            noiseL[i] = float(int32_t(noise)) * 2.3e-10f;
            noiseR[i] = float(int32_t(noise * 2654435761u)) * 2.3e-10f;
        }
    }

    void processBlock() {
        std::copy(noiseL.begin() + long(offset), noiseL.begin() + long(offset + kBlock), left.begin());
        std::copy(noiseR.begin() + long(offset), noiseR.begin() + long(offset + kBlock), right.begin());
        offset = (offset + kBlock) % kNoiseFrames;
        chain.update(settings, 120.0);
        chain.process(left.data(), right.data(), kBlock);
    }
};

} // namespace tessaline::bench

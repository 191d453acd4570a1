// Cost of the effect chain per stereo frame: every stage on, everything off, and each stage alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/EngineSettings.h"
#include "fx/EffectChain.h"

namespace {

using tessaline::EffectChain;
using tessaline::EngineSettings;

constexpr int32_t kBlockFrames = 256;

enum Variant { allOff, defaults, allOn, driveOnly, crushOnly, chorusOnly, phaserOnly, delayOnly, reverbOnly, variantCount };
const char* const kVariantNames[variantCount] = {"everything off", "limiter only", "everything on", "drive", "bit-crush",
                                                 "chorus", "phaser", "delay", "reverb"};

EngineSettings settingsFor(int variant)
{
    EngineSettings s;   // the defaults have every switchable stage off and the limiter on
    const bool all = variant == allOn;
    if (all || variant == driveOnly) { s.drive = 0.5f; s.driveType = 3; }
    if (all || variant == crushOnly) { s.crushMix = 0.5f; s.crushBits = 6.5f; }
    if (all || variant == chorusOnly) { s.chorusMix = 0.5f; s.chorusMode = 1; s.chorusFb = 0.5f; }   // 3 voices
    if (all || variant == phaserOnly) { s.phaserMix = 0.5f; s.phaserPoles = 12; }
    if (all || variant == delayOnly) { s.delayMix = 0.4f; s.delayFb = 60.0f; }
    if (all || variant == reverbOnly) { s.reverbMix = 0.3f; s.reverbSize = 6.0f; }
    if (all) { s.width = 1.3f; s.lowCut = 60.0f; s.highCut = 12000.0f; s.output = -1.0f; }
    if (variant == allOff) s.limiter = false;
    return s;
}

void effectChain(benchmark::State& state)
{
    const int variant = int(state.range(0));
    state.SetLabel(kVariantNames[variant]);
    const EngineSettings s = settingsFor(variant);
    EffectChain chain;
    chain.prepare(44100.0);
    // A second of noise, copied in block by block so that making the input costs next to nothing.
    constexpr size_t kNoiseFrames = 44100 / kBlockFrames * kBlockFrames;
    std::vector<float> noiseL(kNoiseFrames), noiseR(kNoiseFrames);
    uint32_t noise = 0x12345678u;
    for (size_t i = 0; i < kNoiseFrames; ++i) {
        noise ^= noise << 13; noise ^= noise >> 17; noise ^= noise << 5;
        noiseL[i] = float(int32_t(noise)) * 2.3e-10f;
        noiseR[i] = float(int32_t(noise * 2654435761u)) * 2.3e-10f;
    }
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    size_t offset = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        std::copy(noiseL.begin() + long(offset), noiseL.begin() + long(offset + kBlockFrames), left.begin());
        std::copy(noiseR.begin() + long(offset), noiseR.begin() + long(offset + kBlockFrames), right.begin());
        offset = (offset + kBlockFrames) % kNoiseFrames;
        chain.update(s, 120.0);
        chain.process(left.data(), right.data(), kBlockFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
        frames += kBlockFrames;
    }
    state.SetItemsProcessed(frames);
    state.counters["per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(effectChain)->DenseRange(0, variantCount - 1);

} // namespace

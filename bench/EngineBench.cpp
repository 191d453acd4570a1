// Engine rendering speed: sixteen sounding voices through the 24 dB low pass with vibrato and auto-pan, and a
// single unfiltered voice, in voice-samples per second (effects off).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/Engine.h"

namespace {

using tessaline::Engine;
using tessaline::Sample;

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 256;

std::shared_ptr<Sample> longSine() {
    auto s = std::make_shared<Sample>();
    const int32_t frames = int32_t(kRate * 20.0);
    s->left.resize(size_t(frames));
    for (int32_t i = 0; i < frames; ++i) s->left[size_t(i)] = 0.5f * float(std::sin(6.283185307179586 * 220.0 * i / kRate));
    s->right = s->left;
    s->frames = frames;
    s->sampleRate = kRate;
    s->rootNote = 57.0f;
    return s;
}

struct BenchEngine {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    std::shared_ptr<Sample> sample = longSine();
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    int32_t voices;

    BenchEngine(int32_t voiceCount, int32_t filterType, bool modulation) : voices(voiceCount) {
        Engine& e = *engine;
        e.prepareEngine(kRate);
        tessaline::EngineSettings& s = e.settings;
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
    }

    void renderBlock() {
        engine->renderBlock(left.data(), right.data(), kBlock, 0);
        if (!engine->voices[voices - 1].active) start();  // the sample ran out: start the notes again
    }
};

void run(benchmark::State& state, int32_t voices, int32_t filterType, bool modulation) {
    BenchEngine bench(voices, filterType, modulation);
    for (auto _ : state) {
        bench.renderBlock();
        benchmark::DoNotOptimize(bench.left.data());
        benchmark::ClobberMemory();
    }
    state.counters["voice_samples_per_s"] =
        benchmark::Counter(double(voices) * kBlock, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x_realtime"] =
        benchmark::Counter(double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_EngineSixteenVoicesLowPass24VibratoAutoPan(benchmark::State& state) {
    run(state, 16, tessaline::kFilterLowPass24, true);
}
BENCHMARK(BM_EngineSixteenVoicesLowPass24VibratoAutoPan);

void BM_EngineOneVoiceNoFilter(benchmark::State& state) { run(state, 1, tessaline::kFilterOff, false); }
BENCHMARK(BM_EngineOneVoiceNoFilter);

} // namespace

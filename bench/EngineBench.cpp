// Engine rendering speed: sixteen sounding voices through the 24 dB low pass with vibrato and auto-pan (by the
// engine's own voice renderer, and through the spans armhf ships), a single unfiltered voice and an engine with no
// voice (its fixed per-frame work), in voice-samples per second (effects off), and the cost against the number of
// voices, held and in gliding, gated chords.
// Beside them, per 256-frame block, the modulation (LFO A and B and the mod matrix with all eight slots active,
// alone and with the instrument reading its parameters) and the output meters with the 12-band analyser, to
// compare with the render.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "RenderCases.h"
#include "engine/MeterState.h"
#include "engine/ModLfo.h"
#include "engine/ModMatrix.h"
#include "instrument/Tessaline.h"

namespace {

using namespace tessaline::bench;

void run(benchmark::State& state, int32_t voices, int32_t filterType, bool modulation,
         tessaline::VoiceRenderer renderer = tessaline::kDefaultVoiceRenderer) {
    BenchEngine bench(voices, filterType, modulation);
    bench.engine->voiceRenderer = renderer;
    for (auto _ : state) {
        bench.renderBlock();
        benchmark::DoNotOptimize(bench.left.data());
        benchmark::ClobberMemory();
    }
    state.counters["voice_samples_per_s"] =
        benchmark::Counter(double(voices) * kBlock, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["per_frame"] = benchmark::Counter(double(kBlock), benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
    state.counters["x_realtime"] =
        benchmark::Counter(double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_EngineSixteenVoicesLowPass24VibratoAutoPan(benchmark::State& state) {
    run(state, 16, tessaline::kFilterLowPass24, true);
}
BENCHMARK(BM_EngineSixteenVoicesLowPass24VibratoAutoPan);

// The same voices through the one-voice-at-a-time spans, the renderer armhf ships (x86 takes the quads).
void BM_EngineSixteenVoicesLowPass24VibratoAutoPanSpans(benchmark::State& state) {
    run(state, 16, tessaline::kFilterLowPass24, true, tessaline::VoiceRenderer::spans);
}
BENCHMARK(BM_EngineSixteenVoicesLowPass24VibratoAutoPanSpans);

void BM_EngineOneVoiceNoFilter(benchmark::State& state) { run(state, 1, tessaline::kFilterOff, false); }
BENCHMARK(BM_EngineOneVoiceNoFilter);

void BM_EngineNoVoice(benchmark::State& state) { run(state, 0, tessaline::kFilterOff, false); }
BENCHMARK(BM_EngineNoVoice);

// Cost against the number of voices (the argument), 24 dB low pass with vibrato and auto-pan: held notes, and
// chords whose notes glide, fade in and run out at their gates. ms_per_audio_s is the render time of one second
// of audio; k voices should never cost more than k + 1.
void runVoices(benchmark::State& state, bool chords) {
    const int32_t voices = int32_t(state.range(0));
    BenchEngine bench(voices, tessaline::kFilterLowPass24, true);
    if (chords) bench.playChords();
    for (auto _ : state) {
        bench.renderBlock();
        benchmark::DoNotOptimize(bench.left.data());
        benchmark::ClobberMemory();
    }
    state.counters["ms_per_audio_s"] = benchmark::Counter(
        double(kBlock) / kRate * 1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_EngineVoicesHeld(benchmark::State& state) { runVoices(state, false); }
void BM_EngineVoicesChords(benchmark::State& state) { runVoices(state, true); }
BENCHMARK(BM_EngineVoicesHeld)->DenseRange(1, 8)->Arg(12)->Arg(16);
BENCHMARK(BM_EngineVoicesChords)->DenseRange(1, 8)->Arg(12)->Arg(16);

// Eight slots from every source onto eight parameters, with both LFOs moving: one block's modulation.
void BM_ModMatrixEightSlotsAndLfos(benchmark::State& state) {
    using namespace tessaline;
    ModMatrix matrix;
    std::vector<float> offsets(328, 0.0f);
    std::vector<int32_t> destinations(49);
    for (int32_t d = 0; d < 49; ++d) destinations[size_t(d)] = 100 + d;
    std::array<ModSlot, kNumMatrixSlots> slots;
    for (int32_t s = 0; s < kNumMatrixSlots; ++s) slots[size_t(s)] = {1 + s, s * 6, 0.5f};
    ModLfo lfos[2];
    ModLfoClock clock;
    clock.frames = kBlock;
    float draw = 0.0f;
    for (auto _ : state) {
        ModSourceValues sources{};
        for (int i = 0; i < 2; ++i) {
            if (lfos[i].advance(clock, i == 0 ? 0 : 5, 3.0)) lfos[i].renew(draw, -draw);
            sources[size_t(kModLfoA + i)] = lfos[i].value(i == 0 ? kLfoSine : kLfoSmoothRandom);
        }
        draw = draw > 0.5f ? -0.5f : draw + 0.1f;
        sources[kModVelocity] = 0.8f;
        sources[kModArpRamp] = arpRamp(true, 3, 16);
        sources[kModNote] = noteSource(64.0f);
        matrix.apply(slots, sources, destinations.data(), 49, offsets.data(), 328);
        benchmark::DoNotOptimize(offsets.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ModMatrixEightSlotsAndLfos);

// The same through the instrument, which reads the 30 modulation parameters from their cells, plus the strip.
void BM_InstrumentModulationEightSlots(benchmark::State& state) {
    using namespace tessaline;
    auto instrument = std::make_unique<Tessaline>();
    Tessaline& t = *instrument;
    for (int32_t s = 0; s < kNumModSlots; ++s) {
        t.setParameterPlain(t.param.modSrc[s], float(1 + s));
        t.setParameterPlain(t.param.modDst[s], float(s * 6));
        t.setParameterPlain(t.param.modAmt[s], 50.0f);
    }
    t.setParameterPlain(t.param.mlfoShape[1], 6.0f);
    double position = 0.0;
    for (auto _ : state) {
        t.updateXyStrip();
        t.updateModulation(kBlock, true, position, 120.0);
        position += kBlock * 2.0 / kRate;
        benchmark::DoNotOptimize(t.modOffsets.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InstrumentModulationEightSlots);

// Peak meters and the 12-band half-rate analyser over one block of program material.
void BM_MeterAndAnalyserBlock(benchmark::State& state) {
    tessaline::MeterState meters;
    std::vector<float> left(kBlock), right(kBlock);
    for (int32_t i = 0; i < kBlock; ++i) {
        left[size_t(i)] = 0.3f * float(std::sin(0.05 * i) + 0.2 * std::sin(1.3 * i));
        right[size_t(i)] = 0.3f * float(std::sin(0.07 * i));
    }
    for (auto _ : state) {
        meters.measure(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(&meters);
        benchmark::ClobberMemory();
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MeterAndAnalyserBlock);


} // namespace

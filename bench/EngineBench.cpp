// Engine rendering speed: sixteen sounding voices through the 24 dB low pass with vibrato and auto-pan, a single
// unfiltered voice and an engine with no voice (its fixed per-frame work), in voice-samples per second (effects off).
#include <benchmark/benchmark.h>

#include "RenderCases.h"

namespace {

using namespace tessaline::bench;

void run(benchmark::State& state, int32_t voices, int32_t filterType, bool modulation) {
    BenchEngine bench(voices, filterType, modulation);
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

void BM_EngineOneVoiceNoFilter(benchmark::State& state) { run(state, 1, tessaline::kFilterOff, false); }
BENCHMARK(BM_EngineOneVoiceNoFilter);

void BM_EngineNoVoice(benchmark::State& state) { run(state, 0, tessaline::kFilterOff, false); }
BENCHMARK(BM_EngineNoVoice);

} // namespace

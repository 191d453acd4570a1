// Cost of the effect chain per stereo frame: every stage on, everything off, and each stage alone.
#include <benchmark/benchmark.h>

#include "RenderCases.h"

namespace {

using namespace tessaline::bench;

void effectChain(benchmark::State& state)
{
    const int variant = int(state.range(0));
    state.SetLabel(kChainVariantNames[variant]);
    BenchChain bench(variant);
    int64_t frames = 0;
    for (auto _ : state) {
        bench.processBlock();
        benchmark::DoNotOptimize(bench.left.data());
        benchmark::ClobberMemory();
        frames += kBlock;
    }
    state.SetItemsProcessed(frames);
    state.counters["per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(effectChain)->DenseRange(0, chainVariantCount - 1);

} // namespace

// Start-up cost of the built-in sounds: the whole set on one thread and as the constructor renders it, each sound
// alone, and the shared bank a second instance takes.
#include "sounds/BuiltinBank.h"
#include "sounds/BuiltinCatalogue.h"
#include "sounds/BuiltinSound.h"
#include "sounds/SharedRenderTables.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tessaline;

constexpr double kRate = 44100.0;

// CPU of the whole bank on one thread; tableBytes is the memory its shared curves take while it renders.
void BM_BuiltinBankSingleThread(benchmark::State& state) {
    state.counters["tableBytes"] = static_cast<double>(sounds::SharedRenderTables(kRate).bytes());
    for (auto _ : state) benchmark::DoNotOptimize(renderBuiltinBank(kRate, 1));
}
BENCHMARK(BM_BuiltinBankSingleThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuiltinBankThreads(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(renderBuiltinBank(kRate, threads));
}
BENCHMARK(BM_BuiltinBankThreads)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the first instance of a process pays: no bank is held, so builtinSampleBank renders one.
void BM_BuiltinBankFirstInstance(benchmark::State& state) {
    state.counters["threads"] = defaultBankThreads();
    for (auto _ : state) benchmark::DoNotOptimize(builtinSampleBank(kRate));
}
BENCHMARK(BM_BuiltinBankFirstInstance)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a second instance pays while the first still holds the bank.
void BM_BuiltinBankSecondInstance(benchmark::State& state) {
    const std::shared_ptr<const BuiltinBank> first = builtinSampleBank(kRate);
    for (auto _ : state) benchmark::DoNotOptimize(builtinSampleBank(kRate));
}
BENCHMARK(BM_BuiltinBankSecondInstance)->Unit(benchmark::kMicrosecond);

void BM_BuiltinSound(benchmark::State& state) {
    const auto index = static_cast<uint32_t>(state.range(0));
    state.SetLabel(kBuiltinCatalogue[index].name);
    int64_t frames = 0;
    for (auto _ : state) {
        SamplePtr sample = renderBuiltinSound(index, kRate);
        frames += sample->frames;
        benchmark::DoNotOptimize(sample);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuiltinSound)->DenseRange(0, kBuiltinSoundCount - 1)->Unit(benchmark::kMillisecond);

} // namespace

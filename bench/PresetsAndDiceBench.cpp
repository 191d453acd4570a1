// What the audio thread spends on a press of every die over a full library, on the effect presets, and on a
// factory preset load when a host automates `preset` from its audio thread.
#include <benchmark/benchmark.h>

#include <memory>

#include "dice/FactoryPresets.h"
#include "instrument/Tessaline.h"

namespace {

using tessaline::Tessaline;

std::unique_ptr<Tessaline> instrumentWithFullLibrary()
{
    auto t = std::make_unique<Tessaline>();
    const std::lock_guard<std::mutex> lock(t->library.mutex);
    while (t->library.entries.size() < size_t(tessaline::kMaxLibraryEntries)) {
        tessaline::LibraryEntry entry;
        entry.name = "sample";
        entry.source = t->library.entries.size() % 2 ? "My Samples" : "Pool: Drums";
        entry.category = int32_t(1 + t->library.entries.size() % 15);
        t->library.entries.push_back(entry);
    }
    t->rebuildCategoryLists();
    return t;
}

void BM_RollEveryDie(benchmark::State& state)
{
    auto t = instrumentWithFullLibrary();
    t->setParameterPlain(t->param.diceSrc, float(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(t->rollDice(tessaline::kDiceAllParts));
}
BENCHMARK(BM_RollEveryDie)->Arg(0)->Arg(3)->ArgName("source");

void BM_ApplyEveryEffectPreset(benchmark::State& state)
{
    auto t = instrumentWithFullLibrary();
    for (int32_t index : {t->param.drivePreset, t->param.chorusPreset, t->param.phaserPreset, t->param.delayPreset,
                          t->param.reverbPreset})
        t->setParameterPlain(index, 3.0f);
    for (auto _ : state) t->applyEffectPresets(0x1F);
}
BENCHMARK(BM_ApplyEveryEffectPreset);

void BM_LoadFactoryPreset(benchmark::State& state)
{
    auto t = instrumentWithFullLibrary();
    int32_t n = 0;
    for (auto _ : state) t->loadFactoryPreset(n++ % tessaline::kNumFactoryPresets);
}
BENCHMARK(BM_LoadFactoryPreset);

} // namespace

// The per-block settings snapshot when nothing moved since the last block (the usual block), and when every
// parameter moved (the block after a storm of preset loads and dice).
void BM_SettingsSnapshot(benchmark::State& state)
{
    auto t = instrumentWithFullLibrary();
    const bool everythingMoves = state.range(0) != 0;
    tessaline::EngineSettings settings{};
    float value = 0.25f;
    for (auto _ : state) {
        if (everythingMoves) {
            state.PauseTiming();
            value = value == 0.25f ? 0.75f : 0.25f;
            // The cells alone: no hook runs, so the worker is not woken to load slots meanwhile.
            for (int32_t i = 0; i < t->numParameters(); ++i) mpc::storeCell(t->values[size_t(i)], value);
            state.ResumeTiming();
        }
        t->snapshot.take(*t, t->modOffsets.data(), settings);
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK(BM_SettingsSnapshot)->Arg(0)->Arg(1)->ArgName("everything_moves");

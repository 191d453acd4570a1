// The built-in bank: neither the thread count nor the shared curves change a sample, instances at one rate share one
// bank until the last lets go.
#include "sounds/BuiltinBank.h"
#include "sounds/BuiltinCatalogue.h"
#include "sounds/BuiltinSound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace tessaline;

// Compares rendered banks at two levels: samples by content, banks by pointer. renderBuiltinBank
// is called directly where the thread count matters, while the sharing tests go through
// builtinSampleBank, which hands out shared pointers. This helper checks the channel sizes before
// memcmp, so neither buffer is read past its end. memcmp is also stricter than float equality, as
// 0.0f and -0.0f differ.
bool sameSample(const Sample& a, const Sample& b) {
    return a.name == b.name && a.frames == b.frames && a.rootNote == b.rootNote && a.sampleRate == b.sampleRate &&
           a.left.size() == b.left.size() && a.right.size() == b.right.size() &&
           std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)) == 0 &&
           std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)) == 0;
}

TEST(BuiltinBank, AnyThreadCountGivesTheSameSamplesInCatalogueOrder) {
    const auto one = renderBuiltinBank(44100.0, 1);
    ASSERT_EQ(one->samples.size(), builtinSoundNames().size());
    // 200 asks for more threads than there are sounds.
    for (unsigned threads : {3u, 8u, 200u}) {
        const auto many = renderBuiltinBank(44100.0, threads);
        ASSERT_EQ(many->samples.size(), 48u);
        for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) {
            EXPECT_EQ(many->samples[i]->name, builtinSoundNames()[i]);
            EXPECT_TRUE(sameSample(*many->samples[i], *one->samples[i])) << threads << " threads, " << i;
        }
    }
    EXPECT_GE(defaultBankThreads(), 1u);
    EXPECT_LE(defaultBankThreads(), 4u);
}

// The bank reads the curves its sounds share from tables; each table ends where its second longest taker does, so
// the longest reads past it. Either way every sample must be the one the sound gives when rendered alone.
TEST(BuiltinBank, SharedCurvesGiveTheSamplesOfSoundsRenderedAlone) {
    for (double rate : {44100.0, 32000.0}) {
        const auto bank = renderBuiltinBank(rate, 1);
        ASSERT_EQ(bank->samples.size(), size_t{kBuiltinSoundCount});
        for (uint32_t i = 0; i < kBuiltinSoundCount; ++i) {
            EXPECT_TRUE(sameSample(*bank->samples[i], *renderBuiltinSound(i, rate))) << rate << " Hz, " << i;
        }
    }
}

TEST(BuiltinBank, InstancesAtOneRateShareOneBankUntilTheLastLetsGo) {
    std::shared_ptr<const BuiltinBank> first = builtinSampleBank(44100.0);
    std::shared_ptr<const BuiltinBank> second = builtinSampleBank(44100.0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->sampleRate, 44100.0);

    const std::shared_ptr<const BuiltinBank> other = builtinSampleBank(22050.0);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->sampleRate, 22050.0);
    // Sound 0 lasts 1.6 s, so 22050 * 1.6 = 35280 frames.
    EXPECT_EQ(other->samples[0]->frames, 35280);

    // A slot keeps its sample alive after the bank itself is gone.
    const SamplePtr held = first->samples[5];
    // A weak pointer adds no owner, so it expires exactly when the last strong one goes. Another
    // holder of the 44100 Hz bank in this process would keep it alive.
    const std::weak_ptr<const BuiltinBank> watch = first;
    first.reset();
    EXPECT_FALSE(watch.expired());
    second.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(held->name, "Chip Triangle");

    const std::shared_ptr<const BuiltinBank> fresh = builtinSampleBank(44100.0);
    EXPECT_TRUE(sameSample(*fresh->samples[5], *held));
    // held is still alive, so its address cannot have been reused: different pointers mean
    // different objects.
    EXPECT_NE(fresh->samples[5], held);  // rendered anew
}

TEST(BuiltinBank, InstancesConstructedTogetherGetOneBank) {
    // Sized up front so that each thread writes its own element without a reallocation; the joins
    // make those writes visible to the comparison.
    std::vector<std::shared_ptr<const BuiltinBank>> banks(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < banks.size(); ++i) threads.emplace_back([&banks, i] { banks[i] = builtinSampleBank(32000.0); });
    for (std::thread& t : threads) t.join();
    for (const auto& bank : banks) EXPECT_EQ(bank, banks[0]);
}

} // namespace

// Construction order, the host program "Init", prepare and reset, slot loads and the worker's lifetime.
#include "InstrumentFixture.h"

#include <dirent.h>

#include <chrono>
#include <thread>

#include "plugin/ParamMapping.h"
#include "sounds/BuiltinCatalogue.h"

namespace tessaline::test {
namespace {

int threadCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// The thread count once it has held still for half a second (or after ten seconds).
int settledThreadCount()
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int count = threadCount();
    auto since = Clock::now();
    while (Clock::now() - since < std::chrono::milliseconds(500) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int now = threadCount();
        if (now != count) count = now, since = Clock::now();
    }
    return count;
}

struct CountingInstrument : Tessaline {
    static inline int prepares = 0, resets = 0;
    static inline double preparedRate = 0.0;
    void prepare(double rate, int32_t block) override
    {
        ++prepares;
        preparedRate = rate;
        Tessaline::prepare(rate, block);
    }
    void reset() override
    {
        ++resets;
        Tessaline::reset();
    }
};

TEST(InstrumentLifecycle, InitProgramHoldsTheRegisteredDefaults)
{
    Instrument inst;
    ASSERT_NE(inst.plugin, nullptr);
    ASSERT_EQ(inst.plugin->programs.size(), 1u);
    const mpc::Program& init = inst.plugin->programs[0];
    EXPECT_EQ(init.name, "Init");
    ASSERT_EQ(init.values.size(), size_t(inst.plugin->numParameters()));
    for (int32_t i = 0; i < inst.plugin->numParameters(); ++i) {
        const mpc::ParamInfo& info = inst.plugin->params[size_t(i)];
        EXPECT_FLOAT_EQ(init.values[size_t(i)], mpc::toPlain(info, mpc::toNormalised(info, info.defaultValue)))
            << info.id;
    }
    // Loading "Init" through the host restores those values.
    inst.setPlain("cutoff", 500.0f);
    inst.dispatch(vst::effSetProgram, 0, 0);
    EXPECT_FLOAT_EQ(inst.plain("cutoff"), 18000.0f);
}

TEST(InstrumentLifecycle, PrepareOncePerRateOrSizeChangeAndResetOnEveryResume)
{
    CountingInstrument::prepares = CountingInstrument::resets = 0;
    Instrument inst([] { return static_cast<mpc::Plugin*>(new CountingInstrument); });
    inst.resume(48000.0f, 256);
    inst.dispatch(vst::effMainsChanged, 0, 1);
    EXPECT_EQ(CountingInstrument::prepares, 1);
    EXPECT_EQ(CountingInstrument::resets, 2);
    EXPECT_DOUBLE_EQ(inst.plugin->instrumentSampleRate, 48000.0);
    EXPECT_DOUBLE_EQ(inst.plugin->engine.sampleRate, 48000.0);

    inst.dispatch(vst::effSetBlockSize, 0, 1024);
    inst.dispatch(vst::effMainsChanged, 0, 1);
    EXPECT_EQ(CountingInstrument::prepares, 2);
    inst.dispatch(vst::effMainsChanged, 0, 0);  // suspend does nothing
    EXPECT_EQ(CountingInstrument::prepares, 2);
    EXPECT_EQ(CountingInstrument::resets, 3);

    // A program change resets before the next block, on the audio thread.
    inst.dispatch(vst::effSetProgram, 0, 0);
    inst.process(64);
    EXPECT_EQ(CountingInstrument::resets, 4);
}

// The reset after a chunk or program load runs in the next block on the audio thread: the loading thread has
// zeroed spare effect lines by then, so that block exchanges the lines instead of zeroing megabytes.
TEST(InstrumentLifecycle, LoadsLeaveZeroedEffectLinesForTheResetsBlock)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    inst.resume();
    void* address = nullptr;
    const intptr_t size = inst.dispatch(vst::effGetChunk, 0, 0, &address);
    const std::vector<uint8_t> chunk(static_cast<uint8_t*>(address), static_cast<uint8_t*>(address) + size);
    for (int load = 0; load < 4; ++load) {
        inst.midi({{0, 0x90, 60, 100}});
        inst.process(512);  // the delay and reverb of the first factory preset fill their lines
        if (load % 2 == 0) ASSERT_EQ(inst.dispatch(vst::effSetChunk, 0, size, const_cast<uint8_t*>(chunk.data())), 1);
        else inst.dispatch(vst::effSetProgram, 0, 0);
        EXPECT_TRUE(t.engine.effects.spare.ready()) << load;
        const float* before = t.engine.effects.delay.lines.samples.data();
        inst.process(64);
        EXPECT_NE(before, t.engine.effects.delay.lines.samples.data()) << load;
    }
}

TEST(InstrumentLifecycle, ConstructionLoadsTheSoundsOfTheFirstFactoryPreset)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    // "Galaxy Bells" fills slots 1 to 6; slots 7 and 8 stay empty.
    const int32_t sounds[8] = {2, 9, 21, 26, 20, 7, 0, 0};
    for (size_t slot = 0; slot < 8; ++slot) {
        if (sounds[slot] > 0) {
            const size_t entry = size_t(sounds[slot] - 1);
            ASSERT_TRUE(t.slotSamples[slot]) << slot;
            EXPECT_EQ(t.slotSamples[slot], t.builtinSamples[entry]);
            EXPECT_EQ(t.engine.slotSample[slot].load(), t.builtinSamples[entry].get());
            EXPECT_EQ(t.slotSamples[slot]->name, builtinSoundNames()[entry]);
        } else {
            EXPECT_FALSE(t.slotSamples[slot]) << slot;
            EXPECT_EQ(t.engine.slotSample[slot].load(), nullptr);
        }
        EXPECT_TRUE(t.loadedPaths[slot].empty());
    }
    ASSERT_EQ(t.builtinSamples.size(), 48u);
    // The constructor loaded every slot itself: nothing is left for the worker.
    EXPECT_EQ(t.slotReloadMask.load(), 0u);
    const std::lock_guard<std::mutex> lock(t.library.mutex);
    EXPECT_EQ(t.slotInfoTexts[0], "C3  3.0s  Bell");  // "Glass Bell"
    EXPECT_EQ(t.slotInfoTexts[6], "");
}

TEST(InstrumentLifecycle, WorkerLoadsAChangedSlotAndReleasesTheOldSample)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    const Sample* before = t.engine.slotSample[1].load();
    ASSERT_NE(before, nullptr);
    inst.setPlain("s2_sound", 33.0f);  // "808 Boom"
    ASSERT_TRUE(eventually([&] { return t.engine.slotSample[1].load() == t.builtinSamples[32].get(); }));
    {
        // Nothing processes and no voice reads the old sample: the pass that replaced it let it go.
        const std::lock_guard<std::mutex> lock(t.worker.loadMutex);
        EXPECT_TRUE(t.retiredSamples.empty());
    }
    {
        const std::lock_guard<std::mutex> lock(t.library.mutex);
        EXPECT_EQ(t.slotInfoTexts[1], "C1  2.6s  Bass");
    }

    inst.setPlain("s2_sound", 0.0f);
    ASSERT_TRUE(eventually([&] { return t.engine.slotSample[1].load() == nullptr; }));
    // The worker publishes the sample before it refreshes the text, and holds worker.loadMutex for its whole pass.
    const std::lock_guard<std::mutex> pass(t.worker.loadMutex);
    const std::lock_guard<std::mutex> lock(t.library.mutex);
    EXPECT_EQ(t.slotInfoTexts[1], "");
}

TEST(InstrumentLifecycle, RetiredSamplesOutliveTheirLastVoice)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    inst.resume();
    inst.midi({{0, 0x90, 60, 100}});
    inst.process(64);
    const int32_t slot = t.engine.lastSlotPlayed;
    ASSERT_GE(slot, 0);
    int64_t retiredAt = 0;
    {
        const std::lock_guard<std::mutex> lock(t.worker.loadMutex);
        t.loadSlot(slot);  // the same sound again: the sounding one is retired
        ASSERT_EQ(t.retiredSamples.size(), 1u);
        retiredAt = t.retiredSamples[0].retiredAt;
        t.releaseRetiredSamples(retiredAt + kRetireNanoseconds);  // not older than the period yet
        EXPECT_EQ(t.retiredSamples.size(), 1u);
        t.releaseRetiredSamples(retiredAt + 2 * kRetireNanoseconds);  // old enough, but a voice still reads it
        EXPECT_EQ(t.retiredSamples.size(), 1u);
    }
    inst.midi({{0, 0x80, 60, 0}});
    for (int i = 0; i < 200; ++i) inst.process(512);  // the release rings out
    const std::lock_guard<std::mutex> lock(t.worker.loadMutex);
    t.releaseRetiredSamples(retiredAt + 2 * kRetireNanoseconds);
    EXPECT_TRUE(t.retiredSamples.empty());
}

TEST(InstrumentLifecycle, DestructionJoinsTheWorker)
{
    // A joined thread can linger in the task list for a moment (under emulation), so the count is polled; the
    // baseline too, which an earlier test's threads can leave high for that moment.
    const int baseline = settledThreadCount();
    auto threadsBackTo = [](int count) { return eventually([&] { return threadCount() == count; }); };
    for (int round = 0; round < 3; ++round) {
        Instrument inst;  // destroyed right after construction
        EXPECT_TRUE(threadsBackTo(baseline + 1));
    }
    EXPECT_TRUE(threadsBackTo(baseline));

    // Destroyed while requests keep the worker busy and the audio thread renders.
    Instrument inst;
    inst.resume();
    std::thread audio([&] {
        for (int i = 0; i < 50; ++i) inst.process(128);
    });
    for (int i = 0; i < 200; ++i) inst.plugin->setParameterPlain(inst.index("s1_sound"), float(1 + i % 48));
    audio.join();
    inst.close();
    EXPECT_TRUE(threadsBackTo(baseline));
}

} // namespace
} // namespace tessaline::test

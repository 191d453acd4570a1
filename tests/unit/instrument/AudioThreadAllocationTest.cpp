// Counts heap allocations and frees made while processReplacing runs: the audio thread must make none.
#include "InstrumentFixture.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local bool tCounting = false;
std::atomic<int> gAllocations{0};
std::atomic<int> gFrees{0};

void* allocate(std::size_t size)
{
    if (tCounting) gAllocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void release(void* p)
{
    if (p != nullptr && tCounting) gFrees.fetch_add(1);
    std::free(p);
}

} // namespace

// The test binary's allocation functions: plain malloc and free with a count on the marked thread.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace tessaline::test {
namespace {

struct CountedBlock {
    explicit CountedBlock() { tCounting = true; }
    ~CountedBlock() { tCounting = false; }
};

TEST(AudioThread, ProcessingAllocatesAndFreesNothing)
{
    Instrument inst;
    inst.resume();
    inst.setPlain("ratchet_chance", 100.0f);
    inst.setPlain("rnd_timing", 20.0f);
    inst.setPlain("stack", 3.0f);
    inst.setPlain("delay_mix", 40.0f);
    inst.setPlain("reverb_mix", 40.0f);
    inst.setPlain("chorus_mix", 40.0f);
    inst.setPlain("phaser_mix", 40.0f);
    inst.setPlain("drive", 50.0f);
    inst.setPlain("crush_mix", 50.0f);
    inst.setPlain("filter_type", 2.0f);
    inst.setPlain("vibrato", 50.0f);
    inst.setPlain("auto_pan", 50.0f);
    {
        // A full library, as after a large scan, so the slot dice scan every entry.
        const std::lock_guard<std::mutex> lock(inst.plugin->library.mutex);
        while (inst.plugin->library.entries.size() < size_t(kMaxLibraryEntries)) {
            LibraryEntry entry;
            entry.path = "/nowhere/sample.wav";
            entry.name = "sample";
            entry.source = inst.plugin->library.entries.size() % 2 ? "My Samples" : "Pool: Drums";
            entry.category = int32_t(1 + inst.plugin->library.entries.size() % 15);
            inst.plugin->library.entries.push_back(entry);
        }
        inst.plugin->rebuildCategoryLists();
    }
    // Every matrix slot active, from every source, onto distinct and shared destinations, and the strip.
    auto modulationOn = [&] {
        for (int slot = 1; slot <= 8; ++slot) {
            const std::string n = std::to_string(slot);
            inst.setPlain("mod" + n + "_src", float(slot));
            inst.setPlain("mod" + n + "_dst", float((slot * 7) % 49));
            inst.setPlain("mod" + n + "_amt", slot % 2 ? 60.0f : -40.0f);
        }
        inst.setPlain("mlfo_a_shape", 6.0f);
        inst.setPlain("mlfo_b_sync", 9.0f);
        inst.setPlain("strip_path", 3.0f);
    };
    modulationOn();
    inst.plugin->visualHoldOff = 0;  // visual outputs from the first block
    std::vector<float> left(512), right(512);
    float* outputs[2] = {left.data(), right.data()};

    {
        const CountedBlock counting;  // the counter itself sees allocations on the marked thread
        delete new int(1);
    }
    EXPECT_EQ(gAllocations.exchange(0), 1);
    EXPECT_EQ(gFrees.exchange(0), 1);

    for (int block = 0; block < 200; ++block) {
        if (block % 10 == 0) inst.midi({{block % 512, 0x90, 48 + block % 24, 100}, {300, 0xE0, 0, 80}});
        if (block % 10 == 5) inst.midi({{17, 0x80, 48 + (block - 5) % 24, 0}, {40, 0xB0, 1, 90}});
        if (block == 50) inst.setPlain("arp_on", 1.0f);
        if (block == 60) inst.setPlain("step_tap_4", 1.0f);
        if (block == 70) inst.setPlain("dice_all", 1.0f);
        if (block == 75) {
            inst.setPlain("dice_src", 3.0f);
            inst.setPlain("dice_category", 14.0f);
            inst.setPlain("s2_category", 6.0f);
            inst.setPlain("dice_slots", 1.0f);
            inst.setPlain("dice_var", 1.0f);
            inst.setPlain("dice_fx", 1.0f);
        }
        if (block == 80) {
            inst.setPlain("s3_category", 4.0f);
            inst.setPlain("s2_category", 0.0f);
            for (const char* id : {"drive_preset", "chorus_preset", "phaser_preset", "delay_preset", "reverb_preset"})
                inst.setPlain(id, 3.0f);
        }
        if (block == 90) inst.dispatch(vst::effSetProgram, 0, 0);  // the next block resets first
        if (block == 150) inst.midi({{5, 0xB0, 123, 0}});
        if (block % 7 == 3) inst.setPlain("xy_strip", float(block % 11) / 10.0f);
        if (block == 120) {
            modulationOn();  // again after the program change, with the visual outputs' pause cut short
            inst.plugin->visualHoldOff = 0;
        }
        const CountedBlock counting;
        // A host that automates `preset` from its audio thread loads the factory preset there.
        if (block == 100) inst.effect->setParameter(inst.effect, inst.index("preset"), 0.5f);
        inst.effect->processReplacing(inst.effect, nullptr, outputs, 512);
    }
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(gFrees.load(), 0);
    // The requests above were all served.
    EXPECT_EQ(inst.plugin->diceRequests.load(), 0u);
    EXPECT_EQ(inst.plugin->categoryRequests.load(), 0u);
    EXPECT_EQ(inst.plugin->fxPresetRequests.load(), 0u);
    EXPECT_NE(inst.plain("s1_sound"), 2.0f);  // preset 20 or later, not "Galaxy Bells"
    EXPECT_GE(inst.plain("vis_now"), 1.0f) << "the visual outputs were written";
    EXPECT_GT(inst.plugin->modMatrix.touchedCount, 0) << "the matrix was active";
}

} // namespace
} // namespace tessaline::test

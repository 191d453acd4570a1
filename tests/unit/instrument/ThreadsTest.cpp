// The three threads at once: the host writing parameters and loading programs, the audio thread rendering,
// and the worker loading slots. Run under ThreadSanitizer in CI.
#include "InstrumentFixture.h"

#include <cmath>

namespace tessaline::test {
namespace {

TEST(Threads, HostAudioAndWorkerTogether)
{
    Instrument inst;
    inst.resume();
    // Modulation on: every matrix slot active, LFO A synced, the strip automated below.
    for (int slot = 1; slot <= 8; ++slot) {
        const std::string n = std::to_string(slot);
        inst.setPlain("mod" + n + "_src", float(slot));
        inst.setPlain("mod" + n + "_dst", float(slot * 5));
        inst.setPlain("mod" + n + "_amt", 50.0f);
    }
    inst.setPlain("mlfo_a_sync", 3.0f);
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    bool finite = true;
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[2] = {left.data(), right.data()};
        for (int block = 0; !done.load(); ++block) {
            // Notes come on the audio thread, as hosts send them right before the block.
            if (block % 20 == 0) inst.midi({{0, 0x90, 60 + block % 12, 100}});
            if (block % 20 == 10) inst.midi({{0, 0x80, 60 + (block - 10) % 12, 0}});
            inst.effect->processReplacing(inst.effect, nullptr, outputs, 256);
            for (int i = 0; i < 256; ++i) finite = finite && std::isfinite(left[size_t(i)]);
            blocks.fetch_add(1);
        }
    });

    const int32_t sound = inst.index("s1_sound"), cutoff = inst.index("cutoff"), dice = inst.index("dice_fx");
    const int32_t diceAll = inst.index("dice_all"), preset = inst.index("preset");
    const int32_t category = inst.index("s2_category"), reverbPreset = inst.index("reverb_preset");
    const int32_t strip = inst.index("xy_strip"), visOut = inst.index("vis_out"), visNow = inst.index("vis_now");
    for (int i = 0; i < 300; ++i) {
        // The visual outputs are written by the audio thread while the host reads them; the pause after every
        // reset would otherwise keep them still for the whole test.
        inst.plugin->visualHoldOff = 0;
        inst.effect->setParameter(inst.effect, strip, float(i % 13) / 12.0f);
        (void)inst.effect->getParameter(inst.effect, visOut);
        char visText[64];
        inst.dispatch(vst::effGetParamDisplay, visNow, 0, visText);
        inst.effect->setParameter(inst.effect, sound, float(i % 49) / 4095.0f);
        inst.effect->setParameter(inst.effect, cutoff, float(i % 100) / 100.0f);
        inst.effect->setParameter(inst.effect, dice, 1.0f);
        // Factory presets load here while the audio thread rolls dice, re-picks categories and applies presets.
        if (i % 7 == 0) inst.effect->setParameter(inst.effect, diceAll, 1.0f);
        if (i % 11 == 0) inst.effect->setParameter(inst.effect, preset, float(i % 40) / 39.0f);
        if (i % 5 == 0) inst.effect->setParameter(inst.effect, category, float(i % 16) / 15.0f);
        if (i % 3 == 0) inst.effect->setParameter(inst.effect, reverbPreset, float(i % 8) / 7.0f);
        (void)inst.effect->getParameter(inst.effect, cutoff);
        char text[64];
        inst.dispatch(vst::effGetParamDisplay, sound, 0, text);
        if (i % 50 == 0) inst.dispatch(vst::effSetProgram, 0, 0);
        if (i % 75 == 0) {
            void* chunk = nullptr;
            const intptr_t size = inst.dispatch(vst::effGetChunk, 0, 0, &chunk);
            std::vector<uint8_t> copy(static_cast<uint8_t*>(chunk), static_cast<uint8_t*>(chunk) + size);
            inst.dispatch(vst::effSetChunk, 0, intptr_t(copy.size()), copy.data());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    while (blocks.load() < 20) std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_TRUE(finite);

    // The last sound written reaches the slot once the worker catches up.
    inst.effect->setParameter(inst.effect, sound, 5.0f / 4095.0f);
    EXPECT_TRUE(eventually([&] {
        return inst.plugin->engine.slotSample[0].load() == inst.plugin->builtinSamples[4].get();
    }));
}

} // namespace
} // namespace tessaline::test

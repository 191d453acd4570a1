// The parameter-change hook's request words, the momentary dice switches and the step taps.
#include "InstrumentFixture.h"

#include <mutex>
#include <functional>

namespace tessaline::test {
namespace {

// Checks how parameter writes turn into bits in atomic request words, and how those words are used
// up by the next processed block. A table pairs each write with the word it touches and the exact
// bits expected there. Other tests make the same writes inside a bulk-write scope, on this thread
// or another, or cancel them by loading state. Where slotReloadMask is read, the test first holds
// loadMutex, so the worker cannot take the bits before they are compared.
struct RequestCase {
    const char* id;
    float value;
    // A pointer to member lets one loop read a different atomic word of the same instance for each
    // row.
    std::atomic<uint32_t> Tessaline::*word;
    // The whole word expected, not a mask to test with: 15 for dice_all is 1 + 2 + 4 + 8, and 0
    // means that the write raises nothing.
    uint32_t bits;
};

// Switches raise a bit only when turned on, so 0.3 and 0.0 give 0 for them. Preset, category and
// sound writes count at any value, 0.0 included. Numbered parameters use bit n - 1: step 16 gives
// 1 << 15 and slot 8 gives 1 << 7 = 128.
const RequestCase kRequestCases[] = {
    {"dice_slots", 1.0f, &Tessaline::diceRequests, 1},
    {"dice_var", 1.0f, &Tessaline::diceRequests, 2},
    {"dice_var", 0.3f, &Tessaline::diceRequests, 0},
    {"dice_fx", 1.0f, &Tessaline::diceRequests, 4},
    {"dice_all", 1.0f, &Tessaline::diceRequests, 15},
    {"drive_preset", 0.0f, &Tessaline::fxPresetRequests, 1},
    {"chorus_preset", 3.0f, &Tessaline::fxPresetRequests, 2},
    {"phaser_preset", 1.0f, &Tessaline::fxPresetRequests, 4},
    {"delay_preset", 2.0f, &Tessaline::fxPresetRequests, 8},
    {"reverb_preset", 5.0f, &Tessaline::fxPresetRequests, 16},
    {"step_tap_1", 1.0f, &Tessaline::stepTapRequests, 1},
    {"step_tap_16", 1.0f, &Tessaline::stepTapRequests, 1u << 15},
    {"step_tap_16", 0.0f, &Tessaline::stepTapRequests, 0},
    {"s1_category", 2.0f, &Tessaline::categoryRequests, 1},
    {"s8_category", 0.0f, &Tessaline::categoryRequests, 128},
    {"s1_sound", 1.0f, &Tessaline::slotReloadMask, 1},
    {"s8_sound", 0.0f, &Tessaline::slotReloadMask, 128},  // its current value still asks the worker
    {"cutoff", 1000.0f, &Tessaline::diceRequests, 0},
};

TEST(ParameterHook, EachTriggerRaisesItsBit)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    // Keep the worker out of the way so slotReloadMask is observable.
    const std::lock_guard<std::mutex> lock(t.worker.loadMutex);
    for (const RequestCase& c : kRequestCases) {
        for (auto word : {&Tessaline::diceRequests, &Tessaline::categoryRequests, &Tessaline::fxPresetRequests,
                          &Tessaline::stepTapRequests, &Tessaline::slotReloadMask})
            (t.*word).store(0);
        inst.setPlain(c.id, c.value);
        EXPECT_EQ((t.*c.word).load(), c.bits) << c.id << " = " << c.value;
        // Raising twice before the consumer takes the word is one request.
        inst.setPlain(c.id, c.value);
        EXPECT_EQ((t.*c.word).load(), c.bits) << c.id;
    }
}

TEST(ParameterHook, BulkWritesRaiseNoCategoryOrEffectPresetRequests)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    const std::lock_guard<std::mutex> lock(t.worker.loadMutex);
    t.slotReloadMask.store(0);
    {
        const InternalWriteScope bulk(t);
        inst.setPlain("reverb_preset", 3.0f);
        inst.setPlain("s3_category", 4.0f);
        inst.setPlain("s3_sound", 5.0f);  // a sound write still reaches the worker
        inst.setPlain("dice_fx", 1.0f);
    }
    EXPECT_EQ(t.fxPresetRequests.load(), 0u);
    EXPECT_EQ(t.categoryRequests.load(), 0u);
    EXPECT_EQ(t.slotReloadMask.load(), 4u);
    EXPECT_EQ(t.diceRequests.load(), 4u);
}

// A bulk write on one thread must not swallow the host's writes on another meanwhile.
TEST(ParameterHook, ABulkWriteOnAnotherThreadLeavesTheHostsWritesAlone)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    const std::lock_guard<std::mutex> lock(t.worker.loadMutex);
    {
        const BulkWriteOnAnotherThread other(t);
        inst.setPlain("reverb_preset", 3.0f);
        inst.setPlain("s3_category", 4.0f);
    }
    EXPECT_EQ(t.fxPresetRequests.load(), 16u);
    EXPECT_EQ(t.categoryRequests.load(), 4u);
}

TEST(ParameterHook, DiceSwitchesAreMomentaryAndWordsAreTakenAtTheNextBlock)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    inst.resume();
    // Uses the host's own entry point with a normalised value, so the hook is also seen to run for
    // writes that arrive that way.
    inst.effect->setParameter(inst.effect, inst.index("dice_all"), 1.0f);
    inst.setPlain("reverb_preset", 2.0f);
    EXPECT_EQ(t.diceRequests.load(), 15u);
    // The switch stays on until a block runs; the block then resets both the switch and the
    // request word.
    EXPECT_EQ(inst.plain("dice_all"), 1.0f);
    inst.process(32);
    EXPECT_EQ(inst.plain("dice_all"), 0.0f);
    EXPECT_EQ(inst.effect->getParameter(inst.effect, inst.index("dice_all")), 0.0f);
    EXPECT_EQ(t.diceRequests.load(), 0u);
    EXPECT_EQ(t.fxPresetRequests.load(), 0u);
}

TEST(ParameterHook, StateLoadCancelsPendingRequests)
{
    Instrument inst;
    inst.resume();
    inst.setPlain("dice_slots", 1.0f);
    inst.setPlain("step_tap_3", 1.0f);
    // Four bytes with no entries after them are already enough for the load to drop the pending
    // requests.
    const uint8_t extra[] = {'T', 'S', 'L', '1'};
    inst.plugin->loadExtraState(extra, sizeof extra);
    EXPECT_EQ(inst.plugin->diceRequests.load(), 0u);
    EXPECT_EQ(inst.plugin->stepTapRequests.load(), 0u);
    inst.process(32);
    // A tap that ran would have silenced this step, as the next test shows, so a value still at 1
    // proves the request was dropped.
    EXPECT_EQ(inst.plain("arp_step_3"), 1.0f);  // the tap never ran
}

// Holds a state load open on another thread, whose own writes run first, for as long as it lives.
class StateLoadOnAnotherThread : public HeldOnAnotherThread {
public:
    StateLoadOnAnotherThread(Tessaline& instrument, std::function<void()> writes)
        : HeldOnAnotherThread([&instrument, writes](const std::function<void()>& hold) {
              const mpc::StateLoadScope loading(instrument);
              writes();
              hold();
          })
    {
    }
};

// A load's own writes raise nothing for the audio thread; a block during the load acts on nothing and leaves the
// cells alone; a host's write on another thread meanwhile is served after the load.
TEST(ParameterHook, StateLoadsOwnWritesRaiseNothingAndTheHostsAreServedAfterIt)
{
    Instrument inst;
    Tessaline& t = *inst.plugin;
    inst.resume();
    inst.process(32);
    const float mix = 77.0f;
    {
        const StateLoadOnAnotherThread load(t, [&] {
            inst.setPlain("reverb_preset", 2.0f);
            inst.setPlain("reverb_mix", mix);
            inst.setPlain("s1_category", 5.0f);
            inst.setPlain("dice_all", 1.0f);
            inst.setPlain("step_tap_3", 1.0f);
        });
        EXPECT_EQ(t.fxPresetRequests.load() | t.heldRequests.fxPreset.load(), 0u);
        EXPECT_EQ(t.categoryRequests.load() | t.heldRequests.category.load(), 0u);
        EXPECT_EQ(t.diceRequests.load() | t.heldRequests.dice.load(), 0u);
        EXPECT_EQ(t.stepTapRequests.load() | t.heldRequests.stepTap.load(), 0u);

        inst.setPlain("s2_category", 3.0f);  // the host, during the load
        EXPECT_EQ(t.categoryRequests.load(), 0u);
        EXPECT_EQ(t.heldRequests.category.load(), 2u);
        inst.process(32);
        EXPECT_EQ(t.heldRequests.category.load(), 2u);
        EXPECT_EQ(inst.plain("dice_all"), 1.0f);  // not even the switches are touched
    }
    inst.process(32);
    EXPECT_EQ(t.heldRequests.category.load(), 0u);
    EXPECT_EQ(t.categoryRequests.load(), 0u);
    EXPECT_EQ(inst.plain("dice_all"), 0.0f);  // released, without a roll
    EXPECT_EQ(inst.plain("reverb_mix"), mix);
    EXPECT_EQ(inst.plain("s1_category"), 5.0f);
    EXPECT_EQ(inst.plain("arp_step_3"), 1.0f);  // the tap never ran
}

TEST(ParameterHook, StepTapsEditThePatternAndStartTheArpeggiator)
{
    Instrument inst;
    inst.resume();
    inst.setPlain("arp_step_2", 2.0f);  // "Accent"
    inst.setPlain("step_tap_2", 1.0f);
    // Both taps wait in one word under separate bits, so a single block serves them together.
    inst.setPlain("step_tap_5", 1.0f);
    // The tap only raises a request; the arpeggiator is switched on when the block carries it out.
    EXPECT_EQ(inst.plain("arp_on"), 0.0f);
    inst.process(32);
    EXPECT_EQ(inst.plain("arp_step_2"), 0.0f);  // "On / Off": silenced
    EXPECT_EQ(inst.plain("arp_step_5"), 0.0f);
    EXPECT_EQ(inst.plain("step_tap_2"), 0.0f);
    EXPECT_EQ(inst.plain("arp_on"), 1.0f);
    inst.setPlain("step_tap_2", 1.0f);
    inst.setPlain("step_tap_5", 1.0f);
    inst.process(32);
    EXPECT_EQ(inst.plain("arp_step_2"), 2.0f);  // the remembered "Accent" comes back
    EXPECT_EQ(inst.plain("arp_step_5"), 1.0f);  // "On"

    inst.setPlain("step_tap_mode", 1.0f);  // "Cycle"
    inst.setPlain("step_tap_2", 1.0f);
    inst.process(32);
    // In this mode a tap moves the step on to the next value, 2 to 3, instead of silencing it.
    EXPECT_EQ(inst.plain("arp_step_2"), 3.0f);
}

} // namespace
} // namespace tessaline::test

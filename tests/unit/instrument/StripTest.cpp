// The XY strip in the instrument: its writes to cutoff and space, the last-seen value, and loads that never
// move the controls they have just restored.
#include "InstrumentFixture.h"

#include <atomic>
#include <thread>

namespace tessaline::test {
namespace {

struct StripInstrument : Instrument {
    StripInstrument() { resume(); }
    Tessaline& t() { return *plugin; }
    float cutoff() { return plugin->normalisedValue(plugin->param.cutoff); }
    float space() { return plugin->normalisedValue(plugin->param.space); }
    void strip(float x) { plugin->setParameterNormalised(plugin->param.xyStrip, x); }
    void controls(float c, float s)
    {
        plugin->setParameterNormalised(plugin->param.cutoff, c);
        plugin->setParameterNormalised(plugin->param.space, s);
    }
    std::vector<uint8_t> chunk()
    {
        const std::vector<uint8_t>& built = plugin->buildChunk();
        return built;
    }
};

TEST(Strip, MovesCutoffAndSpaceAlongItsPath)
{
    struct Case { float path; float x; float cutoff; float space; };
    const Case cases[] = {{0, 0.5f, 0.625f, 0.5f}, {1, 0.5f, 0.625f, 0.7f}, {2, 0.3f, 0.4f, 0.3f},
                          {3, 0.25f, 0.98f, 0.5f}, {3, 0.0f, 0.62f, 0.05f}};
    for (const Case& c : cases) {
        StripInstrument inst;
        inst.setPlain("strip_path", c.path);
        inst.strip(0.9f);
        inst.process(64);
        inst.controls(0.4f, 0.7f);
        inst.strip(c.x);
        inst.process(64);
        EXPECT_NEAR(inst.cutoff(), c.cutoff, 1e-6) << c.path << " " << c.x;
        EXPECT_NEAR(inst.space(), c.space, 1e-6) << c.path << " " << c.x;
    }
}

TEST(Strip, OnlyAMoveBetweenBlocksWrites)
{
    StripInstrument inst;
    inst.process(64);
    inst.controls(0.4f, 0.7f);
    inst.process(64);  // the strip still at its first value: nothing moves
    EXPECT_EQ(inst.cutoff(), 0.4f);
    inst.strip(0.3f);
    inst.process(64);
    EXPECT_FLOAT_EQ(inst.cutoff(), 0.475f);
    inst.controls(0.9f, 0.1f);
    inst.strip(0.6f);
    inst.strip(0.3f);  // back to where it was before the next block
    inst.process(64);
    EXPECT_EQ(inst.cutoff(), 0.9f);
    EXPECT_EQ(inst.space(), 0.1f);
}

TEST(Strip, LoadsLeaveTheLoadedControlsAlone)
{
    StripInstrument inst;
    inst.strip(0.8f);
    inst.process(64);
    inst.controls(0.4f, 0.2f);  // set by hand after the strip
    const std::vector<uint8_t> saved = inst.chunk();
    // The chunk without its extra block: the parameters alone must not move the controls either.
    std::vector<uint8_t> withoutExtra(saved.begin(), saved.end() - 40);
    for (int i = 0; i < 4; ++i) withoutExtra.push_back(0);

    for (const std::vector<uint8_t>* chunk : {&saved, static_cast<const std::vector<uint8_t>*>(&withoutExtra)}) {
        inst.strip(0.1f);
        inst.process(64);
        ASSERT_NE(inst.cutoff(), 0.4f);
        ASSERT_EQ(inst.dispatch(vst::effSetChunk, 0, intptr_t(chunk->size()), const_cast<uint8_t*>(chunk->data())), 1);
        for (int b = 0; b < 3; ++b) inst.process(64);
        EXPECT_EQ(inst.cutoff(), 0.4f) << chunk->size();
        EXPECT_EQ(inst.space(), 0.2f) << chunk->size();
    }

    // A host program: "Init" holds the strip at 0 and the registered cutoff.
    inst.strip(0.7f);
    inst.process(64);
    inst.dispatch(vst::effSetProgram, 0, 0);
    const float initCutoff = inst.cutoff();
    for (int b = 0; b < 3; ++b) inst.process(64);
    EXPECT_EQ(inst.cutoff(), initCutoff);

    // The instrument's own bulk write (a factory preset) on another thread.
    inst.strip(0.5f);
    inst.process(64);
    std::thread preset([&] {
        const InternalWriteScope bulk(inst.t());
        inst.controls(0.33f, 0.44f);
        inst.strip(0.95f);
    });
    preset.join();
    inst.process(64);
    EXPECT_EQ(inst.cutoff(), 0.33f);
    EXPECT_EQ(inst.space(), 0.44f);
    // Afterwards the strip moves the controls again.
    inst.strip(0.0f);
    inst.process(64);
    EXPECT_FLOAT_EQ(inst.cutoff(), 0.25f);
}

// The audio thread renders while the control thread loads states again and again: whenever a load returns, the
// controls hold the loaded values, however the blocks fell between the load's writes.
TEST(Strip, LoadsRacingTheAudioThreadNeverMoveTheControls)
{
    StripInstrument inst;
    struct State { float strip, cutoff, space; std::vector<uint8_t> chunk; };
    State states[2] = {{0.8f, 0.4f, 0.2f, {}}, {0.2f, 0.7f, 0.9f, {}}};
    for (State& s : states) {
        inst.strip(s.strip);
        inst.process(64);
        inst.controls(s.cutoff, s.space);
        s.chunk = inst.chunk();
    }
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        float* outputs[2] = {left.data(), right.data()};
        while (!done.load()) inst.effect->processReplacing(inst.effect, nullptr, outputs, 64);
    });
    int moved = 0;
    for (int i = 0; i < 400; ++i) {
        State& s = states[i % 2];
        inst.dispatch(vst::effSetChunk, 0, intptr_t(s.chunk.size()), s.chunk.data());
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (inst.cutoff() != s.cutoff || inst.space() != s.space) ++moved;
    }
    done = true;
    audio.join();
    EXPECT_EQ(moved, 0);
}

} // namespace
} // namespace tessaline::test

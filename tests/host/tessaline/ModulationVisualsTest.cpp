// The built Tessaline through the VST 2.x interface: the mod matrix moving the sound but not the parameters,
// the XY strip and loads, and the visual outputs a host draws (slot flashes, level, spectrum, steps, pacing).
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kHoldOffFrames = 88200;  // two seconds after a reset or load
constexpr int32_t kVisualInterval = 1455;  // frames between visual updates at 44.1 kHz

struct Tessaline {
    std::unique_ptr<PluginHost> host;

    explicit Tessaline(int32_t block = 512)
    {
        std::string error;
        host = PluginHost::load(TESSALINE_PLUGIN_PATH, error);
        EXPECT_TRUE(host) << error;
        if (!host) return;
        host->resume(kRate, block);
        // "Init": the registered defaults, whatever preset the plug-in starts with. Its slot 1 sound differs from
        // the first factory preset's, so the slot's info text tells when the worker has loaded it.
        const int32_t info = host->findParameter("S1 Info");
        const std::string before = host->paramDisplay(info);
        const int redraws = host->updateDisplayCount();
        host->setProgram(0);
        for (int i = 0; i < 1000 && host->paramDisplay(info) == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        waitForTheWorker(redraws);
    }
    // The worker asks the host to redraw once it has loaded a slot: waits until it has, and the redraws have
    // stopped for a while (under a sanitizer on a busy machine a pass can take long).
    void waitForTheWorker(int redrawsBefore)
    {
        int seen = redrawsBefore;
        for (int quiet = 0, i = 0; i < 2000 && (seen == redrawsBefore || quiet < 20); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const int now = host->updateDisplayCount();
            quiet = now == seen ? quiet + 1 : 0;
            seen = now;
        }
        EXPECT_GT(seen, redrawsBefore) << "the worker loaded the slots";
    }
    int32_t index(const std::string& name)
    {
        const int32_t i = host->findParameter(name);
        EXPECT_GE(i, 0) << name;
        return i;
    }
    void set(const std::string& name, const std::string& text) { EXPECT_TRUE(host->string2parameter(index(name), text)) << name; }
    void setNormalised(const std::string& name, float value) { host->setParameter(index(name), value); }
    float normalised(const std::string& name) { return host->getParameter(index(name)); }
    int vis(const std::string& name) { return std::stoi(host->paramDisplay(index(name))); }
    // Gives slot 1 another built-in sound and waits for the worker, which asks the host to redraw once it has
    // loaded it (and once more after a scan): until the redraws have stopped for a while.
    void soundInSlotOne(const std::string& number)
    {
        const int before = host->updateDisplayCount();
        set("S1 Sound", number);
        waitForTheWorker(before);
    }
    // Only slot 1 plays, so every note flashes "Vis Slot 1".
    void onlySlotOne()
    {
        for (const char* name : {"S2 On", "S3 On", "S4 On", "S5 On", "S6 On", "S7 On", "S8 On"}) setNormalised(name, 0.0f);
    }
    void render(int32_t frames, int32_t block)
    {
        for (int32_t done = 0; done < frames; done += block) host->process(std::min(block, frames - done));
    }
    void passHoldOff(int32_t block = 512) { render(kHoldOffFrames + 2 * kVisualInterval, block); }
};

// Every output parameter's normalised value, in index order.
std::vector<float> visualCells(Tessaline& t)
{
    std::vector<float> cells;
    for (int32_t i = 0; i < t.host->numParams(); ++i)
        if (t.host->paramName(i).rfind("Vis ", 0) == 0) cells.push_back(t.host->getParameter(i));
    return cells;
}

TEST(ModulationVisuals, NothingIsWrittenForTwoSecondsAfterAReset)
{
    Tessaline t;
    ASSERT_TRUE(t.host);
    const std::vector<float> before = visualCells(t);
    ASSERT_EQ(before.size(), 40u);
    for (int32_t frames = 0; frames + 512 <= kHoldOffFrames; frames += 512) {
        if (frames % 8192 == 0) t.host->queueMidi(7, 0x90, uint8_t(48 + frames / 8192), 110);
        t.host->process(512);
        ASSERT_EQ(visualCells(t), before) << "written " << frames << " frames after the reset";
    }
    t.render(2 * kVisualInterval, 512);
    EXPECT_GE(t.vis("Vis Now"), 1);
    EXPECT_GT(t.vis("Vis Out"), 0);
    EXPECT_EQ(t.vis("Vis Step 1"), 1) << "the pattern's \"On\" steps";
}

TEST(ModulationVisuals, ASlotThatPlaysCountsDownAndARetriggerReturnsToSeven)
{
    // Blocks of the visual interval update once per block; longer blocks still update every block.
    for (int32_t block : {kVisualInterval, 2048}) {
        Tessaline t(block);
        ASSERT_TRUE(t.host);
        t.onlySlotOne();
        t.passHoldOff(block);
        EXPECT_EQ(t.vis("Vis Slot 1"), 0);
        std::vector<int> shown;
        for (int b = 0; b < 12; ++b) {
            if (b == 0 || b == 9) t.host->queueMidi(0, 0x90, 60, 100);
            t.host->process(block);
            shown.push_back(t.vis("Vis Slot 1"));
        }
        EXPECT_EQ(shown, (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0, 0, 7, 6, 5})) << "blocks of " << block;
        EXPECT_EQ(t.vis("Vis Now"), 1);
        EXPECT_EQ(t.vis("Vis Slot 2"), 0);
        EXPECT_EQ(t.vis("Vis Orbit"), 2) << "two voice starts";
    }
}

TEST(ModulationVisuals, OutputLevelFollowsWhatTheHostReceives)
{
    Tessaline t(kVisualInterval);
    ASSERT_TRUE(t.host);
    t.set("Output", "6.0");
    t.passHoldOff(kVisualInterval);
    EXPECT_EQ(t.vis("Vis Out"), 0) << "silence";

    // The meter as the host would build it from the output it received: a peak with a 0.3 s fall.
    const float decay = float(std::exp(-1.0 / (kRate * 0.3)));
    float peak = 0.0f;
    int loudest = 0;
    for (int b = 0; b < 60; ++b) {
        if (b % 15 == 0) {
            for (uint8_t note : {48, 55, 60, 64, 67}) t.host->queueMidi(0, 0x90, note, 127);
        }
        if (b % 15 == 10) {
            for (uint8_t note : {48, 55, 60, 64, 67}) t.host->queueMidi(0, 0x80, note, 0);
        }
        t.host->process(kVisualInterval);
        for (int i = 0; i < kVisualInterval; ++i) {
            const float x = std::max(std::fabs(t.host->output(0)[i]), std::fabs(t.host->output(1)[i]));
            peak = x > peak ? x : peak * decay;
        }
        const float level = std::floor((48.0f + 20.0f * std::log10(std::max(peak, 1e-6f))) / 48.0f * 15.0f + 0.5f);
        const int expected = int(std::clamp(level, 0.0f, 15.0f));
        EXPECT_NEAR(t.vis("Vis Out"), expected, 1) << "block " << b << " peak " << peak;
        loudest = std::max(loudest, t.vis("Vis Out"));
    }
    EXPECT_GE(loudest, 12);
}

TEST(ModulationVisuals, ASineShowsItsBandAboveTheOthers)
{
    Tessaline t(kVisualInterval);
    ASSERT_TRUE(t.host);
    t.onlySlotOne();
    t.soundInSlotOne("6");  // "Chip Triangle": odd harmonics falling by 1/n^2
    t.set("Filter Type", "Low Pass 24");
    t.set("Cutoff", "900");
    t.set("Resonance", "0");
    t.set("Output", "-18.0");  // below the top of the display, where bands would all read 11
    t.passHoldOff(kVisualInterval);
    t.host->queueMidi(0, 0x90, 80, 100);  // G#5, 830.6 Hz: band 7's centre is 833 Hz
    t.render(6 * kVisualInterval, kVisualInterval);
    std::vector<int> bands;
    for (int k = 1; k <= 12; ++k) bands.push_back(t.vis("Vis Spec " + std::to_string(k)));
    const int peak = bands[6];
    std::string shown;
    for (int b : bands) shown += std::to_string(b) + " ";
    SCOPED_TRACE(shown);
    EXPECT_GE(peak, 5) << "the sine's band lights";
    for (int k = 0; k < 12; ++k) {
        if (k == 6) continue;
        EXPECT_LT(bands[size_t(k)], peak) << "Vis Spec " << k + 1;
        if (std::abs(k - 6) >= 3) {
            EXPECT_LE(bands[size_t(k)], peak - 3) << "Vis Spec " << k + 1;
        }
    }
}

TEST(ModulationVisuals, StepOutputsShowThePatternItsLengthAndThePlayingStep)
{
    Tessaline t(kVisualInterval);
    ASSERT_TRUE(t.host);
    t.set("Arp Steps", "8");
    t.set("Arp Step 3", "Accent");
    t.set("Arp Step 12", "Rest");
    t.passHoldOff(kVisualInterval);
    for (int j = 1; j <= 16; ++j) {
        const int type = j == 3 ? 2 : (j == 12 ? 0 : 1);
        EXPECT_EQ(t.vis("Vis Step " + std::to_string(j)), type + (j > 8 ? 16 : 0)) << j;
    }
    EXPECT_EQ(t.vis("Vis Arp"), 0) << "stopped";

    t.setNormalised("Arp On", 1.0f);
    t.host->transport().playing = true;
    t.host->queueMidi(0, 0x90, 60, 100);
    std::vector<int> playing;
    for (int b = 0; b < 30; ++b) {
        t.host->process(kVisualInterval);
        const int step = t.vis("Vis Arp");
        ASSERT_GE(step, 1);
        ASSERT_LE(step, 8);
        playing.push_back(step);
        for (int j = 1; j <= 8; ++j) {
            const int type = j == 3 ? 2 : 1;
            ASSERT_EQ(t.vis("Vis Step " + std::to_string(j)), type + (j == step ? 8 : 0)) << "step " << j;
        }
        ASSERT_EQ(t.vis("Vis Step 9"), 17);
    }
    std::sort(playing.begin(), playing.end());
    EXPECT_EQ(std::unique(playing.begin(), playing.end()) - playing.begin(), 8) << "every step shows in turn";
}

TEST(ModulationVisuals, APanicWhileTheArpeggiatorPlaysPutsItsOutputsAtRest)
{
    // "All Notes Off" and "All Sound Off" stop the arpeggiator where it stands: its step output goes back to 0
    // and no step of the pattern stays lit, while the host's transport keeps running.
    for (const int controller : {123, 120}) {
        SCOPED_TRACE(controller);
        Tessaline t(kVisualInterval);
        ASSERT_TRUE(t.host);
        t.set("Arp Steps", "8");
        t.set("Arp Step 3", "Accent");
        t.passHoldOff(kVisualInterval);
        t.setNormalised("Arp On", 1.0f);
        t.host->transport().playing = true;
        t.host->queueMidi(0, 0x90, 60, 100);
        int lit = 0;
        for (int b = 0; b < 8; ++b) {
            t.host->process(kVisualInterval);
            lit = t.vis("Vis Arp");
        }
        ASSERT_GE(lit, 1) << "the arpeggiator plays";
        ASSERT_EQ(t.vis("Vis Step " + std::to_string(lit)), (lit == 3 ? 2 : 1) + 8);

        t.host->queueMidi(0, 0xB0, controller, 0);
        for (int b = 0; b < 4; ++b) {
            t.host->process(kVisualInterval);
            EXPECT_EQ(t.vis("Vis Arp"), 0) << "update " << b;
            for (int j = 1; j <= 16; ++j) {
                const int type = j == 3 ? 2 : 1;
                EXPECT_EQ(t.vis("Vis Step " + std::to_string(j)), type + (j > 8 ? 16 : 0)) << "step " << j;
            }
        }
    }
}

TEST(ModulationVisuals, VisualOutputsAreSentAgainAfterALoad)
{
    Tessaline t(kVisualInterval);
    ASSERT_TRUE(t.host);
    t.onlySlotOne();
    t.passHoldOff(kVisualInterval);
    t.host->queueMidi(0, 0x90, 60, 127);
    t.host->process(kVisualInterval);
    ASSERT_GT(t.vis("Vis Out"), 0);
    ASSERT_EQ(t.vis("Vis Slot 1"), 7);
    const std::vector<uint8_t> chunk = t.host->getChunk();  // holds the lit outputs
    t.host->queueMidi(0, 0xB0, 120, 0);
    t.render(3 * 44100, kVisualInterval);  // everything falls back to 0
    ASSERT_EQ(t.vis("Vis Out"), 0);
    ASSERT_EQ(t.vis("Vis Slot 1"), 0);

    ASSERT_TRUE(t.host->setChunk(chunk));
    EXPECT_GT(t.vis("Vis Out"), 0) << "the load restored the old cells";
    t.render(kHoldOffFrames + 2 * kVisualInterval, kVisualInterval);
    EXPECT_EQ(t.vis("Vis Out"), 0) << "sent again after the pause, though its value never changed";
    EXPECT_EQ(t.vis("Vis Slot 1"), 0);
    EXPECT_EQ(t.vis("Vis Now"), 1);
}

// Brightness of a stretch of output: the energy of its first difference against its own energy.
double brightness(const float* x, int n)
{
    double energy = 0.0, edge = 0.0;
    for (int i = 1; i < n; ++i) {
        energy += double(x[i]) * x[i];
        edge += double(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
    }
    return energy > 0.0 ? edge / energy : 0.0;
}

TEST(ModulationVisuals, LfoAMovesTheCutoffHeardButNotTheParameter)
{
    // Without and with "LFO A" on "Cutoff": the spread of the sound's brightness over time.
    double spread[2] = {};
    for (int modulated = 0; modulated < 2; ++modulated) {
        Tessaline t(1024);
        ASSERT_TRUE(t.host);
        t.onlySlotOne();
        t.soundInSlotOne("3");  // "Chip Square": rich in harmonics
        t.set("Filter Type", "Low Pass");
        t.set("Cutoff", "1200");
        t.set("LFO A Rate", "4.00");
        t.set("Mod 1 Source", modulated ? "LFO A" : "Off");
        t.set("Mod 1 Dest", "Cutoff");
        t.set("Mod 1 Amount", "60");
        const float cutoff = t.normalised("Cutoff");
        const std::string shown = t.host->paramDisplay(t.index("Cutoff"));
        t.host->queueMidi(0, 0x90, 48, 100);
        std::vector<double> values;
        for (int b = 0; b < 40; ++b) {
            t.host->process(1024);
            if (b >= 2) values.push_back(brightness(t.host->output(0), 1024));
            ASSERT_EQ(t.normalised("Cutoff"), cutoff);
            ASSERT_EQ(t.host->paramDisplay(t.index("Cutoff")), shown);
        }
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        spread[modulated] = *high / std::max(*low, 1e-12);
    }
    EXPECT_GT(spread[1], 3.0 * spread[0]) << "unmodulated " << spread[0] << ", modulated " << spread[1];
}

TEST(ModulationVisuals, StripMovesCutoffAndSpaceButNotAfterALoad)
{
    Tessaline t(64);
    ASSERT_TRUE(t.host);
    struct Case { const char* path; float x; float cutoff; float space; };
    const Case cases[] = {{"Diagonal", 0.5f, 0.625f, 0.5f}, {"Cutoff", 0.5f, 0.625f, 0.7f},
                          {"Space", 0.3f, 0.4f, 0.3f},      {"Orbit", 0.25f, 0.98f, 0.5f},
                          {"Orbit", 0.0f, 0.62f, 0.05f}};
    for (const Case& c : cases) {
        t.set("Strip Path", c.path);
        t.setNormalised("XY Strip", 0.9f);
        t.host->process(64);
        t.setNormalised("Cutoff", 0.4f);
        t.setNormalised("Space", 0.7f);
        t.setNormalised("XY Strip", c.x);
        t.host->process(64);
        EXPECT_NEAR(t.normalised("Cutoff"), c.cutoff, 1e-6) << c.path << " " << c.x;
        EXPECT_NEAR(t.normalised("Space"), c.space, 1e-6) << c.path << " " << c.x;
    }

    // A state saved with the strip at 0.8 and the cutoff then set by hand comes back as saved.
    t.set("Strip Path", "Diagonal");
    t.setNormalised("XY Strip", 0.8f);
    t.host->process(64);
    t.setNormalised("Cutoff", 0.3f);
    const std::vector<uint8_t> chunk = t.host->getChunk();
    t.setNormalised("XY Strip", 0.1f);
    t.host->process(64);
    ASSERT_TRUE(t.host->setChunk(chunk));
    t.render(640, 64);
    EXPECT_EQ(t.normalised("Cutoff"), 0.3f);
    EXPECT_EQ(t.normalised("XY Strip"), 0.8f);
}

} // namespace
} // namespace tessaline

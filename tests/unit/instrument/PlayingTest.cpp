// Notes through the plug-in's interface: pitch measured from the output, release, velocity and "One Shot".
#include "InstrumentFixture.h"

#include <cmath>

namespace tessaline::test {
namespace {

constexpr double kRate = 44100.0;
constexpr double kMiddleC = 261.6255653;  // MIDI 60, the built-in sounds' root

// One slot playing "Chip Square" (a plain pulse wave), everything else off.
struct SquareInstrument : Instrument {
    SquareInstrument()
    {
        resume(float(kRate), 512);
        setPlain("preset", 13.0f);  // "Init": the registered defaults, slots 1 to 4 on
        for (const char* id : {"s2_on", "s3_on", "s4_on"}) setPlain(id, 0.0f);
        setPlain("s1_sound", 3.0f);
        setPlain("s1_on", 1.0f);
        setPlain("filter_type", 0.0f);
        setPlain("limiter", 0.0f);
        loadNow(0);
    }
    // The worker would load the slot within 40 ms; tests load it at once.
    void loadNow(int32_t slot)
    {
        const std::lock_guard<std::mutex> lock(plugin->worker.loadMutex);
        plugin->loadSlot(slot);
    }
    // Renders `seconds` of audio into one buffer, the MIDI queued for the first block.
    std::vector<float> render(double seconds)
    {
        std::vector<float> out;
        const int frames = int(seconds * kRate);
        while (int(out.size()) < frames) {
            process(512);
            out.insert(out.end(), left.begin(), left.end());
        }
        out.resize(size_t(frames));
        return out;
    }
};

// Frequency from the upward zero crossings between two times, interpolated between samples.
double measureFrequency(const std::vector<float>& x, double from, double to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = size_t(from * kRate); i + 1 < size_t(to * kRate) && i + 1 < x.size(); ++i) {
        if (x[i] < 0.0f && x[i + 1] >= 0.0f) {
            const double t = double(i) + double(-x[i]) / double(x[i + 1] - x[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * kRate / (last - first);
}

double peak(const std::vector<float>& x, double from, double to)
{
    float p = 0.0f;
    for (size_t i = size_t(from * kRate); i < size_t(to * kRate) && i < x.size(); ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

struct PitchCase {
    const char* what;
    std::vector<std::pair<std::string, float>> settings;
    int note;
    std::array<int, 4> extra;  // an extra MIDI message at offset 0 (status 0 = none)
    double ratio;              // expected frequency / middle C
};

TEST(Playing, PitchFollowsNoteTuningTransposeKeyTrackAndBend)
{
    const PitchCase cases[] = {
        {"root", {}, 60, {0, 0, 0, 0}, 1.0},
        {"a fifth above", {}, 67, {0, 0, 0, 0}, std::pow(2.0, 7.0 / 12.0)},
        {"an octave below", {}, 48, {0, 0, 0, 0}, 0.5},
        {"slot tune", {{"s1_tune", 12.0f}}, 60, {0, 0, 0, 0}, 2.0},
        {"slot fine", {{"s1_fine", 50.0f}}, 60, {0, 0, 0, 0}, std::pow(2.0, 0.5 / 12.0)},
        {"transpose", {{"transpose", -5.0f}}, 60, {0, 0, 0, 0}, std::pow(2.0, -5.0 / 12.0)},
        {"no key tracking", {{"key_track", 0.0f}}, 72, {0, 0, 0, 0}, 1.0},
        {"slot root", {{"s1_root", 56.0f}}, 60, {0, 0, 0, 0}, std::pow(2.0, -7.0 / 12.0)},  // root G3
        {"bend up", {{"bend_range", 12.0f}}, 60, {0, 0xE0, 127, 127}, std::pow(2.0, 8191.0 / 8192.0)},
        {"bend down", {}, 60, {0, 0xE0, 0, 0}, std::pow(2.0, -2.0 / 12.0)},
    };
    for (const PitchCase& c : cases) {
        SquareInstrument inst;
        for (const auto& [id, value] : c.settings) inst.setPlain(id, value);
        if (c.extra[1] != 0)
            inst.midi({c.extra, {0, 0x90, c.note, 100}});
        else
            inst.midi({{0, 0x90, c.note, 100}});
        const std::vector<float> out = inst.render(0.5);
        EXPECT_NEAR(measureFrequency(out, 0.05, 0.45) / kMiddleC, c.ratio, 0.002 * c.ratio) << c.what;
    }
}

TEST(Playing, NoteOffReleasesWithTheReleaseTime)
{
    SquareInstrument inst;
    inst.setPlain("release", 200.0f);
    inst.midi({{0, 0x90, 60, 100}});
    std::vector<float> out = inst.render(0.3);
    inst.midi({{0, 0x80, 60, 0}});
    const std::vector<float> tail = inst.render(0.5);
    out.insert(out.end(), tail.begin(), tail.end());
    // The release is a one-pole decay with time constant 0.3 x release.
    const double held = peak(out, 0.25, 0.3);
    const double tau = 0.3 * 0.2;
    EXPECT_NEAR(peak(out, 0.3 + tau - 0.004, 0.3 + tau + 0.004) / held, std::exp(-1.0), 0.03);
    EXPECT_LT(peak(out, 0.75, 0.8) / held, 1e-3);  // e^-7.5 after 0.45 s
}

TEST(Playing, VelocitySensitivityScalesTheLevel)
{
    auto level = [](float sensitivity, int velocity) {
        SquareInstrument inst;
        inst.setPlain("velocity", sensitivity);
        inst.midi({{0, 0x90, 60, velocity}});
        return peak(inst.render(0.2), 0.1, 0.2);
    };
    EXPECT_NEAR(level(100.0f, 32) / level(100.0f, 127), 32.0 / 127.0, 1e-3);
    EXPECT_NEAR(level(0.0f, 32) / level(0.0f, 127), 1.0, 1e-6);
    EXPECT_NEAR(level(50.0f, 0 + 64) / level(50.0f, 127), 0.5 + 0.5 * 64.0 / 127.0, 1e-3);
}

TEST(Playing, OneShotIgnoresNoteOff)
{
    std::vector<float> renders[2];
    for (int withNoteOff = 0; withNoteOff < 2; ++withNoteOff) {
        SquareInstrument inst;
        inst.setPlain("voice_mode", 3.0f);  // "One Shot"
        inst.midi({{0, 0x90, 60, 100}});
        renders[withNoteOff] = inst.render(0.2);
        if (withNoteOff) inst.midi({{0, 0x80, 60, 0}});
        const std::vector<float> tail = inst.render(0.5);
        renders[withNoteOff].insert(renders[withNoteOff].end(), tail.begin(), tail.end());
    }
    EXPECT_EQ(renders[0], renders[1]);
    EXPECT_GT(peak(renders[1], 0.4, 0.5), 0.01);
}

} // namespace
} // namespace tessaline::test

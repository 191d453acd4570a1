// Replaced samples through the VST interface: a slot switched between two long files keeps memory bounded whether
// the host processes or not, and a host processing while the samples are switched never reads a freed one.
#include "PluginHost.h"
#include "common/Eventually.h"
#include "common/InstalledPlugin.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace tessaline {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kFirstFile = test::kBuiltinSounds + 1;
constexpr float kMaxSound = 4095.0f;
// Two files of the longest a slot loads, at 192 kHz in stereo: about 12 MB each once decoded.
constexpr unsigned kFileRate = 192000;
constexpr double kFileSeconds = 7.99;
constexpr int kSwitches = 48;  // about 590 MB of replaced samples, were they all kept
constexpr auto kSwitchEvery = std::chrono::milliseconds(50);
constexpr double kPeakBoundBytes = 400.0 * 1024 * 1024;
constexpr double kLoadSeconds = 60.0;  // liveness only: a file load under qemu on a busy machine

// The process's resident size, from /proc/self/statm.
double residentBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0.0;
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return read == 2 ? double(resident) * double(::sysconf(_SC_PAGESIZE)) : 0.0;
}

// The highest resident size while it runs, sampled every millisecond.
class PeakResident {
public:
    PeakResident() : sampler([this] {
        while (!done.load()) {
            const double now = residentBytes();
            if (now > peak.load()) peak.store(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }) {}
    ~PeakResident() { stop(); }
    double stop()
    {
        if (sampler.joinable()) {
            done.store(true);
            sampler.join();
        }
        return std::max(peak.load(), residentBytes());
    }

private:
    std::atomic<bool> done{false};
    std::atomic<double> peak{0.0};
    std::thread sampler;
};

// The plug-in installed with the two long files (an index file gives their roots, so no pitch detection runs
// and each shows a text of its own), loaded, prepared and suspended, with slot 1 on the first file and every
// other slot empty.
struct LongFiles {
    test::InstalledPlugin installed;
    std::unique_ptr<PluginHost> host;
    int32_t sound = -1, info = -1;
    std::string texts[2];

    LongFiles()
    {
        ::unsetenv("MPC_PLUGIN_FOLDER");
        test::installPlugin(installed, TESSALINE_PLUGIN_PATH);
        if (installed.pluginPath.empty()) return;
        test::writeFile(installed.samplesFolder + "/long_a.wav", test::toneWave(220.0, kFileSeconds, 2, kFileRate));
        test::writeFile(installed.samplesFolder + "/long_b.wav", test::toneWave(330.0, kFileSeconds, 2, kFileRate));
        const std::string index = "long_a.wav\tPad\t57\nlong_b.wav\tPad\t64\n";
        test::writeFile(installed.samplesFolder + "/tessaline_index.txt", std::vector<uint8_t>(index.begin(), index.end()));
        std::string error;
        host = PluginHost::load(installed.pluginPath, error);
        if (!host) {
            ADD_FAILURE() << error;
            return;
        }
        sound = host->findParameter("S1 Sound");
        info = host->findParameter("S1 Info");
        host->setParameter(host->findParameter("S1 Category"), 0.0f);
        for (int slot = 2; slot <= 8; ++slot) host->setParameter(host->findParameter("S" + std::to_string(slot) + " Sound"), 0.0f);
        host->resume(44100.0, 64);
        host->suspend();
        for (int file = 0; file < 2; ++file) {
            const std::string before = host->paramDisplay(info);
            host->setParameter(sound, float(kFirstFile + file) / kMaxSound);
            EXPECT_TRUE(test::eventually([&] { return host->paramDisplay(info) != before; }, kLoadSeconds));
            texts[file] = host->paramDisplay(info);
        }
        EXPECT_NE(texts[0], texts[1]);
        EXPECT_FALSE(texts[0].empty());
    }

    bool ready() const { return host && !texts[0].empty() && texts[0] != texts[1]; }

    // Slot 1 onto file n, waiting until the worker has loaded it.
    bool switchTo(int file)
    {
        host->setParameter(sound, float(kFirstFile + file) / kMaxSound);
        return test::eventually([&] { return host->paramDisplay(info) == texts[file]; }, kLoadSeconds);
    }

    // kSwitches switches, one every kSwitchEvery (or as fast as the loads allow): the growth of the peak resident
    // size over the size before the first.
    double switchingGrowth()
    {
        const double baseline = residentBytes();
        PeakResident peak;
        for (int n = 0; n < kSwitches; ++n) {
            const Clock::time_point start = Clock::now();
            EXPECT_TRUE(switchTo(n % 2)) << "switch " << n;
            std::this_thread::sleep_until(start + kSwitchEvery);
        }
        return peak.stop() - baseline;
    }
};

TEST(RetiredSamples, SwitchingWhileSuspendedStaysBounded)
{
    LongFiles fixture;
    ASSERT_TRUE(fixture.ready());
    const double growth = fixture.switchingGrowth();
    std::printf("[ info ] suspended: %d switches, peak resident size %.0f MB above the start\n", kSwitches,
                growth / (1024.0 * 1024.0));
    EXPECT_LT(growth, kPeakBoundBytes);
}

// The host plays notes on the switched slot from its audio thread in paced blocks, and now and then stops
// processing, suspends and resumes while the switching goes on. Under AddressSanitizer a voice reading a freed
// sample fails the test.
TEST(RetiredSamples, SwitchingWhileTheHostPlaysStaysBoundedAndSafe)
{
    LongFiles fixture;
    ASSERT_TRUE(fixture.ready());
    PluginHost& host = *fixture.host;
    // Four voices at most, each of which may hold a replaced sample until it ends: what may stay in memory
    // is then the same on every machine, however fast it loads.
    host.setParameter(host.findParameter("Polyphony"), 3.0f / 15.0f);
    host.resume(44100.0, 64);
    std::atomic<bool> done{false};
    std::atomic<float> loudest{0.0f};
    std::thread audio([&] {
        const auto blockTime = std::chrono::microseconds(64 * 1000000 / 44100);
        Clock::time_point next = Clock::now();
        for (int block = 0; !done.load(); ++block) {
            if (block % 40 == 0) host.queueMidi(0, 0x90, uint8_t(48 + block / 40 % 24), 110);
            if (block % 40 == 20) host.queueMidi(0, 0x80, uint8_t(48 + block / 40 % 24), 0);
            if (block % 400 == 399) {
                host.suspend();
                std::this_thread::sleep_for(std::chrono::milliseconds(120));
                host.resume(44100.0, 64);
                next = Clock::now();
            }
            host.process(64);
            for (int i = 0; i < 64; ++i) loudest.store(std::max(loudest.load(), std::abs(host.output(0)[i])));
            next += blockTime;
            std::this_thread::sleep_until(next);
        }
    });
    const double growth = fixture.switchingGrowth();
    done.store(true);
    audio.join();
    std::printf("[ info ] playing: %d switches, peak resident size %.0f MB above the start\n", kSwitches,
                growth / (1024.0 * 1024.0));
    EXPECT_LT(growth, kPeakBoundBytes);
    EXPECT_GT(loudest.load(), 0.01f) << "the notes did not sound: the test read no sample";
}

} // namespace
} // namespace tessaline

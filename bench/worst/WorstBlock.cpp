// The slowest blocks of the plug-in, not only the average: loads it through its VST 2.x interface, plays sixteen
// voices struck on every beat with the transport running, and once a second lands a storm in one block: a dice
// roll ("Dice All"), a factory preset ("Preset") and an effect preset for every effect, plus the host-side write of
// every other parameter that such a roll or load changes, all before the same processReplacing call. Each call is
// timed on its own; the report gives, per block size, the mean, the 99th percentile and the slowest block of the
// ordinary blocks, of the blocks where the sixteen keys are struck again and of the storm blocks, in the calling
// thread's CPU time and on the wall clock, the slowest also as a share of the block's own duration. The storm's
// host-side writes are timed too ("writes"), since a host that automates from its audio thread makes them in the
// block's own time, and the factory preset loads in the writing call.
//
// The library is full, as on a musician's machine: the tool makes a data folder of its own at run time (4,095
// entries with the built-in sounds, half in "My Samples", half in a sample pool, across the categories), points
// MPC_PLUGIN_FOLDER at it and waits for the scan before the clock starts; it removes the folder at the end.
//
//   tessaline-worst-block --plugin PATH [--seconds S] [--block N]...   (default 30 s, blocks 32 and 64)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "PluginHost.h"
#include "support/BenchLibrary.h"

namespace {

using tessaline::PluginHost;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 44100.0;
constexpr double kTempo = 120.0;
constexpr int kVoices = 16;

// Per block kind, microseconds per block: the wall clock, and the calling thread's own CPU time, which leaves
// out the time the thread was not running (on a busy machine the wall clock's worst blocks are the scheduler's).
struct Times {
    std::vector<double> wall, cpu;
};
struct Timings {
    Times ordinary, strike, storm, writes;
};

// The library fixture: DIR/VST2 Plugins/Tessaline is the data folder, its Content/Samples holds the user's samples
// and DIR/Kit_[ProjectData] is a sample pool. Every file is a hard link to one short WAV file, named so that the
// names fall into the categories.
class LibraryFixture {
public:
    static constexpr int kFiles = 4095;  // more than the library's room beside the built-in sounds

    LibraryFixture()
    {
        const std::filesystem::path pool = folder.root / "Kit_[ProjectData]";
        std::filesystem::create_directories(pool);
        const std::filesystem::path wave = folder.root / "tone.wav";
        // 0.05 s of a 16-bit mono sine at 44.1 kHz.
        if (!tessaline::bench::writeSineWave(wave, 44100, 1, 2205, 440.0, 8000.0)) fail("cannot write the sample file");
        static const char* const kWords[] = {"vocal", "bass", "chord", "arp",  "pluck", "bell", "piano", "pad",
                                             "brass", "strings", "guitar", "lead", "riser", "synth", "thing"};
        for (int i = 0; i < kFiles; ++i) {
            char file[64];
            std::snprintf(file, sizeof file, "%s %04d.wav", kWords[i % 15], i);
            std::error_code error;
            std::filesystem::create_hard_link(wave, (i % 2 ? pool : folder.samples) / file, error);
            if (error) fail("cannot link a sample file");
        }
        dataFolder = folder.data.string();
    }

    std::string dataFolder;

private:
    [[noreturn]] static void fail(const char* what)
    {
        std::fprintf(stderr, "tessaline-worst-block: %s\n", what);
        std::exit(1);
    }

    tessaline::bench::BenchDataFolder folder{"tessaline-worst"};
};

// Waits until the plug-in's scan has put the last possible entry into the library: slot 1's sound set to the
// highest entry number then shows a name, not "Scanning..." or "-".
void waitForFullLibrary(PluginHost& host)
{
    const int32_t sound = host.findParameter("S1 Sound");
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    if (sound < 0) return;
    host.setParameter(sound, 1.0f);
    for (;;) {
        const std::string text = host.paramDisplay(sound);
        if (text != "Scanning..." && text != "-") return;
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "tessaline-worst-block: the library scan did not finish (%s)\n", text.c_str());
            std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

double threadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

double mean(const std::vector<double>& v) {
    double sum = 0.0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / double(v.size());
}

uint32_t nextRandom(uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The writes of one storm: the switches and presets by name, then every other parameter to a random value.
struct Storm {
    std::vector<int32_t> switches, presets, others;

    explicit Storm(PluginHost& host) {
        for (const char* name : {"Dice All"}) switches.push_back(host.findParameter(name));
        for (const char* name : {"Preset", "Drive Preset", "Chorus Preset", "Phaser Preset", "Delay Preset",
                                 "Reverb Preset"})
            presets.push_back(host.findParameter(name));
        for (int32_t i = 0; i < host.numParams(); ++i) {
            if (!host.canBeAutomated(i)) continue;
            if (std::find(switches.begin(), switches.end(), i) != switches.end()) continue;
            if (std::find(presets.begin(), presets.end(), i) != presets.end()) continue;
            others.push_back(i);
        }
    }

    void land(PluginHost& host, uint32_t& random) const {
        auto unit = [&random] { return float(nextRandom(random) >> 8) / 16777216.0f; };
        for (int32_t i : presets)
            if (i >= 0) host.setParameter(i, unit());
        for (int32_t i : others) host.setParameter(i, unit());
        for (int32_t i : switches)
            if (i >= 0) host.setParameter(i, 1.0f);
    }
};

Timings run(const std::string& path, int32_t block, double seconds) {
    std::string error;
    std::unique_ptr<PluginHost> host = PluginHost::load(path, error);
    if (!host) {
        std::fprintf(stderr, "tessaline-worst-block: %s\n", error.c_str());
        std::exit(1);
    }
    const Storm storm(*host);
    waitForFullLibrary(*host);
    host->resume(kRate, block);
    host->transport().tempo = kTempo;
    host->transport().playing = true;
    // Let the worker fill the slots before the clock starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const int64_t blocks = int64_t(seconds * kRate) / block;
    const int64_t stormEvery = int64_t(kRate) / block;  // once a second
    const double beatFrames = kRate * 60.0 / kTempo;
    uint32_t random = 0x2545F491u;
    Timings t;
    t.ordinary.wall.reserve(size_t(blocks));
    t.ordinary.cpu.reserve(size_t(blocks));
    int64_t frame = 0, nextBeat = 0;
    for (int64_t b = 0; b < blocks; ++b) {
        // Sixteen keys struck on every beat, each released just before the next.
        const bool strikeBlock = nextBeat < frame + block;
        if (strikeBlock) {
            const int32_t at = int32_t(std::max<int64_t>(0, nextBeat - frame));
            for (int v = 0; v < kVoices; ++v) host->queueMidi(at, 0x80, uint8_t(36 + 3 * v), 0);
            for (int v = 0; v < kVoices; ++v) host->queueMidi(at, 0x90, uint8_t(36 + 3 * v), uint8_t(70 + v));
            nextBeat += int64_t(beatFrames);
        }
        const bool stormBlock = b > 0 && b % stormEvery == 0;
        if (stormBlock) {
            const double cpuStart = threadCpuMicroseconds();
            const Clock::time_point start = Clock::now();
            storm.land(*host, random);
            t.writes.wall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            t.writes.cpu.push_back(threadCpuMicroseconds() - cpuStart);
        }
        const double cpuStart = threadCpuMicroseconds();
        const Clock::time_point start = Clock::now();
        host->process(block);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        const double cpu = threadCpuMicroseconds() - cpuStart;
        Times& kind = stormBlock ? t.storm : (strikeBlock ? t.strike : t.ordinary);
        kind.wall.push_back(us);
        kind.cpu.push_back(cpu);
        frame += block;
    }
    return t;
}

void report(const char* what, const Times& t, double blockUs) {
    const double cpuWorst = percentile(t.cpu, 1.0), wallWorst = percentile(t.wall, 1.0);
    std::printf("  %-9s %6zu blocks  cpu: mean %7.2f  p99 %7.2f  max %7.2f us (%5.2f %%)   wall: p99 %7.2f  max %8.2f us"
                " (%5.2f %%)\n",
                what, t.cpu.size(), mean(t.cpu), percentile(t.cpu, 0.99), cpuWorst, 100.0 * cpuWorst / blockUs,
                percentile(t.wall, 0.99), wallWorst, 100.0 * wallWorst / blockUs);
}

} // namespace

int main(int argc, char** argv) {
    std::string path;
    double seconds = 30.0;
    std::vector<int32_t> blocks;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--plugin" && i + 1 < argc) path = argv[++i];
        else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--block" && i + 1 < argc) blocks.push_back(std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: tessaline-worst-block --plugin PATH [--seconds S] [--block N]...\n");
            return 2;
        }
    }
    if (path.empty() || !(seconds > 1.0)) {
        std::fprintf(stderr, "usage: tessaline-worst-block --plugin PATH [--seconds S] [--block N]...\n");
        return 2;
    }
    if (blocks.empty()) blocks = {32, 64};
    const LibraryFixture library;
    ::setenv("MPC_PLUGIN_FOLDER", library.dataFolder.c_str(), 1);
    for (int32_t block : blocks) {
        if (block < 1 || block > 8192) {
            std::fprintf(stderr, "tessaline-worst-block: block size %d out of range\n", block);
            return 2;
        }
        const double blockUs = 1e6 * double(block) / kRate;
        std::printf("%d-frame blocks (%.1f us each), %.0f s, 16 voices struck every beat, a storm every second:\n",
                    block, blockUs, seconds);
        const Timings t = run(path, block, seconds);
        report("ordinary", t.ordinary, blockUs);
        report("strike", t.strike, blockUs);
        report("storm", t.storm, blockUs);
        report("writes", t.writes, blockUs);
    }
    return 0;
}

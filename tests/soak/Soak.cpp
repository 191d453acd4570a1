// Soak: the built plug-in driven from a host's control and audio threads at once, with its own worker loading
// slots from a fixture library, for a bounded time. Checks that nothing crashes or hangs, that the output stays
// finite and within the limiter's ceiling while the limiter is on, that resident memory stays flat after warm-up
// and that the instance closes promptly; prints the figures of the run.
//
//   tessaline-soak [--seconds N] [--seed N] [--plugin PATH]
#include "PluginHost.h"
#include "common/ChunkView.h"
#include "common/InstalledPlugin.h"
#include "common/RandomState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace tessaline {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFixtureFiles = 24;
constexpr int kSlots = 8;
constexpr float kLimiterCeiling = 0.94406086f;  // -0.5 dB
// Float rounding of the limiter's gain may land a hair above the ceiling.
constexpr float kCeilingTolerance = 1e-6f;
// Liveness bounds: far beyond what a working instance needs, so that only a hang trips them.
constexpr double kStallSeconds = 60.0;
constexpr double kCloseSeconds = 10.0;

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer holds freed blocks in a quarantine before reusing them: the suite and scripts/soak.sh run
// the soak with a small one (quarantine_size_mb=16), which keeps the resident size meaningful.
constexpr double kGrowthLimitMb = 128.0;
#elif defined(__SANITIZE_THREAD__)
constexpr double kGrowthLimitMb = 256.0;
#else
constexpr double kGrowthLimitMb = 64.0;
#endif

const char* const kCategories[] = {"Any",  "Bass",  "Lead",    "Pluck",  "Pad",   "Keys",  "Bell", "Chord",
                                   "Arp",  "Brass", "Strings", "Guitar", "Vocal", "Synth", "FX",   "Other"};

struct Options {
    double seconds = 10.0;
    uint32_t seed = 1;
    std::string plugin = TESSALINE_PLUGIN_PATH;
};

double residentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

// The parameters the control thread aims at by name, found once.
struct Targets {
    int32_t preset = -1, limiter = -1;
    std::vector<int32_t> dice;
    test::SlotTargets slots;
};

Targets findTargets(PluginHost& host)
{
    Targets t;
    t.preset = host.findParameter("Preset");
    t.limiter = host.findParameter("Limiter");
    for (const char* name : {"Dice Slots", "Dice Variation", "Dice FX", "Dice All"})
        t.dice.push_back(host.findParameter(name));
    t.slots = test::findSlotTargets(host);
    return t;
}

// Shared between the threads of one run.
struct Run {
    PluginHost* host = nullptr;
    Targets targets;
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    // Odd while the control thread is in an operation that may change the limiter.
    std::atomic<uint64_t> controlEpoch{0};
    // Held by the audio thread around each block; the control thread takes it to suspend and resume, as a host
    // stops its audio before it changes the rate.
    std::mutex audioMutex;
    std::atomic<uint64_t> controlOps{0}, blocks{0}, frames{0}, limiterChecks{0}, chunkLoads{0}, resumes{0};
    std::atomic<double> sampleRate{44100.0};

    void fail(const std::string& what)
    {
        if (!failed.exchange(true)) std::fprintf(stderr, "soak: FAILED: %s\n", what.c_str());
        stop = true;
    }
};

void audioThread(Run& run, uint32_t seed)
{
    std::mt19937 rng(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<int> held;
    PluginHost& host = *run.host;

    while (!run.stop) {
        const std::lock_guard<std::mutex> lock(run.audioMutex);
        // Block sizes from 1 to 4096, mostly the sizes hosts use.
        int frames = chance(0.1) ? pick(1, 4096) : chance(0.05) ? 1 : 64 << pick(0, 4);
        Transport& transport = host.transport();
        if (chance(0.01)) transport.playing = !transport.playing;
        if (chance(0.005)) {  // the play head jumps, as in a loop or a locate
            transport.ppqPosition = pick(0, 512) * 0.25;
            transport.samplePosition = transport.ppqPosition * 60.0 / transport.tempo * run.sampleRate.load();
        }
        if (chance(0.003)) transport.tempo = 40.0 + pick(0, 2000) * 0.1;
        if (chance(0.001)) {
            static const int32_t signatures[][2] = {{4, 4}, {3, 4}, {7, 8}, {5, 4}, {6, 8}};
            const auto& s = signatures[pick(0, 4)];
            transport.timeSigNumerator = s[0];
            transport.timeSigDenominator = s[1];
        }

        const int events = chance(0.3) ? pick(1, 8) : 0;
        for (int e = 0; e < events; ++e) {
            const int at = chance(0.02) ? frames + pick(0, 100) : pick(0, frames - 1);
            const auto channel = uint8_t(pick(0, 15));
            const int kind = pick(0, 99);
            if (kind < 45 && held.size() < 24) {
                const int note = pick(24, 96);
                host.queueMidi(at, uint8_t(0x90 | channel), uint8_t(note), uint8_t(pick(1, 127)));
                held.push_back(note);
            } else if (kind < 85 && !held.empty()) {
                const size_t which = size_t(pick(0, int(held.size()) - 1));
                host.queueMidi(at, uint8_t(0x80 | channel), uint8_t(held[which]), 0);
                held.erase(held.begin() + long(which));
            } else if (kind < 92) {
                host.queueMidi(at, uint8_t(0xB0 | channel), 1, uint8_t(pick(0, 127)));
            } else if (kind < 98) {
                host.queueMidi(at, uint8_t(0xE0 | channel), uint8_t(pick(0, 127)), uint8_t(pick(0, 127)));
            } else {
                host.queueMidi(at, uint8_t(0xB0 | channel), uint8_t(chance(0.5) ? 123 : 120), 0);
                held.clear();
            }
        }

        const uint64_t epochBefore = run.controlEpoch.load();
        const bool limiterBefore = host.getParameter(run.targets.limiter) >= 0.5f;
        host.process(frames);
        const bool limiterAfter = host.getParameter(run.targets.limiter) >= 0.5f;
        const bool settled = epochBefore % 2 == 0 && run.controlEpoch.load() == epochBefore;

        float peak = 0.0f;
        for (int c = 0; c < 2; ++c) {
            const float* out = host.output(c);
            for (int i = 0; i < frames; ++i) {
                if (!std::isfinite(out[i])) {
                    run.fail("non-finite output in block " + std::to_string(run.blocks.load()));
                    return;
                }
                peak = std::max(peak, std::fabs(out[i]));
            }
        }
        if (settled && limiterBefore && limiterAfter) {
            run.limiterChecks.fetch_add(1);
            if (peak > kLimiterCeiling + kCeilingTolerance) {
                run.fail("peak " + std::to_string(peak) + " above the limiter's ceiling in block " +
                         std::to_string(run.blocks.load()));
                return;
            }
        }
        run.blocks.fetch_add(1);
        run.frames.fetch_add(uint64_t(frames));
    }
}

// Random bytes in place of a chunk, or a real chunk cut or with a few bytes changed: bad input from a project.
std::vector<uint8_t> damaged(std::vector<uint8_t> chunk, std::mt19937& rng)
{
    auto pick = [&](size_t lo, size_t hi) { return std::uniform_int_distribution<size_t>(lo, hi)(rng); };
    switch (pick(0, 2)) {
    case 0: chunk.resize(pick(0, chunk.size())); break;
    case 1:
        for (int i = 0; i < 8 && !chunk.empty(); ++i) chunk[pick(0, chunk.size() - 1)] = uint8_t(pick(0, 255));
        break;
    default:
        chunk.resize(pick(0, 512));
        for (uint8_t& b : chunk) b = uint8_t(pick(0, 255));
    }
    return chunk;
}

void controlThread(Run& run, uint32_t seed)
{
    std::mt19937 rng(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto value = [&] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); };
    PluginHost& host = *run.host;
    const Targets& t = run.targets;
    const int32_t count = host.numParams();
    std::vector<std::vector<uint8_t>> saved;
    auto lastSlotChange = Clock::now();
    auto lastPause = Clock::now();

    while (!run.stop) {
        run.controlEpoch.fetch_add(1);
        const int op = pick(0, 999);
        if (op < 500) {
            host.setParameter(pick(0, count - 1), chance(0.1) ? float(pick(0, 1)) : value());
        } else if (op < 620) {
            host.getParameter(pick(0, count - 1));
            host.paramDisplay(pick(0, count - 1));
        } else if (op < 660) {
            const int32_t i = pick(-2, count + 2);
            host.paramName(i);
            host.paramLabel(i);
            host.canBeAutomated(i);
        } else if (op < 700) {
            const int s = pick(0, kSlots - 1);
            host.string2parameter(t.slots.categories[size_t(s)], kCategories[pick(0, 15)]);
        } else if (op < 730) {
            // Slot sounds on the fixture files, paced: each load allocates a sample that stays referenced for a
            // while, and a host's automation does not change sounds thousands of times a second.
            const auto now = Clock::now();
            if (now - lastSlotChange > std::chrono::milliseconds(5)) {
                lastSlotChange = now;
                const int s = pick(0, kSlots - 1);
                host.string2parameter(t.slots.categories[size_t(s)], "Any");
                host.string2parameter(t.slots.sounds[size_t(s)],
                                      std::to_string(pick(0, test::kBuiltinSounds + kFixtureFiles)));
            }
        } else if (op < 760) {
            const int32_t d = t.dice[size_t(pick(0, int(t.dice.size()) - 1))];
            host.setParameter(d, 1.0f);
            if (chance(0.5)) host.setParameter(d, 0.0f);
        } else if (op < 780) {
            host.setParameter(t.preset, value());
        } else if (op < 800) {
            host.setProgram(pick(-1, 2));
        } else if (op < 860) {
            std::vector<uint8_t> chunk = host.getChunk();
            if (chunk.empty()) run.fail("effGetChunk gave no chunk");
            if (saved.size() < 16)
                saved.push_back(std::move(chunk));
            else
                saved[size_t(pick(0, 15))] = std::move(chunk);
        } else if (op < 900) {
            if (!saved.empty()) {
                const std::vector<uint8_t>& chunk = saved[size_t(pick(0, int(saved.size()) - 1))];
                if (!host.setChunk(chunk)) run.fail("a chunk the plug-in saved was refused");
                run.chunkLoads.fetch_add(1);
            }
        } else if (op < 910) {
            if (!saved.empty()) host.setChunk(damaged(saved[size_t(pick(0, int(saved.size()) - 1))], rng));
        } else if (op < 912) {
            // The host changes its rate or block size: it stops audio, suspends, resumes.
            const std::lock_guard<std::mutex> lock(run.audioMutex);
            static const double rates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0};
            const double rate = rates[pick(0, 4)];
            host.resume(rate, 32 << pick(0, 7));
            run.sampleRate = rate;
            run.resumes.fetch_add(1);
        } else {
            host.programName();
            std::string name;
            host.programNameIndexed(pick(-1, 1), name);
        }
        run.controlEpoch.fetch_add(1);
        run.controlOps.fetch_add(1);
        // Now and then a pause, as a host's control thread has between user actions: the audio thread then
        // renders settled blocks, whose output the limiter check covers. A longer one at least every quarter
        // second, so that a slow build (a sanitizer, where one large block takes tens of milliseconds) gets
        // settled blocks too.
        if (Clock::now() - lastPause > std::chrono::milliseconds(250)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            lastPause = Clock::now();
        } else if (chance(0.002)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(1, 5)));
        }
    }
}

int runSoak(const Options& options)
{
    test::InstalledPlugin installed;
    test::installPlugin(installed, options.plugin);
    if (installed.pluginPath.empty()) {
        std::fprintf(stderr, "soak: cannot install a copy of %s\n", options.plugin.c_str());
        return 1;
    }
    test::writeFixtureLibrary(installed.samplesFolder, kFixtureFiles);

    std::string error;
    std::unique_ptr<PluginHost> host = PluginHost::load(installed.pluginPath, error);
    if (!host) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return 1;
    }
    Run run;
    run.host = host.get();
    run.targets = findTargets(*host);
    if (run.targets.limiter < 0 || run.targets.preset < 0) {
        std::fprintf(stderr, "soak: the plug-in has no Limiter or Preset parameter\n");
        return 1;
    }
    host->resume(44100.0, 512);

    const auto started = Clock::now();
    std::thread audio(audioThread, std::ref(run), options.seed * 2 + 1);
    std::thread control(controlThread, std::ref(run), options.seed * 2 + 2);

    // Warm-up: the first tenth of the run (at most 30 s), while the plug-in's buffers, the sanitizers' pools and
    // the retired samples reach their working size. Then the resident size may only grow by a bounded amount.
    const double warmUp = std::min(30.0, options.seconds / 10.0);
    double baseline = -1.0, highest = 0.0;
    uint64_t lastBlocks = 0, lastOps = 0;
    auto lastProgress = Clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        if (run.stop || elapsed >= options.seconds) break;
        const double rss = residentMb();
        if (elapsed >= warmUp) {
            if (baseline < 0.0) baseline = rss;
            highest = std::max(highest, rss);
        }
        if (run.blocks != lastBlocks && run.controlOps != lastOps) {
            lastBlocks = run.blocks;
            lastOps = run.controlOps;
            lastProgress = Clock::now();
        } else if (std::chrono::duration<double>(Clock::now() - lastProgress).count() > kStallSeconds) {
            run.fail("no progress for " + std::to_string(int(kStallSeconds)) + " s (blocks " +
                     std::to_string(run.blocks.load()) + ", control operations " +
                     std::to_string(run.controlOps.load()) + "): a deadlock");
            std::fflush(stderr);
            std::abort();  // the threads cannot be joined; a core or the sanitizer's report shows where they are
        }
    }
    run.stop = true;
    audio.join();
    control.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    const auto closing = Clock::now();
    host.reset();
    const double closeSeconds = std::chrono::duration<double>(Clock::now() - closing).count();

    const double growth = baseline < 0.0 ? 0.0 : highest - baseline;
    std::printf("soak: %.1f s, control %llu operations (%.0f/s), audio %llu blocks, %llu frames (%.1fx real time "
                "at 44.1 kHz), %llu chunk loads, %llu resumes, %llu limiter-checked blocks\n",
                seconds, (unsigned long long)run.controlOps.load(), double(run.controlOps.load()) / seconds,
                (unsigned long long)run.blocks.load(), (unsigned long long)run.frames.load(),
                double(run.frames.load()) / 44100.0 / seconds, (unsigned long long)run.chunkLoads.load(),
                (unsigned long long)run.resumes.load(), (unsigned long long)run.limiterChecks.load());
    std::printf("soak: resident after warm-up %.1f MB, highest %.1f MB (growth %.1f MB, limit %.0f MB), peak %.1f MB, "
                "close %.3f s\n",
                baseline, highest, growth, kGrowthLimitMb, peakResidentMb(), closeSeconds);

    if (growth > kGrowthLimitMb) run.fail("resident size grew by " + std::to_string(growth) + " MB after warm-up");
    if (closeSeconds > kCloseSeconds) run.fail("closing took " + std::to_string(closeSeconds) + " s");
    if (run.limiterChecks == 0) run.fail("no block ran with the limiter on and settled");
    const bool passed = !run.failed;
    std::printf("%d passed, %d failed\n", passed ? 1 : 0, passed ? 0 : 1);
    return passed ? 0 : 1;
}

} // namespace
} // namespace tessaline

int main(int argc, char** argv)
{
    tessaline::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue)
            options.seconds = std::atof(argv[++i]);
        else if (arg == "--seed" && hasValue)
            options.seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--plugin" && hasValue)
            options.plugin = argv[++i];
        else {
            std::fprintf(stderr, "usage: tessaline-soak [--seconds N] [--seed N] [--plugin PATH]\n");
            return 2;
        }
    }
    if (!(options.seconds > 0.0)) options.seconds = 10.0;
    return tessaline::runSoak(options);
}

// What a project load costs the host: loads the plug-in through its VST 2.x interface and times effGetChunk and
// effSetChunk on the calling thread with the worker idle and while it decodes large sample files (so any wait
// behind a decode shows), and, on an audio thread of its own, the processing call right after a chunk load and
// right after a resume next to the ordinary calls before each, with no voice and with sixteen voices struck and
// released (a load releases the voices, so the ordinary calls compared are the ones with the same released
// voices; the resume here also prepares the plug-in again, which ends them).
//
// The library is a data folder of its own made at run time: four 8-second stereo files at 192 kHz, the size the
// plug-in loads at most. MPC_PLUGIN_FOLDER points at it; it is removed at the end.
//
//   tessaline-state-calls --plugin PATH [--rounds N] [--block N]   (default 20 rounds, 32-frame blocks)
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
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
constexpr int kFiles = 4;
constexpr uint32_t kFileRate = 192000;
constexpr double kFileSeconds = 8.0;
constexpr int kOrdinaryBlocks = 8;  // ordinary calls timed before each measured one
constexpr int kVoices = 16;
constexpr float kMaxSound = 4095.0f;
constexpr int kFirstFile = 49;  // library entry of the first file, after the built-in sounds

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "tessaline-state-calls: %s\n", what.c_str());
    std::exit(1);
}

// Four long files, each with a root of its own in the folder's index (so the slot's text shows which one is in,
// and no pitch detection runs).
class LibraryFixture {
public:
    LibraryFixture()
    {
        std::string index;
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "long %d.wav", i + 1);
            // A little under the length limit.
            const uint32_t frames = uint32_t(kFileSeconds * kFileRate) - 64;
            if (!tessaline::bench::writeSineWave(folder.samples / name, kFileRate, 2, frames, 220.0 * (i + 1), 9000.0))
                fail("cannot write the sample files");
            index += std::string(name) + "\tPad\t" + std::to_string(57 + i) + "\n";
        }
        std::ofstream(folder.samples / "tessaline_index.txt") << index;
        dataFolder = folder.data.string();
    }

    std::string dataFolder;

private:
    tessaline::bench::BenchDataFolder folder{"tessaline-state-calls"};
};

double threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// One kind of call's times, microseconds: the wall clock, and the calling thread's CPU time.
struct Times {
    std::vector<double> wall, cpu;

    template <typename Call>
    void time(Call&& call)
    {
        const double cpuStart = threadCpuMicroseconds();
        const Clock::time_point start = Clock::now();
        call();
        wall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        cpu.push_back(threadCpuMicroseconds() - cpuStart);
    }
};

void report(const char* what, const Times& t)
{
    std::printf("  %-28s %4zu calls  wall: median %9.1f  p90 %9.1f  max %9.1f us   cpu: median %8.1f  max %8.1f us\n",
                what, t.wall.size(), percentile(t.wall, 0.5), percentile(t.wall, 0.9), percentile(t.wall, 1.0),
                percentile(t.cpu, 0.5), percentile(t.cpu, 1.0));
}

std::unique_ptr<PluginHost> open(const std::string& path)
{
    std::string error;
    std::unique_ptr<PluginHost> host = PluginHost::load(path, error);
    if (!host) fail(error);
    return host;
}

int32_t parameter(PluginHost& host, const std::string& name)
{
    const int32_t index = host.findParameter(name);
    if (index < 0) fail("no parameter \"" + name + "\"");
    return index;
}

void setSound(PluginHost& host, int slot, int entry)
{
    const std::string s = "S" + std::to_string(slot) + " ";
    host.setParameter(parameter(host, s + "Category"), 0.0f);
    host.setParameter(parameter(host, s + "Sound"), float(entry) / kMaxSound);
}

// Polls a parameter's text until it is no longer one of the waiting texts.
void waitForText(PluginHost& host, int32_t index, const std::vector<std::string>& waiting, const char* what)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
    for (;;) {
        const std::string text = host.paramDisplay(index);
        if (std::find(waiting.begin(), waiting.end(), text) == waiting.end()) return;
        if (Clock::now() > deadline) fail(std::string(what) + " did not happen");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Every slot onto another long file: the worker's next pass decodes eight of them, one after the other.
void switchAllSlots(PluginHost& host, int round)
{
    for (int slot = 1; slot <= 8; ++slot) setSound(host, slot, kFirstFile + (round + slot) % kFiles);
}

// effGetChunk and effSetChunk while the worker decodes: every slot is switched to another long file, and a moment
// later, while the worker reads the first of them, the state is saved, then loaded back (whose restore decodes
// them all again).
void timeStateCalls(const std::string& path, int rounds)
{
    std::unique_ptr<PluginHost> host = open(path);
    const int32_t lastInfo = parameter(*host, "S8 Info");
    const int32_t sound = parameter(*host, "S1 Sound");
    host->setParameter(sound, 1.0f);
    waitForText(*host, sound, {"Scanning..."}, "the library scan");

    // How long a pass over eight files takes: slot 8 is loaded last, and each file has its own root, so its
    // text tells when the pass is through.
    Times pass;
    for (int r = 0; r < kFiles; ++r) {
        const std::string before = host->paramDisplay(lastInfo);
        const Clock::time_point start = Clock::now();
        switchAllSlots(*host, r);
        waitForText(*host, lastInfo, {before, ""}, "a pass of slot loads");
        pass.wall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // Long enough for any pass begun in a round to be over before the next round.
    const auto settle = std::chrono::microseconds(int64_t(3.0 * percentile(pass.wall, 1.0))) +
                        std::chrono::milliseconds(50);
    // Well inside the first file's decode.
    const auto inside = std::chrono::microseconds(int64_t(percentile(pass.wall, 0.0) / 16.0));

    Times idleGet, idleSet, busyGet, busySet;
    for (int r = 0; r < rounds; ++r) {
        std::vector<uint8_t> chunk = host->getChunk();
        idleGet.time([&] { chunk = host->getChunk(); });
        idleSet.time([&] { host->setChunk(chunk); });
        std::this_thread::sleep_for(settle);

        switchAllSlots(*host, r);
        std::this_thread::sleep_for(inside);
        busyGet.time([&] { chunk = host->getChunk(); });
        busySet.time([&] { host->setChunk(chunk); });
        std::this_thread::sleep_for(settle);
    }
    std::printf("state calls (eight slots on 8 s 192 kHz stereo files, %d rounds; \"decoding\": %.1f ms into a pass "
                "that loads eight of them):\n", rounds, double(inside.count()) / 1000.0);
    report("effGetChunk, worker idle", idleGet);
    report("effSetChunk, worker idle", idleSet);
    report("effGetChunk, worker decoding", busyGet);
    report("effSetChunk, worker decoding", busySet);
    std::printf("  %-28s %4zu passes wall: median %9.1f  max %9.1f us (slots written until slot 8's text changed)\n",
                "eight files' loads", pass.wall.size(), percentile(pass.wall, 0.5), percentile(pass.wall, 1.0));
}

// A host's audio thread: runs what it is handed, one job at a time, while the caller waits. Loads and resumes
// come from the caller's thread, as from a host's control thread, and the blocks are timed on this one.
class AudioThread {
public:
    AudioThread() : thread([this] { run(); }) {}
    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }
    void call(std::function<void()> work)
    {
        std::unique_lock<std::mutex> lock(mutex);
        job = std::move(work);
        wake.notify_all();
        wake.wait(lock, [this] { return !job; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || job; });
            if (stop) return;
            job();
            job = nullptr;
            wake.notify_all();
        }
    }
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> job;
    bool stop = false;
    std::thread thread;
};

// The processing call right after a chunk load and right after a resume, against the ordinary calls before each.
void timeFirstBlocks(const std::string& path, int rounds, int32_t block, bool voices)
{
    std::unique_ptr<PluginHost> host = open(path);
    AudioThread audio;
    host->resume(kRate, block);
    // The built-in sounds only: nothing for the worker to decode meanwhile.
    for (int slot = 1; slot <= 8; ++slot) setSound(*host, slot, slot);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<uint8_t> chunk = host->getChunk();
    Times ordinaryLoad, afterLoad, ordinaryResume, afterResume;
    // Struck (when with voices) and released, then the ordinary blocks, each timed.
    auto ordinaryBlocks = [&](Times& times) {
        audio.call([&] {
            if (voices) {
                for (int v = 0; v < kVoices; ++v) host->queueMidi(0, 0x90, uint8_t(40 + 2 * v), 100);
                host->process(block);
                for (int v = 0; v < kVoices; ++v) host->queueMidi(0, 0x80, uint8_t(40 + 2 * v), 0);
            }
            for (int b = 0; b < kOrdinaryBlocks; ++b) times.time([&] { host->process(block); });
        });
    };
    auto firstBlock = [&](Times& times) { audio.call([&] { times.time([&] { host->process(block); }); }); };
    for (int r = 0; r < rounds; ++r) {
        ordinaryBlocks(ordinaryLoad);
        host->setChunk(chunk);
        firstBlock(afterLoad);

        ordinaryBlocks(ordinaryResume);
        host->suspend();
        host->resume(kRate, block);
        firstBlock(afterResume);
        // Now and then a pause as long as the worker's polling period, as between a musician's loads.
        if (r % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("processing calls of %d frames on an audio thread of their own, %s, %d rounds:\n", block,
                voices ? "sixteen voices struck and released before each" : "no voice", rounds);
    report("ordinary (before a load)", ordinaryLoad);
    report("first after effSetChunk", afterLoad);
    report("ordinary (before a resume)", ordinaryResume);
    report("first after a resume", afterResume);
}

} // namespace

int main(int argc, char** argv)
{
    std::string path;
    int rounds = 20;
    int32_t block = 32;
    const char* usage = "usage: tessaline-state-calls --plugin PATH [--rounds N] [--block N]\n";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--plugin" && i + 1 < argc) path = argv[++i];
        else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (a == "--block" && i + 1 < argc) block = std::atoi(argv[++i]);
        else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (path.empty() || rounds < 1 || block < 1 || block > 8192) {
        std::fputs(usage, stderr);
        return 2;
    }
    const LibraryFixture library;
    ::setenv("MPC_PLUGIN_FOLDER", library.dataFolder.c_str(), 1);
    timeStateCalls(path, rounds);
    timeFirstBlocks(path, rounds * 5, block, false);
    timeFirstBlocks(path, rounds * 5, block, true);
    return 0;
}

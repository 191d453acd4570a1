// How long a new sound takes from the parameter write to being heard, written on the processing thread (as a
// single-threaded host automates) and on another thread (a control thread), with blocks of 256 frames paced like
// an audio interface's at 44.1 kHz. Prints the median and the worst of each, in milliseconds: to the worker's
// publication (the slot's info text changing) and to the first block that sounds.
#include "PluginHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace tessaline;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int32_t kBlock = 256;
constexpr double kRate = 44100.0;
constexpr int kTrials = 40;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool silent(const PluginHost& host)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
            if (host.output(c)[i] != 0.0f) return false;
    return true;
}

struct Trial {
    double published = 0.0;
    double heard = 0.0;
};

// One fresh instance: every slot empty, slot 1 on; then S1 Sound written on the chosen thread while the processing
// loop plays a note each block.
bool runTrial(const std::string& plugin, bool fromProcessingThread, int trial, Trial& result)
{
    std::string error;
    auto host = PluginHost::load(plugin, error);
    if (!host) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    host->resume(kRate, kBlock);
    const int32_t sound = host->findParameter("S1 Sound");
    const int32_t info = host->findParameter("S1 Info");
    host->string2parameter(host->findParameter("Preset"), "1");
    for (int s = 1; s <= 8; ++s) host->string2parameter(host->findParameter("S" + std::to_string(s) + " Sound"), "0");
    host->string2parameter(host->findParameter("S1 On"), "1");
    while (host->paramDisplay(info) != "-") std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<int64_t> writtenAt{0};
    std::atomic<bool> written{false};
    const auto start = Clock::now();
    const auto blockTime = std::chrono::duration<double>(kBlock / kRate);
    // The control thread writes at a moment inside a block, different in every trial.
    const auto writeTime = start + std::chrono::duration_cast<Clock::duration>(blockTime * (2.0 + (trial % 7) / 7.0));
    std::thread control;
    if (!fromProcessingThread) {
        control = std::thread([&] {
            std::this_thread::sleep_until(writeTime);
            writtenAt = Clock::now().time_since_epoch().count();
            host->string2parameter(sound, "3");
            written = true;
        });
    }
    std::thread watcher([&] {
        while (!written.load()) std::this_thread::yield();
        while (host->paramDisplay(info) == "-") std::this_thread::yield();
        result.published = ms(Clock::now().time_since_epoch() - Clock::duration(writtenAt.load()));
    });
    bool heard = false;
    for (int b = 0; b < 200 && !heard; ++b) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(blockTime * b));
        if (fromProcessingThread && b == 2) {
            writtenAt = Clock::now().time_since_epoch().count();
            host->string2parameter(sound, "3");
            written = true;
        }
        host->queueMidi(0, 0x80, 60, 0);
        host->queueMidi(0, 0x90, 60, 100);
        host->process(kBlock);
        if (written.load() && !silent(*host)) {
            heard = true;
            result.heard = ms(Clock::now().time_since_epoch() - Clock::duration(writtenAt.load()));
        }
    }
    if (control.joinable()) control.join();
    written = true;
    watcher.join();
    return heard;
}

void report(const char* what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("  %-22s median %7.3f ms   worst %7.3f ms\n", what, values[values.size() / 2], values.back());
}

} // namespace

int main(int argc, char** argv)
{
    const std::string plugin = argc > 1 ? argv[1] : "build/x86_64/plugin/Tessaline/Tessaline.so";
    for (const bool processing : {true, false}) {
        std::vector<double> published, heard;
        for (int t = 0; t < kTrials; ++t) {
            Trial trial;
            if (!runTrial(plugin, processing, t, trial)) {
                std::fprintf(stderr, "trial %d: the new sound was never heard\n", t);
                return 1;
            }
            published.push_back(trial.published);
            heard.push_back(trial.heard);
        }
        std::printf("S1 Sound written on the %s thread (%d trials, blocks of %d at %.0f Hz):\n",
                    processing ? "processing" : "control", kTrials, kBlock, kRate);
        report("write to published", published);
        report("write to heard", heard);
    }
    return 0;
}

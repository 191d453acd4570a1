// An audio thread as a host runs one: blocks of a fixed size, one about every block's length of time, while the
// test's own thread loads, saves and writes parameters.
#pragma once

#include "PluginHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace tessaline::test {

class PacedAudio {
public:
    // Resumes the host at the rate and block size, then starts processing.
    explicit PacedAudio(PluginHost& host, int32_t frames = 32, double sampleRate = 44100.0) : host_(host)
    {
        host.resume(sampleRate, frames);
        const auto period = std::chrono::duration<double>(double(frames) / sampleRate);
        thread_ = std::thread([this, frames, period] {
            auto next = std::chrono::steady_clock::now();
            while (!stop_.load()) {
                host_.process(frames);
                blocks_.fetch_add(1);
                // Paced like a sound card, but a late block does not make the next ones come in a burst.
                next = std::max(next + std::chrono::duration_cast<std::chrono::steady_clock::duration>(period),
                                std::chrono::steady_clock::now());
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~PacedAudio()
    {
        stop_.store(true);
        thread_.join();
    }
    PacedAudio(const PacedAudio&) = delete;
    PacedAudio& operator=(const PacedAudio&) = delete;

    // Waits until `count` more blocks have been processed; false when that has not happened within `seconds`.
    bool waitBlocks(uint64_t count, double seconds = 30.0) const
    {
        const uint64_t target = blocks_.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (blocks_.load() < target) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

private:
    PluginHost& host_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> blocks_{0};
    std::thread thread_;
};

} // namespace tessaline::test

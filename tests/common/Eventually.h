// Polling for a condition the plug-in's worker makes true (a scan, a slot load, a restore).
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tessaline::test {

// True as soon as the condition holds, false when it still does not after `seconds`. The default allows for
// qemu on a busy machine, where a worker pass that decodes files can take more than a second.
inline bool eventually(const std::function<bool()>& condition, double seconds = 10.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace tessaline::test

// The background worker's thread: woken from any thread without a lock, one pass per wake-up, stopped by its owner.
#pragma once

#include "library/WakeSignal.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tessaline {

// The worker looks for requests at least this often, even when no wake-up reaches it.
constexpr int kWorkerWaitMs = 40;

// What a pass does is the owner's: the worker only runs it, counts the requests it serves and keeps the lock order.
class Worker {
public:
    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the thread: `first` once, then one pass of `serve` per wake-up (a post, the timeout or a spurious
    // wake-up), with loadMutex held, and `afterPass` after each pass with no lock held. `serve` answers false when
    // it left something for the next pass (a restore that met a state load): that pass does not count as having
    // served what was raised before it. The owner calls stop() before anything the three use goes away.
    template <typename First, typename Serve, typename AfterPass>
    void start(First first, Serve serve, AfterPass afterPass)
    {
        thread = std::thread([this, first, serve, afterPass]() mutable {
            threadId.store(std::this_thread::get_id(), std::memory_order_seq_cst);
            first();
            for (;;) {
                std::unique_lock<std::mutex> load(loadMutex, std::defer_lock);
                wakeSignal.waitFor(kWorkerWaitMs);
                {
                    std::unique_lock<std::mutex> lock(waitMutex);
                    if (stopRequested) return;
                    // Taken before waitMutex is let go: whoever holds waitMutex knows that no pass can begin.
                    load.lock();
                }
                // Read before the requests are taken: everything raised up to here is served by this pass.
                const uint32_t raised = requestsRaised.load(std::memory_order_seq_cst);
                bool served = true;
                try {
                    served = serve();
                } catch (...) {
                    // Out of memory in the bookkeeping of a pass: nothing may escape the thread (that would end
                    // the host's process); the requests not served are lost, the slots keep what they have.
                }
                if (served) requestsServed.store(raised, std::memory_order_seq_cst);
                load.unlock();
                passDone.post();
                afterPass();
            }
        });
    }

    // Marks the owner as going away (a long scan ends early), ends the thread at its next wake-up and waits for
    // it.
    void stop();

    // Wakes the worker from any thread, the audio thread included: the post takes no lock and makes at most one
    // wake call. Counted (except the worker's own), so that a processing call can tell when the worker has served
    // everything asked of it so far.
    void wake();
    // True once the worker has finished a pass that began after every request raised so far.
    bool caughtUp() const
    {
        return int32_t(requestsRaised.load(std::memory_order_seq_cst) - requestsServed.load(std::memory_order_seq_cst)) <= 0;
    }

    std::mutex loadMutex;  // held by the worker for each pass; state saves and loads never take it
    std::mutex waitMutex;  // the worker takes loadMutex for a pass while it holds this one (order: wait, load)
    WakeSignal wakeSignal;
    // Posted by the worker after each pass, for a processing call waiting offline.
    WakeSignal passDone;
    // Wake-ups asked of the worker, and the count the worker had seen when its last finished pass began.
    std::atomic<uint32_t> requestsRaised{0};
    std::atomic<uint32_t> requestsServed{0};
    std::atomic<bool> destroying{false};  // set before the worker is stopped, so a long scan ends early
    std::atomic<std::thread::id> threadId{};

private:
    bool stopRequested = false;  // guarded by waitMutex
    std::thread thread;
};

} // namespace tessaline

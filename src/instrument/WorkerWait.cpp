// Handing work to the worker from any thread, and the processing call's wait for it when the host renders offline.
#include "instrument/Tessaline.h"

#include <algorithm>

namespace tessaline {
namespace {

constexpr int64_t kNanosecondsPerMillisecond = 1000000;

} // namespace

void Tessaline::wakeWorker()
{
    // The worker's own writes (a restore) are served by the pass that makes them.
    if (std::this_thread::get_id() != workerThreadId.load(std::memory_order_relaxed))
        requestsRaised.fetch_add(1, std::memory_order_seq_cst);
    workerWake.post();
}

void Tessaline::awaitWorkerWhenOffline()
{
    const bool afterStateLoad = awaitAfterStateLoad.load(std::memory_order_relaxed) &&
                                awaitAfterStateLoad.exchange(false, std::memory_order_seq_cst);
    if (workerCaughtUp()) return;
    const uint32_t target = requestsRaised.load(std::memory_order_seq_cst);
    if (offlineWaitGaveUp) {
        if (int32_t(offlineWaitGaveUpAt - requestsServed.load(std::memory_order_seq_cst)) > 0) return;
        offlineWaitGaveUp = false;
    }
    // Asked only now, with work outstanding: a real-time block with nothing to wait for makes no extra host call.
    if (!afterStateLoad && !hostProcessesOffline()) return;
    const int64_t deadline = int64_t(monotonicNanoseconds()) + kOfflineWaitNanoseconds;
    while (int32_t(target - requestsServed.load(std::memory_order_seq_cst)) > 0) {
        const int64_t left = deadline - int64_t(monotonicNanoseconds());
        if (left <= 0) {
            offlineWaitGaveUp = true;
            offlineWaitGaveUpAt = target;
            return;
        }
        workerWake.post();
        workerPassDone.waitFor(int32_t(std::min<int64_t>(left / kNanosecondsPerMillisecond + 1, kWorkerWaitMs)));
    }
}

} // namespace tessaline

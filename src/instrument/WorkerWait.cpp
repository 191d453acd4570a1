// The processing call's wait for the worker when the host renders offline.
#include "instrument/Tessaline.h"

#include <algorithm>

namespace tessaline {
namespace {

constexpr int64_t kNanosecondsPerMillisecond = 1000000;

} // namespace

void Tessaline::awaitWorkerWhenOffline()
{
    const bool afterStateLoad = awaitAfterStateLoad.load(std::memory_order_relaxed) &&
                                awaitAfterStateLoad.exchange(false, std::memory_order_seq_cst);
    if (worker.caughtUp()) return;
    const uint32_t target = worker.requestsRaised.load(std::memory_order_seq_cst);
    if (offlineWaitGaveUp) {
        if (int32_t(offlineWaitGaveUpAt - worker.requestsServed.load(std::memory_order_seq_cst)) > 0) return;
        offlineWaitGaveUp = false;
    }
    // Asked only now, with work outstanding: a real-time block with nothing to wait for makes no extra host call.
    if (!afterStateLoad && !hostProcessesOffline()) return;
    const int64_t deadline = int64_t(monotonicNanoseconds()) + kOfflineWaitNanoseconds;
    while (int32_t(target - worker.requestsServed.load(std::memory_order_seq_cst)) > 0) {
        const int64_t left = deadline - int64_t(monotonicNanoseconds());
        if (left <= 0) {
            offlineWaitGaveUp = true;
            offlineWaitGaveUpAt = target;
            return;
        }
        worker.wakeSignal.post();
        worker.passDone.waitFor(int32_t(std::min<int64_t>(left / kNanosecondsPerMillisecond + 1, kWorkerWaitMs)));
    }
}

} // namespace tessaline

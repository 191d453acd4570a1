// The worker's wake-up from any thread, and its stop.
#include "library/Worker.h"

namespace tessaline {

void Worker::stop()
{
    destroying.store(true, std::memory_order_seq_cst);
    {
        const std::lock_guard<std::mutex> lock(waitMutex);
        stopRequested = true;
    }
    wakeSignal.post();
    if (thread.joinable()) thread.join();
}

void Worker::wake()
{
    // The worker's own writes (a restore) are served by the pass that makes them.
    if (std::this_thread::get_id() != threadId.load(std::memory_order_relaxed))
        requestsRaised.fetch_add(1, std::memory_order_seq_cst);
    wakeSignal.post();
}

} // namespace tessaline

// The wake-up word and the two futex calls behind it.
#include "library/WakeSignal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

namespace tessaline {
namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex word must be a plain 32-bit word");

uint32_t* word(std::atomic<uint32_t>& a) { return reinterpret_cast<uint32_t*>(&a); }

} // namespace

void WakeSignal::post()
{
    // Both sides use sequentially consistent operations: either this thread sees the waiter asleep and wakes it,
    // or the waiter's futex call sees the word already set and does not sleep.
    if (posted.exchange(1, std::memory_order_seq_cst) != 0) return;
    if (sleeping.load(std::memory_order_seq_cst) != 0)
        syscall(SYS_futex, word(posted), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool WakeSignal::waitFor(int32_t milliseconds)
{
    if (posted.exchange(0, std::memory_order_seq_cst) != 0) return true;
    sleeping.store(1, std::memory_order_seq_cst);
    struct timespec timeout;
    timeout.tv_sec = milliseconds / 1000;
    timeout.tv_nsec = long(milliseconds % 1000) * 1000000L;
    // A relative timeout; an interrupted or spurious return counts as the timeout (the caller polls anyway).
    if (posted.load(std::memory_order_seq_cst) == 0)
        syscall(SYS_futex, word(posted), FUTEX_WAIT_PRIVATE, 0u, &timeout, nullptr, 0);
    sleeping.store(0, std::memory_order_seq_cst);
    return posted.exchange(0, std::memory_order_seq_cst) != 0;
}

} // namespace tessaline

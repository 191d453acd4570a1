// The worker's wake-up word: a post is never lost, whether it comes before the wait or during it.
#include "library/WakeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tessaline {
namespace {

TEST(WakeSignal, APostBeforeTheWaitIsKeptAndSeveralCountAsOne)
{
    WakeSignal signal;
    signal.post();
    signal.post();
    EXPECT_TRUE(signal.waitFor(10000));  // returns at once: the post was kept
    EXPECT_FALSE(signal.waitFor(1));     // both posts were one
}

TEST(WakeSignal, APostFromAnotherThreadWakesASleepingWaiter)
{
    WakeSignal signal;
    for (int round = 0; round < 50; ++round) {
        std::atomic<bool> woken{false};
        std::thread waiter([&] { woken = signal.waitFor(60000); });
        // Either before the waiter sleeps or while it sleeps: the wait ends by the post, long before its timeout.
        if (round % 2 == 0) std::this_thread::yield();
        signal.post();
        waiter.join();
        EXPECT_TRUE(woken.load()) << round;
    }
}

} // namespace
} // namespace tessaline

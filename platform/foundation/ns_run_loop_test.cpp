#include "platform/foundation/ns_run_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_thread.h"

namespace {

TEST(NSRunLoop, MainQueueWorkRunsOnlyWhenTheLoopRuns) {
    ASSERT_TRUE(NSThread::isMainThread());
    std::atomic<int> ran{0};
    std::thread([&] { DispatchQueue::main()->async([&] { ++ran; }); }).join();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return ran == 1; }));
}

TEST(NSRunLoop, TimersFireOnlyWhileRunningAndRepeatUntilInvalidated) {
    int fired = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.001, true, [&](NSTimer& t) {
        if (++fired == 3) t.invalidate();
    });
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return fired == 3; }));
    EXPECT_FALSE(timer->isValid());
    int oneShot = 0;
    auto once = NSTimer::scheduledTimerWithTimeInterval(0.001, false, [&](NSTimer&) { ++oneShot; });
    EXPECT_TRUE(runMainRunLoopUntil([&] { return !once->isValid(); }));
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(fired, 3);
}

TEST(NSRunLoop, StopFromAnotherThreadEndsRun) {
    std::atomic<bool> started{false};
    DispatchQueue::main()->async([&] {
        started = true;
        std::thread([] { NSRunLoop::mainRunLoop().stop(); }).detach();
    });
    NSRunLoop::mainRunLoop().runUntilDate(NSDate::dateWithTimeIntervalSinceNow(30));
    EXPECT_TRUE(started);
}

TEST(NSRunLoop, ConditionThatNeverHoldsTimesOut) {
    EXPECT_FALSE(runMainRunLoopUntil([] { return false; }, std::chrono::milliseconds(20)));
}

TEST(NSRunLoop, PerformBlockRunsOnTheLoopThread) {
    bool onMain = false;
    std::thread([&] { NSRunLoop::mainRunLoop().performBlock([&] { onMain = NSThread::isMainThread(); }); }).join();
    EXPECT_TRUE(runMainRunLoopUntil([&] { return onMain; }));
}

}  // namespace

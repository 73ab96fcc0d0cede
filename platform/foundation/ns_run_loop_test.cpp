#include "platform/foundation/ns_run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// A thread that ends as soon as a posted block has run frees its run loop; the poster must not touch
// the loop after the block is handed over (a loader thread delivering a connection's last answer does
// just that).
TEST(NSRunLoop, ALoopThatEndsRightAfterAPostedBlockRanIsNotTouchedByThePoster) {
    for (int round = 0; round < 300; ++round) {
        std::atomic<NSRunLoop*> loop{nullptr};
        std::atomic<bool> done{false};
        // The worker polls with a short deadline, so it often takes the block before the wake-up.
        std::thread worker([&] {
            NSRunLoop& own = NSRunLoop::currentRunLoop();
            loop = &own;
            while (!done) own.runOnce(NSRunLoop::Clock::now() + std::chrono::microseconds(50));
        });
        while (!loop) std::this_thread::yield();
        loop.load()->performBlock([&done] { done = true; });
        worker.join();
    }
}

// Blocks that wait in their worker's run loop (for a peer's answer, say), more of them than the pool has
// workers: the pool runs other blocks meanwhile.
TEST(NSRunLoop, LoopsWaitingOnTheSharedWorkersLeaveThePoolFree) {
    const unsigned count = std::thread::hardware_concurrency() * 2 + 2;
    std::mutex mutex;
    std::vector<NSRunLoop*> waiting;
    std::atomic<unsigned> returned{0};
    for (unsigned i = 0; i < count; ++i) {
        DispatchQueue::global()->async([&] {
            NSRunLoop& loop = NSRunLoop::currentRunLoop();
            {
                std::lock_guard lock(mutex);
                waiting.push_back(&loop);
            }
            loop.runOnce(NSRunLoop::Clock::now() + std::chrono::seconds(30));
            ++returned;
        });
    }
    const auto allWaiting = [&] {
        std::lock_guard lock(mutex);
        return waiting.size() == count;
    };
    std::atomic<bool> ran{false};
    DispatchQueue::global()->async([&] { ran = true; });
    EXPECT_TRUE(runMainRunLoopUntil([&] { return ran && allWaiting(); }));
    {
        // A block handed to a loop ends its wait, or its next pass before the wait.
        std::lock_guard lock(mutex);
        for (NSRunLoop* loop : waiting) loop->performBlock([] {});
    }
    EXPECT_TRUE(runMainRunLoopUntil([&] { return returned == waiting.size(); }, std::chrono::seconds(30)));
}

TEST(NSRunLoop, TimersFireOnlyInTheirModesAndOnTheSteppedClock) {
    NSRunLoop& loop = NSRunLoop::mainRunLoop();
    std::vector<std::string> fired;
    auto add = [&](const char* name, const char* mode) {
        auto timer = NSTimer::timerWithTimeInterval(100, false, [&fired, name](NSTimer&) { fired.push_back(name); });
        loop.addTimer(timer, mode);
        return timer;
    };
    auto inDefault = add("default", NSDefaultRunLoopMode);
    auto inTracking = add("tracking", NSRunLoopTrackingMode);
    auto inCommon = add("common", NSRunLoopCommonModes);
    std::string modeSeen;
    auto probe = NSTimer::timerWithTimeInterval(100, false, [&](NSTimer&) { modeSeen = loop.currentMode(); });
    loop.addTimer(probe, NSRunLoopTrackingMode);

    // Nothing is due until the clock is stepped; then a pass in tracking mode fires only its timers.
    loop.runOnceInMode(NSRunLoopTrackingMode, std::chrono::steady_clock::now());
    EXPECT_TRUE(fired.empty());
    NSRunLoop::advanceClock(100);
    loop.runOnceInMode(NSRunLoopTrackingMode, std::chrono::steady_clock::now());
    std::sort(fired.begin(), fired.end());
    EXPECT_EQ(fired, (std::vector<std::string>{"common", "tracking"}));
    EXPECT_EQ(modeSeen, NSRunLoopTrackingMode);
    EXPECT_TRUE(inDefault->isValid());
    loop.runOnce(std::chrono::steady_clock::now());
    EXPECT_EQ(fired.back(), "default");
    EXPECT_FALSE(inDefault->isValid() || inTracking->isValid() || inCommon->isValid());
    EXPECT_EQ(loop.currentMode(), NSDefaultRunLoopMode);
}

TEST(NSRunLoop, SteppingTheClockWakesALoopWaitingForATimer) {
    bool fired = false;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(3600, false, [&](NSTimer&) { fired = true; });
    std::thread stepper([] { NSRunLoop::advanceClock(3600); });
    EXPECT_TRUE(runMainRunLoopUntil([&] { return fired; }));
    stepper.join();
}

TEST(NSRunLoop, PerformRequestsRunInOrderInTheirModesUnlessCancelled) {
    NSRunLoop& loop = NSRunLoop::mainRunLoop();
    std::vector<std::string> ran;
    std::uint64_t cancelled = 0;
    std::thread([&] {
        loop.performBlock([&] { ran.push_back("any"); });
        loop.performBlockInModes([&] { ran.push_back("tracking"); }, {NSRunLoopTrackingMode});
        cancelled = loop.performBlockInModes([&] { ran.push_back("cancelled"); }, {NSDefaultRunLoopMode});
        loop.performBlockInModes([&] { ran.push_back("common"); }, {NSRunLoopCommonModes});
    }).join();
    EXPECT_TRUE(loop.cancelPerformRequest(cancelled));
    EXPECT_FALSE(loop.cancelPerformRequest(cancelled));
    loop.runOnce(std::chrono::steady_clock::now());
    EXPECT_EQ(ran, (std::vector<std::string>{"any", "common"}));
    // Only the tracking block is left: a default-mode pass has nothing to wait for.
    EXPECT_FALSE(loop.runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture()));
    EXPECT_TRUE(loop.runModeBeforeDate(NSRunLoopTrackingMode, NSDate::distantFuture()));
    EXPECT_EQ(ran.back(), "tracking");
}

}  // namespace

#include "platform/dispatch/process_end.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/test_support.h"
#include "platform/dispatch/timer_source.h"

using namespace std::chrono_literals;

namespace {

// Exit codes of the child process that ends its dispatch work.
enum EndResult {
    Ended = 0,
    NotIdle = 1,
    RunningBlockCut = 2,
    QueuedBlockStarted = 3,
    FiredAfterTheEnd = 4,
    StartedAfterTheEnd = 5,
    SyncNotRun = 6,
    HeldAtTheLimit = 7,
    ReturnedPastTheLimit = 8,
};

// A block runs, another waits behind it, a timer repeats and a delayed block is due soon: the end waits
// for the running block, and afterwards neither the queued block, the timer, the delayed block nor a
// new block runs.
int endWhileWorkRuns() {
    std::atomic<int> finished{0};
    std::atomic<bool> late{false};
    auto queue = DispatchQueue::create("ending");
    auto started = DispatchSemaphore::create();
    queue->async([&] {
        started->signal();
        // Work that takes a while, so that the end meets it running.
        std::this_thread::sleep_for(50ms);
        ++finished;
    });
    queue->async([&] { ++finished; });
    auto timer = DispatchTimerSource::create(DispatchQueue::create("ticking"));
    std::atomic<int> ticks{0};
    timer->setEventHandler([&] { ++ticks; });
    timer->setTimer(1ms, 1ms, 0ns);
    timer->resume();
    DispatchQueue::global()->after(100ms, [&] { late = true; });
    if (!started->wait(kDeadline)) return RunningBlockCut;
    const bool idle = dispatchFinishProcessWork(kDeadline, HeldAtTheLimit);
    const int finishedAtEnd = finished;
    const int ticksAtEnd = ticks;
    queue->async([&] { late = true; });
    std::this_thread::sleep_for(200ms);
    if (!idle) return NotIdle;
    if (finishedAtEnd == 0) return RunningBlockCut;
    if (finished != 1) return QueuedBlockStarted;
    if (ticks != ticksAtEnd) return FiredAfterTheEnd;
    if (late) return StartedAfterTheEnd;
    return Ended;
}

// A block runs on a serial queue with another queued behind it, and the main queue has a block that
// syncs onto that queue: run by the end, the sync waits for the running block but not for the queued
// one, which never runs, and the end returns.
int endWithASyncBehindAQueuedBlock() {
    DispatchQueue::markMainThread();
    std::atomic<bool> queuedRan{false};
    std::atomic<bool> synced{false};
    auto queue = DispatchQueue::create("ending");
    auto started = DispatchSemaphore::create();
    queue->async([&] {
        started->signal();
        std::this_thread::sleep_for(50ms);
    });
    queue->async([&] { queuedRan = true; });
    DispatchQueue::main()->async([&] { queue->sync([&] { synced = true; }); });
    if (!started->wait(kDeadline)) return RunningBlockCut;
    const bool idle = dispatchFinishProcessWork(kDeadline, HeldAtTheLimit);
    if (!idle) return NotIdle;
    if (!synced) return SyncNotRun;
    if (queuedRan) return QueuedBlockStarted;
    return Ended;
}

// A main-queue block run by the end waits for a block that does not end within the limit: the process
// ends at the limit with the status given.
int endWithAMainBlockHeldPastTheLimit() {
    DispatchQueue::markMainThread();
    auto queue = DispatchQueue::create("held");
    auto started = DispatchSemaphore::create();
    auto never = DispatchSemaphore::create();
    queue->async([&] {
        started->signal();
        never->wait(kDeadline);
    });
    DispatchQueue::main()->async([&] { queue->sync([] {}); });
    if (!started->wait(kDeadline)) return RunningBlockCut;
    dispatchFinishProcessWork(200ms, HeldAtTheLimit);
    return ReturnedPastTheLimit;
}

}  // namespace

TEST(DispatchProcessEnd, FinishesTheWorkersBlocksAndStartsNoneAfter) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(endWhileWorkRuns()), testing::ExitedWithCode(Ended), "");
}

TEST(DispatchProcessEnd, ASyncRunAtTheEndWaitsForNoBlockThatWillNeverRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(endWithASyncBehindAQueuedBlock()), testing::ExitedWithCode(Ended), "");
}

TEST(DispatchProcessEnd, TheLimitHoldsWhileAMainQueueBlockStillWaits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(endWithAMainBlockHeldPastTheLimit()), testing::ExitedWithCode(HeldAtTheLimit),
                "still waits at its limit");
}

#include "app/AssetLibrary/KZImporterClock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/semaphore.h"

namespace {

struct Log {
    void add(const std::string& entry) {
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return entries;
    }
    std::mutex mutex;
    std::vector<std::string> entries;
};

}  // namespace

TEST(KZSteppedImporterClockTest, SteppingRunsWhatFellDueInTimeOrderOnItsQueueAtItsDueTime) {
    auto clock = std::make_shared<KZSteppedImporterClock>(100.0);
    auto queue = DispatchQueue::create("clock-test");
    Log log;
    auto note = [&](const std::string& name) {
        return [&, name] {
            log.add(name + "@" + std::to_string(int(clock->now() * 10)) + (queue->isCurrent() ? "" : " elsewhere"));
        };
    };
    clock->dispatchAfter(2.0, queue, note("b"));
    clock->dispatchAfter(1.0, queue, note("a"));
    clock->dispatchAfter(-5.0, queue, note("now"));
    clock->dispatchAfter(2.0, queue, note("b2"));
    clock->dispatchAfter(9.0, queue, note("late"));
    // Work scheduled by a block inside the step runs in the same step.
    clock->dispatchAfter(1.5, queue, [&] { clock->dispatchAfter(1.0, queue, note("chained")); });

    EXPECT_DOUBLE_EQ(clock->nextDueTime(), 100.0);
    clock->advance(3.0);
    EXPECT_EQ(log.all(), (std::vector<std::string>{"now@1000", "a@1010", "b@1020", "b2@1020", "chained@1025"}));
    EXPECT_DOUBLE_EQ(clock->now(), 103.0);
    EXPECT_EQ(clock->pendingCount(), 1u);
    EXPECT_DOUBLE_EQ(clock->nextDueTime(), 109.0);
    EXPECT_EQ(clock->monotonicMilliseconds(), 103000);

    clock->advance(5.9);
    EXPECT_EQ(log.all().size(), 5u);
    clock->advance(0.1);
    EXPECT_EQ(log.all().back(), "late@1090");
    EXPECT_EQ(clock->pendingCount(), 0u);
    EXPECT_LT(clock->nextDueTime(), 0);
}

TEST(KZSteppedImporterClockTest, ABlockWaitingForTheMainQueueRunsWhileTheMainThreadSteps) {
    auto clock = std::make_shared<KZSteppedImporterClock>();
    auto queue = DispatchQueue::create("clock-test-main");
    bool answered = false;
    clock->dispatchAfter(1.0, queue, [&] {
        auto done = DispatchSemaphore::create();
        DispatchQueue::main()->async([&] {
            answered = true;
            done->signal();
        });
        done->wait(std::chrono::seconds(10));
    });
    clock->advance(1.0);
    EXPECT_TRUE(answered);
}

TEST(KZSteppedImporterClockTest, ASuspendedQueueDoesNotHoldSteppingForEver) {
    auto clock = std::make_shared<KZSteppedImporterClock>();
    clock->setBlockWaitSecs(0.05);
    auto queue = DispatchQueue::create("clock-test-suspended");
    queue->suspend();
    auto ran = DispatchSemaphore::create();
    clock->dispatchAfter(1.0, queue, [&] { ran->signal(); });
    clock->advance(2.0);
    EXPECT_DOUBLE_EQ(clock->now(), 1.0e9 + 2.0);
    EXPECT_EQ(clock->pendingCount(), 0u);
    queue->resume();
    EXPECT_TRUE(ran->wait(std::chrono::seconds(10)));
}

TEST(KZImporterClockTest, TheSystemClockRunsDelayedWorkOnTheQueue) {
    auto clock = KZImporterClock::systemClock();
    auto queue = DispatchQueue::create("clock-test-system");
    auto ran = DispatchSemaphore::create();
    bool onQueue = false;
    const double before = clock->now();
    clock->dispatchAfter(0.01, queue, [&] {
        onQueue = queue->isCurrent();
        ran->signal();
    });
    ASSERT_TRUE(ran->wait(std::chrono::seconds(10)));
    EXPECT_TRUE(onQueue);
    EXPECT_GE(clock->now(), before + 0.01);
}

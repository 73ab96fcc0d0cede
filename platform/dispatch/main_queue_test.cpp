/*
 * Checks that blocks of the main queue, and of queues that target it, run on the thread marked as
 * main. The test thread plays that part: it marks itself, lets other threads post, and drains by
 * hand. The main queue and its wakeup are shared by the whole process, so the fixture empties the
 * one before each test and clears the other after it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/test_support.h"

using namespace std::chrono_literals;

class DispatchMainQueue : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the first mark in a process takes effect, so the assertion below confirms that this
        // thread is the one marked.
        DispatchQueue::markMainThread();
        ASSERT_TRUE(DispatchQueue::isMainThread());
        while (DispatchQueue::drainMainQueue() > 0) {
        }
    }
    // The wakeups capture locals of their test by reference, and a later post must not call one
    // whose locals are gone.
    void TearDown() override { DispatchQueue::setMainQueueWakeup(nullptr); }
};

TEST_F(DispatchMainQueue, BlocksRunOnlyWhenTheMainThreadDrains) {
    std::atomic<int> wakeups{0};
    DispatchQueue::setMainQueueWakeup([&] { ++wakeups; });
    std::vector<int> order;
    std::thread::id ranOn;
    std::thread([&] {
        EXPECT_FALSE(DispatchQueue::isMainThread());
        DispatchQueue::main()->async([&] {
            ranOn = std::this_thread::get_id();
            order.push_back(1);
        });
        DispatchQueue::main()->async([&] { order.push_back(2); });
    }).join();
    // async() calls the wakeup on the posting thread before it returns, so after the join both
    // calls have been counted.
    EXPECT_EQ(wakeups, 2);
    EXPECT_TRUE(DispatchQueue::mainQueueHasWork());
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(DispatchQueue::drainMainQueue(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(DispatchQueue::mainQueueHasWork());
}

TEST_F(DispatchMainQueue, BlocksAddedDuringADrainWaitForTheNext) {
    std::vector<std::string> order;
    DispatchQueuePtr currentInBlock;
    // Starts at a value the nested drain cannot return here, so the 0 expected below shows that
    // the call was made.
    std::size_t nested = 99;
    DispatchQueue::main()->async([&] {
        order.push_back("first");
        currentInBlock = DispatchQueue::current();
        DispatchQueue::main()->async([&] { order.push_back("added"); });
        // A drain inside a drain returns 0 without touching the queue, although "added" is already
        // pending.
        nested = DispatchQueue::drainMainQueue();
    });
    // The number of blocks to run is fixed when the drain starts, here 1, so a block that keeps
    // posting itself cannot hold the main thread in one drain.
    EXPECT_EQ(DispatchQueue::drainMainQueue(), 1u);
    EXPECT_EQ(nested, 0u);
    EXPECT_EQ(currentInBlock, DispatchQueue::main());
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
    EXPECT_EQ(DispatchQueue::drainMainQueue(), 1u);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "added"}));
}

TEST_F(DispatchMainQueue, SuspendedMainQueueRunsNothing) {
    std::atomic<int> wakeups{0};
    DispatchQueue::setMainQueueWakeup([&] { ++wakeups; });
    int ran = 0;
    DispatchQueue::main()->suspend();
    DispatchQueue::main()->async([&] { ++ran; });
    EXPECT_FALSE(DispatchQueue::mainQueueHasWork());
    EXPECT_EQ(DispatchQueue::drainMainQueue(), 0u);
    EXPECT_EQ(ran, 0);
    DispatchQueue::main()->resume();
    // One wakeup came from async(), which calls it even while the queue is suspended, and one from
    // resume(), which found a block pending.
    EXPECT_EQ(wakeups, 2);
    EXPECT_EQ(DispatchQueue::drainMainQueue(), 1u);
    EXPECT_EQ(ran, 1);
}

TEST_F(DispatchMainQueue, AfterOnTheMainQueueWakesTheMainThread) {
    auto woken = DispatchSemaphore::create();
    DispatchQueue::setMainQueueWakeup([&] { woken->signal(); });
    bool ran = false;
    const auto start = std::chrono::steady_clock::now();
    DispatchQueue::main()->after(20ms, [&] { ran = true; });
    // async() queues the block before it calls the wakeup, so once woken the drain below is sure
    // to find it.
    ASSERT_TRUE(waitFor(woken));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    EXPECT_FALSE(ran);
    EXPECT_EQ(DispatchQueue::drainMainQueue(), 1u);
    EXPECT_TRUE(ran);
}

TEST_F(DispatchMainQueue, SyncFromAWorkerRunsOnTheMainThread) {
    std::atomic<bool> finished{false};
    std::thread::id ranOn;
    bool wasCurrent = false;
    DispatchQueue::global()->async([&] {
        DispatchQueue::main()->sync([&] {
            ranOn = std::this_thread::get_id();
            wasCurrent = DispatchQueue::main()->isCurrent();
        });
        finished = true;
    });
    // The worker stays blocked in sync() until this thread runs the block, so waiting for the flag
    // without draining would never end.
    ASSERT_TRUE(drainMainUntil([&] { return finished.load(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(wasCurrent);
}

TEST_F(DispatchMainQueue, SerialQueueTargetingTheMainQueueRunsOnTheMainThread) {
    auto queue = DispatchQueue::create("on main");
    queue->setTarget(DispatchQueue::main());
    std::vector<int> order;
    std::atomic<bool> finished{false};
    std::thread::id ranOn;
    queue->async([&] { order.push_back(1); });
    // The serial queue has put a drain of itself on its target, and that drain is the work seen
    // here.
    EXPECT_TRUE(DispatchQueue::mainQueueHasWork());
    // From a worker the sync waits for the main thread; from the main thread it runs at once,
    // after the queue's earlier blocks.
    DispatchQueue::global()->async([&] {
        queue->sync([&] {
            order.push_back(2);
            ranOn = std::this_thread::get_id();
        });
        finished = true;
    });
    ASSERT_TRUE(drainMainUntil([&] { return finished.load(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    queue->async([&] { order.push_back(3); });
    bool currentInSync = false;
    // On the main thread sync() takes the queue's pending blocks and runs them inline before its
    // own, so 3 comes before 4 without a main-queue drain.
    queue->sync([&] {
        order.push_back(4);
        currentInSync = queue->isCurrent() && DispatchQueue::main()->isCurrent();
    });
    EXPECT_TRUE(currentInSync);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    // The drain scheduled for block 3 is still on the main queue, but sync() has already run that
    // block, so it finds nothing and the order keeps four entries.
    while (DispatchQueue::drainMainQueue() > 0) {
    }
    EXPECT_EQ(order.size(), 4u);
}

TEST_F(DispatchMainQueue, MainQueueIsCurrentOnTheMainThreadOnly) {
    EXPECT_TRUE(DispatchQueue::main()->isCurrent());
    bool onWorker = true;
    // sync() on a global queue runs the block on the calling thread, so current() names the
    // innermost queue even though this is still the main thread.
    DispatchQueue::global()->sync([&] {
        EXPECT_EQ(DispatchQueue::current(), DispatchQueue::global());
    });
    std::thread([&] { onWorker = DispatchQueue::main()->isCurrent(); }).join();
    EXPECT_FALSE(onWorker);
}

/*
 * Tests the operation queue on real worker threads: its width, its order, suspension, cancelling,
 * and operations that finish by themselves. GateOperation holds its worker on a semaphore so that
 * a test can count what runs at once, and ManualOperation lets a test decide when it ends. Blocks
 * here often capture a test's locals by reference, so such a test waits for the queue to empty
 * before it ends.
 */
#include "platform/foundation/ns_operation_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/semaphore.h"

namespace {

using namespace std::chrono_literals;

// Waits (with a deadline) for a condition that other threads make true.
bool eventually(const std::function<bool()>& condition) {
    // A generous limit: it is reached only when the condition stays false, so a passing test does
    // not wait for it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// An operation that blocks in main() until released, recording how many run at once.
class GateOperation : public NSOperation {
public:
    // The counters are held by reference and shared by all operations of a test case, so they must
    // outlive the operations' work.
    GateOperation(std::atomic<int>& running, std::atomic<int>& peak, std::shared_ptr<DispatchSemaphore> gate)
        : running_(running), peak_(peak), gate_(std::move(gate)) {}
    void main() override {
        const int now = ++running_;
        int seen = peak_.load();
        // Raises the peak to now without losing another thread's higher value: a failed exchange
        // reloads seen, so with now 2 and a peak just raised to 3 the loop ends and 3 stays.
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
        }
        ran = true;
        // The time limit lets the worker go even if a failed test never signals the gate.
        gate_->wait(10s);
        --running_;
    }
    std::atomic<bool> ran{false};

private:
    std::atomic<int>& running_;
    std::atomic<int>& peak_;
    std::shared_ptr<DispatchSemaphore> gate_;
};

// A concurrent operation that finishes only when told to, announcing its state changes.
class ManualOperation : public NSOperation {
public:
    bool isConcurrent() const override { return true; }
    // Returns with the operation still executing, so the worker is free again while the queue goes
    // on counting the operation as running.
    void start() override { setExecuting(true); }
    bool isExecuting() const override { return executing_; }
    bool isFinished() const override { return finished_; }
    void setExecuting(bool value) {
        // exchange gives back the old value, so setting the same value twice announces one change.
        // The flag is set before the announcement, and observers that ask already see the new
        // value.
        if (executing_.exchange(value) != value) didChangeValueForKey(NSOperationIsExecutingKey);
    }
    void setFinished(bool value) {
        if (finished_.exchange(value) != value) didChangeValueForKey(NSOperationIsFinishedKey);
    }

private:
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};

TEST(NSOperationQueueTest, RunsNoMoreThanItsWidthAtOnce) {
    struct Case {
        long width;
        int expectedPeak;
    };
    for (const Case& c : {Case{1, 1}, Case{3, 3}}) {
        SCOPED_TRACE(c.width);
        NSOperationQueue queue;
        queue.setMaxConcurrentOperationCount(c.width);
        EXPECT_EQ(queue.maxConcurrentOperationCount(), c.width);
        std::atomic<int> running{0};
        std::atomic<int> peak{0};
        auto gate = DispatchSemaphore::create(0);
        std::vector<std::shared_ptr<GateOperation>> operations;
        // Six operations are more than either width, so some must wait while the gate is shut.
        for (int i = 0; i < 6; ++i) {
            operations.push_back(std::make_shared<GateOperation>(running, peak, gate));
            queue.addOperation(operations.back());
        }
        ASSERT_TRUE(eventually([&] { return running.load() == c.expectedPeak; }));
        // Running and waiting operations both count until they finish.
        EXPECT_EQ(queue.operationCount(), 6u);
        // The semaphore keeps signals that come early, so operations that have not begun yet find
        // theirs when they reach the gate.
        for (int i = 0; i < 6; ++i) gate->signal();
        queue.waitUntilAllOperationsAreFinished();
        // Read after all six have run, so this also catches a moment when more than the width ran
        // while the queue moved on.
        EXPECT_EQ(peak.load(), c.expectedPeak);
        EXPECT_EQ(queue.operationCount(), 0u);
        for (const auto& operation : operations) EXPECT_TRUE(operation->isFinished());
    }
}

TEST(NSOperationQueueTest, OneAtATimeRunsInOrderOfAddition) {
    NSOperationQueue queue;
    queue.setName("com.tessolan.test");
    EXPECT_EQ(queue.name(), "com.tessolan.test");
    queue.setMaxConcurrentOperationCount(1);
    std::mutex mutex;
    std::vector<int> order;
    for (int i = 0; i < 20; ++i) {
        // i is captured by value, since the loop goes on before the block runs.
        queue.addOperationWithBlock([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(NSOperationQueueTest, WaitingOperationsStartByPriorityThenOrderOfAddition) {
    NSOperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    // Suspended while the list is filled; otherwise the first operation could start before those
    // of higher priority were added.
    queue.setSuspended(true);
    std::mutex mutex;
    std::vector<int> order;
    const std::vector<std::pair<int, long>> added{{0, 0}, {1, -8}, {2, 4}, {3, 0}, {4, -4}, {5, 4}};
    for (const auto& [tag, priority] : added) {
        auto operation = NSBlockOperation::blockOperationWithBlock([&, tag = tag] {
            std::lock_guard lock(mutex);
            order.push_back(tag);
        });
        operation->setQueuePriority(priority);
        queue.addOperation(operation);
    }
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    // Priority 4 gives tags 2 and 5 in the order added, then 0 gives 0 and 3, then -4 gives 4 and
    // -8 gives 1.
    EXPECT_EQ(order, (std::vector<int>{2, 5, 0, 3, 4, 1}));
}

TEST(NSOperationQueueTest, SuspendedQueueStartsNothingUntilResumed) {
    NSOperationQueue queue;
    queue.setSuspended(true);
    EXPECT_TRUE(queue.isSuspended());
    std::atomic<bool> ran{false};
    queue.addOperationWithBlock([&] { ran = true; });
    // Something the queue could have started by now: a second queue's operation that has run.
    NSOperationQueue other;
    other.addOperationWithBlock([] {});
    other.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(queue.operations().size(), 1u);
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(ran.load());
}

// A queue that goes away while suspended lets go of what waits in it (nothing could ever start it).
TEST(NSOperationQueueTest, ASuspendedQueueThatGoesAwayLetsGoOfItsWaitingOperations) {
    // A weak pointer watches the operation without keeping it alive; it expires only if the queue
    // and its state have let go.
    std::weak_ptr<NSOperation> waiting;
    {
        NSOperationQueue queue;
        queue.setSuspended(true);
        auto operation = NSBlockOperation::blockOperationWithBlock([] {});
        waiting = operation;
        // At the end of the scope the local pointer goes first, so the queue holds the last
        // reference when its destructor runs.
        queue.addOperation(operation);
    }
    EXPECT_TRUE(waiting.expired());
}

TEST(NSOperationQueueTest, CancelAllStartsWaitingOperationsWithoutRunningTheirWork) {
    NSOperationQueue queue;
    // Suspended so that both operations are still waiting when they are cancelled.
    queue.setSuspended(true);
    std::atomic<int> ran{0};
    auto first = NSBlockOperation::blockOperationWithBlock([&] { ++ran; });
    auto second = NSBlockOperation::blockOperationWithBlock([&] { ++ran; });
    queue.addOperation(first);
    queue.addOperation(second);
    queue.addOperation(first);  // already in the queue
    ASSERT_EQ(queue.operations(), (std::vector<NSOperationPtr>{first, second}));
    queue.cancelAllOperations();
    EXPECT_TRUE(first->isCancelled());
    EXPECT_TRUE(second->isCancelled());
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    // Cancelled operations pass through start without entering main, which is how they become
    // finished and leave the queue with no block run.
    EXPECT_EQ(ran.load(), 0);
    EXPECT_TRUE(first->isFinished());
    EXPECT_TRUE(second->isFinished());
    queue.addOperation(first);  // finished operations are not taken
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(NSOperationQueueTest, ConcurrentOperationStaysUntilItAnnouncesItsEnd) {
    NSOperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    auto manual = std::make_shared<ManualOperation>();
    std::mutex mutex;
    std::vector<std::string> announced;
    // Added before the queue adds its own observer, so it hears the first "isExecuting"
    // announcement too.
    manual->addStateObserver([&](NSOperation&, const std::string& key) {
        std::lock_guard lock(mutex);
        announced.push_back(key);
    });
    std::atomic<bool> nextRan{false};
    queue.addOperation(manual);
    queue.addOperationWithBlock([&] { nextRan = true; });
    // The worker announces the start after setting it: wait for the announcement itself.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return !announced.empty();
    }));
    manual->setExecuting(true);  // unchanged: not announced again
    // With a width of 1 the manual operation still takes the only place, although its start has
    // returned.
    EXPECT_FALSE(nextRan.load());
    EXPECT_EQ(queue.operationCount(), 2u);
    // Finishing alone frees the place; the operation still says it is executing at this point,
    // which the expected order of announcements below shows.
    manual->setFinished(true);
    manual->setExecuting(false);
    manual->waitUntilFinished();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(nextRan.load());
    // The worker also writes this list under the mutex, so it is read under it.
    std::lock_guard lock(mutex);
    EXPECT_EQ(announced, (std::vector<std::string>{"isExecuting", "isFinished", "isExecuting"}));
}

TEST(NSOperationQueueTest, PlainOperationAnnouncesExecutingAndFinished) {
    auto operation = NSBlockOperation::blockOperationWithBlock([] {});
    std::vector<std::pair<std::string, bool>> seen;
    operation->addStateObserver([&](NSOperation& changed, const std::string& key) {
        // Reads the state during the announcement, which shows that the flags are set before
        // observers are told.
        seen.emplace_back(key, key == NSOperationIsFinishedKey ? changed.isFinished() : changed.isExecuting());
    });
    operation->start();
    operation->start();  // a finished operation does not start again
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{
                        {"isExecuting", true}, {"isExecuting", false}, {"isFinished", true}}));
}

}  // namespace

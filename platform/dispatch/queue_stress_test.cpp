/*
 * Puts six queues under a random mix of async, sync and barrier calls from four threads and checks
 * that no promised exclusion or order is lost. Three of the queues target one serial queue, and
 * another serial queue targets a concurrent one. The blocks judge themselves through shared atomic
 * counters while they run. The test reads the verdicts once a count of outstanding blocks has
 * dropped to zero and signalled a semaphore.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/test_support.h"

namespace {

// Counts the blocks inside one serial context; more than one at a time is a fault.
struct Exclusive {
    std::atomic<int> inside{0};
    // Never cleared, so a single overlap at any moment survives until the check at the end.
    std::atomic<bool> overlapped{false};
    void enter() {
        // fetch_add returns the count before the call: a block entering alone gets 0, a second one
        // entering before the first has left gets 1.
        if (inside.fetch_add(1) != 0) overlapped = true;
    }
    void leave() { inside.fetch_sub(1); }
};

}  // namespace

TEST(DispatchQueueStress, MixedAsyncSyncAndBarriersKeepSerialisationAndOrder) {
    auto root = DispatchQueue::create("root");
    auto first = DispatchQueue::create("first");
    auto second = DispatchQueue::create("second");
    auto concurrentOnRoot = DispatchQueue::create("concurrent on root", DispatchQueue::Kind::Concurrent);
    auto concurrent = DispatchQueue::create("concurrent", DispatchQueue::Kind::Concurrent);
    auto onConcurrent = DispatchQueue::create("serial on concurrent");
    first->setTarget(root);
    second->setTarget(root);
    // Blocks of this concurrent queue also run one at a time, since they pass through the serial
    // root; that is why they may enter rootContext.
    concurrentOnRoot->setTarget(root);
    onConcurrent->setTarget(concurrent);

    Exclusive rootContext, firstContext, onConcurrentContext;
    std::atomic<int> concurrentRunning{0};
    std::atomic<bool> barrierOverlapped{false};

    constexpr int kProducers = 4;
    constexpr int kOperations = 400;
    std::vector<std::vector<int>> firstOrder(kProducers);
    std::atomic<int> outstanding{1};  // the producers' own share, dropped once they are done
    auto allDone = DispatchSemaphore::create();
    auto finishOne = [&] {
        // Exactly one caller sees the old value 1, so the semaphore is signalled once.
        if (outstanding.fetch_sub(1) == 1) allDone->signal();
    };

    std::vector<std::thread> producers;
    for (int producer = 0; producer < kProducers; ++producer) {
        producers.emplace_back([&, producer] {
            std::mt19937 random(producer);
            for (int operation = 0; operation < kOperations; ++operation) {
                const bool wait = random() % 4 == 0;
                // Counted before the submission, because the block may finish before the
                // submitting call returns.
                outstanding.fetch_add(1);
                std::function<void()> block;
                DispatchQueuePtr queue;
                bool barrier = false;
                switch (random() % 5) {
                case 0:
                    queue = first;
                    block = [&, producer, operation] {
                        firstContext.enter();
                        rootContext.enter();
                        // Needs no lock: the queue is serial, and the outer vector keeps its size.
                        firstOrder[producer].push_back(operation);
                        rootContext.leave();
                        firstContext.leave();
                        finishOne();
                    };
                    break;
                case 1:
                    queue = random() % 2 ? second : root;
                    block = [&] {
                        rootContext.enter();
                        rootContext.leave();
                        finishOne();
                    };
                    break;
                case 2:
                    queue = concurrentOnRoot;
                    block = [&] {
                        rootContext.enter();
                        rootContext.leave();
                        finishOne();
                    };
                    break;
                case 3:
                    queue = concurrent;
                    barrier = random() % 3 == 0;
                    block = [&, barrier] {
                        const int running = concurrentRunning.fetch_add(1);
                        // Only a barrier judges the count, since a plain block may rightly find
                        // others running.
                        if (barrier && running != 0) barrierOverlapped = true;
                        concurrentRunning.fetch_sub(1);
                        finishOne();
                    };
                    break;
                default:
                    queue = onConcurrent;
                    block = [&] {
                        onConcurrentContext.enter();
                        onConcurrentContext.leave();
                        finishOne();
                    };
                    break;
                }
                if (wait) {
                    barrier ? queue->barrierSync(std::move(block)) : queue->sync(std::move(block));
                } else {
                    barrier ? queue->barrierAsync(std::move(block)) : queue->async(std::move(block));
                }
            }
        });
    }
    for (auto& producer : producers) producer.join();
    // Drops the producers' share after the joins; without that share the count could touch zero
    // between two submissions and signal too early.
    finishOne();
    ASSERT_TRUE(allDone->wait(kDeadline));
    EXPECT_FALSE(rootContext.overlapped);
    EXPECT_FALSE(firstContext.overlapped);
    EXPECT_FALSE(onConcurrentContext.overlapped);
    EXPECT_FALSE(barrierOverlapped);
    for (const auto& order : firstOrder) {
        // The numbers rise but have gaps, such as 3, 7, 12, because the other operations went to
        // other queues.
        for (size_t index = 1; index < order.size(); ++index) EXPECT_LT(order[index - 1], order[index]);
    }
}

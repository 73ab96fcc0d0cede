/*
 * Checks how queues behave when they pass their work on to a target queue: order and exclusion,
 * lookup of specific values, isCurrent(), nested sync, suspension and cycles. Blocks record what
 * they see in locals captured by reference. Each test therefore waits, by a sync or a semaphore,
 * until its blocks are done before it compares them. The last test covers current() on the main
 * thread, a plain thread and nested queues.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/test_support.h"

namespace {

// Only the addresses of these two serve as keys, so their contents do not matter, but they must be
// distinct objects.
char kKey = 0;
char kOtherKey = 0;

std::shared_ptr<void> specific(int value) {
    // The shared_ptr<void> still deletes an int, because make_shared<int> fixed the deleter before
    // the type was dropped.
    return std::make_shared<int>(value);
}

int valueOf(void* specific) {
    // Stands for "no value" as -1, which none of the tests stores.
    return specific ? *static_cast<int*>(specific) : -1;
}

}  // namespace

TEST(DispatchTargetQueue, QueuesTargetingOneSerialQueueRunOneAtATimeInEachOrder) {
    auto target = DispatchQueue::create("target");
    auto first = DispatchQueue::create("first");
    auto second = DispatchQueue::create("second");
    first->setTarget(target);
    second->setTarget(target);
    EXPECT_EQ(first->target(), target);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> firstSeen, secondSeen, targetSeen;
    auto run = [&](std::vector<int>& seen, int index) {
        // fetch_add returns the count before the addition, so anything but 0 means another block
        // was inside at that moment. The push_back below has no lock and relies on the same
        // exclusion.
        if (inside.fetch_add(1) != 0) overlapped = true;
        seen.push_back(index);
        inside.fetch_sub(1);
    };
    for (int index = 0; index < 300; ++index) {
        // The index is captured by value because the loop variable has moved on by the time the
        // block runs.
        first->async([&, index] { run(firstSeen, index); });
        second->async([&, index] { run(secondSeen, index); });
        target->async([&, index] { run(targetSeen, index); });
    }
    // Each sync waits for the blocks queued earlier on its own queue, so all three are needed
    // before the vectors are read.
    target->sync([] {});
    first->sync([] {});
    second->sync([] {});
    EXPECT_FALSE(overlapped);
    for (const auto* seen : {&firstSeen, &secondSeen, &targetSeen}) {
        ASSERT_EQ(seen->size(), 300u);
        for (int index = 0; index < 300; ++index) EXPECT_EQ((*seen)[index], index);
    }
}

TEST(DispatchTargetQueue, ConcurrentQueueTargetingASerialQueueRunsSerially) {
    auto target = DispatchQueue::create("target");
    auto concurrent = DispatchQueue::create("concurrent", DispatchQueue::Kind::Concurrent);
    concurrent->setTarget(target);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    for (int index = 0; index < 200; ++index) {
        concurrent->async([&] {
            if (inside.fetch_add(1) != 0) overlapped = true;
            inside.fetch_sub(1);
        });
    }
    // The barrier waits for the 200 blocks queued before it, so overlapped is final and the
    // captured locals are no longer in use.
    concurrent->barrierSync([] {});
    EXPECT_FALSE(overlapped);
}

TEST(DispatchTargetQueue, SpecificValuesAreFoundAlongTheTargetChain) {
    auto root = DispatchQueue::create("root");
    auto middle = DispatchQueue::create("middle");
    auto leaf = DispatchQueue::create("leaf");
    middle->setTarget(root);
    leaf->setTarget(middle);
    root->setSpecific(&kKey, specific(1));
    root->setSpecific(&kOtherKey, specific(10));
    middle->setSpecific(&kKey, specific(2));

    // Asking a queue directly looks at that queue alone: leaf has no value of its own, though
    // middle and root do.
    EXPECT_EQ(valueOf(leaf->getSpecific(&kKey)), -1);
    EXPECT_EQ(valueOf(middle->getSpecific(&kKey)), 2);
    // The test thread runs no block of these queues here, so there is no chain to search.
    EXPECT_EQ(valueOf(DispatchQueue::getCurrentSpecific(&kKey)), -1);

    int inLeaf = 0, otherInLeaf = 0, inRoot = 0;
    leaf->sync([&] {
        // The search starts at leaf and takes the nearest value: middle's 2 hides root's 1. The
        // other key is set only on root, so it is found two steps up as 10.
        inLeaf = valueOf(DispatchQueue::getCurrentSpecific(&kKey));
        otherInLeaf = valueOf(DispatchQueue::getCurrentSpecific(&kOtherKey));
    });
    root->sync([&] { inRoot = valueOf(DispatchQueue::getCurrentSpecific(&kKey)); });
    EXPECT_EQ(inLeaf, 2);
    EXPECT_EQ(otherInLeaf, 10);
    EXPECT_EQ(inRoot, 1);

    auto done = DispatchSemaphore::create();
    int asyncInLeaf = 0;
    leaf->async([&] {
        asyncInLeaf = valueOf(DispatchQueue::getCurrentSpecific(&kKey));
        done->signal();
    });
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(asyncInLeaf, 2);

    // Setting null removes middle's value, so the same lookup from leaf now goes on to root and
    // finds 1.
    middle->setSpecific(&kKey, nullptr);
    leaf->sync([&] { inLeaf = valueOf(DispatchQueue::getCurrentSpecific(&kKey)); });
    EXPECT_EQ(inLeaf, 1);
}

TEST(DispatchTargetQueue, IsCurrentHoldsThroughTargetsAndNestedSync) {
    auto target = DispatchQueue::create("target");
    auto queue = DispatchQueue::create("queue");
    auto other = DispatchQueue::create("other");
    queue->setTarget(target);
    EXPECT_FALSE(queue->isCurrent());
    EXPECT_FALSE(target->isCurrent());

    struct Seen {
        bool queue = false, target = false, other = false;
        DispatchQueuePtr current;
    };
    Seen inQueue, inNested;
    auto done = DispatchSemaphore::create();
    queue->async([&] {
        inQueue = {queue->isCurrent(), target->isCurrent(), other->isCurrent(), DispatchQueue::current()};
        // The outer block is still running during this sync, so queue and target remain current
        // along with other. current() names only the innermost, which is other.
        other->sync([&] {
            inNested = {queue->isCurrent(), target->isCurrent(), other->isCurrent(), DispatchQueue::current()};
        });
        done->signal();
    });
    ASSERT_TRUE(waitFor(done));
    EXPECT_TRUE(inQueue.queue);
    EXPECT_TRUE(inQueue.target);
    EXPECT_FALSE(inQueue.other);
    EXPECT_EQ(inQueue.current, queue);
    EXPECT_TRUE(inNested.queue);
    EXPECT_TRUE(inNested.target);
    EXPECT_TRUE(inNested.other);
    EXPECT_EQ(inNested.current, other);

    // The starting values are the opposite of what is expected, so a block that did not run would
    // fail both checks.
    bool targetInsideTargetSync = false, queueInsideTargetSync = true;
    target->sync([&] {
        targetInsideTargetSync = target->isCurrent();
        // The relation goes one way: work on queue also holds its target, but work put straight on
        // target does not hold queue.
        queueInsideTargetSync = queue->isCurrent();
    });
    EXPECT_TRUE(targetInsideTargetSync);
    EXPECT_FALSE(queueInsideTargetSync);
}

TEST(DispatchTargetQueue, SyncOntoAQueueAlreadyHeldRunsAtOnce) {
    auto target = DispatchQueue::create("target");
    auto queue = DispatchQueue::create("queue");
    auto other = DispatchQueue::create("other");
    queue->setTarget(target);
    auto done = DispatchSemaphore::create();
    std::vector<std::string> order;
    target->async([&] {
        order.push_back("target");
        // The queue's only ancestor is held by this thread: its sync cannot wait for it.
        queue->sync([&] {
            order.push_back("queue inside target");
            // Each of these syncs has to run in place. If one queued its block and waited, it
            // would wait for the block it is called from, and done would not be signalled before
            // the deadline.
            queue->sync([&] { order.push_back("queue inside queue"); });
            target->sync([&] { order.push_back("target inside queue"); });
        });
        // Nested in another queue's sync work the target is still held.
        other->sync([&] { target->sync([&] { order.push_back("target inside other"); }); });
        done->signal();
    });
    ASSERT_TRUE(waitFor(done));
    // Since each nested block runs at the point of its call, the order of the entries is simply
    // the order of the calls.
    EXPECT_EQ(order, (std::vector<std::string>{"target", "queue inside target", "queue inside queue",
                                               "target inside queue", "target inside other"}));
}

TEST(DispatchTargetQueue, SyncThroughASerialTargetWaitsForTheTargetsBlocks) {
    auto target = DispatchQueue::create("target");
    auto queue = DispatchQueue::create("queue");
    queue->setTarget(target);
    auto gate = DispatchSemaphore::create();
    std::atomic<bool> targetBlockDone{false};
    target->async([&] {
        // Holds the target for about 20 ms, until the global queue signals. The deadline frees the
        // target even if that signal does not come.
        gate->wait(kDeadline);
        targetBlockDone = true;
    });
    DispatchQueue::global()->after(std::chrono::milliseconds(20), [&] { gate->signal(); });
    bool sawDone = false;
    // The queue itself is empty, so only passing through the target can make this sync wait.
    // Reading false would mean that it ran beside the target's block.
    queue->sync([&] { sawDone = targetBlockDone; });
    EXPECT_TRUE(sawDone);
}

TEST(DispatchTargetQueue, SuspendingTheTargetHoldsTheQueuesBlocks) {
    auto target = DispatchQueue::create("target");
    auto queue = DispatchQueue::create("queue");
    queue->setTarget(target);
    std::atomic<int> ran{0};
    target->suspend();
    queue->async([&] { ++ran; });
    auto probe = DispatchSemaphore::create();
    DispatchQueue::global()->async([&] { probe->signal(); });
    // The probe shows that blocks on the global queue do get to run, so ran staying at 0 is due to
    // the suspended target.
    ASSERT_TRUE(waitFor(probe));
    EXPECT_EQ(ran, 0);
    target->resume();
    queue->sync([] {});
    EXPECT_EQ(ran, 1);
}

TEST(DispatchTargetQueue, SetTargetRefusesCycles) {
    auto first = DispatchQueue::create("first");
    auto second = DispatchQueue::create("second");
    second->setTarget(first);
    first->setTarget(second);
    // second already leads to first, so the request would close a loop. It is ignored and first
    // keeps the target it was created with, the global queue.
    EXPECT_EQ(first->target(), DispatchQueue::global());
    // A queue as its own target is the shortest cycle and is refused in the same way.
    first->setTarget(first);
    EXPECT_EQ(first->target(), DispatchQueue::global());
}

TEST(DispatchCurrentQueue, CurrentNamesTheInnermostQueue) {
    DispatchQueue::markMainThread();
    EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main());
    // Starts as the main queue so that the null checked below must have been written by the
    // thread.
    DispatchQueuePtr onPlainThread = DispatchQueue::main();
    std::thread([&] { onPlainThread = DispatchQueue::current(); }).join();
    EXPECT_EQ(onPlainThread, nullptr);

    auto global = DispatchQueue::global(DispatchQueue::Priority::Low);
    auto queue = DispatchQueue::create("queue", DispatchQueue::Kind::Concurrent);
    auto done = DispatchSemaphore::create();
    DispatchQueuePtr inGlobal, inQueue, afterSync;
    global->async([&] {
        inGlobal = DispatchQueue::current();
        queue->sync([&] { inQueue = DispatchQueue::current(); });
        // Shows that leaving the sync brings back the outer queue, and does not leave the inner
        // one or null as current.
        afterSync = DispatchQueue::current();
        done->signal();
    });
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(inGlobal, global);
    EXPECT_EQ(inQueue, queue);
    EXPECT_EQ(afterSync, global);
    EXPECT_EQ(queue->label(), "queue");
}

/*
 * Exercises groups, semaphores and once tokens with real threads and short timeouts. Semaphores
 * act as gates that hold members back or report that a thread has reached a point, so most checks
 * do not depend on scheduling. Results written on other threads are read only after a join or a
 * wait that orders them. Waits that should succeed are bounded by kDeadline, so a failure shows up
 * as a false result instead of a hang.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dispatch/group.h"
#include "platform/dispatch/once.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/test_support.h"

using namespace std::chrono_literals;

TEST(DispatchGroup, WaitTimesOutWhileMembersRunAndSucceedsOnceTheyLeave) {
    auto group = DispatchGroup::create();
    auto queue = DispatchQueue::create("group", DispatchQueue::Kind::Concurrent);
    auto release = DispatchSemaphore::create();
    std::atomic<int> ran{0};
    for (int member = 0; member < 4; ++member) {
        group->async(queue, [&] {
            release->wait(kDeadline);
            ++ran;
        });
    }
    // The four members are held at the release semaphore, so the count is 4 and a zero timeout
    // reports false without blocking.
    EXPECT_FALSE(group->wait(0ns));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(group->wait(20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    for (int member = 0; member < 4; ++member) release->signal();
    EXPECT_TRUE(group->wait(kDeadline));
    // async() leaves only after its block returns, so a successful wait means all four increments
    // have been made.
    EXPECT_EQ(ran, 4);
    EXPECT_TRUE(group->wait(0ns));
    EXPECT_TRUE(group->wait(std::nullopt));
}

TEST(DispatchGroup, NotifyRunsOnItsQueueAfterEveryMemberLeft) {
    auto group = DispatchGroup::create();
    auto queue = DispatchQueue::create("notify");
    auto done = DispatchSemaphore::create();
    std::atomic<int> left{0};
    int leftWhenNotified = -1;
    bool onQueue = false;
    group->enter();
    group->enter();
    group->notify(queue, [&] {
        leftWhenNotified = left;
        onQueue = queue->isCurrent();
        done->signal();
    });
    // Two enters are outstanding, so the block is only stored in the group and cannot have
    // signalled yet.
    EXPECT_FALSE(done->wait(0ns));
    std::thread([&] {
        // Raised before each leave(), so a block submitted by the second leave reads 2, while one
        // submitted too early, by the first, could read 1.
        ++left;
        group->leave();
        ++left;
        group->leave();
    }).join();
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(leftWhenNotified, 2);
    EXPECT_TRUE(onQueue);

    bool ranOnEmpty = false;
    // The count is back at zero, so notify() submits this block directly instead of storing it for
    // a later leave.
    group->notify(queue, [&] {
        ranOnEmpty = true;
        done->signal();
    });
    ASSERT_TRUE(waitFor(done));
    EXPECT_TRUE(ranOnEmpty);
}

TEST(DispatchGroup, WaiterSeesTheGroupEmptyEvenIfItRefillsAtOnce) {
    auto group = DispatchGroup::create();
    group->enter();
    auto waiting = DispatchSemaphore::create();
    std::atomic<bool> result{false};
    std::thread waiter([&] {
        waiting->signal();
        result = group->wait(kDeadline);
    });
    ASSERT_TRUE(waitFor(waiting));
    auto refilled = DispatchSemaphore::create();
    // The delay gives the waiter time to block before the count goes 1, 0, 1. By the time it wakes
    // the group may have a member again, and its wait must still succeed.
    DispatchQueue::global()->after(20ms, [&] {
        group->leave();
        group->enter();
        refilled->signal();
    });
    waiter.join();
    EXPECT_TRUE(result);
    // The waiter can return between the leave() and the enter() of the delayed block, which uses
    // locals by reference, so the test waits for that block's last step.
    ASSERT_TRUE(waitFor(refilled));
    group->leave();
}

TEST(DispatchSemaphore, ZeroOrNegativeTimeoutOnlyTests) {
    struct Case {
        long value;
        std::chrono::nanoseconds timeout;
        bool obtained;
    };
    // A timeout that has already passed still takes a count that is there: value 2 with -5ms
    // succeeds, while 0 and -1 fail at once.
    const Case cases[] = {{0, 0ns, false}, {1, 0ns, true}, {0, -5ms, false}, {2, -5ms, true}, {-1, 0ns, false}};
    for (const Case& test : cases) {
        auto semaphore = DispatchSemaphore::create(test.value);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(semaphore->wait(test.timeout), test.obtained) << "value " << test.value;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
}

TEST(DispatchSemaphore, TimedWaitFailsAfterTheTimeoutAndCountsAreKept) {
    auto semaphore = DispatchSemaphore::create(2);
    EXPECT_TRUE(semaphore->wait(0ns));
    EXPECT_TRUE(semaphore->wait(std::nullopt));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore->wait(20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    // Two takes brought the value from 2 to 0 and the timed-out wait took nothing. These signals
    // find no waiter, so they return false and bring it back to 2: the next two waits succeed and
    // the third fails.
    EXPECT_FALSE(semaphore->signal());
    EXPECT_FALSE(semaphore->signal());
    EXPECT_TRUE(semaphore->wait(0ns));
    EXPECT_TRUE(semaphore->wait(0ns));
    EXPECT_FALSE(semaphore->wait(0ns));
}

TEST(DispatchSemaphore, SignalWakesAWaiterAndSaysSo) {
    auto semaphore = DispatchSemaphore::create();
    auto waiting = DispatchSemaphore::create();
    std::atomic<bool> obtained{false};
    std::thread waiter([&] {
        waiting->signal();
        obtained = semaphore->wait(kDeadline);
    });
    ASSERT_TRUE(waitFor(waiting));
    // The waiter may not block yet: signal until one signal reports the woken waiter.
    bool woke = false;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!woke && std::chrono::steady_clock::now() < deadline) {
        woke = semaphore->signal();
        if (!woke) {
            EXPECT_TRUE(semaphore->wait(0ns));
            std::this_thread::yield();
        }
    }
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_TRUE(obtained);
    // The signal that woke the waiter was used up by it, so no count is left over.
    EXPECT_FALSE(semaphore->wait(0ns));
}

TEST(DispatchOnce, RunsTheBlockOnceAcrossThreads) {
    DispatchOnceToken token;
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread) {
        threads.emplace_back([&] { dispatchOnce(token, [&] { ++runs; }); });
    }
    for (auto& thread : threads) thread.join();
    // The token was used up by the eight threads, so this ninth call runs nothing, although it
    // passes a new lambda.
    dispatchOnce(token, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(DispatchSemaphore, HugeTimeoutWaitsInsteadOfOverflowing) {
    auto semaphore = DispatchSemaphore::create();
    std::atomic<bool> obtained{false};
    // Added to a positive clock reading, max() exceeds the range of the nanosecond count, so a
    // plain sum could give a deadline in the past and end the wait at once.
    std::thread waiter([&] { obtained = semaphore->wait(std::chrono::nanoseconds::max()); });
    // The waiter either still waits (then it is woken) or has already given up (the fault).
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!semaphore->signal() && std::chrono::steady_clock::now() < deadline) {
        semaphore->wait(0ns);
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_TRUE(obtained);
}

/*
 * Exercises the small threading and bookkeeping helpers: queue names, main thread check,
 * semaphore, blocking execution, run-once tokens, blocking queue, weak container and timer.
 * Several tests hand a result from a worker to the test thread through a promise or a join, which
 * also orders the memory accesses. Some waits have a time limit, so a deadlock shows as a failure
 * instead of a hang. The run-once test simulates a second launch by resetting the user defaults
 * between two instances.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/ApplicationSupport/KZBlockingExecution.h"
#include "app/ApplicationSupport/KZBlockingQueue.h"
#include "app/ApplicationSupport/KZMainThread.h"
#include "app/ApplicationSupport/KZOnce.h"
#include "app/ApplicationSupport/KZPerformanceTimer.h"
#include "app/ApplicationSupport/KZProcessorCount.h"
#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/ApplicationSupport/KZWeakContainer.h"
#include "platform/foundation/ns_thread.h"
#include "tests/support/temporary_home.h"

namespace {

TEST(KZQueueNames, PrefixThenSuffixWithNothingBetween) {
    EXPECT_EQ(KZDispatchQueueNameWithSuffix("KZMediaLibraryFetchQueue"), "com.tessolan.KZMediaLibraryFetchQueue");
    EXPECT_EQ(KZThreadNameWithSuffix("KZFFmpegDemuxer"), "com.tessolan.KZFFmpegDemuxer");
    // An empty suffix leaves the bare prefix, its trailing dot included.
    EXPECT_EQ(KZDispatchQueueNameWithSuffix(""), "com.tessolan.");
}

TEST(KZMainThread, RecordsTheCallingThread) {
    KZStoreMainThreadInfo();
    EXPECT_TRUE(KZOnMainThread());
    bool other = true;
    // Joining before the check makes the worker's write to other visible here.
    std::thread([&] { other = KZOnMainThread(); }).join();
    EXPECT_FALSE(other);
}

TEST(KZDispatchSemaphore, ZeroTimeoutOnlyTests) {
    auto semaphore = KZDispatchSemaphore::dispatchSemaphore();
    EXPECT_FALSE(semaphore->waitWithTimeoutInSeconds(0));
    EXPECT_FALSE(semaphore->waitWithTimeoutInSeconds(-1));
    EXPECT_FALSE(semaphore->waitWithTimeoutInSeconds(0.001));
    // False because nobody was waiting, but the count still rises to 1, which the next
    // zero-timeout wait takes.
    EXPECT_FALSE(semaphore->signal());
    EXPECT_TRUE(semaphore->waitWithTimeoutInSeconds(0));
    // An initial value of 2 lets two waits through without a signal; the third finds the count at
    // 0.
    auto counted = KZDispatchSemaphore::dispatchSemaphoreWithValue(2);
    EXPECT_TRUE(counted->waitWithTimeoutInSeconds(0));
    EXPECT_TRUE(counted->waitWithTimeoutInSeconds(0));
    EXPECT_FALSE(counted->waitWithTimeoutInSeconds(0));
}

TEST(KZDispatchSemaphore, SignalWakesAWaiter) {
    auto semaphore = KZDispatchSemaphore::dispatchSemaphore();
    std::promise<bool> woken;
    std::thread waiter([&] { woken.set_value(semaphore->waitWithTimeoutInSeconds(30)); });
    // Works in either order: if the signal comes before the wait, the raised count lets the waiter
    // straight through.
    semaphore->signal();
    EXPECT_TRUE(woken.get_future().get());
    waiter.join();
}

TEST(KZBlockingExecution, RunsAtOnceWhenAlreadyOnTheQueueEvenThroughATarget) {
    auto target = DispatchQueue::create(KZDispatchQueueNameWithSuffix("test.target"));
    auto inner = DispatchQueue::create(KZDispatchQueueNameWithSuffix("test.inner"));
    // Work on inner now also counts as running on target, so a blocking call to either from inside
    // inner must run in place; waiting for the queue would deadlock.
    inner->setTarget(target);
    std::promise<int> result;
    inner->async([&] {
        int value = 0;
        KZExecuteBlockOnDispatchQueue(inner, [&] { value += 1; });
        KZExecuteBlockOnDispatchQueue(target, [&] { value += 10; });
        result.set_value(value);
    });
    auto future = result.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "deadlocked";
    // Both blocks ran: 1 + 10.
    EXPECT_EQ(future.get(), 11);

    auto other = DispatchQueue::create("other");
    bool ranOnOther = false;
    // Called from outside the queue, the block is moved onto it, and the call returns after it has
    // run.
    KZExecuteBlockOnDispatchQueue(other, [&] { ranOnOther = other->isCurrent(); });
    EXPECT_TRUE(ranOnOther);
}

TEST(KZBlockingExecution, WaitsForTheSemaphoreTheCompletionSignals) {
    std::atomic<int> steps{0};
    KZExecuteBlockAndWaitForSemaphore([&](const KZDispatchSemaphorePtr& s) {
        // The semaphore is captured by value so it stays alive until signalled. Capturing steps by
        // reference is fine because the caller blocks until then.
        DispatchQueue::global()->async([&, s] {
            steps = 1;
            s->signal();
        });
    });
    EXPECT_EQ(steps, 1);
    auto queue = DispatchQueue::create("wait.queue");
    KZExecuteBlockOnDispatchQueueAndWaitForSemaphore(queue, [&](const KZDispatchSemaphorePtr& s) {
        EXPECT_TRUE(queue->isCurrent());
        DispatchQueue::global()->async([&, s] {
            steps = 2;
            s->signal();
        });
    });
    EXPECT_EQ(steps, 2);
}

// Modes 1, 2 and 4 multiply the core count, -1 passes through unchanged, and other values such as
// 5, 0 or -2 fall back to a width of 1.
TEST(KZProcessorCount, ModesToQueueWidths) {
    int cores = KZGetCPUCoreCount();
    EXPECT_GE(cores, 1);
    struct Case {
        int mode;
        int width;
    } cases[] = {{1, cores}, {2, 2 * cores}, {4, 4 * cores}, {5, 1}, {0, 1}, {-1, -1}, {-2, 1}};
    for (const auto& c : cases) EXPECT_EQ(KZMaximumConcurrentOperationCountForMode(c.mode), c.width) << c.mode;
}

TEST(KZOnce, RunsOnceAcrossLaunchesUnlessForced) {
    // A home of its own, so tokens saved by earlier runs cannot make the first block count as
    // already executed.
    TemporaryHome home("once");
    int runs = 0;
    {
        auto settings = std::make_shared<KZApplicationSettings>(NSUserDefaults::standardUserDefaults(), ValueDictionary{});
        KZOnce once(settings);
        once.executeBlock([&] { ++runs; }, "videosTabDisplayed");
        once.executeBlock([&] { ++runs; }, "videosTabDisplayed");
        // An empty token does not run its block, so three calls leave runs at 1.
        once.executeBlock([&] { ++runs; }, "");
    }
    EXPECT_EQ(runs, 1);
    NSUserDefaults::resetStandardUserDefaults();  // a new launch reads the saved file
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto settings = std::make_shared<KZApplicationSettings>(defaults, ValueDictionary{});
    KZOnce once(settings);
    once.executeBlock([&] { ++runs; }, "videosTabDisplayed");
    EXPECT_EQ(runs, 1);

    // A forced token runs its block although it is recorded as executed: runs goes from 1 to 2.
    // The null block after it is ignored.
    defaults->registerDefaults({{"forcedOnceTokens.videosTabDisplayed", Value(true)}});
    once.executeBlock([&] { ++runs; }, "videosTabDisplayed");
    once.executeBlock(nullptr, "videosTabDisplayed");
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(once.isExecuted("videosTabDisplayed"));

    // resetToken takes the full settings key, so the bare token name clears nothing; the prefixed
    // key below does.
    once.resetToken("videosTabDisplayed", false);
    EXPECT_TRUE(once.isExecuted("videosTabDisplayed"));
    once.resetToken("executedOnceTokens.videosTabDisplayed", false);
    EXPECT_FALSE(once.isExecuted("videosTabDisplayed"));
}

TEST(KZBlockingQueue, FifoAndCancelledReaders) {
    KZBlockingQueue queue;
    auto a = std::make_shared<NSObject>(), b = std::make_shared<NSObject>();
    queue.addObject(a);
    queue.addObject(b);
    EXPECT_EQ(queue.count(), 2u);
    // Peeking leaves the object in place, so the next firstObject() still returns a.
    EXPECT_EQ(queue.peekFirstObject(), a);
    EXPECT_EQ(queue.firstObject(), a);
    EXPECT_EQ(queue.firstObject(), b);

    std::promise<NSObjectPtr> received;
    // The queue is empty here, so the reader blocks until c is added, or takes it at once if it
    // starts later.
    auto reader = NSThread::detachNewThreadWithBlock([&] { received.set_value(queue.firstObject()); });
    auto c = std::make_shared<NSObject>();
    queue.addObject(c);
    auto future = received.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), c);

    std::promise<NSObjectPtr> cancelledRead;
    NSThread::detachNewThreadWithBlock([&] {
        // Cancelled before it reads, so the empty queue gives it null instead of blocking it for
        // good. The queue stays usable for other readers.
        NSThread::currentThread()->cancel();
        cancelledRead.set_value(queue.firstObject());
    });
    EXPECT_EQ(cancelledRead.get_future().get(), nullptr);
    queue.addObject(a);
    EXPECT_EQ(queue.firstObject(), a);
}

TEST(KZWeakContainer, ReadsNullOnceTheObjectIsGone) {
    auto object = std::make_shared<NSObject>();
    auto box = KZWeakContainer::weakContainerWithObject(object);
    EXPECT_EQ(box->containedObject(), object);
    EXPECT_FALSE(box->isEmpty());
    EXPECT_NE(box->description().find("KZWeakContainer["), std::string::npos);
    // Drops the last strong reference; the container does not keep the object alive.
    object.reset();
    EXPECT_EQ(box->containedObject(), nullptr);
    EXPECT_TRUE(box->isEmpty());
}

TEST(KZPerformanceTimer, MeasuresMilliseconds) {
    KZPerformanceTimer_Initialize();
    KZPerformanceTimer timer;
    KZPerformanceTimer_Restart(&timer);
    EXPECT_TRUE(timer.running);
    std::uint64_t elapsed = KZPerformanceTimer_Stop(&timer);
    EXPECT_FALSE(timer.running);
    // The timer stores the low 32 bits of the 64-bit value that Stop returns.
    EXPECT_EQ(timer.elapsed, static_cast<std::uint32_t>(elapsed));
    EXPECT_LT(elapsed, 10000u);
}

}  // namespace

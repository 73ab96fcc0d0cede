/*
 * Checks the timer source against real time on real queues: repeating and one-shot fires,
 * suspension, merging and cancellation. Handlers count their runs and signal semaphores that the
 * test thread waits on. To show that a fire did not come, a test puts a probe block on the timer's
 * own queue some time later and reads the counts once the probe has run.
 */
#include "platform/dispatch/timer_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/test_support.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The third run cancels from inside the handler, so this also covers a cancel() that cannot wait
// for the handler it was called from.
TEST(DispatchTimerSource, RepeatingTimerFiresOnItsQueueUntilCancelled) {
    auto queue = DispatchQueue::create("timer");
    auto timer = DispatchTimerSource::create(queue);
    auto third = DispatchSemaphore::create();
    auto cancelled = DispatchSemaphore::create();
    int fires = 0;
    int firesAfterCancel = 0;
    int cancelRuns = 0;
    bool onQueue = true;
    timer->setEventHandler([&] {
        // Stays zero if no run starts after the cancel; the cancelling run itself passes this
        // check before it calls cancel().
        if (timer->isCancelled()) ++firesAfterCancel;
        onQueue = onQueue && queue->isCurrent();
        if (++fires == 3) {
            timer->cancel();
            third->signal();
        }
    });
    timer->setCancelHandler([&] {
        ++cancelRuns;
        onQueue = onQueue && queue->isCurrent();
        cancelled->signal();
    });
    timer->setTimer(2ms, 2ms, 0ns);
    timer->resume();
    ASSERT_TRUE(waitFor(third));
    ASSERT_TRUE(waitFor(cancelled));
    EXPECT_TRUE(timer->isCancelled());
    // A second cancel() must not queue the cancel handler again, which cancelRuns shows below.
    timer->cancel();
    // Leave time for fires that should not come; the queue's order shows whether one did.
    auto probe = DispatchSemaphore::create();
    // Ten intervals of 2 ms, enough for a timer that is still armed to show itself.
    queue->after(20ms, [&] { probe->signal(); });
    ASSERT_TRUE(waitFor(probe));
    EXPECT_EQ(fires, 3);
    EXPECT_EQ(firesAfterCancel, 0);
    EXPECT_EQ(cancelRuns, 1);
    EXPECT_TRUE(onQueue);
}

TEST(DispatchTimerSource, OneShotFiresOnceAndNotEarly) {
    auto queue = DispatchQueue::create("one-shot");
    auto timer = DispatchTimerSource::create(queue);
    auto fired = DispatchSemaphore::create();
    std::atomic<int> fires{0};
    Clock::duration firedAfter{};
    // Taken before setTimer(), so the measured time includes the timer's whole 20 ms and a slow
    // thread can just lengthen it.
    const auto start = Clock::now();
    timer->setEventHandler([&] {
        firedAfter = Clock::now() - start;
        ++fires;
        fired->signal();
    });
    timer->setTimer(20ms, 0ns, 1ms);
    timer->resume();
    ASSERT_TRUE(waitFor(fired));
    EXPECT_GE(firedAfter, 20ms);
    auto probe = DispatchSemaphore::create();
    // Twice the start delay, so a timer that wrongly repeated would have had time to fire again.
    queue->after(40ms, [&] { probe->signal(); });
    ASSERT_TRUE(waitFor(probe));
    EXPECT_EQ(fires, 1);
}

TEST(DispatchTimerSource, NewSourceStaysSuspendedUntilResumed) {
    auto queue = DispatchQueue::create("suspended timer");
    auto timer = DispatchTimerSource::create(queue);
    auto fired = DispatchSemaphore::create();
    std::atomic<int> fires{0};
    timer->setEventHandler([&] {
        ++fires;
        fired->signal();
    });
    // Set while the source is still suspended: the due time passes about 19 ms before the probe,
    // yet nothing is armed.
    timer->setTimer(1ms, 0ns, 0ns);
    auto probe = DispatchSemaphore::create();
    queue->after(20ms, [&] { probe->signal(); });
    ASSERT_TRUE(waitFor(probe));
    EXPECT_EQ(fires, 0);
    // The overdue fire comes once the source runs.
    timer->resume();
    ASSERT_TRUE(waitFor(fired));
    timer->suspend();
    // The one-shot is used up, so this sets a fresh repeating timer on a suspended source; about
    // twenty intervals pass and fires must stay at 1.
    timer->setTimer(1ms, 1ms, 0ns);
    queue->after(20ms, [&] { probe->signal(); });
    ASSERT_TRUE(waitFor(probe));
    EXPECT_EQ(fires, 1);
    timer->cancel();
}

TEST(DispatchTimerSource, FiresDueWhileTheHandlerRunsAreMerged) {
    auto queue = DispatchQueue::create("slow handler");
    auto timer = DispatchTimerSource::create(queue);
    auto gate = DispatchSemaphore::create();
    auto done = DispatchSemaphore::create();
    std::vector<Clock::time_point> runs;
    timer->setEventHandler([&] {
        runs.push_back(Clock::now());
        // Blocks the timer's queue until about 200 ms; the limit on the wait keeps a lost signal
        // from hanging the test.
        if (runs.size() == 1) gate->wait(kDeadline);  // about twenty intervals fall due meanwhile
        // Ends 50 ms after the second run, or at 40 runs, which piled-up fires could reach much
        // sooner than the grid allows.
        if (runs.size() == 40 || (runs.size() > 1 && runs.back() - runs[1] >= 50ms)) {
            timer->cancel();
            done->signal();
        }
    });
    timer->setTimer(0ns, 10ms, 0ns);
    timer->resume();
    // Signalled from the global queue, because the timer's own queue is held by the first run.
    DispatchQueue::global()->after(200ms, [&] { gate->signal(); });
    ASSERT_TRUE(waitFor(done));
    // The count below starts at runs[1], so the slow first run is left out; a third run shows that
    // the timer went on after it.
    ASSERT_GE(runs.size(), 3u);
    // Piled-up fires would run back to back once the slow run returns. Merged ones come at most
    // once per interval on the timer's grid, or twice where a late fire meets the next one on
    // time: at most five in the first 15 ms, however late the threads run.
    const auto soon = std::count_if(runs.begin() + 1, runs.end(), [&](Clock::time_point run) { return run - runs[1] < 15ms; });
    EXPECT_LE(soon, 5) << runs.size() << " runs";
}

TEST(DispatchTimerSource, CancelOnTheQueueStopsTheHandlerAndRunsTheCancelHandlerOnce) {
    auto queue = DispatchQueue::create("cancel early");
    auto timer = DispatchTimerSource::create(queue);
    auto cancelled = DispatchSemaphore::create();
    std::atomic<int> fires{0};
    std::atomic<int> cancelRuns{0};
    timer->setEventHandler([&] { ++fires; });
    timer->setCancelHandler([&] {
        ++cancelRuns;
        cancelled->signal();
    });
    timer->setTimer(5ms, 5ms, 0ns);
    timer->resume();
    int firesAtCancel = -1;
    // On the queue no handler can be halfway through, so the count read after cancel() is final.
    // An event queued behind this block finds the source cancelled and skips the handler.
    queue->sync([&] {
        timer->cancel();
        firesAtCancel = fires;
    });
    timer->cancel();
    ASSERT_TRUE(waitFor(cancelled));
    auto probe = DispatchSemaphore::create();
    // Four intervals of 5 ms for a fire that should not come.
    queue->after(20ms, [&] { probe->signal(); });
    ASSERT_TRUE(waitFor(probe));
    EXPECT_EQ(cancelRuns, 1);
    EXPECT_EQ(fires, firesAtCancel);
}

TEST(DispatchTimerSource, EventQueuedBeforeASuspendWaitsForTheResume) {
    auto queue = DispatchQueue::create("suspend queued event");
    auto timer = DispatchTimerSource::create(queue);
    auto fired = DispatchSemaphore::create();
    auto gate = DispatchSemaphore::create();
    auto holding = DispatchSemaphore::create();
    std::atomic<int> fires{0};
    timer->setEventHandler([&] {
        ++fires;
        fired->signal();
    });
    // Hold the queue so that the fire is queued behind the holding block, then suspend.
    queue->async([&] {
        holding->signal();
        gate->wait(kDeadline);
    });
    // The timer must not start before the holding block occupies the queue, or its event could run
    // ahead of the suspend.
    ASSERT_TRUE(waitFor(holding));
    timer->setTimer(0ns, 0ns, 0ns);
    timer->resume();
    // The 20 ms let the immediate fire reach the queue. suspend() has to come before the signal,
    // so that the event finds the source suspended when the queue moves on.
    DispatchQueue::global()->after(20ms, [&] {
        timer->suspend();
        gate->signal();
    });
    auto probe = DispatchSemaphore::create();
    queue->after(40ms, [&] { probe->signal(); });
    ASSERT_TRUE(waitFor(probe));
    EXPECT_EQ(fires, 0);
    // The timer was a one-shot and has fired, so the run that follows can come just from the event
    // kept back by the suspend.
    timer->resume();
    ASSERT_TRUE(waitFor(fired));
    EXPECT_EQ(fires, 1);
}

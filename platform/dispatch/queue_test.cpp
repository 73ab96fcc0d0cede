/*
 * Checks the queues one promise at a time: order, parallel running, barriers, sync, nesting,
 * delays, suspension and a pool whose workers are blocked. Semaphores hold blocks at chosen
 * points, so that the situation under test really arises instead of depending on luck. Other
 * semaphores, or a closing sync, tell the test that the blocks have run before it reads what they
 * wrote. Blocks wait with a deadline, so a broken queue shows up as a failed check rather than a
 * hang.
 */
#include "platform/dispatch/queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/test_support.h"
#include "platform/dispatch/worker_pool.h"

using namespace std::chrono_literals;

// Order is promised per producer only; blocks of different producers may interleave freely, so
// each producer gets a list of its own.
TEST(DispatchQueue, SerialQueueKeepsEachProducersOrderAndRunsOneBlockAtATime) {
    constexpr int kProducers = 8;
    constexpr int kBlocks = 500;
    auto queue = DispatchQueue::create("serial");
    auto done = DispatchSemaphore::create();
    std::vector<std::vector<int>> seen(kProducers);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int producer = 0; producer < kProducers; ++producer) {
        producers.emplace_back([&, producer] {
            for (int block = 0; block < kBlocks; ++block) {
                // The two numbers are captured by value, because the loops have moved on or ended
                // by the time the block runs.
                queue->async([&, producer, block] {
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    // A plain push without a lock is enough as long as the queue runs one block at
                    // a time.
                    seen[producer].push_back(block);
                    inside.fetch_sub(1);
                    // Counts the block itself as well, so just the last of the 8 * 500 = 4000
                    // blocks signals.
                    if (finished.fetch_add(1) + 1 == kProducers * kBlocks) done->signal();
                });
            }
        });
    }
    for (auto& producer : producers) producer.join();
    ASSERT_TRUE(waitFor(done));
    EXPECT_FALSE(overlapped);
    for (const auto& blocks : seen) {
        // Stops the test on a wrong size before the loop indexes the list; together the two checks
        // rule out lost, repeated and reordered blocks.
        ASSERT_EQ(blocks.size(), static_cast<size_t>(kBlocks));
        for (int block = 0; block < kBlocks; ++block) EXPECT_EQ(blocks[block], block);
    }
}

TEST(DispatchQueue, ConcurrentQueueRunsBlocksInParallel) {
    auto queue = DispatchQueue::create("concurrent", DispatchQueue::Kind::Concurrent);
    auto first = DispatchSemaphore::create();
    auto second = DispatchSemaphore::create();
    auto done = DispatchSemaphore::create();
    std::atomic<int> met{0};
    // Each block waits for the other: they can only both finish when they run at the same time.
    queue->async([&] {
        second->signal();
        // Run one after the other, the first block would time out here and the second would find
        // its signal already given, leaving met at 1 instead of 2.
        if (first->wait(kDeadline)) ++met;
        done->signal();
    });
    queue->async([&] {
        first->signal();
        if (second->wait(kDeadline)) ++met;
        done->signal();
    });
    ASSERT_TRUE(waitFor(done));
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(met, 2);
}

TEST(DispatchQueue, BarrierWaitsForRunningBlocksAndHoldsLaterOnes) {
    auto queue = DispatchQueue::create("barrier", DispatchQueue::Kind::Concurrent);
    std::mutex mutex;
    std::vector<std::string> events;
    // Blocks of a concurrent queue may record at the same time, so the list needs a lock.
    auto record = [&](std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    };
    auto release = DispatchSemaphore::create();
    auto started = DispatchSemaphore::create();
    for (int block = 0; block < 3; ++block) {
        queue->async([&] {
            started->signal();
            release->wait(kDeadline);
            record("before");
        });
    }
    // Waits until all three blocks are running; otherwise the barrier could be submitted with
    // nothing to wait for.
    for (int block = 0; block < 3; ++block) ASSERT_TRUE(waitFor(started));
    queue->barrierAsync([&] { record("barrier"); });
    auto done = DispatchSemaphore::create();
    for (int block = 0; block < 3; ++block) {
        // Submitted while the first three blocks are still held, so without the barrier these
        // could record ahead of them.
        queue->async([&] {
            record("after");
            done->signal();
        });
    }
    // One signal for each held block, as a signal lets a single waiter through.
    for (int block = 0; block < 3; ++block) release->signal();
    for (int block = 0; block < 3; ++block) ASSERT_TRUE(waitFor(done));
    // Runs after the blocks before it and returns when its own block is done, so the list can then
    // be read without the lock.
    queue->barrierSync([&] { record("sync barrier"); });
    std::vector<std::string> expected = {"before", "before", "before", "barrier", "after", "after", "after",
                                         "sync barrier"};
    EXPECT_EQ(events, expected);
}

TEST(DispatchQueue, SyncRunsOnTheCallingThreadAfterEarlierBlocks) {
    auto queue = DispatchQueue::create("sync");
    auto gate = DispatchSemaphore::create();
    std::vector<int> order;
    queue->async([&] {
        // Keeps the queue busy, so that the sync below has earlier blocks to wait for.
        gate->wait(kDeadline);
        order.push_back(1);
    });
    queue->async([&] { order.push_back(2); });
    // Opens the gate later, so that the sync call most likely waits for the running block.
    DispatchQueue::global()->after(20ms, [&] { gate->signal(); });
    std::thread::id ranOn;
    queue->sync([&] {
        ranOn = std::this_thread::get_id();
        order.push_back(3);
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // The vector needs no lock: the blocks run in turn on one serial queue, and sync returns after
    // the last of them.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Where a thread is is known from the innermost queue and, past it, from the queues it is nested in
// and their targets; each sync and block that ends gives the thread back the queue it came from.
TEST(DispatchQueue, IsCurrentFollowsNestedSyncsAndTargetsAndEndsWithThem) {
    auto outer = DispatchQueue::create("outer");
    auto inner = DispatchQueue::create("inner");
    auto targeting = DispatchQueue::create("targeting");
    targeting->setTarget(outer);
    std::vector<std::string> seen;
    const auto where = [&](const char* step) {
        std::string text = step;
        // The list order fixes the order of the names in the text, whatever the nesting: inside
        // targeting it still gives "outer targeting".
        for (const auto& [name, queue] : {std::pair{"outer", outer}, {"inner", inner}, {"targeting", targeting}})
            if (queue->isCurrent()) text += std::string(" ") + name;
        seen.push_back(text);
    };
    // A fresh thread starts outside every queue, whereas the main thread may count as being on the
    // main queue.
    std::thread([&] {
        where("before");
        outer->sync([&] {
            where("outer");
            inner->sync([&] { where("inner in outer"); });
            where("outer again");
        });
        // A block of this queue also holds the queue it targets, so both report themselves as
        // current.
        targeting->sync([&] { where("targeting"); });
        where("after");
        EXPECT_EQ(DispatchQueue::innermost(), nullptr);
    }).join();
    // Each text is the step's name followed by the current queues: "inner in outer outer inner" is
    // the step "inner in outer" with outer and inner current.
    EXPECT_EQ(seen, (std::vector<std::string>{"before", "outer outer", "inner in outer outer inner", "outer again outer",
                                              "targeting outer targeting", "after"}));
}

// A block that holds the last reference to an object whose destructor syncs onto the block's queue, or
// onto a queue it targets, lets go of it without waiting on the queue the worker is running.
TEST(DispatchQueue, ABlocksLastReferenceMaySyncOntoItsOwnQueueWhenItGoes) {
    struct Tidy {
        DispatchQueuePtr queue;
        DispatchSemaphorePtr done;
        ~Tidy() {
            queue->sync([] {});
            // Reached only when the sync has returned, so a sync waiting for its own queue shows
            // as a timeout in the test.
            done->signal();
        }
    };
    for (const bool onTarget : {false, true}) {
        SCOPED_TRACE(onTarget ? "a queue it targets" : "its own queue");
        auto target = DispatchQueue::create("tidy-target");
        auto queue = DispatchQueue::create("tidy");
        queue->setTarget(target);
        auto done = DispatchSemaphore::create();
        auto gate = DispatchSemaphore::create();
        std::shared_ptr<Tidy> tidy(new Tidy{onTarget ? target : queue, done});
        // The gate keeps the block from ending before the test has dropped its own reference;
        // otherwise the destructor could run on the test's thread and prove nothing.
        queue->async([gate, tidy] { gate->wait(kDeadline); });
        tidy.reset();
        gate->signal();
        EXPECT_TRUE(waitFor(done));
    }
}

// The main thread's static destructors run after its thread-locals are gone; a sync made from one
// still runs on the queue and knows which queue it is on.
TEST(DispatchQueue, SyncFromAStaticDestructorAfterThreadLocalsAreGone) {
    // The statement runs in a child process, so its exit does not end the test program.
    EXPECT_EXIT(
        {
            struct SyncAtExit {
                DispatchQueuePtr queue = DispatchQueue::create("static-destructor");
                ~SyncAtExit() {
                    bool onQueue = false;
                    queue->sync([&] { onQueue = queue->isCurrent() && DispatchQueue::current() == queue; });
                    // Ends the process at once with the verdict, replacing the status passed to
                    // exit: 0 when the sync was on the queue and has left it again, 3 otherwise.
                    std::_Exit(onQueue && !queue->isCurrent() ? 0 : 3);
                }
            };
            static SyncAtExit atExit;
            // A sync before the exit makes the thread's bookkeeping of its own.
            atExit.queue->sync([] {});
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DispatchQueue, AfterRunsInDueOrderAndNeverEarly) {
    auto queue = DispatchQueue::create("after");
    std::vector<int> order;
    auto done = DispatchSemaphore::create();
    // Taken before both submissions, so the measured times include the whole delay and can be
    // compared with it exactly.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration firstAt{}, secondAt{};
    // The later block is submitted first, so the expected order can come only from the due times.
    queue->after(60ms, [&] {
        secondAt = std::chrono::steady_clock::now() - start;
        order.push_back(2);
        done->signal();
    });
    queue->after(30ms, [&] {
        firstAt = std::chrono::steady_clock::now() - start;
        order.push_back(1);
    });
    ASSERT_TRUE(waitFor(done));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_GE(firstAt, 30ms);
    EXPECT_GE(secondAt, 60ms);
}

TEST(DispatchQueue, SuspendedQueueStartsNothingUntilResumedAsOftenAsSuspended) {
    auto queue = DispatchQueue::create("suspend");
    auto gate = DispatchQueue::create("probe");
    std::atomic<int> ran{0};
    queue->suspend();
    queue->suspend();
    queue->async([&] { ++ran; });
    // A block that went through the pool after the submission shows the queue had its chance.
    auto probe = DispatchSemaphore::create();
    gate->async([&] { probe->signal(); });
    ASSERT_TRUE(waitFor(probe));
    // Two suspends need two resumes: the count goes from 2 to 1 here, and the queue must still
    // hold its block.
    queue->resume();
    gate->async([&] { probe->signal(); });
    ASSERT_TRUE(waitFor(probe));
    EXPECT_EQ(ran, 0);
    queue->resume();
    // Queued behind the held block, so its return shows that the block has run.
    queue->sync([] {});
    EXPECT_EQ(ran, 1);
}

TEST(DispatchQueue, SuspendLetsTheRunningBlockFinishAndHoldsTheNext) {
    auto queue = DispatchQueue::create("suspend-running");
    auto running = DispatchSemaphore::create();
    auto finish = DispatchSemaphore::create();
    auto finished = DispatchSemaphore::create();
    std::atomic<bool> secondRan{false};
    queue->async([&] {
        running->signal();
        finish->wait(kDeadline);
        finished->signal();
    });
    queue->async([&] { secondRan = true; });
    // The suspend must come while the first block is running; any earlier it could hold that block
    // too, and finished would never be signalled.
    ASSERT_TRUE(waitFor(running));
    queue->suspend();
    finish->signal();
    ASSERT_TRUE(waitFor(finished));
    EXPECT_FALSE(secondRan);
    queue->resume();
    queue->sync([] {});
    EXPECT_TRUE(secondRan);
}

TEST(DispatchQueue, ConcurrentQueueSuspendHoldsBlocks) {
    auto queue = DispatchQueue::create("suspend-concurrent", DispatchQueue::Kind::Concurrent);
    std::atomic<int> ran{0};
    queue->suspend();
    queue->async([&] { ++ran; });
    auto probe = DispatchSemaphore::create();
    DispatchQueue::global()->async([&] { probe->signal(); });
    ASSERT_TRUE(waitFor(probe));
    EXPECT_EQ(ran, 0);
    queue->resume();
    // A barrier waits for the running blocks, so the resumed block has finished before the count
    // is read.
    queue->barrierSync([] {});
    EXPECT_EQ(ran, 1);
}

TEST(DispatchQueue, SyncFromManyWorkersOntoBusySerialQueuesDoesNotStarveThePool) {
    // More blocked sync callers than processors, each waiting on a queue whose drain is queued
    // behind them in the pool.
    const int callers = static_cast<int>(std::thread::hardware_concurrency()) * 2 + 2;
    auto outer = DispatchQueue::create("outer", DispatchQueue::Kind::Concurrent);
    auto done = DispatchSemaphore::create();
    std::vector<DispatchQueuePtr> serials;
    for (int caller = 0; caller < callers; ++caller) serials.push_back(DispatchQueue::create("busy"));
    auto gate = DispatchSemaphore::create();
    std::atomic<int> waiting{0};
    for (int caller = 0; caller < callers; ++caller) {
        outer->async([&, caller] {
            // The last caller to arrive opens the gate, so nobody goes on until all of them occupy
            // a worker at once.
            if (waiting.fetch_add(1) + 1 == callers) gate->signal();
            gate->wait(kDeadline);
            // Passes the signal on to the next waiter, so one opening lets all callers through in
            // turn.
            gate->signal();
            serials[caller]->async([] {});
            // Has to wait for the block just queued unless that has already run, and that block
            // needs a worker while the callers hold theirs.
            serials[caller]->sync([] {});
            done->signal();
        });
    }
    for (int caller = 0; caller < callers; ++caller) ASSERT_TRUE(waitFor(done));
}

// A worker that waits inside another wait (an operation's wait around a semaphore's) counts as one blocked
// worker: more such workers than processors still leave the pool room for the rest.
TEST(DispatchQueue, WorkersInNestedWaitsCountOnceAndThePoolStillGrows) {
    const int callers = static_cast<int>(std::thread::hardware_concurrency()) * 2 + 2;
    auto arrived = DispatchSemaphore::create();
    auto gate = DispatchSemaphore::create();
    for (int caller = 0; caller < callers; ++caller) {
        // The semaphores are captured by value, so a block that starts late still owns what it
        // uses.
        DispatchQueue::global()->async([arrived, gate] {
            // Stays open around the semaphore's wait below, which makes the two waits nested on
            // one worker.
            BlockingRegion outer;
            arrived->signal();
            gate->wait(kDeadline);
        });
    }
    int came = 0;
    while (came < callers && waitFor(arrived)) ++came;
    // Signals for every caller, even those that did not arrive in time, so that late ones need not
    // sit out the deadline.
    for (int caller = 0; caller < callers; ++caller) gate->signal();
    EXPECT_EQ(came, callers);
}

TEST(DispatchQueue, AfterWithAHugeDelayDoesNotRunSoon) {
    auto queue = DispatchQueue::create("far after");
    std::atomic<bool> ran{false};
    // Added to the present time, the largest delay overflows a signed nanosecond count; a due time
    // wrapped into the past would run the block at once.
    queue->after(std::chrono::nanoseconds::max(), [&] { ran = true; });
    auto probe = DispatchSemaphore::create();
    // Due long before the first block though submitted after it, so it also shows that the far one
    // does not hold up the timer.
    queue->after(20ms, [&] { probe->signal(); });
    ASSERT_TRUE(waitFor(probe));
    EXPECT_FALSE(ran);
}

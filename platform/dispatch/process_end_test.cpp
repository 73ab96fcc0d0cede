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
enum EndResult { Ended = 0, NotIdle = 1, RunningBlockCut = 2, QueuedBlockStarted = 3, FiredAfterTheEnd = 4, StartedAfterTheEnd = 5 };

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
    const bool idle = dispatchFinishProcessWork(kDeadline);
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

}  // namespace

TEST(DispatchProcessEnd, FinishesTheWorkersBlocksAndStartsNoneAfter) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(endWhileWorkRuns()), testing::ExitedWithCode(Ended), "");
}

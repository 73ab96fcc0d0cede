// Every kind of source stops the same way: its cancel returns only once its handler no longer runs and
// will not run again, and a cancel from inside the handler or from the source's own queue returns.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dispatch/file_system_source.h"
#include "platform/dispatch/read_source.h"
#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/test_support.h"
#include "platform/dispatch/timer_source.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A source started on a queue with a handler: `fire` makes it fire (again), `stop` cancels it.
struct StartedSource {
    // Empty in a default StartedSource, as is stop; the tests check stop before they call either.
    std::function<void()> fire;
    std::function<void()> stop;
    // Keeps the pipe or folder alive as long as fire may use it, since fire holds only a bare
    // descriptor or pointer.
    std::shared_ptr<void> resources;
};

struct SourceKind {
    const char* name;
    std::function<StartedSource(const DispatchQueuePtr&, std::function<void()>)> start;
};

struct SourcePipe {
    SourcePipe() { EXPECT_EQ(pipe(fds), 0); }
    ~SourcePipe() {
        close(fds[0]);
        close(fds[1]);
    }
    int fds[2] = {-1, -1};
};

struct SourceFolder {
    SourceFolder() {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string
        // and not a literal.
        std::string pattern = (fs::temp_directory_path() / "source-stop-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~SourceFolder() {
        // The overload with an error code does not throw, which matters in a destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
    // Gives each fire a file name of its own: the first writes "1", the next "2", so each one
    // creates a new file.
    std::atomic<int> files{0};
};

StartedSource startReadSource(const DispatchQueuePtr& queue, std::function<void()> handler) {
    auto pipe = std::make_shared<SourcePipe>();
    auto source = DispatchReadSource::create(pipe->fds[0], queue);
    // Reads before it calls the handler, because a byte left in the pipe would make the source
    // fire again. Up to 64 bytes go at once, so several fires may end in one run.
    source->setEventHandler([fd = pipe->fds[0], handler] {
        char buffer[64];
        (void)!read(fd, buffer, sizeof buffer);
        handler();
    });
    source->resume();
    return {[fd = pipe->fds[1]] { (void)!write(fd, "x", 1); }, [source] { source->cancel(); }, pipe};
}

StartedSource startTimerSource(const DispatchQueuePtr& queue, std::function<void()> handler) {
    auto source = DispatchTimerSource::create(queue);
    source->setEventHandler(std::move(handler));
    source->setTimer(1ms, 1ms, 0ns);
    source->resume();
    // There is nothing to do in fire: the timer repeats every millisecond by itself. The tests
    // must therefore cope with runs they did not ask for.
    return {[] {}, [source] { source->cancel(); }, nullptr};
}

StartedSource startFileSystemSource(const DispatchQueuePtr& queue, std::function<void()> handler) {
    auto folder = std::make_shared<SourceFolder>();
    auto source = DispatchFileSystemSource::create(folder->path, DispatchFileSystemSource::Write, queue);
    // Without a source the result has an empty stop, which the ASSERT_TRUE(source.stop) in each
    // test turns into a failure.
    if (!source) return {};
    source->setEventHandler([handler](unsigned long) { handler(); });
    source->resume();
    SourceFolder* written = folder.get();
    return {[written] { std::ofstream(written->path + "/" + std::to_string(++written->files)) << "x"; },
            [source] { source->cancel(); }, folder};
}

const SourceKind kKinds[] = {
    {"read source", startReadSource},
    {"timer source", startTimerSource},
    {"file-system source", startFileSystemSource},
};

// A latch the handler waits on, with the test's deadline.
class HandlerLatch {
public:
    void open() {
        // Notifies with the mutex held, so a waiter cannot return from wait() before notify_all
        // has been called.
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        // Once open, the latch stays open and later waits return at once. If it is never opened,
        // the wait ends after kDeadline, so a failed test does not hold the handler forever.
        return changed_.wait_for(lock, kDeadline, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

}  // namespace

TEST(DispatchSourceStop, WaitsForTheHandlerThatRuns) {
    for (const SourceKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        auto entered = DispatchSemaphore::create();
        HandlerLatch release;
        std::atomic<bool> finished{false};
        std::atomic<int> runs{0};
        StartedSource source = kind.start(DispatchQueue::create("stopped"), [&] {
            // Only the first run is held at the latch. The timer may fire again before the stop,
            // and such a run must not signal or wait a second time.
            if (runs++ > 0) return;
            entered->signal();
            release.wait();
            finished = true;
        });
        ASSERT_TRUE(source.stop);
        source.fire();
        ASSERT_TRUE(waitFor(entered));
        std::atomic<bool> stopReturned{false};
        // Needs no atomic: the stopper thread writes it and the test reads it only after join().
        bool finishedWhenStopReturned = false;
        std::thread stopper([&] {
            source.stop();
            // Taken right after stop() returns and before stopReturned is set, so it tells whether
            // the handler had ended by that moment.
            finishedWhenStopReturned = finished;
            stopReturned = true;
        });
        // The stop may not return while the handler is held; give it the time it would take.
        for (int look = 0; look < 50 && !stopReturned; ++look) std::this_thread::sleep_for(2ms);
        // The loop looks up to 50 times, 2 ms apart, so a correct stop is still blocked after
        // about 100 ms. A stop that returns early ends the loop at once and fails here.
        EXPECT_FALSE(stopReturned) << "the stop returned while its handler still ran";
        release.open();
        stopper.join();
        EXPECT_TRUE(finishedWhenStopReturned);
        const int runsAtStop = runs;
        // The pipe and folder still exist, so these fires are real events that a source left
        // running would report.
        source.fire();
        source.fire();
        auto later = DispatchSemaphore::create();
        DispatchQueue::global()->after(20ms, [later] { later->signal(); });
        ASSERT_TRUE(waitFor(later));
        EXPECT_EQ(runs, runsAtStop) << "the handler ran after its stop returned";
    }
}

TEST(DispatchSourceStop, ReturnsWhenCalledFromInsideTheHandler) {
    for (const SourceKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        auto stopped = DispatchSemaphore::create();
        std::atomic<int> runs{0};
        StartedSource source;
        std::mutex startedMutex;
        // Held until source is assigned. The timer can fire before start() returns, and its
        // handler would then call stop on an object that is still being written.
        std::unique_lock startedLock(startedMutex);
        source = kind.start(DispatchQueue::create("stopped"), [&] {
            if (runs++ > 0) return;
            std::lock_guard started(startedMutex);
            // This cancel cannot wait for the handler to end, since the handler is the caller. If
            // it tried, stopped would not be signalled and waitFor below would give up at its
            // deadline.
            source.stop();
            stopped->signal();
        });
        ASSERT_TRUE(source.stop);
        startedLock.unlock();
        source.fire();
        ASSERT_TRUE(waitFor(stopped)) << "the stop from inside its handler did not return";
        // The count must stay at 1: neither this fire nor a timer tick may start the handler after
        // the stop it made itself.
        source.fire();
        auto later = DispatchSemaphore::create();
        DispatchQueue::global()->after(20ms, [later] { later->signal(); });
        ASSERT_TRUE(waitFor(later));
        EXPECT_EQ(runs, 1);
    }
}

TEST(DispatchSourceStop, ReturnsWhenCalledOnTheSourcesQueue) {
    for (const SourceKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        auto queue = DispatchQueue::create("stopped");
        auto ran = DispatchSemaphore::create();
        std::atomic<int> runs{0};
        StartedSource source = kind.start(queue, [&] {
            ++runs;
            ran->signal();
        });
        ASSERT_TRUE(source.stop);
        source.fire();
        ASSERT_TRUE(waitFor(ran));
        int runsAtStop = 0;
        queue->sync([&] {
            // Fires while this block occupies the queue, so an event may already be queued behind
            // it when stop() is called. That event must not reach the handler either.
            source.fire();
            source.stop();
            // Read inside the block: the queue is occupied by it, so no run can slip in between
            // the stop and this copy.
            runsAtStop = runs;
        });
        source.fire();
        auto later = DispatchSemaphore::create();
        // Goes through the source's own queue and not the global one, so the wait also covers
        // blocks that were queued there before it.
        queue->after(20ms, [later] { later->signal(); });
        ASSERT_TRUE(waitFor(later));
        EXPECT_EQ(runs, runsAtStop);
    }
}

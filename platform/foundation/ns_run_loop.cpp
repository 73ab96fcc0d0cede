/*
 * Runs timers, blocks and, on the main loop, the main dispatch queue. New work sets woken_ under
 * mutex_; a pass in runOnceInMode runs what is due through runPending and, if nothing was, sleeps
 * until a wake-up, a stop, the next timer or the deadline, then looks once more. Timers are dated
 * on a loop clock, the steady clock plus an offset that advanceClock pushes forward, while
 * deadlines and waiting use the steady clock itself. Callbacks run without mutex_ held, so they
 * may add work or run the loop again.
 */
#include "platform/foundation/ns_run_loop.h"

#include <algorithm>
#include <atomic>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/worker_pool.h"

namespace {

// The process's first thread is the main thread; mark it before anything else runs.
const bool mainThreadMarked = [] {
    DispatchQueue::markMainThread();
    return true;
}();

// How far tests stepped the run-loop clock ahead of the steady clock.
std::atomic<NSRunLoop::Clock::rep> clockOffset{0};

// Every loop made, so stepping the clock wakes them all; loops live for the life of their thread.
std::mutex loopsMutex;
std::vector<NSRunLoop*>& allLoops() {
    static std::vector<NSRunLoop*> loops;
    return loops;
}

// Used for blocks as well as timers. Work added for the common modes runs in the default and the
// tracking mode; in another mode it runs only if that mode is listed by name.
bool timerRunsInMode(const std::vector<std::string>& modes, const std::string& mode) {
    for (const auto& m : modes) {
        if (m == mode) return true;
        if (m == NSRunLoopCommonModes && (mode == NSDefaultRunLoopMode || mode == NSRunLoopTrackingMode)) return true;
    }
    return false;
}

NSRunLoop::Clock::time_point toSteady(NSRunLoop::Clock::time_point loopTime) {
    // The maximum stands for "no timer" and must stay the latest possible time, so the offset is
    // not taken from it.
    if (loopTime == NSRunLoop::Clock::time_point::max()) return loopTime;
    // With the loop clock 60 s ahead, a timer dated 60 s after the steady time is due now, and the
    // wait must end now.
    return loopTime - NSRunLoop::Clock::duration(clockOffset.load());
}

}  // namespace

NSRunLoop::NSRunLoop(bool isMain) : isMain_(isMain) {
    std::lock_guard lock(loopsMutex);
    allLoops().push_back(this);
}

NSRunLoop& NSRunLoop::mainRunLoop() {
    // Made once and never deleted, so the wake-up callback can keep the bare pointer.
    static NSRunLoop* loop = [] {
        auto* main = new NSRunLoop(true);
        DispatchQueue::setMainQueueWakeup([main] { main->wakeUp(); });
        return main;
    }();
    return *loop;
}

NSRunLoop& NSRunLoop::currentRunLoop() {
    if (DispatchQueue::isMainThread()) return mainRunLoop();
    struct Owned {
        NSRunLoop* loop = new NSRunLoop(false);
        // Runs when the thread ends. The loop leaves the list under loopsMutex before it is
        // deleted, so advanceClock cannot wake a loop that is gone.
        ~Owned() {
            {
                std::lock_guard lock(loopsMutex);
                std::erase(allLoops(), loop);
            }
            delete loop;
        }
    };
    thread_local Owned owned;
    return *owned.loop;
}

NSRunLoop::Clock::time_point NSRunLoop::now() {
    return Clock::now() + Clock::duration(clockOffset.load());
}

void NSRunLoop::advanceClock(double seconds) {
    // Written as a negation so that NaN is turned away along with zero and negative steps; the
    // clock only moves forward.
    if (!(seconds > 0)) return;
    clockOffset += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)).count();
    std::lock_guard lock(loopsMutex);
    for (auto* loop : allLoops()) loop->wakeUp();
}

void NSRunLoop::addTimer(const std::shared_ptr<NSTimer>& timer) {
    addTimer(timer, NSDefaultRunLoopMode);
}

void NSRunLoop::addTimer(const std::shared_ptr<NSTimer>& timer, const std::string& mode) {
    if (!timer) return;
    {
        std::lock_guard lock(mutex_);
        // A timer has one entry holding all its modes; with an entry for each mode it could fire
        // twice in a single pass.
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const ScheduledTimer& s) { return s.timer == timer; });
        if (it == timers_.end()) {
            timers_.push_back({timer, {mode}});
        } else if (std::find(it->modes.begin(), it->modes.end(), mode) == it->modes.end()) {
            it->modes.push_back(mode);
        }
    }
    wakeUp();
}

void NSRunLoop::performBlock(std::function<void()> block) {
    // An empty list of modes means the block runs in whichever mode the next pass has.
    performBlockInModes(std::move(block), {});
}

std::uint64_t NSRunLoop::performBlockInModes(std::function<void()> block, const std::vector<std::string>& modes) {
    // Handed over and woken under one lock: a loop whose thread ends right after running the block
    // may be gone as soon as the lock is let go.
    std::lock_guard lock(mutex_);
    const std::uint64_t request = nextRequest_++;
    blocks_.push_back({request, std::move(block), modes});
    woken_ = true;
    wake_.notify_all();
    return request;
}

bool NSRunLoop::cancelPerformRequest(std::uint64_t request) {
    std::lock_guard lock(mutex_);
    // Finds only blocks still waiting: a pass takes its blocks off the list before running them,
    // and from then on this returns false.
    return std::erase_if(blocks_, [request](const PendingBlock& pending) { return pending.request == request; }) > 0;
}

void NSRunLoop::wakeUp() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    wake_.notify_all();
}

void NSRunLoop::addInputSource() {
    std::lock_guard lock(mutex_);
    ++inputSources_;
}

void NSRunLoop::removeInputSource() {
    // A pass waiting for the source's events ends, so that whoever runs the loop until its sources are
    // gone sees that they are.
    std::lock_guard lock(mutex_);
    if (inputSources_ > 0) --inputSources_;
    woken_ = true;
    wake_.notify_all();
}

bool NSRunLoop::runModeBeforeDate(const std::string& mode, const NSDate& limit) {
    {
        std::lock_guard lock(mutex_);
        // With no source, no work and no timer for this mode there is nothing to wait for, so it
        // returns without a pass.
        if (inputSources_ == 0 && !hasPendingWork(mode) && nextTimerDate(mode) == Clock::time_point::max()) return false;
    }
    // A limit in the past becomes 0, which still gives one pass. The upper bound keeps a far date
    // within the clock's range: 1e9 s is 1e18 ns, and a signed 64-bit count ends near 9.2e18.
    double seconds = std::clamp(limit.timeIntervalSinceNow(), 0.0, 1e9);
    runOnceInMode(mode, Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    return true;
}

void NSRunLoop::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    wake_.notify_all();
}

std::string NSRunLoop::currentMode() const {
    std::lock_guard lock(mutex_);
    return modeStack_.empty() ? NSDefaultRunLoopMode : modeStack_.back();
}

bool NSRunLoop::runPending(const std::string& mode) {
    // Read once, so all timers of the pass are judged against the same moment.
    auto now = NSRunLoop::now();
    std::vector<std::shared_ptr<NSTimer>> due;
    std::deque<std::function<void()>> blocks;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(timers_, [](const ScheduledTimer& s) { return !s.timer->isValid(); });
        for (const auto& s : timers_) {
            if (s.timer->fireDate_ <= now && timerRunsInMode(s.modes, mode)) due.push_back(s.timer);
        }
        // Blocks of other modes wait, in their order, for a pass of theirs.
        std::deque<PendingBlock> waiting;
        for (auto& pending : blocks_) {
            if (pending.modes.empty() || timerRunsInMode(pending.modes, mode)) {
                blocks.push_back(std::move(pending.block));
            } else {
                waiting.push_back(std::move(pending));
            }
        }
        // What is to run has been moved out by now, so a block added by a running callback waits
        // for a later pass and cannot keep this one going forever.
        blocks_.swap(waiting);
    }
    bool ran = !due.empty() || !blocks.empty();
    for (const auto& t : due) {
        if (t->repeats_) {
            auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t->interval_));
            // The next date is set before firing, so a callback that runs the loop again does not
            // find this timer still due. Missed turns are skipped: due at 10 with interval 1 and
            // now 13.5, the date becomes 11, which has passed, and so 14.5.
            t->fireDate_ += interval;
            if (t->fireDate_ <= now) t->fireDate_ = now + interval;
        }
        t->fire();
    }
    for (auto& block : blocks) block();
    if (isMain_ && DispatchQueue::drainMainQueue() > 0) ran = true;
    return ran;
}

// The caller holds mutex_, as for nextTimerDate; neither takes it itself.
bool NSRunLoop::hasPendingWork(const std::string& mode) {
    for (const auto& pending : blocks_) {
        if (pending.modes.empty() || timerRunsInMode(pending.modes, mode)) return true;
    }
    return isMain_ && DispatchQueue::mainQueueHasWork();
}

NSRunLoop::Clock::time_point NSRunLoop::nextTimerDate(const std::string& mode) {
    auto next = Clock::time_point::max();
    for (const auto& s : timers_) {
        if (s.timer->isValid() && timerRunsInMode(s.modes, mode)) next = std::min(next, s.timer->fireDate_);
    }
    return next;
}

bool NSRunLoop::runOnce(Clock::time_point deadline) {
    return runOnceInMode(NSDefaultRunLoopMode, deadline);
}

bool NSRunLoop::runOnceInMode(const std::string& mode, Clock::time_point deadline) {
    {
        std::lock_guard lock(mutex_);
        // Cleared before the pass and not before the wait, so a wake-up that comes while callbacks
        // run still ends the wait at once.
        woken_ = false;
        modeStack_.push_back(mode);
    }
    // Takes the mode off on every way out, including a callback that throws. The lock below is
    // declared later and so released earlier, which lets this destructor take the mutex.
    struct PopMode {
        NSRunLoop& loop;
        ~PopMode() {
            std::lock_guard lock(loop.mutex_);
            loop.modeStack_.pop_back();
        }
    } popMode{*this};
    if (runPending(mode)) return true;
    std::unique_lock lock(mutex_);
    // Work that arrived during the first pass is left to the caller's next one, which is why this
    // returns without waiting.
    if (hasPendingWork(mode) || stopped_) return false;
    auto until = std::min(deadline, toSteady(nextTimerDate(mode)));
    {
        // A loop run on a shared worker waits for what comes from outside (a peer's answer): the pool
        // counts the worker as blocked and lets another take the queued blocks meanwhile.
        BlockingRegion blocking;
        wake_.wait_until(lock, until, [&] { return woken_ || stopped_; });
    }
    // runPending takes the mutex itself, so it must be free here.
    lock.unlock();
    return runPending(mode);
}

void NSRunLoop::run() {
    runUntilDate(NSDate::distantFuture());
}

void NSRunLoop::runUntilDate(const NSDate& limit) {
    {
        std::lock_guard lock(mutex_);
        // Clears a stop left from earlier, so only one made during this run ends it.
        stopped_ = false;
    }
    double seconds = std::min(limit.timeIntervalSinceNow(), 1e9);
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) {
                // The stop is used up here; in nested runs it ends the inner one and the outer
                // goes on.
                stopped_ = false;
                return;
            }
        }
        // Checked before each pass, so a limit already reached runs nothing.
        if (Clock::now() >= deadline) return;
        runOnce(deadline);
    }
}

bool runMainRunLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    NSRunLoop& loop = NSRunLoop::mainRunLoop();
    while (!condition()) {
        // Asks once more at the deadline, since the condition may have come true after the check
        // above.
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        // Short slices so a condition that changes without waking the loop is still seen soon.
        loop.runOnce(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
    }
    return true;
}

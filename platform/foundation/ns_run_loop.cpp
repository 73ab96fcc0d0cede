#include "platform/foundation/ns_run_loop.h"

#include <algorithm>

#include "platform/dispatch/queue.h"

namespace {

// The process's first thread is the main thread; mark it before anything else runs.
const bool mainThreadMarked = [] {
    DispatchQueue::markMainThread();
    return true;
}();

}  // namespace

NSRunLoop::NSRunLoop(bool isMain) : isMain_(isMain) {}

NSRunLoop& NSRunLoop::mainRunLoop() {
    static NSRunLoop* loop = [] {
        auto* main = new NSRunLoop(true);
        DispatchQueue::setMainQueueWakeup([main] { main->wakeUp(); });
        return main;
    }();
    return *loop;
}

NSRunLoop& NSRunLoop::currentRunLoop() {
    if (DispatchQueue::isMainThread()) return mainRunLoop();
    thread_local std::unique_ptr<NSRunLoop> loop = std::make_unique<NSRunLoop>(false);
    return *loop;
}

void NSRunLoop::addTimer(const std::shared_ptr<NSTimer>& timer) {
    {
        std::lock_guard lock(mutex_);
        if (std::find(timers_.begin(), timers_.end(), timer) == timers_.end()) timers_.push_back(timer);
    }
    wakeUp();
}

void NSRunLoop::performBlock(std::function<void()> block) {
    {
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(block));
    }
    wakeUp();
}

void NSRunLoop::wakeUp() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    wake_.notify_all();
}

void NSRunLoop::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    wake_.notify_all();
}

bool NSRunLoop::runPending() {
    auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<NSTimer>> due;
    std::deque<std::function<void()>> blocks;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(timers_, [](const std::shared_ptr<NSTimer>& t) { return !t->isValid(); });
        for (const auto& t : timers_) {
            if (t->fireDate_ <= now) due.push_back(t);
        }
        blocks.swap(blocks_);
    }
    bool ran = !due.empty() || !blocks.empty();
    for (const auto& t : due) {
        if (t->repeats_) {
            auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(t->interval_));
            t->fireDate_ += interval;
            if (t->fireDate_ <= now) t->fireDate_ = now + interval;
        }
        t->fire();
    }
    for (auto& block : blocks) block();
    if (isMain_ && DispatchQueue::drainMainQueue() > 0) ran = true;
    return ran;
}

bool NSRunLoop::hasPendingWork() {
    if (!blocks_.empty()) return true;
    return isMain_ && DispatchQueue::mainQueueHasWork();
}

std::chrono::steady_clock::time_point NSRunLoop::nextTimerDate() {
    auto next = std::chrono::steady_clock::time_point::max();
    for (const auto& t : timers_) {
        if (t->isValid()) next = std::min(next, t->fireDate_);
    }
    return next;
}

bool NSRunLoop::runOnce(std::chrono::steady_clock::time_point deadline) {
    {
        std::lock_guard lock(mutex_);
        woken_ = false;
    }
    if (runPending()) return true;
    std::unique_lock lock(mutex_);
    if (hasPendingWork() || stopped_) return false;
    auto until = std::min(deadline, nextTimerDate());
    wake_.wait_until(lock, until, [&] { return woken_ || stopped_; });
    lock.unlock();
    return runPending();
}

void NSRunLoop::run() {
    runUntilDate(NSDate::distantFuture());
}

void NSRunLoop::runUntilDate(const NSDate& limit) {
    {
        std::lock_guard lock(mutex_);
        stopped_ = false;
    }
    double seconds = std::min(limit.timeIntervalSinceNow(), 1e9);
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) {
                stopped_ = false;
                return;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return;
        runOnce(deadline);
    }
}

bool runMainRunLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    NSRunLoop& loop = NSRunLoop::mainRunLoop();
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        // Short slices so a condition that changes without waking the loop is still seen soon.
        loop.runOnce(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
    }
    return true;
}

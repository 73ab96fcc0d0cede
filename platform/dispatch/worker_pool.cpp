/*
 * Runs jobs on detached worker threads, lower priority numbers first and in order of arrival
 * within a level. Both submitting a job and blocking a worker may start another thread, as long as
 * queued jobs outnumber idle workers and the unblocked workers are fewer than base_. Each worker
 * loops between taking a job and parking, and one above the base count leaves after idling. mutex_
 * guards the queues and counts, while closedFlag_ repeats closed_ for readers without the lock.
 */
#include "platform/dispatch/worker_pool.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/dispatch/thread_stacks.h"
#include "platform/dispatch/worker_watch.h"

namespace {

thread_local bool tlsIsWorker = false;
// How deep the worker is in blocking regions: only the outermost counts it as blocked.
thread_local int tlsBlockingDepth = 0;

// Workers above the base count leave after this long without work.
constexpr auto kExtraWorkerIdle = std::chrono::seconds(5);
constexpr std::size_t kMaxWorkers = 512;

}  // namespace

WorkerPool& WorkerPool::shared() {
    // Never destroyed: detached workers may still use it while the process exits.
    static WorkerPool* pool = [] {
        auto* made = new WorkerPool;
        // Gets the new pool directly: calling shared() from here would enter the static's
        // initialization again.
        startWorkerWatch(*made);
        return made;
    }();
    return *pool;
}

// hardware_concurrency() may return 0 when the count is unknown; the floor then gives two workers.
WorkerPool::WorkerPool() : base_(std::max(2u, std::thread::hardware_concurrency())) {}

void WorkerPool::submit(int priority, std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_[std::clamp(priority, 0, kPriorities - 1)].push_back({std::move(job), Clock::now()});
    ++queued_;
    if (closed_) return;
    if (idle_ > 0) wake_.notify_one();
    // A worker just notified still counts as idle until it gets the lock, so with two jobs queued
    // and one idle worker this starts one more.
    spawnIfNeededLocked();
}

bool WorkerPool::closeAndWait(std::chrono::steady_clock::time_point deadline, const std::function<void()>& meanwhile) {
    std::unique_lock lock(mutex_);
    closed_ = true;
    closedFlag_ = true;
    // A new thread counts in workers_ before it runs and in idle_ once it parks, so one still
    // starting is waited for too.
    const auto noneRuns = [this] { return idle_ == workers_; };
    while (!noneRuns() && std::chrono::steady_clock::now() < deadline) {
        // Unlocked so that `meanwhile` may use the pool.
        lock.unlock();
        meanwhile();
        lock.lock();
        quiet_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)), noneRuns);
    }
    return noneRuns();
}

bool WorkerPool::onClosedWorker() {
    return tlsIsWorker && shared().closedFlag_.load(std::memory_order_relaxed);
}

std::optional<WorkerPool::Starvation> WorkerPool::starvation(Clock::duration limit) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // A worker that has just started has no record yet, and is about to take a block.
    if (closed_ || queued_ == 0 || idle_ > 0 || running_.size() < workers_) return std::nullopt;
    auto oldest = now;
    for (const auto& level : jobs_)
        if (!level.empty()) oldest = std::min(oldest, level.front().queuedAt);
    if (now - oldest < limit) return std::nullopt;
    for (const Worker* worker : running_)
        if (!worker->busy || now - worker->since < limit) return std::nullopt;
    Starvation starved{queued_, now - oldest, {}};
    // The lock is held throughout, so submit() waits too, up to 500 ms for each worker that does
    // not answer.
    for (const Worker* worker : running_)
        starved.workers.push_back({worker->thread, now - worker->since, threadStack(worker->handle)});
    return starved;
}

bool WorkerPool::isClosed() {
    return shared().closedFlag_.load(std::memory_order_relaxed);
}

void WorkerPool::willBlock() {
    if (!tlsIsWorker || tlsBlockingDepth++ > 0) return;
    WorkerPool& pool = shared();
    std::lock_guard lock(pool.mutex_);
    ++pool.blocked_;
    // A blocked worker frees a place: with a base of 8, eight workers and one blocked, 7 are left
    // and another may start.
    pool.spawnIfNeededLocked();
}

void WorkerPool::didUnblock() {
    if (!tlsIsWorker || --tlsBlockingDepth > 0) return;
    WorkerPool& pool = shared();
    std::lock_guard lock(pool.mutex_);
    --pool.blocked_;
}

void WorkerPool::spawnIfNeededLocked() {
    if (closed_ || queued_ <= idle_ || workers_ - blocked_ >= base_ || workers_ >= kMaxWorkers) return;
    // Counted before the thread runs, so that the next caller sees it and does not start one too
    // many.
    ++workers_;
    std::thread([this] { work(); }).detach();
}

void WorkerPool::work() {
    tlsIsWorker = true;
    pthread_setname_np(pthread_self(), "dispatch-worker");
    // Lives on this thread's stack while running_ points to it, so it must be erased under the
    // lock before the thread ends.
    Worker self{pthread_self(), gettid(), false, {}};
    std::unique_lock lock(mutex_);
    running_.push_back(&self);
    for (;;) {
        self.busy = false;
        if (queued_ == 0 || closed_) {
            ++idle_;
            if (closed_) quiet_.notify_all();
            const auto hasWork = [this] { return queued_ > 0 && !closed_; };
            bool woken = true;
            if (workers_ > base_) {
                woken = wake_.wait_for(lock, kExtraWorkerIdle, hasWork);
            } else {
                wake_.wait(lock, hasWork);
            }
            --idle_;
            // The wait timed out with no job to take, or with the pool closed.
            if (!woken) {
                --workers_;
                std::erase(running_, &self);
                return;
            }
        }
        std::function<void()> job;
        for (auto& level : jobs_) {
            if (!level.empty()) {
                job = std::move(level.front().run);
                level.pop_front();
                break;
            }
        }
        --queued_;
        self.busy = true;
        self.since = Clock::now();
        lock.unlock();
        job();
        // Destroys the job's captures before locking, since their destructors may submit work.
        job = nullptr;
        lock.lock();
    }
}

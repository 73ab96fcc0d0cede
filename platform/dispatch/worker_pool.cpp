#include "platform/dispatch/worker_pool.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

thread_local bool tlsIsWorker = false;

// Workers above the base count leave after this long without work.
constexpr auto kExtraWorkerIdle = std::chrono::seconds(5);
constexpr std::size_t kMaxWorkers = 512;

}  // namespace

WorkerPool& WorkerPool::shared() {
    // Never destroyed: detached workers may still use it while the process exits.
    static WorkerPool* pool = new WorkerPool;
    return *pool;
}

WorkerPool::WorkerPool() : base_(std::max(2u, std::thread::hardware_concurrency())) {}

void WorkerPool::submit(int priority, std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_[std::clamp(priority, 0, kPriorities - 1)].push_back(std::move(job));
    ++queued_;
    if (closed_) return;
    if (idle_ > 0) wake_.notify_one();
    spawnIfNeededLocked();
}

bool WorkerPool::closeAndWait(std::chrono::steady_clock::time_point deadline, const std::function<void()>& meanwhile) {
    std::unique_lock lock(mutex_);
    closed_ = true;
    closedFlag_ = true;
    const auto noneRuns = [this] { return idle_ == workers_; };
    while (!noneRuns() && std::chrono::steady_clock::now() < deadline) {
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

void WorkerPool::willBlock() {
    if (!tlsIsWorker) return;
    WorkerPool& pool = shared();
    std::lock_guard lock(pool.mutex_);
    ++pool.blocked_;
    pool.spawnIfNeededLocked();
}

void WorkerPool::didUnblock() {
    if (!tlsIsWorker) return;
    WorkerPool& pool = shared();
    std::lock_guard lock(pool.mutex_);
    --pool.blocked_;
}

void WorkerPool::spawnIfNeededLocked() {
    if (closed_ || queued_ <= idle_ || workers_ - blocked_ >= base_ || workers_ >= kMaxWorkers) return;
    ++workers_;
    std::thread([this] { work(); }).detach();
}

void WorkerPool::work() {
    tlsIsWorker = true;
    pthread_setname_np(pthread_self(), "dispatch-worker");
    std::unique_lock lock(mutex_);
    for (;;) {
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
            if (!woken) {
                --workers_;
                return;
            }
        }
        std::function<void()> job;
        for (auto& level : jobs_) {
            if (!level.empty()) {
                job = std::move(level.front());
                level.pop_front();
                break;
            }
        }
        --queued_;
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

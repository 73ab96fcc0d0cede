#pragma once

// The worker threads behind the global queues. The pool keeps about one running worker per
// processor and adds a worker when one blocks in a dispatch wait while work is queued, so a
// worker waiting for a block that needs another worker cannot starve the pool.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class WorkerPool {
public:
    static constexpr int kPriorities = 4;  // 0 runs first

    static WorkerPool& shared();
    void submit(int priority, std::function<void()> job);
    // Closes the pool: no worker starts a job any more, and the jobs queued or submitted later are
    // kept unrun. Then waits until no job runs, calling `meanwhile` between looks, or until the
    // deadline; true when none runs.
    bool closeAndWait(std::chrono::steady_clock::time_point deadline, const std::function<void()>& meanwhile);

    // True on a worker of the closed pool: a queue draining its blocks there starts no more.
    static bool onClosedWorker();

    // Told by the dispatch waits (sync, semaphore, group); no effect off the pool's threads.
    static void willBlock();
    static void didUnblock();

private:
    WorkerPool();
    void spawnIfNeededLocked();
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable quiet_;
    std::array<std::deque<std::function<void()>>, kPriorities> jobs_;
    std::size_t queued_ = 0;
    std::size_t workers_ = 0;
    std::size_t idle_ = 0;
    std::size_t blocked_ = 0;
    bool closed_ = false;
    std::atomic<bool> closedFlag_{false};
    const std::size_t base_;
};

// Marks the calling thread as blocked in a dispatch wait for its lifetime.
class BlockingRegion {
public:
    BlockingRegion() { WorkerPool::willBlock(); }
    ~BlockingRegion() { WorkerPool::didUnblock(); }
    BlockingRegion(const BlockingRegion&) = delete;
    BlockingRegion& operator=(const BlockingRegion&) = delete;
};

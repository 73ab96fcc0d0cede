#pragma once

// The worker threads behind the global queues. The pool keeps about one running worker per
// processor and adds a worker when one blocks in a dispatch wait while work is queued, so a
// worker waiting for a block that needs another worker cannot starve the pool.

#include <pthread.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class WorkerPool {
public:
    static constexpr int kPriorities = 4;  // 0 runs first
    using Clock = std::chrono::steady_clock;

    // A pool none of whose workers started a block for a while as blocks waited.
    struct StarvedWorker {
        pid_t thread;
        Clock::duration onItsBlock;
        std::vector<void*> stack;
    };
    struct Starvation {
        std::size_t waiting;
        Clock::duration oldestWait;
        std::vector<StarvedWorker> workers;
    };

    static WorkerPool& shared();
    void submit(int priority, std::function<void()> job);
    // Closes the pool: no worker starts a job any more, and the jobs queued or submitted later are
    // kept unrun. Then waits until no job runs, calling `meanwhile` between looks, or until the
    // deadline; true when none runs.
    bool closeAndWait(std::chrono::steady_clock::time_point deadline, const std::function<void()>& meanwhile);

    // True on a worker of the closed pool: a queue draining its blocks there starts no more.
    static bool onClosedWorker();
    // True once the pool is closed: the jobs queued will never run.
    static bool isClosed();

    // When every worker of the open pool has been on its block for at least `limit` while a block has
    // waited at least as long, the workers with their stacks (taken while none of them can end).
    std::optional<Starvation> starvation(Clock::duration limit);

    // Told by the dispatch waits (sync, semaphore, group); no effect off the pool's threads. A worker
    // in nested waits counts once.
    static void willBlock();
    static void didUnblock();

private:
    struct Job {
        std::function<void()> run;
        Clock::time_point queuedAt;
    };
    struct Worker {
        pthread_t handle;
        pid_t thread;
        bool busy = false;
        Clock::time_point since;
    };

    WorkerPool();
    void spawnIfNeededLocked();
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable quiet_;
    std::array<std::deque<Job>, kPriorities> jobs_;
    std::vector<Worker*> running_;  // the workers whose threads run, each on its own stack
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

#pragma once

// Dispatch queues: serial and concurrent queues running blocks on a shared worker pool,
// the main queue drained by the main thread's run loop, and the four global queues.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class DispatchQueue;
using DispatchQueuePtr = std::shared_ptr<DispatchQueue>;

namespace dispatch_detail {
// The queue whose block (or sync) the calling thread runs innermost; on the main thread outside
// any, the main queue once the thread is marked. Kept by the queues; read with one compare.
inline thread_local constinit const DispatchQueue* innermostQueue = nullptr;
}  // namespace dispatch_detail

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
    class Token {
        friend class DispatchQueue;
        Token() = default;
    };
    enum class Role { Serial, Concurrent, Global, Main };

public:
    enum class Kind { Serial, Concurrent };
    enum class Priority { High, Default, Low, Background };

    // A new queue; its target is the default-priority global queue.
    static DispatchQueuePtr create(std::string label, Kind kind = Kind::Serial);
    // The serial queue whose blocks run only when the main thread calls drainMainQueue().
    static DispatchQueuePtr main();
    // One of the four concurrent global queues sharing the worker pool.
    static DispatchQueuePtr global(Priority priority = Priority::Default);
    // The queue whose block the calling thread runs (innermost, also inside sync); on the main
    // thread outside any block the main queue; elsewhere null.
    static DispatchQueuePtr current();
    // The current queue, else the main queue: where an answer to the calling code goes.
    static DispatchQueuePtr currentOrMain();

    const std::string& label() const;

    void async(std::function<void()> block);
    // Runs the block on the calling thread once every earlier block of the queue (and of the
    // serial queues it targets) has finished; a block of a queue whose target chain ends at the
    // main queue runs on the main thread (called there, after the queue's pending blocks, at
    // once). Sync onto a queue the calling thread already holds (it runs one of its blocks, also
    // through a target or nested sync) runs the block at once; a barrier sync onto a concurrent
    // queue from inside one of its own blocks waits for itself, as does any pair of threads
    // each holding what the other waits for.
    void sync(std::function<void()> block);
    // On a concurrent queue a barrier waits for the running blocks and holds the later ones;
    // on a serial queue it is a plain async or sync.
    void barrierAsync(std::function<void()> block);
    void barrierSync(std::function<void()> block);
    // Submits the block asynchronously once the delay has passed (never earlier).
    void after(std::chrono::nanoseconds delay, std::function<void()> block);

    // Blocks of this queue run serialised through the target (null: the default global
    // queue). Ignored on the main and global queues and where it would make a cycle.
    void setTarget(DispatchQueuePtr target);
    DispatchQueuePtr target() const;

    // Counted; a suspended queue starts no new block (a running one finishes).
    // Ignored on the global queues.
    void suspend();
    void resume();

    void setSpecific(const void* key, std::shared_ptr<void> value);
    // This queue's own value for the key, or null.
    void* getSpecific(const void* key) const;
    // The value on the current queue, else on the first queue of its target chain that has one.
    static void* getCurrentSpecific(const void* key);
    // True when the calling thread runs a block of this queue directly, through a queue that
    // targets it, or in sync work nested inside one; on the main thread always for the main queue.
    bool isCurrent() const { return this == dispatch_detail::innermostQueue || isCurrentAlongFrames(); }
    // The queue that isCurrent() answers for with a compare alone, or null.
    static const DispatchQueue* innermost() { return dispatch_detail::innermostQueue; }

    // Runs the main queue's blocks pending at the call (blocks added meanwhile wait for the next
    // drain) and returns how many ran. Main thread only; a call from inside a main-queue block
    // runs nothing, so main-queue blocks never nest.
    static std::size_t drainMainQueue();
    // Called, from any thread, whenever the main queue gets work.
    static void setMainQueueWakeup(std::function<void()> wake);
    static bool mainQueueHasWork();

    // The first thread that calls markMainThread() is the main thread.
    static void markMainThread();
    static bool isMainThread();

    DispatchQueue(Token, std::string label, Role role, int priority);
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;
    ~DispatchQueue();

private:
    struct Waiter;
    struct Item {
        std::function<void()> block;
        Waiter* waiter = nullptr;  // a sync caller waiting for its turn
        bool barrier = false;
    };
    enum class State { Idle, Scheduled, Running, SyncOwned };

    void submit(Item item);
    void kickSerial(std::unique_lock<std::mutex>& lock);
    void drainSerial();
    void pumpConcurrent(std::unique_lock<std::mutex>& lock);
    void finishConcurrent(bool barrier);
    void acquireSync(bool barrier);
    void releaseSync(bool barrier);
    void syncBlock(std::function<void()> block, bool barrier);
    void syncThroughMain(std::function<void()>& block, bool barrier);
    bool chainEndsAtMain() const;
    bool isCurrentAlongFrames() const;
    static void wakeMain();

    const std::string label_;
    const Role role_;
    const int priority_;
    mutable std::mutex mutex_;
    DispatchQueuePtr target_;
    std::deque<Item> pending_;
    int suspendCount_ = 0;
    State state_ = State::Idle;      // serial queues
    std::size_t running_ = 0;        // concurrent queues: running non-barrier blocks
    bool barrierRunning_ = false;    // concurrent queues
    std::map<const void*, std::shared_ptr<void>> specifics_;
};

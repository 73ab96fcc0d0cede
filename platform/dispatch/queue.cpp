#include "platform/dispatch/queue.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <vector>

#include "platform/dispatch/deadline.h"
#include "platform/dispatch/timer_thread.h"
#include "platform/dispatch/worker_pool.h"

namespace {

// The queues whose work the calling thread is running, innermost first. A frame is pushed for
// every block a queue runs and for every sync; a queue in the list is held by this thread. The
// frames live on the thread's stack and the thread-local head is a plain pointer, which is never
// destroyed: the main thread's static destructors still run blocks after its thread-locals are gone.
class Frame;
thread_local Frame* tlsInnermostFrame = nullptr;

class Frame {
public:
    explicit Frame(DispatchQueue* queue)
        : queue_(queue), outer_(tlsInnermostFrame), outerQueue_(dispatch_detail::innermostQueue) {
        tlsInnermostFrame = this;
        dispatch_detail::innermostQueue = queue;
    }
    ~Frame() {
        tlsInnermostFrame = outer_;
        dispatch_detail::innermostQueue = outerQueue_;
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    DispatchQueue* queue() const { return queue_; }
    const Frame* outer() const { return outer_; }

private:
    DispatchQueue* queue_;
    Frame* outer_;
    const DispatchQueue* outerQueue_;
};

thread_local int tlsMainDrainDepth = 0;

// Constant-initialised, so a mark made by another file's static initialiser is never overwritten.
std::atomic<pid_t> mainThreadTid{0};

struct MainWakeup {
    std::mutex mutex;
    std::function<void()> wake;
};

MainWakeup& mainWakeup() {
    // Never destroyed: workers may post to the main queue while the process exits.
    static MainWakeup* wakeup = new MainWakeup;
    return *wakeup;
}

}  // namespace

struct DispatchQueue::Waiter {
    std::mutex mutex;
    std::condition_variable ready;
    bool handedOver = false;

    void wake() {
        std::lock_guard lock(mutex);
        handedOver = true;
        ready.notify_one();
    }
    void wait() {
        BlockingRegion blocking;
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return handedOver; });
    }
};

DispatchQueue::DispatchQueue(Token, std::string label, Role role, int priority)
    : label_(std::move(label)), role_(role), priority_(priority) {}

DispatchQueue::~DispatchQueue() = default;

DispatchQueuePtr DispatchQueue::create(std::string label, Kind kind) {
    auto queue = std::make_shared<DispatchQueue>(Token{}, std::move(label),
                                                 kind == Kind::Serial ? Role::Serial : Role::Concurrent, 0);
    queue->target_ = global(Priority::Default);
    return queue;
}

DispatchQueuePtr DispatchQueue::main() {
    // Never destroyed: workers and the timer thread may still post to it during exit.
    static const DispatchQueuePtr* queue =
        new DispatchQueuePtr(std::make_shared<DispatchQueue>(Token{}, "main", Role::Main, 0));
    return *queue;
}

DispatchQueuePtr DispatchQueue::global(Priority priority) {
    static const auto* queues = [] {
        auto* made = new std::array<DispatchQueuePtr, 4>;
        const char* labels[] = {"global.high", "global.default", "global.low", "global.background"};
        for (int level = 0; level < 4; ++level) {
            (*made)[level] = std::make_shared<DispatchQueue>(Token{}, labels[level], Role::Global, level);
        }
        return made;
    }();
    return (*queues)[static_cast<int>(priority)];
}

DispatchQueuePtr DispatchQueue::current() {
    if (tlsInnermostFrame) return tlsInnermostFrame->queue()->shared_from_this();
    if (isMainThread()) return main();
    return nullptr;
}

DispatchQueuePtr DispatchQueue::currentOrMain() {
    DispatchQueuePtr queue = current();
    return queue ? queue : main();
}

const std::string& DispatchQueue::label() const {
    return label_;
}

DispatchQueuePtr DispatchQueue::target() const {
    std::lock_guard lock(mutex_);
    return target_;
}

void DispatchQueue::async(std::function<void()> block) {
    submit(Item{std::move(block), nullptr, false});
}

void DispatchQueue::barrierAsync(std::function<void()> block) {
    submit(Item{std::move(block), nullptr, role_ == Role::Concurrent});
}

void DispatchQueue::sync(std::function<void()> block) {
    syncBlock(std::move(block), false);
}

void DispatchQueue::barrierSync(std::function<void()> block) {
    syncBlock(std::move(block), role_ == Role::Concurrent);
}

void DispatchQueue::after(std::chrono::nanoseconds delay, std::function<void()> block) {
    if (delay <= std::chrono::nanoseconds::zero()) {
        async(std::move(block));
        return;
    }
    TimerThread::shared().schedule(dispatchDeadline(delay),
                                   [self = shared_from_this(), block = std::move(block)]() mutable {
                                       self->async(std::move(block));
                                   });
}

void DispatchQueue::submit(Item item) {
    switch (role_) {
    case Role::Global:
        WorkerPool::shared().submit(priority_, [this, block = std::move(item.block)] {
            Frame frame(this);
            block();
        });
        return;
    case Role::Main: {
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(item));
        }
        wakeMain();
        return;
    }
    case Role::Serial: {
        std::unique_lock lock(mutex_);
        pending_.push_back(std::move(item));
        if (state_ == State::Idle) kickSerial(lock);
        return;
    }
    case Role::Concurrent: {
        std::unique_lock lock(mutex_);
        pending_.push_back(std::move(item));
        pumpConcurrent(lock);
        return;
    }
    }
}

// Decides what a serial queue does next once nobody runs it: stays idle, hands itself to the
// sync caller at the head, or schedules a drain on its target. Once the pool is closed (the
// process's end) the blocks ahead of a sync caller will never run, so the first sync caller is
// handed the queue past them. Releases the lock.
void DispatchQueue::kickSerial(std::unique_lock<std::mutex>& lock) {
    if (suspendCount_ > 0 || pending_.empty()) {
        state_ = State::Idle;
        lock.unlock();
        return;
    }
    auto next = pending_.begin();
    if (WorkerPool::isClosed()) {
        next = std::find_if(pending_.begin(), pending_.end(), [](const Item& item) { return item.waiter != nullptr; });
        if (next == pending_.end()) next = pending_.begin();
    }
    if (Waiter* waiter = next->waiter) {
        pending_.erase(next);
        state_ = State::SyncOwned;
        lock.unlock();
        waiter->wake();
        return;
    }
    state_ = State::Scheduled;
    DispatchQueuePtr target = target_;
    lock.unlock();
    target->submit(Item{[self = shared_from_this()] { self->drainSerial(); }, nullptr, false});
}

// Runs, inside the target's context, the blocks that were pending when the drain started,
// so that the other work of the target is not starved; on a worker of the closed pool (the
// process's end) it starts none.
void DispatchQueue::drainSerial() {
    std::unique_lock lock(mutex_);
    // A sync caller took the queue from a drain that the closed pool was never to start.
    if (state_ != State::Scheduled) return;
    state_ = State::Running;
    std::size_t budget = pending_.size();
    while (budget > 0 && suspendCount_ == 0 && !pending_.empty() && !pending_.front().waiter &&
           !WorkerPool::onClosedWorker()) {
        --budget;
        std::function<void()> block = std::move(pending_.front().block);
        pending_.pop_front();
        lock.unlock();
        {
            // The block's captures go inside its frame: a destructor among them that syncs onto this
            // queue (the last owner of an object that tidies up on its queue) runs there at once
            // instead of waiting for the queue this thread holds.
            Frame frame(this);
            block();
            block = nullptr;
        }
        lock.lock();
    }
    kickSerial(lock);
}

// Starts what a concurrent queue may start now: non-barrier blocks while no barrier runs, a
// barrier once nothing runs. Releases the lock.
void DispatchQueue::pumpConcurrent(std::unique_lock<std::mutex>& lock) {
    std::vector<Item> starting;
    while (suspendCount_ == 0 && !pending_.empty() && !barrierRunning_) {
        Item& head = pending_.front();
        if (head.barrier) {
            if (running_ > 0) break;
            barrierRunning_ = true;
        } else {
            ++running_;
        }
        starting.push_back(std::move(head));
        pending_.pop_front();
    }
    DispatchQueuePtr target = target_;
    lock.unlock();
    for (Item& item : starting) {
        if (item.waiter) {
            item.waiter->wake();
            continue;
        }
        target->submit(Item{[self = shared_from_this(), block = std::move(item.block), barrier = item.barrier] {
                                {
                                    Frame frame(self.get());
                                    block();
                                }
                                self->finishConcurrent(barrier);
                            },
                            nullptr, false});
    }
}

void DispatchQueue::finishConcurrent(bool barrier) {
    std::unique_lock lock(mutex_);
    if (barrier) {
        barrierRunning_ = false;
    } else {
        --running_;
    }
    pumpConcurrent(lock);
}

// Takes a serial or concurrent queue for a sync caller, waiting for its turn in the queue's order.
void DispatchQueue::acquireSync(bool barrier) {
    std::unique_lock lock(mutex_);
    Waiter waiter;
    if (role_ == Role::Serial) {
        // A drain scheduled on the closed pool never starts: the caller takes the queue at once.
        const bool drainNeverStarts = state_ == State::Scheduled && suspendCount_ == 0 && WorkerPool::isClosed();
        if ((state_ == State::Idle && suspendCount_ == 0 && pending_.empty()) || drainNeverStarts) {
            state_ = State::SyncOwned;
            return;
        }
        pending_.push_back(Item{nullptr, &waiter, false});
        if (state_ == State::Idle) {
            kickSerial(lock);
        } else {
            lock.unlock();
        }
    } else {
        if (suspendCount_ == 0 && pending_.empty() && !barrierRunning_ && (!barrier || running_ == 0)) {
            if (barrier) {
                barrierRunning_ = true;
            } else {
                ++running_;
            }
            return;
        }
        pending_.push_back(Item{nullptr, &waiter, barrier});
        pumpConcurrent(lock);
    }
    waiter.wait();
}

void DispatchQueue::releaseSync(bool barrier) {
    if (role_ == Role::Serial) {
        std::unique_lock lock(mutex_);
        kickSerial(lock);
    } else {
        finishConcurrent(barrier);
    }
}

bool DispatchQueue::chainEndsAtMain() const {
    DispatchQueuePtr queue = target();
    if (role_ == Role::Main) return true;
    while (queue) {
        if (queue->role_ == Role::Main) return true;
        queue = queue->target();
    }
    return false;
}

void DispatchQueue::syncBlock(std::function<void()> block, bool barrier) {
    if (role_ == Role::Global) {
        Frame frame(this);
        block();
        return;
    }
    if (chainEndsAtMain()) {
        syncThroughMain(block, barrier);
        return;
    }
    // Take every level from this queue up to the root, unless the calling thread already holds
    // a level (then it holds the rest of the chain too).
    struct Held {
        std::vector<std::pair<DispatchQueuePtr, bool>> levels;
        ~Held() {
            for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
                level->first->releaseSync(level->second);
            }
        }
    } held;
    DispatchQueuePtr level = shared_from_this();
    while (level && level->role_ != Role::Global) {
        const bool levelBarrier = level.get() == this && barrier;
        if (!levelBarrier && level->isCurrent()) break;
        level->acquireSync(levelBarrier);
        held.levels.emplace_back(level, levelBarrier);
        level = level->target();
    }
    Frame frame(this);
    block();
}

// Blocks of a queue whose chain ends at the main queue run on the main thread. There the
// pending blocks of the queue run first and then the caller's, all inline; elsewhere the block
// is queued like any other and the caller waits for the main thread to run it.
void DispatchQueue::syncThroughMain(std::function<void()>& block, bool barrier) {
    if (isMainThread()) {
        std::deque<Item> earlier;
        if (role_ == Role::Serial) {
            std::lock_guard lock(mutex_);
            if (suspendCount_ == 0) earlier.swap(pending_);
        }
        Frame frame(this);
        for (Item& item : earlier) item.block();
        block();
        return;
    }
    Waiter done;
    submit(Item{[&block, &done] {
                    block();
                    done.wake();
                },
                nullptr, barrier});
    done.wait();
}

void DispatchQueue::setTarget(DispatchQueuePtr target) {
    if (role_ == Role::Global || role_ == Role::Main) return;
    if (!target) target = global(Priority::Default);
    for (DispatchQueuePtr level = target; level; level = level->target()) {
        if (level.get() == this) return;
    }
    std::lock_guard lock(mutex_);
    target_ = std::move(target);
}

void DispatchQueue::suspend() {
    if (role_ == Role::Global) return;
    std::lock_guard lock(mutex_);
    ++suspendCount_;
}

void DispatchQueue::resume() {
    if (role_ == Role::Global) return;
    std::unique_lock lock(mutex_);
    assert(suspendCount_ > 0 && "resume without a matching suspend");
    if (suspendCount_ == 0 || --suspendCount_ > 0) return;
    switch (role_) {
    case Role::Serial:
        if (state_ == State::Idle) kickSerial(lock);
        return;
    case Role::Concurrent:
        pumpConcurrent(lock);
        return;
    case Role::Main: {
        const bool hasWork = !pending_.empty();
        lock.unlock();
        if (hasWork) wakeMain();
        return;
    }
    case Role::Global:
        return;
    }
}

void DispatchQueue::setSpecific(const void* key, std::shared_ptr<void> value) {
    std::lock_guard lock(mutex_);
    if (value) {
        specifics_[key] = std::move(value);
    } else {
        specifics_.erase(key);
    }
}

void* DispatchQueue::getSpecific(const void* key) const {
    std::lock_guard lock(mutex_);
    auto found = specifics_.find(key);
    return found == specifics_.end() ? nullptr : found->second.get();
}

void* DispatchQueue::getCurrentSpecific(const void* key) {
    for (DispatchQueuePtr queue = current(); queue; queue = queue->target()) {
        if (void* value = queue->getSpecific(key)) return value;
    }
    return nullptr;
}

bool DispatchQueue::isCurrentAlongFrames() const {
    if (role_ == Role::Main && isMainThread()) return true;
    for (const Frame* frame = tlsInnermostFrame; frame; frame = frame->outer()) {
        if (frame->queue() == this) return true;
        for (DispatchQueuePtr queue = frame->queue()->target(); queue; queue = queue->target()) {
            if (queue.get() == this) return true;
        }
    }
    return false;
}

std::size_t DispatchQueue::drainMainQueue() {
    if (tlsMainDrainDepth > 0) return 0;
    struct Depth {
        Depth() { ++tlsMainDrainDepth; }
        ~Depth() { --tlsMainDrainDepth; }
    } depth;
    DispatchQueue& queue = *main();
    std::size_t count;
    {
        std::lock_guard lock(queue.mutex_);
        count = queue.pending_.size();
    }
    std::size_t ran = 0;
    while (ran < count) {
        std::function<void()> block;
        {
            std::lock_guard lock(queue.mutex_);
            if (queue.suspendCount_ > 0 || queue.pending_.empty()) break;
            block = std::move(queue.pending_.front().block);
            queue.pending_.pop_front();
        }
        {
            Frame frame(&queue);
            block();
        }
        ++ran;
    }
    return ran;
}

void DispatchQueue::setMainQueueWakeup(std::function<void()> wake) {
    MainWakeup& wakeup = mainWakeup();
    std::lock_guard lock(wakeup.mutex);
    wakeup.wake = std::move(wake);
}

bool DispatchQueue::mainQueueHasWork() {
    DispatchQueue& queue = *main();
    std::lock_guard lock(queue.mutex_);
    return queue.suspendCount_ == 0 && !queue.pending_.empty();
}

void DispatchQueue::wakeMain() {
    std::function<void()> wake;
    {
        MainWakeup& wakeup = mainWakeup();
        std::lock_guard lock(wakeup.mutex);
        wake = wakeup.wake;
    }
    if (wake) wake();
}

void DispatchQueue::markMainThread() {
    pid_t expected = 0;
    mainThreadTid.compare_exchange_strong(expected, ::gettid(), std::memory_order_acq_rel);
    if (isMainThread() && !tlsInnermostFrame) dispatch_detail::innermostQueue = main().get();
}

bool DispatchQueue::isMainThread() {
    static thread_local const pid_t self = ::gettid();
    const pid_t tid = mainThreadTid.load(std::memory_order_acquire);
    return tid != 0 && tid == self;
}

/*
 * Keeps operations in a list inside a shared State and hands them to the global dispatch queue as
 * the width allows. Adding an operation, changing the width or resuming calls pump, which picks
 * what to start; the operation's "isFinished" announcement reaches operationFinished, which
 * removes the entry and pumps again. State's mutex is released before an operation is started or
 * an observer is removed. It may be held while an operation's own mutex is taken, so an operation
 * must not call into its queue with its own mutex held.
 */
#include "platform/foundation/ns_operation_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/worker_pool.h"

namespace {

long defaultWidth() {
    // The standard lets this return 0 when the number is unknown; one operation at a time is then
    // the width.
    const unsigned processors = std::thread::hardware_concurrency();
    return processors == 0 ? 1 : static_cast<long>(processors);
}

}  // namespace

// Shared by the queue and by the observer on each operation it holds, so it can outlive the queue
// object.
struct NSOperationQueue::State {
    struct Entry {
        NSOperationPtr operation;
        std::uint64_t observer = 0;
        bool started = false;
    };

    mutable std::mutex mutex;
    std::condition_variable emptied;
    std::string name;
    long width = NSOperationQueueDefaultMaxConcurrentOperationCount;
    bool suspended = false;
    // How many entries have started set; pump and operationFinished change the two together under
    // the mutex.
    std::size_t running = 0;
    std::deque<Entry> entries;

    // A negative width means one per processor, and 0 counts as 1, so a queue stops starting work
    // through suspension and not through its width.
    long effectiveWidth() const { return width < 0 ? defaultWidth() : std::max(1L, width); }

    // Starts waiting operations while the width allows; called without the lock.
    void pump() {
        std::vector<NSOperationPtr> toStart;
        {
            std::lock_guard lock(mutex);
            while (!suspended && static_cast<long>(running) < effectiveWidth()) {
                Entry* next = nullptr;
                for (auto& entry : entries) {
                    // The strict comparison keeps the earliest entry among equals: with priorities
                    // 0, 4, 4 the second entry is chosen, then the third, then the first.
                    if (!entry.started && (!next || entry.operation->queuePriority() > next->operation->queuePriority()))
                        next = &entry;
                }
                if (!next) break;
                // Marked while the lock is still held, so another thread in pump cannot pick the
                // same entry.
                next->started = true;
                ++running;
                toStart.push_back(next->operation);
            }
        }
        for (const auto& operation : toStart) {
            DispatchQueue::global()->async([operation] { operation->start(); });
        }
    }

    void operationFinished(NSOperation* operation) {
        NSOperationPtr finished;
        std::uint64_t observer = 0;
        {
            std::lock_guard lock(mutex);
            auto found = std::find_if(entries.begin(), entries.end(),
                                      [operation](const Entry& entry) { return entry.operation.get() == operation; });
            // An operation may announce "isFinished" more than once; after the first time its
            // entry is gone and running must not drop again.
            if (found == entries.end()) return;
            // An operation started by hand can finish while its entry still waits here; it never
            // took up any of the width.
            if (found->started) --running;
            finished = found->operation;
            observer = found->observer;
            entries.erase(found);
            if (entries.empty()) emptied.notify_all();
        }
        // The observer holds this state, so a finished operation that someone still keeps would
        // otherwise keep the state as well.
        finished->removeStateObserver(observer);
        pump();
    }
};

NSOperationQueue::NSOperationQueue() : state_(std::make_shared<State>()) {}

NSOperationQueue::~NSOperationQueue() {
    // A suspended queue that goes away can never start what waits in it: those operations are let go, or
    // they and the state, which each keeps the other, would never be freed.
    std::vector<State::Entry> waiting;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->suspended) return;
        // Moves the started entries to the front, both groups keeping their order; those stay,
        // since their operations still have to report their end.
        auto unstarted = std::stable_partition(state_->entries.begin(), state_->entries.end(),
                                               [](const State::Entry& entry) { return entry.started; });
        waiting.assign(std::make_move_iterator(unstarted), std::make_move_iterator(state_->entries.end()));
        state_->entries.erase(unstarted, state_->entries.end());
        if (state_->entries.empty()) state_->emptied.notify_all();
    }
    // Done after the queue's lock is let go; the entries in waiting keep the operations alive
    // until their observers are removed.
    for (const auto& entry : waiting) entry.operation->removeStateObserver(entry.observer);
}

std::string NSOperationQueue::name() const {
    std::lock_guard lock(state_->mutex);
    return state_->name;
}

void NSOperationQueue::setName(const std::string& name) {
    std::lock_guard lock(state_->mutex);
    state_->name = name;
}

long NSOperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->width;
}

void NSOperationQueue::setMaxConcurrentOperationCount(long count) {
    {
        std::lock_guard lock(state_->mutex);
        state_->width = count < 0 ? NSOperationQueueDefaultMaxConcurrentOperationCount : count;
    }
    state_->pump();
}

bool NSOperationQueue::isSuspended() const {
    std::lock_guard lock(state_->mutex);
    return state_->suspended;
}

void NSOperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lock(state_->mutex);
        state_->suspended = suspended;
    }
    state_->pump();
}

void NSOperationQueue::addOperation(const NSOperationPtr& operation) {
    if (!operation || operation->isFinished()) return;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& entry : state_->entries) {
            // A second entry for the same operation would stay for good, since operationFinished
            // removes just one and later announcements come from an observer already taken off.
            if (entry.operation == operation) return;
        }
        // The operation keeps the queue's state until it finishes, so a queue that goes away still
        // runs what it holds.
        auto state = state_;
        State::Entry entry;
        entry.operation = operation;
        entry.observer = operation->addStateObserver([state](NSOperation& changed, const std::string& key) {
            if (key == NSOperationIsFinishedKey && changed.isFinished()) state->operationFinished(&changed);
        });
        state_->entries.push_back(std::move(entry));
    }
    state_->pump();
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
    addOperation(NSBlockOperation::blockOperationWithBlock(std::move(block)));
}

std::vector<NSOperationPtr> NSOperationQueue::operations() const {
    std::lock_guard lock(state_->mutex);
    std::vector<NSOperationPtr> operations;
    for (const auto& entry : state_->entries) operations.push_back(entry.operation);
    return operations;
}

std::size_t NSOperationQueue::operationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries.size();
}

void NSOperationQueue::cancelAllOperations() {
    // The waiting operations are told first: a running one that ends on its cancel lets the queue start
    // the next at once, and that one must already know it is cancelled.
    const auto all = operations();
    for (const auto& operation : all) {
        if (!operation->isExecuting()) operation->cancel();
    }
    for (const auto& operation : all) {
        if (operation->isExecuting()) operation->cancel();
    }
}

void NSOperationQueue::waitUntilAllOperationsAreFinished() {
    BlockingRegion blocking;
    std::unique_lock lock(state_->mutex);
    // Tests the list and not running, so waiting operations count too.
    state_->emptied.wait(lock, [this] { return state_->entries.empty(); });
}

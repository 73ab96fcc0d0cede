/*
 * Hands blocks to a run loop or to a queue of the target's own. A run-loop target can share its
 * mutex-guarded link with a list kept by the loop's thread; when that thread ends, the list nulls
 * the link and later posts do nothing.
 */
#include "platform/audio/callback_target.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"

namespace {

struct RunLoopLink {
    std::mutex mutex;
    NSRunLoop* loop;
};

// Cuts the links to this thread's run loop when the thread ends. Made after the thread's run loop,
// so it is destroyed before it.
struct ThreadLinks {
    std::vector<std::weak_ptr<RunLoopLink>> links;
    ~ThreadLinks() {
        for (const auto& weak : links) {
            if (auto link = weak.lock()) {
                std::lock_guard lock(link->mutex);
                link->loop = nullptr;
            }
        }
    }
};

class RunLoopTarget : public CallbackTarget {
public:
    explicit RunLoopTarget(NSRunLoop& loop) : link_(std::make_shared<RunLoopLink>()) {
        link_->loop = &loop;
        // Only the calling thread's own loop is registered, because the list is thread-local and
        // could not follow another thread's end.
        if (&NSRunLoop::currentRunLoop() == &loop && &loop != &NSRunLoop::mainRunLoop()) {
            thread_local ThreadLinks threadLinks;
            // Drops links of destroyed targets, so the list does not grow with each target made.
            std::erase_if(threadLinks.links, [](const std::weak_ptr<RunLoopLink>& l) { return l.expired(); });
            threadLinks.links.push_back(link_);
        }
    }
    void post(std::function<void()> block) override {
        // Held across performBlock, so the loop's thread cannot finish cutting the link and go on
        // to destroy the loop mid-call.
        std::lock_guard lock(link_->mutex);
        if (link_->loop) link_->loop->performBlock(std::move(block));
    }

private:
    std::shared_ptr<RunLoopLink> link_;
};

class QueueTarget : public CallbackTarget {
public:
    explicit QueueTarget(const std::string& label) : queue_(DispatchQueue::create(label)) {}
    void post(std::function<void()> block) override { queue_->async(std::move(block)); }

private:
    DispatchQueuePtr queue_;
};

}  // namespace

std::shared_ptr<CallbackTarget> CallbackTarget::forRunLoop(NSRunLoop& loop) {
    return std::make_shared<RunLoopTarget>(loop);
}

std::shared_ptr<CallbackTarget> CallbackTarget::forOwnQueue(const std::string& label) {
    return std::make_shared<QueueTarget>(label);
}

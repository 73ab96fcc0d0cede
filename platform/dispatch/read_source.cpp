/*
 * Watches one descriptor from a thread of its own and posts the event handler to the queue when
 * poll reports it ready. The thread, the posted blocks and the callers share the suspend count and
 * two flags under one mutex, and changed_ tells the thread to look at them again. A thread blocked
 * in poll does not notice changed_, so suspend and cancel also write to an eventfd.
 */
#include "platform/dispatch/read_source.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdint>

std::shared_ptr<DispatchReadSource> DispatchReadSource::create(int fd, DispatchQueuePtr queue) {
    return std::make_shared<DispatchReadSource>(Token{}, fd, std::move(queue));
}

DispatchReadSource::DispatchReadSource(Token, int fd, DispatchQueuePtr queue)
    : fd_(fd), queue_(std::move(queue)), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Started in the body, when gate_, declared after watcher_, exists too. The suspend count of 1
    // holds the thread back from weak_from_this() until make_shared has set that up.
    watcher_ = std::thread([this] { watch(); });
}

DispatchReadSource::~DispatchReadSource() {
    cancel();
    if (wakeFd_ >= 0) close(wakeFd_);
}

void DispatchReadSource::setEventHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void DispatchReadSource::resume() {
    {
        std::lock_guard lock(mutex_);
        assert(suspendCount_ > 0 && "resume without a matching suspend");
        if (suspendCount_ == 0 || --suspendCount_ > 0) return;
    }
    changed_.notify_all();
}

void DispatchReadSource::suspend() {
    {
        std::lock_guard lock(mutex_);
        ++suspendCount_;
    }
    wakeWatcher();
}

void DispatchReadSource::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
    wakeWatcher();
    if (watcher_.joinable() && watcher_.get_id() != std::this_thread::get_id()) watcher_.join();
    gate_.close();
    // Released only now: a handler that was running held its own copy.
    std::function<void()> handler;
    std::lock_guard lock(mutex_);
    handler.swap(handler_);
}

bool DispatchReadSource::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void DispatchReadSource::wakeWatcher() {
    std::uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof one);
}

// The watcher thread holds no reference to the source: the destructor cancels and joins it.
void DispatchReadSource::watch() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // poll reports unread data again at once, so without eventQueued_ the loop would keep
            // posting blocks until the handler had read it.
            changed_.wait(lock, [this] { return cancelled_ || (suspendCount_ == 0 && !eventQueued_); });
            if (cancelled_) return;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int ready = poll(fds, wakeFd_ >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the data, so a pending suspend or cancel is taken up first. One read
        // clears the counter, however many wakes were added.
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!read(wakeFd_, &count, sizeof count);
            continue;
        }
        if (fds[0].revents & POLLNVAL) return;
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            std::weak_ptr<DispatchReadSource> weak;
            {
                std::lock_guard lock(mutex_);
                if (cancelled_) return;
                eventQueued_ = true;
                weak = weak_from_this();
            }
            queue_->async([weak] {
                if (auto self = weak.lock()) self->runEvent();
            });
        }
    }
}

void DispatchReadSource::runEvent() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_) handler = handler_;
    }
    // Runs a copy with mutex_ free, so the handler can itself call suspend(), cancel() or
    // setEventHandler().
    if (handler) gate_.run(handler);
    {
        std::lock_guard lock(mutex_);
        eventQueued_ = false;
    }
    changed_.notify_all();
}

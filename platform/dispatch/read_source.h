#pragma once

// A source that runs an event handler on a queue whenever a file descriptor has data to read.
// It starts suspended, like the timer source.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/dispatch/handler_gate.h"
#include "platform/dispatch/queue.h"

class DispatchReadSource : public std::enable_shared_from_this<DispatchReadSource> {
    class Token {
        friend class DispatchReadSource;
        Token() = default;
    };

public:
    // The descriptor stays the caller's: the source never reads or closes it.
    static std::shared_ptr<DispatchReadSource> create(int fd, DispatchQueuePtr queue);
    DispatchReadSource(Token, int fd, DispatchQueuePtr queue);
    ~DispatchReadSource();
    DispatchReadSource(const DispatchReadSource&) = delete;
    DispatchReadSource& operator=(const DispatchReadSource&) = delete;

    // The handler should read what is there: while it runs the descriptor is not watched, and
    // once it returns a descriptor that is still readable fires again.
    void setEventHandler(std::function<void()> handler);
    // Counted; a new source needs one resume().
    void resume();
    void suspend();
    // After cancel() returns no event handler runs or starts and the descriptor is no longer
    // watched; called from inside the handler, the handler itself finishes after the return.
    // Dropping the last reference also cancels.
    void cancel();
    bool isCancelled() const;

private:
    void watch();
    void runEvent();
    void wakeWatcher();

    const int fd_;
    const DispatchQueuePtr queue_;
    int wakeFd_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> handler_;
    int suspendCount_ = 1;
    bool cancelled_ = false;
    bool eventQueued_ = false;  // a handler is queued or runs
    std::thread watcher_;
    DispatchHandlerGate gate_;
};

using DispatchReadSourcePtr = std::shared_ptr<DispatchReadSource>;

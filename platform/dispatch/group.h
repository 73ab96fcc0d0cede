#pragma once

// A group of work items: wait until all have left, or be notified on a queue when they have.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dispatch/queue.h"

class DispatchGroup : public std::enable_shared_from_this<DispatchGroup> {
    class Token {
        friend class DispatchGroup;
        Token() = default;
    };

public:
    static std::shared_ptr<DispatchGroup> create();
    explicit DispatchGroup(Token) {}

    void enter();
    // Every leave matches an earlier enter.
    void leave();
    // Runs the block on the queue as a member of the group.
    void async(DispatchQueuePtr queue, std::function<void()> block);
    // Waits until the group is empty (nullopt: forever; zero or negative: only tests).
    // True when it emptied.
    bool wait(std::optional<std::chrono::nanoseconds> timeout = std::nullopt);
    // Submits the block to the queue once the group is empty (at once when it is).
    void notify(DispatchQueuePtr queue, std::function<void()> block);

private:
    std::mutex mutex_;
    std::condition_variable emptied_;
    long count_ = 0;
    std::uint64_t emptyings_ = 0;  // how often the count fell to zero
    std::vector<std::pair<DispatchQueuePtr, std::function<void()>>> notifications_;
};

using DispatchGroupPtr = std::shared_ptr<DispatchGroup>;

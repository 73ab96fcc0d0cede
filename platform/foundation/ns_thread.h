#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

// A thread with a name and a cancellation flag that its work can test. Threads the platform did not
// start get an object too, on first use of currentThread().
class NSThread : public NSObject {
public:
    // Starts a detached thread running the block.
    static std::shared_ptr<NSThread> detachNewThreadWithBlock(std::function<void()> block, std::string name = "");
    static std::shared_ptr<NSThread> currentThread();
    static bool isMainThread();

    const std::string& name() const { return name_; }
    // Marks the thread cancelled; its work decides when to look.
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    bool isFinished() const { return finished_; }

    explicit NSThread(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
};

#pragma once

#include <functional>
#include <memory>
#include <string>

class NSRunLoop;

// Where an audio queue's callbacks run: a thread's run loop, or a serial dispatch queue. Posting is
// safe from any thread; blocks posted to a run loop whose thread has ended are dropped.
class CallbackTarget {
public:
    virtual ~CallbackTarget() = default;
    // A loop made by another thread than the caller's must outlive the target (the main run loop does).
    static std::shared_ptr<CallbackTarget> forRunLoop(NSRunLoop& loop);
    static std::shared_ptr<CallbackTarget> forOwnQueue(const std::string& label);
    virtual void post(std::function<void()> block) = 0;
};

#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_timer.h"

// A thread's event loop: it fires due timers and runs blocks handed to it; the main run loop also
// drains the main dispatch queue. Nothing queued to it runs unless the loop runs.
class NSRunLoop {
public:
    // The main thread's loop (the main thread is the one that started the process).
    static NSRunLoop& mainRunLoop();
    static NSRunLoop& currentRunLoop();

    // Runs until stop() is called.
    void run();
    // Runs until the date passes or stop() is called.
    void runUntilDate(const NSDate& limit);
    // One pass: fires due timers and runs pending work; waits for work until the deadline when there
    // was none. Returns true when something ran.
    bool runOnce(std::chrono::steady_clock::time_point deadline);
    // Makes run() and runUntilDate() return after the current pass (also from another thread).
    void stop();

    void addTimer(const std::shared_ptr<NSTimer>& timer);
    // Runs the block on this loop's thread at its next pass.
    void performBlock(std::function<void()> block);
    // Ends a wait of this loop early (called when new work arrives from outside).
    void wakeUp();

    NSRunLoop(const NSRunLoop&) = delete;
    NSRunLoop& operator=(const NSRunLoop&) = delete;
    NSRunLoop(bool isMain);

private:
    bool runPending();
    bool hasPendingWork();
    std::chrono::steady_clock::time_point nextTimerDate();

    bool isMain_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    bool stopped_ = false;
    std::deque<std::function<void()>> blocks_;
    std::vector<std::shared_ptr<NSTimer>> timers_;
};

// Pumps the main run loop on the calling (main) thread until the condition holds or the timeout
// passes; returns whether the condition held. Tests use it in place of sleeping.
bool runMainRunLoopUntil(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

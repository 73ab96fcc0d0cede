#pragma once

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_timer.h"

// Run loop modes. A timer fires only while its loop runs in a mode it was added to; the common modes
// are the default mode and the event-tracking mode the screens run in while the user drags
// ("UITrackingRunLoopMode"). Blocks and the main queue run in every mode.
inline const char* const NSDefaultRunLoopMode = "kCFRunLoopDefaultMode";
inline const char* const NSRunLoopCommonModes = "kCFRunLoopCommonModes";
inline const char* const NSRunLoopTrackingMode = "UITrackingRunLoopMode";

// A thread's event loop: it fires due timers and runs blocks handed to it; the main run loop also
// drains the main dispatch queue. Nothing queued to it runs unless the loop runs.
//
// Timers keep time on the run-loop clock: the steady clock plus an offset that tests may step forward
// (advanceClock), so a timer of seconds fires on the next pass without anyone waiting for it.
class NSRunLoop {
public:
    using Clock = std::chrono::steady_clock;

    // The main thread's loop (the main thread is the one that started the process).
    static NSRunLoop& mainRunLoop();
    static NSRunLoop& currentRunLoop();

    // The run-loop clock's current time.
    static Clock::time_point now();
    // Steps the run-loop clock forward for every loop (tests); the loops are woken so due timers fire.
    static void advanceClock(double seconds);

    // Runs until stop() is called.
    void run();
    // Runs until the date passes or stop() is called.
    void runUntilDate(const NSDate& limit);
    // One pass in the default mode: fires due timers and runs pending work; waits for work until the
    // deadline (of the steady clock) when there was none. Returns true when something ran.
    bool runOnce(Clock::time_point deadline);
    // The same pass in the given mode.
    bool runOnceInMode(const std::string& mode, Clock::time_point deadline);
    // The mode of the pass under way; the default mode between passes.
    std::string currentMode() const;
    // Makes run() and runUntilDate() return after the current pass (also from another thread).
    void stop();

    // Adds the timer in the default mode, or in the given mode (the common modes: both).
    void addTimer(const std::shared_ptr<NSTimer>& timer);
    void addTimer(const std::shared_ptr<NSTimer>& timer, const std::string& mode);
    // Runs the block on this loop's thread at its next pass (in any mode). Callable from any thread;
    // blocks run in the order they were handed in.
    void performBlock(std::function<void()> block);
    // The same, but only in a pass of one of the modes (the common modes stand for the default and
    // the tracking mode); returns a number that cancels the request while it waits.
    std::uint64_t performBlockInModes(std::function<void()> block, const std::vector<std::string>& modes);
    // False when the request already ran or was cancelled.
    bool cancelPerformRequest(std::uint64_t request);
    // Ends a wait of this loop early (called when new work arrives from outside).
    void wakeUp();

    // Input sources (URL connections and streams scheduled on the loop) count while attached: a loop
    // with one has work to wait for even without timers. A source's removal wakes the loop.
    void addInputSource();
    void removeInputSource();
    // One pass in the mode, waiting at most until the date; false at once, without running, when the
    // loop has no input source, no timer of the mode and nothing pending.
    bool runModeBeforeDate(const std::string& mode, const NSDate& limit);

    NSRunLoop(const NSRunLoop&) = delete;
    NSRunLoop& operator=(const NSRunLoop&) = delete;
    NSRunLoop(bool isMain);

private:
    struct ScheduledTimer {
        std::shared_ptr<NSTimer> timer;
        std::vector<std::string> modes;
    };

    struct PendingBlock {
        std::uint64_t request;
        std::function<void()> block;
        std::vector<std::string> modes;  // none: every mode
    };

    bool runPending(const std::string& mode);
    bool hasPendingWork(const std::string& mode);
    Clock::time_point nextTimerDate(const std::string& mode);

    bool isMain_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    bool stopped_ = false;
    std::vector<std::string> modeStack_;
    std::deque<PendingBlock> blocks_;
    std::uint64_t nextRequest_ = 1;
    std::vector<ScheduledTimer> timers_;
    int inputSources_ = 0;
};

// Pumps the main run loop on the calling (main) thread until the condition holds or the timeout
// passes; returns whether the condition held. Tests use it in place of sleeping.
bool runMainRunLoopUntil(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

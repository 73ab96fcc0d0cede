#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/ns_object.h"

class NSRunLoop;
class NSTimer;

// The user-defaults key of the display's refresh rate in frames per second (default 60).
inline const char* const DisplayRefreshRateKey = "DisplayRefreshRate";
inline constexpr double kDisplayLinkDefaultRate = 60;

// The time a display link runs on. The default clock is the system's steady clock; a test clock stands
// still until its owner advances it.
class CADisplayLinkClock {
public:
    virtual ~CADisplayLinkClock() = default;
    virtual double now() const = 0;
};

class CADisplayLinkTestClock : public CADisplayLinkClock {
public:
    double now() const override;
    // Moves time forward (negative steps are ignored) and tells the observers, on the calling thread.
    void advance(double seconds);
    int addObserver(std::function<void()> observer);
    void removeObserver(int token);

private:
    mutable std::mutex mutex_;
    double now_ = 0;
    int nextToken_ = 1;
    std::map<int, std::function<void()>> observers_;
};

// Calls its action on a run loop once per frame interval of the display, while it is not paused and
// until it is invalidated. A frame that passed unseen (the loop busy, a test clock jumping ahead) is
// skipped, as on a real display: one call, with the timestamp of the last frame boundary passed.
class CADisplayLink : public NSObject {
public:
    using Action = std::function<void(CADisplayLink&)>;

    // The rate comes from the DisplayRefreshRate default; without a clock, real time.
    static std::shared_ptr<CADisplayLink> displayLinkWithAction(Action action,
                                                                std::shared_ptr<CADisplayLinkClock> clock = nullptr);
    ~CADisplayLink() override;

    // Starts calling the action on the loop (its thread); a link runs on one loop.
    void addToRunLoop(NSRunLoop& loop);
    bool isPaused() const { return paused_; }
    // A resumed link calls next one frame interval after resuming.
    void setPaused(bool paused);
    // Stops for good and lets go of the action.
    void invalidate();
    bool isValid() const { return valid_; }

    // Seconds between frames, and the time of the frame being shown (of the last call).
    double duration() const { return 1.0 / rate_; }
    double timestamp() const { return timestamp_; }
    // When the next call is due (a test clock advanced to it makes the call).
    double targetTimestamp() const { return nextFrame_; }
    double frameRate() const { return rate_; }
    // Non-positive rates are ignored.
    void setFrameRate(double framesPerSecond);

    CADisplayLink(Action action, std::shared_ptr<CADisplayLinkClock> clock, double rate);

private:
    void tick();
    void scheduleTimer();
    double now() const;

    Action action_;
    std::shared_ptr<CADisplayLinkClock> clock_;
    double rate_;
    NSRunLoop* loop_ = nullptr;
    std::shared_ptr<NSTimer> timer_;
    int clockToken_ = 0;
    bool paused_ = false;
    bool valid_ = true;
    double nextFrame_ = 0;
    double timestamp_ = 0;
};

using CADisplayLinkPtr = std::shared_ptr<CADisplayLink>;

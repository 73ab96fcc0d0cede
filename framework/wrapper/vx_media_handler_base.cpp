/*
 * Holds what media handlers share: the list of handler classes, the play state, the buffer
 * progress and the timer for elapsed time. A new state goes through updatePlayState, which queues
 * the timer's start or stop on the main queue and posts the change; each tick then posts that the
 * elapsed time moved. Notifications go through the owner while it lives and otherwise straight to
 * the notification center. A repeated state or progress value posts nothing.
 */
#include "framework/wrapper/vx_media_handler_base.h"

#include <algorithm>

#include "framework/clientkit/client_sink.h"
#include "framework/wrapper/vx_media_handler_vortane.h"
#include "framework/wrapper/vx_player_notifications.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_timer.h"
#include "platform/uikit/ui_window.h"

namespace {

constexpr double kElapsedTimeInterval = 0.5;

struct HandlerClassList {
    bool made = false;
    std::vector<const VXMediaHandlerClass*> classes;
};

HandlerClassList& ClassList()
{
    static HandlerClassList list;
    return list;
}

}  // namespace

const VXMediaHandlerClass* VXRegisteredMediaHandlerClassNamed(const std::string& name)
{
    for (const VXMediaHandlerClass* handlerClass : VXMediaHandlerBase::mediaHandlerClasses())
        if (handlerClass->name == name)
            return handlerClass;
    return nullptr;
}

const std::vector<const VXMediaHandlerClass*>& VXMediaHandlerBase::mediaHandlerClasses()
{
    HandlerClassList& list = ClassList();
    if (!list.made) {
        // Set once, so a built-in class that was unregistered is not added back by the next call.
        list.made = true;
        list.classes.push_back(&VXMediaHandlerVortane::handlerClass());
    }
    return list.classes;
}

void VXMediaHandlerBase::registerMediaHandlerClass(const VXMediaHandlerClass* handlerClass, bool isDefault)
{
    HandlerClassList& list = ClassList();
    list.made = true;
    if (!isDefault) {
        NSLog("not implemented yet here");
        return;
    }
    // Removed before it is inserted, so registering a class twice moves it to the front and does
    // not list it twice. The lookup by name takes the first match, so the front wins.
    list.classes.erase(std::remove(list.classes.begin(), list.classes.end(), handlerClass), list.classes.end());
    list.classes.insert(list.classes.begin(), handlerClass);
}

void VXMediaHandlerBase::unregisterMediaHandlerClass(const VXMediaHandlerClass* handlerClass)
{
    auto& classes = ClassList().classes;
    classes.erase(std::remove(classes.begin(), classes.end(), handlerClass), classes.end());
}

VXMediaHandlerBase::VXMediaHandlerBase(std::weak_ptr<VXMediaHandlerOwner> owner) : mOwner(std::move(owner)) {}

VXMediaHandlerBase::~VXMediaHandlerBase()
{
    // Done directly, because a queued block could no longer lock a weak pointer to an object being
    // destroyed.
    stopPlaybackTimerNow();
}

void VXMediaHandlerBase::destroy()
{
    mOwner.reset();
}

std::shared_ptr<NSObject> VXMediaHandlerBase::parent() const
{
    return std::dynamic_pointer_cast<NSObject>(mOwner.lock());
}

void VXMediaHandlerBase::reset()
{
    mBufferProgress = 0;
}

void VXMediaHandlerBase::postNotificationName(const std::string& name, const ValueDictionary& userInfo)
{
    if (auto ownerObject = mOwner.lock()) {
        ownerObject->postNotificationName(name, userInfo);
        return;
    }
    // Null when no shared pointer holds the handler any more, and the notification then carries an
    // empty object.
    std::shared_ptr<NSObject> self = weak_from_this().lock();
    NSNotificationCenter::defaultCenter().postNotificationName(name, self ? Value(self) : Value(), userInfo);
}

bool VXMediaHandlerBase::updatePlayState(int32_t state)
{
    // Swapped in one step, so when two threads report the same new state only one of them posts
    // it.
    const int32_t previous = mPlayState.exchange(state);
    if (previous == state)
        return false;
    // Cleared so that progress after a stall is told again: without this, a second 1.0 would equal
    // the first and be dropped.
    if (state == kPlayStateBuffering)
        mBufferProgress = 0;
    updatePlaybackTimer();
    postNotificationName(VXPlayerStateDidChangeNotification, {{VXUserInfoOldPlayStateKey, Value(previous)}});
    return true;
}

void VXMediaHandlerBase::setBufferProgress(float progress)
{
    if (mBufferProgress.exchange(progress) == progress)
        return;
    postNotificationName(VXPlayerBufferProgressDidChangeNotification);
}

void VXMediaHandlerBase::setElapsedTimeNotificationInterval(double interval)
{
    if (mElapsedTimeChangedInterval.exchange(interval) == interval)
        return;
    updatePlaybackTimer();
}

void VXMediaHandlerBase::updatePlaybackTimer()
{
    std::weak_ptr<NSObject> weak = weak_from_this();
    mElapsedTimeChangedInterval = kElapsedTimeInterval;
    const int32_t state = mPlayState;
    const bool runs = state == kPlayStatePlaying ||
                      (state == kPlayStatePaused && shouldUpdateDuringPause() && mElapsedTimeChangedInterval > 0);
    // The timer lives on the main run loop, so it is stopped and started there.
    DispatchQueue::main()->async([weak, runs] {
        // The block holds the handler weakly, so waiting in the queue does not prolong its life.
        auto handler = std::dynamic_pointer_cast<VXMediaHandlerBase>(weak.lock());
        if (!handler)
            return;
        // Stopping first leaves at most one timer, however many updates were queued.
        handler->stopPlaybackTimerNow();
        if (runs)
            handler->startPlaybackTimer();
    });
}

void VXMediaHandlerBase::startPlaybackTimer()
{
    stopPlaybackTimerNow();
    std::weak_ptr<NSObject> weak = weak_from_this();
    // The run loop keeps the timer, so a strong capture here would keep the handler alive and its
    // destructor, which ends the timer, would not run.
    mPlaybackTimer = NSTimer::timerWithTimeInterval(kElapsedTimeInterval, true, [weak](NSTimer&) {
        if (auto handler = std::dynamic_pointer_cast<VXMediaHandlerBase>(weak.lock()))
            handler->playbackTimerFired();
    });
    NSRunLoop::mainRunLoop().addTimer(mPlaybackTimer);
}

void VXMediaHandlerBase::stopPlaybackTimerNow()
{
    if (mPlaybackTimer)
        mPlaybackTimer->invalidate();
    mPlaybackTimer.reset();
}

bool VXMediaHandlerBase::isPlaybackTimerRunning() const
{
    return mPlaybackTimer && mPlaybackTimer->isValid();
}

void VXMediaHandlerBase::playbackTimerFired()
{
    postNotificationName(VXPlayerMediaElapsedTimeDidChangeNotification);
}

bool VXMediaHandlerBase::canDisplaySleep() const
{
    if (!isPlaybackMediaHandler() || !isVisualMedia())
        return true;
    // Sleep is held off only for visual playback in a window that is on a screen.
    const auto window = std::dynamic_pointer_cast<UIWindow>(this->window());
    return !(window && window->screen());
}

void VXMediaHandlerBase::onUserBecameActive(bool active)
{
    if (active) {
        // Resumes only what this method paused itself. Playback the user had paused never set the
        // flag, so it stays paused.
        if (mDidPauseOnUserChange) {
            mDidPauseOnUserChange = false;
            play();
        }
        return;
    }
    const int32_t state = mPlayState;
    if (state != kPlayStateNotLoaded && state != kPlayStateStopped && state != kPlayStatePaused) {
        pause();
        mDidPauseOnUserChange = true;
    }
}

VXMetaURLPtr VXMediaHandlerBase::clipMetaUrl() const
{
    // Reached when a subclass has no version of its own; the caller gets null.
    NSLog("shouldn't be calling this empty function!");
    return nullptr;
}

std::optional<NSURL> VXMediaHandlerBase::clipOriginUrl() const
{
    NSLog("shouldn't be calling this empty function!");
    return std::nullopt;
}

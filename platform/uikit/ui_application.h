#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"
#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_local_notification.h"
#include "platform/uikit/ui_responder.h"
#include "platform/uikit/ui_window.h"

class UIGestureRecognizer;

class UIApplication;

inline const char* const UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline const char* const UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline const char* const UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline const char* const UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline const char* const UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline const char* const UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline const char* const UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline const char* const UIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline const char* const UIApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";

// The mode the main run loop runs in while the user drags (scroll views tracking a touch).
inline const char* const UITrackingRunLoopMode = "UITrackingRunLoopMode";


enum class UIApplicationState { Active = 0, Inactive = 1, Background = 2 };

using UIBackgroundTaskIdentifier = unsigned long;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

// User-default key of this platform: seconds of background time each background task gets before
// its expiration handler runs. Absent or not positive: a desktop never ends background time.
inline const char* const UIApplicationBackgroundTimeBudgetKey = "UIApplicationBackgroundTimeBudget";

// What the application tells its delegate; every operation has a default that does nothing.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool applicationWillFinishLaunchingWithOptions(UIApplication&, const ValueDictionary&) { return true; }
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication&, const ValueDictionary&) { return true; }
    virtual void applicationDidBecomeActive(UIApplication&) {}
    virtual void applicationWillResignActive(UIApplication&) {}
    virtual void applicationDidEnterBackground(UIApplication&) {}
    virtual void applicationWillEnterForeground(UIApplication&) {}
    virtual void applicationWillTerminate(UIApplication&) {}
    virtual void applicationDidReceiveMemoryWarning(UIApplication&) {}
    virtual bool applicationOpenURL(UIApplication&, const NSURL&, const std::string& /*sourceApplication*/,
                                    const Value& /*annotation*/) {
        return false;
    }
};

// The running application: its delegate, state and windows. One per process.
class UIApplication : public UIResponder {
public:
    static std::shared_ptr<UIApplication> sharedApplication();

    const std::shared_ptr<UIApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    // Readable from any thread.
    UIApplicationState applicationState() const { return state_; }
    // Changes the state and tells the delegate and observers, as the system does on activation.
    void setApplicationState(UIApplicationState state);

    // Background time: every task is granted. Its expiration handler runs once, on the main queue,
    // when the budget setting runs out or expireBackgroundTasks() is called, unless the task ended
    // before. Callable from any thread.
    UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    // Ending an unknown or invalid identifier does nothing.
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier);
    std::size_t backgroundTaskCount() const;
    // Runs the expiration handler of every running task now, on the calling (main) thread, as when
    // the system ends the app's background time.
    void expireBackgroundTasks();

    // The window layer keeps the display awake while this is set. Callable from any thread.
    bool idleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

    // Windows: the shown ones bottom to top (by level, then in the order they were shown).
    UIWindowPtr keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const UIWindowPtr& window);
    std::vector<UIWindowPtr> windows() const;
    // Called by windows as they are shown and hidden; hiding the key window passes the key to the
    // topmost window still shown.
    void windowDidShow(const UIWindowPtr& window);
    void windowDidHide(const UIWindowPtr& window);

    // The status bar: 20 points along the top edge of the interface as it is turned, in screen
    // coordinates (so 20 points wide and the screen's height in landscape, at the screen's right edge with
    // the home button on the right); the zero rectangle while hidden.
    CGRect statusBarFrame() const;
    // Where the status bar is drawn when it shows, whether it shows now or not.
    CGRect shownStatusBarFrame() const;
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(UIStatusBarStyle style) { statusBarStyle_ = style; }
    UIInterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
    void setStatusBarOrientation(UIInterfaceOrientation orientation);

    // Turns the device (tests): each shown window whose root screen supports the orientation is told
    // it will rotate, turned, and told it did; the status bar follows the key window (or the topmost).
    void rotateToInterfaceOrientation(UIInterfaceOrientation orientation);

    // Touches (tests): a touch begins in the topmost shown window whose hit test takes the point (in
    // screen coordinates), goes to the view hit and to the gesture recognisers of that view and the views
    // above it; moving and ending it go to the same view. One touch at a time. A touch that begins within
    // 0.35 s (run-loop clock) and 40 points of where a tap ended counts one tap more.
    std::shared_ptr<UIView> beginTouchAtPoint(const CGPoint& screenPoint);
    void moveTouchToPoint(const CGPoint& screenPoint);
    // Two fingers at once (a pinch): both go where a touch at the first point would; moving moves both,
    // ending or cancelling ends both.
    std::shared_ptr<UIView> beginTouchesAtPoints(const CGPoint& first, const CGPoint& second);
    void moveTouchesToPoints(const CGPoint& first, const CGPoint& second);
    void endTouch();
    void cancelTouch();
    // A touch that begins and ends at the point; returns the view it went to (null: none took it).
    std::shared_ptr<UIView> tapAtPoint(const CGPoint& screenPoint);
    // Touches that begin within the seconds from now (run-loop clock) go nowhere: the screens take no touch
    // while an animated transition runs. Zero takes touches again at once.
    void ignoreTouchesFor(double seconds);

    // Presents the notice at once; nothing is shown here, the notice is kept. Callable from any thread.
    void presentLocalNotificationNow(const UILocalNotificationPtr& notification);
    // Every notice presented so far, oldest first, withdrawn ones included.
    std::vector<UILocalNotificationPtr> presentedLocalNotifications() const;
    // The notices presented and not withdrawn since, oldest first.
    std::vector<UILocalNotificationPtr> deliveredLocalNotifications() const;
    // Withdraws every notice of the app.
    void cancelAllLocalNotifications();

    // Hands a URL to the delegate, as when another program opens it with this app.
    bool openURL(const NSURL& url, const std::string& sourceApplication = "");
    // Opens a URL outside the app (the browser or the app that owns it) through the external-URL
    // handler; every URL asked for is kept, oldest first. Answers whether a handler took it.
    bool openExternalURL(const NSURL& url);
    std::vector<NSURL> openedExternalURLs() const;
    // The desktop's opener (xdg-open) while a display is set; tests may put their own or none.
    void setExternalURLHandler(std::function<bool(const NSURL&)> handler);

    // Remote-control commands go to the first responder while the app receives them.
    void beginReceivingRemoteControlEvents() { receivesRemoteControlEvents_ = true; }
    void endReceivingRemoteControlEvents() { receivesRemoteControlEvents_ = false; }
    bool isReceivingRemoteControlEvents() const { return receivesRemoteControlEvents_; }
    // Delivers one command (a remote-control subtype) as a remote-control event; answers whether a
    // responder got it.
    bool sendRemoteControlEvent(UIEventSubtype subtype);
    // Ends the process's main loop after the termination steps (delegate, notification, settings saved).
    // Safe to call from any thread; the steps run on the main thread.
    void terminate();
    // Ends the app whose display went away under it (the window system's server ended): the termination
    // steps run on the main thread and the process ends with status 1. Called on another thread, it hands
    // the end to the main thread; it never returns.
    [[noreturn]] void endAfterLosingDisplay();

private:
    friend int UIApplicationMain(int, char**, const char*, const char*);
    void runTerminationSteps();
    std::shared_ptr<UIView> beginTouches(const std::vector<CGPoint>& screenPoints);
    void moveTouches(const std::vector<CGPoint>& screenPoints);
    void expireBackgroundTask(UIBackgroundTaskIdentifier identifier);

    std::shared_ptr<UIApplicationDelegate> delegate_;
    std::atomic<UIApplicationState> state_ = UIApplicationState::Inactive;
    std::atomic<bool> idleTimerDisabled_ = false;
    mutable std::mutex tasksMutex_;
    std::map<UIBackgroundTaskIdentifier, std::function<void()>> backgroundTasks_;
    UIBackgroundTaskIdentifier lastBackgroundTask_ = UIBackgroundTaskInvalid;
    struct ActiveTouch;
    void finishTouch(bool cancelled);

    std::weak_ptr<UIWindow> keyWindow_;
    std::vector<std::weak_ptr<UIWindow>> shownWindows_;
    bool statusBarHidden_ = false;
    bool receivesRemoteControlEvents_ = false;
    std::vector<NSURL> openedExternalURLs_;
    std::function<bool(const NSURL&)> externalURLHandler_;
    bool externalURLHandlerSet_ = false;
    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyleDefault;
    UIInterfaceOrientation statusBarOrientation_ = UIInterfaceOrientationPortrait;
    std::shared_ptr<ActiveTouch> activeTouch_;
    // Where and when the last touch that was a tap ended, and its tap count.
    CGPoint lastTapPoint_;
    std::chrono::steady_clock::time_point lastTapEnd_;
    unsigned lastTapCount_ = 0;
    std::chrono::steady_clock::time_point touchesIgnoredUntil_;
    bool terminating_ = false;
    mutable std::mutex localNotificationsMutex_;
    std::vector<UILocalNotificationPtr> presentedLocalNotifications_;
    std::vector<UILocalNotificationPtr> deliveredLocalNotifications_;
};

// Runs an application: makes the delegate of the named class (registered with NSClassRegistry; it
// must derive from UIApplicationDelegate), launches it with the options of the command line (a URL
// argument becomes UIApplicationLaunchOptionsURLKey), makes it active and runs the main run loop until
// terminate() or SIGINT/SIGTERM. After the termination steps it ends the process with status 0 itself,
// without destroying static objects (blocks may still be running on the dispatch workers); it returns
// only a failure to start (no such delegate class).
int UIApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName);

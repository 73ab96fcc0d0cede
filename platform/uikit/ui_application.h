#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"
#include "platform/uikit/ui_responder.h"
#include "platform/uikit/ui_window.h"

class UIApplication;

inline const char* const UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline const char* const UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline const char* const UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline const char* const UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline const char* const UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline const char* const UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline const char* const UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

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

    const UIWindowPtr& keyWindow() const { return keyWindow_; }
    void setKeyWindow(const UIWindowPtr& window);
    const std::vector<UIWindowPtr>& windows() const { return windows_; }

    // Hands a URL to the delegate, as when another program opens it with this app.
    bool openURL(const NSURL& url, const std::string& sourceApplication = "");
    // Ends the process's main loop after the termination steps (delegate, notification, settings saved).
    // Safe to call from any thread; the steps run on the main thread.
    void terminate();

private:
    friend int UIApplicationMain(int, char**, const char*, const char*);
    void runTerminationSteps();
    void expireBackgroundTask(UIBackgroundTaskIdentifier identifier);

    std::shared_ptr<UIApplicationDelegate> delegate_;
    std::atomic<UIApplicationState> state_ = UIApplicationState::Inactive;
    std::atomic<bool> idleTimerDisabled_ = false;
    mutable std::mutex tasksMutex_;
    std::map<UIBackgroundTaskIdentifier, std::function<void()>> backgroundTasks_;
    UIBackgroundTaskIdentifier lastBackgroundTask_ = UIBackgroundTaskInvalid;
    UIWindowPtr keyWindow_;
    std::vector<UIWindowPtr> windows_;
    bool terminating_ = false;
};

// Runs an application: makes the delegate of the named class (registered with NSClassRegistry; it
// must derive from UIApplicationDelegate), launches it with the options of the command line (a URL
// argument becomes UIApplicationLaunchOptionsURLKey), makes it active and runs the main run loop until
// terminate() or SIGINT/SIGTERM. Returns the process's exit status.
int UIApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName);

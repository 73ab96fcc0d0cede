/*
 * Runs the application from launch to the end of the process, with its state changes, background
 * tasks, URLs and local notifications in between. UIApplicationMain creates the delegate, leads it
 * through launching and turns the main run loop until terminating_ is set; then it runs the
 * termination steps and ends the process without returning. A signal or terminate only queues a
 * block on that loop, so the steps run after the loop has stopped. Losing the display takes a
 * shorter way to the same steps. Background tasks and local notifications each have their own
 * mutex.
 */
#include "platform/uikit/ui_application.h"

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

extern char** environ;

#include "platform/dispatch/process_end.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_class_registry.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_thread.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_display.h"
#include "platform/uikit/ui_touch.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    // Never destroyed: worker threads (timers, transfer and analytics queues) still ask for it while the
    // process runs its exit-time destructors.
    static const auto* application = new std::shared_ptr<UIApplication>(std::make_shared<UIApplication>());
    return *application;
}

// The "will" calls go out while state_ still holds the old state, the "did" calls once it holds
// the new one, and the delegate hears before the observers. Active to Background gives
// will-resign-active, then did-enter-background; Background to Active gives will-enter-foreground,
// then did-become-active.
void UIApplication::setApplicationState(UIApplicationState state) {
    if (state == state_) return;
    UIApplicationState previous = state_;
    auto& center = NSNotificationCenter::defaultCenter();
    Value self(shared_from_this());
    if (previous == UIApplicationState::Active) {
        if (delegate_) delegate_->applicationWillResignActive(*this);
        center.postNotificationName(UIApplicationWillResignActiveNotification, self);
    }
    if (previous == UIApplicationState::Background) {
        if (delegate_) delegate_->applicationWillEnterForeground(*this);
        center.postNotificationName(UIApplicationWillEnterForegroundNotification, self);
    }
    state_ = state;
    if (state == UIApplicationState::Active) {
        if (delegate_) delegate_->applicationDidBecomeActive(*this);
        center.postNotificationName(UIApplicationDidBecomeActiveNotification, self);
    } else if (state == UIApplicationState::Background) {
        if (delegate_) delegate_->applicationDidEnterBackground(*this);
        center.postNotificationName(UIApplicationDidEnterBackgroundNotification, self);
    }
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
    UIBackgroundTaskIdentifier identifier;
    {
        std::lock_guard lock(tasksMutex_);
        // Raised under the lock, so two threads do not get the same number, and the timer of an
        // ended task does not expire a newer one.
        identifier = ++lastBackgroundTask_;
        backgroundTasks_[identifier] = std::move(handler);
    }
    double budget = NSUserDefaults::standardUserDefaults()->doubleForKey(UIApplicationBackgroundTimeBudgetKey);
    // Without a positive budget no timer is set, and the handler runs only through
    // expireBackgroundTasks.
    if (budget > 0) {
        std::weak_ptr<NSObject> weak = weak_from_this();
        // The budget is in seconds and may be a fraction: 0.5 becomes 500,000,000 nanoseconds.
        DispatchQueue::main()->after(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(budget)),
                                     [weak, identifier] {
                                         if (auto self = std::static_pointer_cast<UIApplication>(weak.lock())) {
                                             self->expireBackgroundTask(identifier);
                                         }
                                     });
    }
    return identifier;
}

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) {
    // Declared before the lock because locals are destroyed in reverse order. What the handler
    // captured may call back into these methods as it is destroyed, and would then wait for a
    // mutex this thread still holds.
    std::function<void()> handler;
    std::lock_guard lock(tasksMutex_);
    if (auto it = backgroundTasks_.find(identifier); it != backgroundTasks_.end()) {
        handler = std::move(it->second);  // destroyed after the lock is released
        backgroundTasks_.erase(it);
    }
}

std::size_t UIApplication::backgroundTaskCount() const {
    std::lock_guard lock(tasksMutex_);
    return backgroundTasks_.size();
}

// The handler is taken out first, so it runs once and may end its task (or begin another) freely.
void UIApplication::expireBackgroundTask(UIBackgroundTaskIdentifier identifier) {
    std::function<void()> handler;
    {
        std::lock_guard lock(tasksMutex_);
        auto it = backgroundTasks_.find(identifier);
        if (it == backgroundTasks_.end()) return;
        // The entry stays, with an empty handler: the task still counts until endBackgroundTask,
        // and a second expiry finds nothing to run.
        handler = std::exchange(it->second, nullptr);
    }
    if (handler) handler();
}

void UIApplication::expireBackgroundTasks() {
    // The identifiers are copied so that handlers run without the lock and may change the map. A
    // task ended meanwhile is skipped by the lookup; one begun meanwhile is left alone.
    std::vector<UIBackgroundTaskIdentifier> running;
    {
        std::lock_guard lock(tasksMutex_);
        for (const auto& [identifier, handler] : backgroundTasks_) running.push_back(identifier);
    }
    for (auto identifier : running) expireBackgroundTask(identifier);
}


bool UIApplication::openURL(const NSURL& url, const std::string& sourceApplication) {
    // A null URL or a missing delegate counts as not handled; otherwise the delegate's answer is
    // the result.
    if (!url || !delegate_) return false;
    return delegate_->applicationOpenURL(*this, url, sourceApplication, Value());
}

namespace {

// Hands the URL to the desktop's opener; only http and https URLs and only with a display.
bool openWithDesktop(const NSURL& url) {
    std::string scheme = url.scheme();
    // Schemes ignore case, so HTTPS must match https. The unsigned char parameter matters because
    // std::tolower is undefined for most negative values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if ((scheme != "http" && scheme != "https") || (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))) return false;
    // Kept in a local because argv points into it during the spawn.
    const std::string text = url.absoluteString();
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(text.c_str()), nullptr};
    pid_t pid = 0;
    // Success means only that the opener was started, not that it could show the page.
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    // The opener hands the URL on and ends; it is waited for on a thread of its own.
    std::thread([pid] {
        int status = 0;
        // Collects the ended child, which would otherwise remain as a zombie process.
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace

bool UIApplication::openExternalURL(const NSURL& url) {
    if (!url) return false;
    // Recorded before the handler is asked, so URLs that could not be opened are listed too.
    openedExternalURLs_.push_back(url);
    // The separate flag tells "never set" from "set to null": the desktop is used only in the
    // first case, while a null handler opens nothing and gives false.
    const auto& handler = externalURLHandlerSet_ ? externalURLHandler_ : std::function<bool(const NSURL&)>(openWithDesktop);
    return handler ? handler(url) : false;
}

std::vector<NSURL> UIApplication::openedExternalURLs() const { return openedExternalURLs_; }

void UIApplication::setExternalURLHandler(std::function<bool(const NSURL&)> handler) {
    externalURLHandler_ = std::move(handler);
    externalURLHandlerSet_ = true;
}

// True means that a first responder was given the event, not that it acted on it.
bool UIApplication::sendRemoteControlEvent(UIEventSubtype subtype) {
    if (!receivesRemoteControlEvents_) return false;
    auto responder = UIResponder::currentFirstResponder();
    if (!responder) return false;
    // The event lives on the stack, so the responder must not keep the pointer after the call.
    UIEvent event(UIEventTypeRemoteControl, subtype);
    responder->remoteControlReceivedWithEvent(&event);
    return true;
}

void UIApplication::terminate() {
    // The flag must accompany the stop: UIApplicationMain calls run again whenever it returns with
    // terminating_ still false.
    NSRunLoop::mainRunLoop().performBlock([] {
        auto app = sharedApplication();
        app->terminating_ = true;
        NSRunLoop::mainRunLoop().stop();
    });
}

void UIApplication::runTerminationSteps() {
    if (delegate_) delegate_->applicationWillTerminate(*this);
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillTerminateNotification,
                                                               Value(shared_from_this()));
    // Comes last so that defaults written by the delegate or the observers while ending are stored
    // too.
    NSUserDefaults::standardUserDefaults()->synchronize();
}

namespace {

// SIGINT and SIGTERM end the app through its termination steps: the signals are blocked in every
// thread and one thread waits for them.
void watchTerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // A thread that left these signals unblocked could receive one, and its default action would
    // kill the process without the termination steps.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // An ordinary thread waiting in sigwait may take locks and allocate, which a signal handler
    // must not do; terminate needs that freedom.
    std::thread([signals] {
        int received = 0;
        while (sigwait(&signals, &received) == 0) UIApplication::sharedApplication()->terminate();
    }).detach();
}

// Ends the process once the termination steps have run, without destroying static objects: a block
// that outlasts the workers' finishing time (an importer's scan, a service request) may still be
// running and use shared objects, which a normal exit would tear down under it.
[[noreturn]] void endProcess(int status) {
    dispatchFinishProcessWork(std::chrono::seconds(1), status);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();  // the check a normal exit runs
#endif
    // _Exit need not flush the C streams, so buffered output could be lost without this.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

void UIApplication::endAfterLosingDisplay() {
    if (!NSThread::isMainThread()) {
        // The steps belong to the main thread. The calling thread is parked for good, so it does
        // not go on without a display; the loop is there because pause returns after a handled
        // signal.
        NSRunLoop::mainRunLoop().performBlock([] { sharedApplication()->endAfterLosingDisplay(); });
        for (;;) ::pause();
    }
    // A step that reaches for the display again loses it again: the process then ends at once.
    static bool ending = false;
    if (!std::exchange(ending, true)) runTerminationSteps();
    // Status 1 tells this end from a requested one, which exits with 0.
    endProcess(1);
}

int UIApplicationMain(int argc, char** argv, const char*, const char* delegateClassName) {
    // Comes first because new threads inherit the signal mask of the thread that starts them.
    watchTerminationSignals();
    auto app = UIApplication::sharedApplication();
    // The cast also gives null for an object that is not an application delegate, so that case
    // ends with status 1 as well.
    auto delegate = std::dynamic_pointer_cast<UIApplicationDelegate>(
        NSClassRegistry::createInstance(delegateClassName ? delegateClassName : ""));
    if (!delegate) {
        std::fprintf(stderr, "No application delegate class named %s\n", delegateClassName ? delegateClassName : "(none)");
        return 1;
    }
    app->setDelegate(delegate);

    ValueDictionary options;
    NSURL launchURL;
    // The first argument that is a URL with a scheme becomes the launch URL; arguments before it
    // are passed over and later ones are not looked at.
    for (int i = 1; i < argc; ++i) {
        NSURL url = NSURL::URLWithString(argv[i]);
        if (url && !url.scheme().empty()) {
            launchURL = url;
            options[UIApplicationLaunchOptionsURLKey] = Value(url);
            break;
        }
    }

    bool proceed = delegate->applicationWillFinishLaunchingWithOptions(*app, options);
    // The call stands left of &&, so did-finish runs even when will-finish returned false. Either
    // false only keeps the launch URL from being opened; the application still starts.
    proceed = delegate->applicationDidFinishLaunchingWithOptions(*app, options) && proceed;
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidFinishLaunchingNotification, Value(app));
    if (proceed && launchURL) delegate->applicationOpenURL(*app, launchURL, "", Value());
    app->setApplicationState(UIApplicationState::Active);
    UIDisplayStartForApplication();

    while (!app->terminating_) NSRunLoop::mainRunLoop().run();
    // The steps may still reach for the display, so it is stopped only after them.
    app->runTerminationSteps();
    UIDisplayStopForApplication();
    endProcess(0);
}

void UIApplication::presentLocalNotificationNow(const UILocalNotificationPtr& notification) {
    if (!notification) return;
    std::lock_guard lock(localNotificationsMutex_);
    // Two lists are kept: cancelling empties the delivered one and leaves this one as it is.
    presentedLocalNotifications_.push_back(notification);
    deliveredLocalNotifications_.push_back(notification);
}

void UIApplication::cancelAllLocalNotifications() {
    std::lock_guard lock(localNotificationsMutex_);
    deliveredLocalNotifications_.clear();
}

std::vector<UILocalNotificationPtr> UIApplication::deliveredLocalNotifications() const {
    // The lock covers the copying, so the caller can go through the result while other threads add
    // or cancel.
    std::lock_guard lock(localNotificationsMutex_);
    return deliveredLocalNotifications_;
}

std::vector<UILocalNotificationPtr> UIApplication::presentedLocalNotifications() const {
    std::lock_guard lock(localNotificationsMutex_);
    // Includes notifications that have been cancelled since.
    return presentedLocalNotifications_;
}

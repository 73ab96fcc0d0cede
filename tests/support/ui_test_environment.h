#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ns_index_path.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_geometry.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_window.h"
#include "tests/support/temporary_home.h"

// The screen toolkit as one test wants it: its own home and user defaults, the device idiom and system
// version given, the status bar in portrait. At the end every window still shown is hidden, a touch
// under way is cancelled and touches are taken again at once, and the main run loop's pending work runs,
// so the next test starts clean.
// Link the test with platform_uikit and mirovo_test_support.
class UITestEnvironment {
public:
    explicit UITestEnvironment(const std::string& name, UIUserInterfaceIdiom idiom = UIUserInterfaceIdiom::Phone,
                               const std::string& systemVersion = "7.1")
        : home_(name) {
        setIdiom(idiom);
        setSystemVersion(systemVersion);
        UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientationPortrait);
    }
    ~UITestEnvironment() {
        auto application = UIApplication::sharedApplication();
        application->cancelTouch();
        application->ignoreTouchesFor(0);
        for (const auto& window : application->windows()) window->setHidden(true);
        application->setKeyWindow(nullptr);
        application->setStatusBarOrientation(UIInterfaceOrientationPortrait);
        application->setStatusBarHidden(false);
        drainMainRunLoop();
    }
    UITestEnvironment(const UITestEnvironment&) = delete;
    UITestEnvironment& operator=(const UITestEnvironment&) = delete;

    void setIdiom(UIUserInterfaceIdiom idiom) {
        NSUserDefaults::standardUserDefaults()->setObject(
            Value(std::string(idiom == UIUserInterfaceIdiom::Pad ? "tablet" : "phone")), UIDeviceInterfaceIdiomKey);
    }
    void setSystemVersion(const std::string& version) {
        NSUserDefaults::standardUserDefaults()->setObject(Value(version), UIDeviceSystemVersionKey);
    }

    // Runs what is due on the main run loop now (completions, main-queue blocks, due timers), passes
    // until a pass finds nothing.
    static void drainMainRunLoop() {
        for (int pass = 0; pass < 1000; ++pass)
            if (!NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now())) break;
    }
    // A shown key window over the screen holding the view at its frame, laid out.
    static UIWindowPtr showInWindow(const UIViewPtr& view) {
        auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window->addSubview(view);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return window;
    }
    // A shown key window over the screen with the screen as its root.
    static UIWindowPtr showWithRoot(const UIViewControllerPtr& root) {
        auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return window;
    }
    // Steps the run-loop clock and runs what became due.
    static void advance(double seconds) {
        NSRunLoop::advanceClock(seconds);
        drainMainRunLoop();
    }

private:
    TemporaryHome home_;
};

// Geometry as tests print it.
inline void PrintTo(const CGPoint& point, std::ostream* out) { *out << NSStringFromCGPoint(point); }
inline void PrintTo(const CGSize& size, std::ostream* out) { *out << NSStringFromCGSize(size); }
inline void PrintTo(const CGRect& rect, std::ostream* out) { *out << NSStringFromCGRect(rect); }
inline void PrintTo(const UIEdgeInsets& insets, std::ostream* out) { *out << NSStringFromUIEdgeInsets(insets); }
inline void PrintTo(const NSIndexPath& path, std::ostream* out) { *out << "[" << path.section << ", " << path.row << "]"; }

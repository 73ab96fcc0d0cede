#pragma once

// The first-run screens as a test meets them: the action test world's devices (its cloud answering
// sign-in, status checks and provisioning on cue), nobody signed in, a Facebook account with an
// e-mail address, the first-run storyboards, stand-in page views, and the ways a user touches the
// screens: buttons pressed by the key of their title, alert and sheet buttons by the key of theirs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "platform/foundation/ns_run_loop.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunStoryboards.h"
#include "app/UI/ViewController/KZAccountStoreUtils.h"
#include "app/UI/ViewController/KZSplashScreenViewController.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_keyboard.h"
#include "platform/uikit/ui_storyboard.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/stand_in_web_view.h"
#include "tests/support/ui_snapshot.h"

namespace first_run_test {

using action_test::ActionTestWorld;

inline std::string idiomName(UIUserInterfaceIdiom idiom) { return idiom == UIUserInterfaceIdiom::Pad ? "tablet" : "phone"; }

// The main layouts of both idioms that the first run ends in, each a plain screen, unless a test
// registered its own.
inline void registerPlainMainStoryboards() {
    for (const char* name : {KZMainStoryboardNamePhone, KZMainStoryboardNameTablet}) {
        if (UIStoryboard::storyboardWithName(name)) continue;
        UIStoryboard::registerStoryboard(name, "initial", {{"initial", [] { return std::make_shared<UIViewController>(); }}});
    }
}

// The visible button whose title is the key's text, searched depth first; null when there is none.
inline UIButtonPtr buttonWithKey(const UIViewPtr& view, const std::string& key) {
    if (!view || view->isHidden()) return nullptr;
    if (auto button = std::dynamic_pointer_cast<UIButton>(view); button && button->titleForState(UIControlStateNormal) == NSLocalizedString(key))
        return button;
    for (const auto& subview : view->subviews())
        if (auto found = buttonWithKey(subview, key)) return found;
    return nullptr;
}

class FirstRunWorld {
public:
    FirstRunWorld(const std::string& name, UIUserInterfaceIdiom idiom) : world(name), idiom(idiom) {
        world.environment.setIdiom(idiom);
        // A window over the whole screen of the idiom.
        world.window->setHidden(true);
        world.window = UITestEnvironment::showWithRoot(world.root);
        KZRegisterFirstRunStoryboards();
        registerPlainMainStoryboards();
        world.signInToCloud(false);
        world.cloud->setState(KZDeviceState_Reachable);
        auto friendOnFacebook = std::make_shared<KZUser>("facebook-user");
        friendOnFacebook->setEmail("fb.friend@example.org");
        world.facebook->setCurrentUser(friendOnFacebook);
        KZApplicationSettings::sharedInstance()->setFirstRunSequencePassed(false);
    }
    ~FirstRunWorld() { KZAccountStoreUtils::setFacebookAccessAnswer(nullptr); }
    FirstRunWorld(const FirstRunWorld&) = delete;
    FirstRunWorld& operator=(const FirstRunWorld&) = delete;

    bool tablet() const { return idiom == UIUserInterfaceIdiom::Pad; }

    // The sequence as the flow manager starts it in the world's window: the splash, then its first
    // screen presented once it has appeared.
    UIViewControllerPtr start() {
        auto flow = KZUIFlowManager::sharedInstance();
        flow->loadInitialStoryboardInWindow(world.window, NSURL());
        splash = std::dynamic_pointer_cast<KZSplashScreenViewController>(world.window->rootViewController());
        EXPECT_TRUE(splash) << "the splash fills the window";
        if (!splash) return nullptr;
        world.window->layoutIfNeeded();
        ActionTestWorld::pumpUntil([&] { return splash->presentedViewController() != nullptr; });
        settle();
        return splash->presentedViewController();
    }
    // Lets the seconds pass in small steps, so timers scheduled by timers run on time.
    static void pass(double seconds) {
        constexpr double step = 0.05;
        for (double left = seconds; left > 1e-9; left -= step) UITestEnvironment::advance(std::min(step, left));
    }
    // Lets time pass in small steps until the condition holds; the run-loop seconds that passed (the
    // test clock also moves with real time, so they are read from it), or a negative number when the
    // condition did not hold within the limit.
    static double passUntil(const std::function<bool()>& condition, double limit) {
        const auto start = NSRunLoop::now();
        const auto elapsed = [&] { return std::chrono::duration<double>(NSRunLoop::now() - start).count(); };
        while (elapsed() <= limit) {
            UITestEnvironment::advance(0.01);
            if (condition()) return elapsed();
        }
        return -1;
    }
    // A screen of the storyboard shown on its own over the world's root.
    template <class Screen>
    std::shared_ptr<Screen> show(const std::string& identifier) {
        auto storyboard = UIStoryboard::storyboardWithName(tablet() ? KZFirstRunStoryboardNameTablet : KZFirstRunStoryboardNamePhone);
        auto screen = std::dynamic_pointer_cast<Screen>(storyboard->instantiateViewControllerWithIdentifier(identifier));
        EXPECT_TRUE(screen) << identifier;
        if (!screen) return nullptr;
        world.window->setRootViewController(screen);
        world.window->layoutIfNeeded();
        settle();
        return screen;
    }

    // The screen on top of the window's pile of presented screens.
    UIViewControllerPtr top() const {
        UIViewControllerPtr screen = world.window->rootViewController();
        while (screen && screen->presentedViewController()) screen = screen->presentedViewController();
        return screen;
    }
    template <class Screen>
    std::shared_ptr<Screen> topAs() const {
        auto screen = top();
        if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(screen); navigation && !std::dynamic_pointer_cast<Screen>(screen))
            return std::dynamic_pointer_cast<Screen>(navigation->topViewController());
        return std::dynamic_pointer_cast<Screen>(screen);
    }
    // How many screens lie presented over the window's root.
    std::size_t pileDepth() const {
        std::size_t depth = 0;
        for (auto screen = world.window->rootViewController(); screen && screen->presentedViewController();
             screen = screen->presentedViewController())
            ++depth;
        return depth;
    }

    // Presses the visible button titled with the key's text on the top screen.
    bool press(const std::string& key) {
        auto screen = top();
        auto button = screen ? buttonWithKey(screen->view(), key) : nullptr;
        if (!button) return false;
        button->sendActionsForControlEvents(UIControlEventTouchUpInside);
        settle();
        return true;
    }
    bool pressAlert(const std::string& key) {
        const bool pressed = ActionTestWorld::pressAlertButton(key);
        settle();
        return pressed;
    }
    bool pressSheet(const std::string& key) {
        const bool pressed = ActionTestWorld::pressSheetButtonTitled(NSLocalizedString(key));
        settle();
        return pressed;
    }
    // Lets the run loop's due work, presentations and short animations finish.
    void settle() {
        ActionTestWorld::pump();
        UITestEnvironment::advance(0.6);
        ActionTestWorld::pump();
    }
    // Draws the whole screen into a PNG named for the idiom.
    UIRenderedPicture snapshot(const std::string& name) {
        world.window->layoutIfNeeded();
        return UISnapshotScreen(1, name + "." + idiomName(idiom));
    }

    ActionTestWorld world;
    UIUserInterfaceIdiom idiom;
    StandInWebViews pages;
    std::shared_ptr<KZSplashScreenViewController> splash;
};

}  // namespace first_run_test

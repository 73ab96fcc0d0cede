/*
 * Builds a table from screen identifiers to builder functions for the phone and another for the
 * tablet, and registers both under their storyboard names. The other first-run code then gets its
 * screens by identifier and needs no knowledge of their classes.
 */
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunStoryboards.h"

#include <map>
#include <memory>
#include <string>

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAccountApprovedViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAccountCreatedViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAnimatedTitleViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunCreateAccountViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunIdentifiers.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunPendingAccountViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSignInViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunTourViewController.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunWelcomeViewController.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "platform/uikit/ui_storyboard.h"

namespace {

const char* const kWelcomeIdentifier = "KZFirstRunWelcomeViewController";

// The builder makes a new screen at each call, so no state carries over from an earlier showing.
// Screen must be constructible without arguments.
template <class Screen>
UIStoryboard::ScreenBuilder screenOf() {
    return [] { return std::make_shared<Screen>(); };
}

// The account-created screen as the root of a navigation without a bar.
std::shared_ptr<UIViewController> accountCreatedRoot() {
    auto navigation = UINavigationController::initWithRootViewController(std::make_shared<KZFirstRunAccountCreatedViewController>());
    navigation->setNavigationBarHidden(true, false);
    return navigation;
}

// The tour class is the one entry that differs between the two storyboards, so it is the template
// parameter.
template <class Tour>
void registerFirstRunStoryboard(const char* name) {
    // Keys must differ: a std::map built from a list keeps one entry per key and drops a duplicate
    // without notice.
    std::map<std::string, UIStoryboard::ScreenBuilder> screens{
        {kWelcomeIdentifier, screenOf<KZFirstRunWelcomeViewController>()},
        {KZSignInViewControllerIdentifier, screenOf<KZFirstRunSignInViewController>()},
        {KZCreateAccountViewControllerIdentifier, screenOf<KZFirstRunCreateAccountViewController>()},
        {KZPendingAccountViewControllerIdentifier, screenOf<KZFirstRunPendingAccountViewController>()},
        {KZAccountCreatedViewControllerRootIdentifier, accountCreatedRoot},
        {KZAccountApprovedViewControllerIdentifier, screenOf<KZFirstRunAccountApprovedViewController>()},
        {KZTourViewControllerIdentifier, screenOf<Tour>()},
        {KZPreTourViewControllerIdentifier, screenOf<KZFirstRunPreTourViewController>()},
        {KZPostTourViewControllerIdentifier, screenOf<KZFirstRunPostTourViewController>()},
    };
    // The welcome identifier is also the initial screen, which KZFirstRunInstantiate returns for
    // an empty identifier; it must therefore stay a key of the table.
    UIStoryboard::registerStoryboard(name, kWelcomeIdentifier, std::move(screens));
}

}  // namespace

// Has to run before the first lookup by name in KZFirstRunInstantiate, which picks between these
// same two names.
void KZRegisterFirstRunStoryboards() {
    registerFirstRunStoryboard<KZFirstRunTourViewController_iPhone>(KZFirstRunStoryboardNamePhone);
    registerFirstRunStoryboard<KZFirstRunTourViewController_iPad>(KZFirstRunStoryboardNameTablet);
}

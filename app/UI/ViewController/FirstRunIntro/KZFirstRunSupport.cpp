/*
 * Shared helpers of the first-run screens: access to the cloud user, moving between screens, and
 * building views in one common look. Navigation goes through KZFirstRunInstantiate, which finds
 * the storyboard; KZFirstRunPresent puts the result on top, and KZFirstRunReturnToStart unwinds
 * the pile to the welcome screen. The view builders add what they make to the given parent and
 * also return it, so a screen can keep it for later changes.
 */
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/Device/KZDeviceManager.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunWelcomeViewController.h"
#include "app/UI/ViewController/KZSplashScreenViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_storyboard.h"

std::shared_ptr<KZCloudDevice> KZFirstRunCloudDevice() {
    // The cast gives null when the manager has no cloud device or one of another type, so callers
    // test the result.
    return std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
}

std::shared_ptr<KZUser> KZFirstRunCloudUser() {
    auto cloud = KZFirstRunCloudDevice();
    return cloud ? cloud->currentUser() : nullptr;
}

bool KZFirstRunIsTablet() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad; }

// Prefers the storyboard the screen came from and falls back to the one for the device idiom,
// which also serves a null screen. An empty identifier asks for the initial screen.
UIViewControllerPtr KZFirstRunInstantiate(const UIViewControllerPtr& screen, const std::string& identifier) {
    auto storyboard = screen ? screen->storyboard() : nullptr;
    if (!storyboard)
        storyboard = UIStoryboard::storyboardWithName(KZFirstRunIsTablet() ? KZFirstRunStoryboardNameTablet : KZFirstRunStoryboardNamePhone);
    if (!storyboard) return nullptr;
    return identifier.empty() ? storyboard->instantiateInitialViewController()
                              : storyboard->instantiateViewControllerWithIdentifier(identifier);
}

UIViewControllerPtr KZFirstRunPresent(const UIViewControllerPtr& screen, const std::string& identifier) {
    auto next = KZFirstRunInstantiate(screen, identifier);
    // Without a screen to present from, the new one is still returned, but not shown.
    if (!next || !screen) return next;
    // A screen inside a navigation controller presents from the navigation controller, so that the
    // pile of presented screens stays one chain.
    UIViewControllerPtr presenter = screen;
    while (auto parent = presenter->parentViewController()) presenter = parent;
    presenter->presentViewController(next, true);
    return next;
}

void KZFirstRunReturnToStart(const UIViewControllerPtr& screen) {
    if (!screen) return;
    // The first screen of the sequence is the one the splash presents.
    UIViewControllerPtr first = screen;
    UIViewControllerPtr base;
    // Walks down the presenting chain. With splash, A and B piled up and B passed in, first ends
    // as A and base as the splash; without a splash, base stays null.
    while (auto presenter = first->presentingViewController()) {
        if (std::dynamic_pointer_cast<KZSplashScreenViewController>(presenter)) {
            base = presenter;
            break;
        }
        first = presenter;
    }
    if (std::dynamic_pointer_cast<KZFirstRunWelcomeViewController>(first)) {
        // Dismissing from the welcome screen removes everything above it in one go. With nothing
        // above, it is already in view.
        if (first->presentedViewController()) first->dismissViewControllerAnimated(true);
        return;
    }
    auto welcome = KZFirstRunInstantiate(screen, "");
    if (!welcome) return;
    if (!base) {
        // Not started from a splash (a screen shown on its own): the welcome screen goes on top.
        screen->presentViewController(welcome, true);
        return;
    }
    // A controller presents one screen at a time, so the old pile goes first, and without
    // animation so that no transition is still running when the welcome screen is presented.
    base->dismissViewControllerAnimated(false);
    base->presentViewController(welcome, true);
}

UIColorPtr KZFirstRunBackgroundColor() { return UIColor::colorWithRGBA(0.09, 0.12, 0.18, 1); }

UIViewPtr KZFirstRunScreenView() {
    auto view = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
    view->setBackgroundColor(KZFirstRunBackgroundColor());
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    return view;
}

// Takes finished text, unlike the button and text field helpers, which take a localization key.
// Zero lines means no limit, so long translations wrap.
std::shared_ptr<KZUILabel> KZFirstRunLabel(const UIViewPtr& parent, const CGRect& frame, const std::string& text, double size,
                                           bool bold) {
    auto label = std::make_shared<KZUILabel>(frame);
    label->setFont(bold ? UIFont::boldSystemFontOfSize(size) : UIFont::systemFontOfSize(size));
    label->setTextColor(UIColor::whiteColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setNumberOfLines(0);
    label->setText(text);
    if (parent) parent->addSubview(label);
    return label;
}

std::shared_ptr<KZUIButton> KZFirstRunButton(const UIViewPtr& parent, const CGRect& frame, const std::string& key,
                                             const UIViewControllerPtr& screen, std::function<void()> action, bool prominent) {
    auto button = std::make_shared<KZUIButton>(frame);
    button->setTitle(NSLocalizedString(key), UIControlStateNormal);
    button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    if (prominent) {
        button->setNormalBackgroundColor(KZAppearanceManager::KZBlueColor());
        button->setHighlightedBackgroundColor(UIColor::colorWithRGBA(0, 0.45, 0.75, 1));
        button->layer()->setCornerRadius(6);
    }
    // The action is moved into the closure the button keeps, so it must not own the screen
    // strongly. An empty action is allowed and does nothing.
    button->addTarget(screen, [action = std::move(action)](UIControl&, UIEvent*) {
        if (action) action();
    }, UIControlEventTouchUpInside);
    if (parent) parent->addSubview(button);
    return button;
}

UITextFieldPtr KZFirstRunTextField(const UIViewPtr& parent, const CGRect& frame, const std::string& placeholderKey, bool secure) {
    auto field = std::make_shared<UITextField>(frame);
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setBackgroundColor(UIColor::whiteColor());
    field->setPlaceholder(NSLocalizedString(placeholderKey));
    field->setSecureTextEntry(secure);
    if (parent) parent->addSubview(field);
    return field;
}

// A phone of 568 by 320 counts as turned; a tablet never does, nor do square bounds.
bool KZFirstRunIsTurned(const CGRect& bounds) { return !KZFirstRunIsTablet() && bounds.size.width > bounds.size.height; }

// Centers the column: a phone 320 wide gives 280 at x = 20, a tablet 768 wide gives 420 at x =
// 174. Height is that of the bounds.
CGRect KZFirstRunColumn(const CGRect& bounds) {
    const double width = KZFirstRunIsTablet() ? 420 : bounds.size.width - 40;
    return CGRectMake((bounds.size.width - width) / 2, 0, width, bounds.size.height);
}

/*
 * Builds the banner screen's view tree in code and registers the builder under the layout's name
 * during static initialisation. The builder creates the views, hands them to the owner through its
 * setters and wires the two buttons to it. With an owner of another type it still returns the
 * tree, but sets no outlets and adds no actions.
 */
#include "app/UI/Notification/KZNotificationViewControllerLayout.h"

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/Notification/KZNotificationViewController.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/View/KZUILabel.h"
#include "platform/foundation/ns_coder.h"
#include "platform/uikit/ui_nib.h"

// Initialised with a constant, so it is ready before the registration below runs; the extern
// declaration in the header gives it external linkage despite the const.
const char* const KZNotificationViewControllerLayoutName = "KZNotificationViewController";

namespace {

std::vector<NSObjectPtr> buildNotificationScreen(const NSObjectPtr& owner, const ValueDictionary&) {
    auto root = std::make_shared<UIView>(NSCoder());
    root->setFrame(CGRectMake(0, 0, 320, 548));
    root->setBackgroundColor(UIColor::clearColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    // The panel lies below the bars across the top of the screens (a navigation bar of 44 points, the
    // player's top row of 60), so that their buttons stay outside it and take touches while it shows.
    auto panel = std::make_shared<UIView>(NSCoder());
    panel->setFrame(CGRectMake(8, 64, 304, 56));
    panel->setBackgroundColor(KZAppearanceManager::KZDarkGrayColor());
    // Takes up a change of width with the side margins kept at 8 (8 + 304 + 8 = 320), and a change
    // of height below the panel, so its top stays at 64.
    panel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    root->addSubview(panel);

    auto dismiss = std::make_shared<UIButton>(NSCoder());
    dismiss->setFrame(CGRectMake(0, 0, 304, 56));
    dismiss->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Added first, so it lies beneath the message and the action button; added last, it would
    // cover the action button and take its taps.
    panel->addSubview(dismiss);

    auto message = std::make_shared<KZUILabel>(NSCoder());
    message->setFrame(CGRectMake(12, 8, 200, 40));
    message->setFont(KZAppearanceManager::defaultFontWithSize(14));
    message->setTextColor(UIColor::whiteColor());
    message->setBackgroundColor(UIColor::clearColor());
    message->setNumberOfLines(2);
    panel->addSubview(message);

    auto action = std::make_shared<KZUIButton>(NSCoder());
    // Starts 8 points after the label, which ends at 12 + 200 = 212, and ends at 292, leaving the
    // label's 12-point inset on the right; 13 + 30 + 13 = 56 centres it vertically.
    action->setFrame(CGRectMake(220, 13, 72, 30));
    action->setFontStyle("bold");
    action->setTitleColor(KZAppearanceManager::KZBlueColor(), UIControlStateNormal);
    action->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    panel->addSubview(action);

    if (auto screen = std::dynamic_pointer_cast<KZNotificationViewController>(owner)) {
        screen->setView(root);
        screen->setNotificationView(panel);
        screen->setMessageLabel(message);
        screen->setActionButton(action);
        // The screen is the target: its actions run while it lives.
        KZNotificationViewController* target = screen.get();
        // The closure holds a plain pointer, since a shared one would let the button keep the
        // screen that owns it alive.
        action->addTarget(screen, [target](UIControl& sender, UIEvent*) { target->touchedActionButton(sender); },
                          UIControlEventTouchUpInside);
        dismiss->addTarget(screen, [target](UIControl& sender, UIEvent*) { target->touchedDismissButton(sender); },
                           UIControlEventTouchUpInside);
    }
    return {root};
}

// The comma expression makes the void call yield true, so that initialising a constant runs the
// registration.
[[maybe_unused]] const bool registered =
    (UINib::registerNib(KZNotificationViewControllerLayoutName, buildNotificationScreen), true);

}  // namespace

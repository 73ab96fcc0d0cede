#pragma once

#include <memory>

#include "app/UI/Notification/KZNotification.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_label.h"

// The screen of one banner, from the layout "KZNotificationViewController": the panel with its shadow,
// the message, the action button (hidden without a title) and a dismiss control over the panel. It turns
// only as far as the screen that was topmost when it was made allows.
class KZNotificationViewController : public KZViewController {
public:
    // Remembers the topmost presented screen of the key window's root screen.
    explicit KZNotificationViewController(KZNotificationPtr notification);

    // The layout's outlets.
    const UILabelPtr& messageLabel() const { return messageLabel_; }
    void setMessageLabel(UILabelPtr label) { messageLabel_ = std::move(label); }
    const UIButtonPtr& actionButton() const { return actionButton_; }
    void setActionButton(UIButtonPtr button) { actionButton_ = std::move(button); }
    const UIViewPtr& notificationView() const { return notificationView_; }
    void setNotificationView(UIViewPtr view) { notificationView_ = std::move(view); }

    const KZNotificationPtr& notification() const { return notification_; }
    void setNotification(KZNotificationPtr notification);
    UIViewControllerPtr topPresentedViewController() const { return topPresentedViewController_.lock(); }

    // The message; the button with its title, or hidden with the message spanning the panel.
    void updateUIWithNotification();
    // The banner fades out in 0.25 s.
    void hideNotification();
    // The layout's actions: the action button hides the banner, then runs its callback (nothing without
    // one); the dismiss control hides it.
    void touchedActionButton(UIControl& sender);
    void touchedDismissButton(UIControl& sender);

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override;
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override;
    void viewDidLoad() override;
    void viewDidUnload() override;

private:
    UILabelPtr messageLabel_;
    UIButtonPtr actionButton_;
    KZNotificationPtr notification_;
    std::weak_ptr<UIViewController> topPresentedViewController_;
    UIViewPtr notificationView_;
};

using KZNotificationViewControllerPtr = std::shared_ptr<KZNotificationViewController>;

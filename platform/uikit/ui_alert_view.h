#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/ui_view.h"

class UIAlertView;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    // The user tapped the button.
    virtual void alertViewClickedButtonAtIndex(UIAlertView&, long /*buttonIndex*/) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView&, long /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView&, long /*buttonIndex*/) {}
};

// A modal message with buttons. The cancel button, when given to the constructor, has index 0 and the
// other buttons follow in order; a button added later may be made the cancel button instead. An alert without buttons cannot be dismissed by the user. The delegate is
// held weakly.
class UIAlertView : public UIView {
public:
    UIAlertView(std::string title, std::string message, std::weak_ptr<UIAlertViewDelegate> delegate,
                std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles);

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    std::shared_ptr<UIAlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UIAlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    long cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(long index) { cancelIndex_ = index; }
    long firstOtherButtonIndex() const;
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    std::string buttonTitleAtIndex(long index) const;
    // Adds a button after the others; returns its index.
    long addButtonWithTitle(const std::string& title);
    bool isVisible() const { return visible_; }

    void show();
    // Takes the alert off the screen as if that button closed it: the delegate hears will-dismiss and
    // did-dismiss (not clicked). Nothing happens when the alert is not shown.
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);
    // The user taps the button (tests): the delegate hears clicked, then the alert is dismissed with it.
    // An alert without buttons, or an index that is no button, ignores the tap.
    void tapButtonAtIndex(long buttonIndex);
    // Return on the keyboard: taps the cancel button, or the first button of an alert without one (so
    // that it never chooses a button that changes anything over one that does not).
    void tapDefaultButton();

    // The alerts on screen, oldest first.
    static std::vector<std::shared_ptr<UIAlertView>> visibleAlerts();

private:
    std::string title_;
    std::string message_;
    std::weak_ptr<UIAlertViewDelegate> delegate_;
    std::string cancelTitle_;
    long cancelIndex_ = -1;
    std::vector<std::string> buttons_;
    bool visible_ = false;
};

using UIAlertViewPtr = std::shared_ptr<UIAlertView>;

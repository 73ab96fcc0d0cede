#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/ui_view.h"

class UIAlertView;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView&, long /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView&, long /*buttonIndex*/) {}
};

// A modal message with buttons. The cancel button, when there is one, has index 0 and the other
// buttons follow in order. An alert without buttons cannot be dismissed by the user.
class UIAlertView : public UIView {
public:
    UIAlertView(std::string title, std::string message, std::weak_ptr<UIAlertViewDelegate> delegate,
                std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles);

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    long cancelButtonIndex() const { return cancelTitle_.empty() ? -1 : 0; }
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    std::string buttonTitleAtIndex(long index) const;
    bool isVisible() const { return visible_; }

    void show();
    // As a tap on a button: tells the delegate and takes the alert off the screen.
    void dismissWithClickedButtonIndex(long buttonIndex, bool animated);

    // The alerts on screen, oldest first.
    static std::vector<std::shared_ptr<UIAlertView>> visibleAlerts();

private:
    std::string title_;
    std::string message_;
    std::weak_ptr<UIAlertViewDelegate> delegate_;
    std::string cancelTitle_;
    std::vector<std::string> buttons_;
    bool visible_ = false;
};

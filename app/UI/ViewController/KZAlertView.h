#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/uikit/ui_alert_view.h"

class KZAlertView;

class KZAlertViewDelegate {
public:
    virtual ~KZAlertViewDelegate() = default;
    // The item of the button that closed the alert: an element of objects or the cancel object.
    virtual void alertViewDidSelectItem(KZAlertView& alert, const Value& item) = 0;
};

// A system alert over a list of item objects: one button per item, in order, and the cancel object's
// button last; the delegate hears the chosen item itself. A wrapper released while its alert is up
// detaches from it, so a later tap reaches nobody. Main thread only; make it with std::make_shared.
class KZAlertView : public NSObject, public UIAlertViewDelegate {
public:
    ~KZAlertView() override;

    std::shared_ptr<KZAlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZAlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    const std::vector<Value>& objects() const { return objects_; }
    void setObjects(std::vector<Value> objects) { objects_ = std::move(objects); }
    const Value& cancelObject() const { return cancelObject_; }
    // None means no cancel button.
    void setCancelObject(Value object) { cancelObject_ = std::move(object); }

    // Shows the alert, unless this wrapper's alert is up already.
    void show();
    // The system alert while it is up (tests press its buttons).
    const UIAlertViewPtr& systemAlert() const { return alert_; }

    void alertViewDidDismissWithButtonIndex(UIAlertView& alert, long buttonIndex) override;

private:
    Value objectFromButtonIndex(long buttonIndex) const;

    UIAlertViewPtr alert_;
    std::weak_ptr<KZAlertViewDelegate> delegate_;
    std::string title_;
    std::string message_;
    std::vector<Value> objects_;
    Value cancelObject_;
    // The items the alert on screen was built from.
    std::vector<Value> shownObjects_;
    Value shownCancelObject_;
};

using KZAlertViewPtr = std::shared_ptr<KZAlertView>;

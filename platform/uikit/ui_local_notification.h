#pragma once

#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

// A notice the system shows outside the app. On this platform nothing is shown: the application keeps
// the notices it was asked to present (UIApplication::presentedLocalNotifications).
class UILocalNotification : public NSObject {
public:
    const std::string& alertBody() const { return alertBody_; }
    void setAlertBody(std::string text) { alertBody_ = std::move(text); }
    // The text of the button that opens the app from the notice.
    const std::string& alertAction() const { return alertAction_; }
    void setAlertAction(std::string text) { alertAction_ = std::move(text); }
    const ValueDictionary& userInfo() const { return userInfo_; }
    void setUserInfo(ValueDictionary userInfo) { userInfo_ = std::move(userInfo); }

private:
    std::string alertBody_;
    std::string alertAction_;
    ValueDictionary userInfo_;
};

using UILocalNotificationPtr = std::shared_ptr<UILocalNotification>;

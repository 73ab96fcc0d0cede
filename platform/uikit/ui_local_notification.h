#pragma once

#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

// A notice the system shows outside the app. On this platform nothing is shown: the application keeps
// the notices it was asked to present (UIApplication::presentedLocalNotifications).
class UILocalNotification : public NSObject {
public:
    const std::string& alertBody() const { return alertBody_; }
    void setAlertBody(std::string text) { alertBody_ = std::move(text); }

private:
    std::string alertBody_;
};

using UILocalNotificationPtr = std::shared_ptr<UILocalNotification>;

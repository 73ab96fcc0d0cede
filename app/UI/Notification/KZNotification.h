#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

// One in-app banner: its text, an optional action button and its timing (seconds).
class KZNotification : public NSObject {
public:
    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    // No button when empty.
    const std::string& actionTitle() const { return actionTitle_; }
    void setActionTitle(std::string title) { actionTitle_ = std::move(title); }
    // Runs when the action button is touched.
    const std::function<void()>& performActionBlock() const { return performActionBlock_; }
    void setPerformActionBlock(std::function<void()> block) { performActionBlock_ = std::move(block); }
    double showAnimationDuration() const { return showAnimationDuration_; }
    void setShowAnimationDuration(double seconds) { showAnimationDuration_ = seconds; }
    // 0.25 once the user dismisses the banner.
    double hideAnimationDuration() const { return hideAnimationDuration_; }
    void setHideAnimationDuration(double seconds) { hideAnimationDuration_ = seconds; }
    // How long the banner stays fully shown.
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }

private:
    std::string message_;
    std::string actionTitle_;
    std::function<void()> performActionBlock_;
    double showAnimationDuration_ = 0.5;
    double hideAnimationDuration_ = 2.0;
    double duration_ = 2.0;
};

using KZNotificationPtr = std::shared_ptr<KZNotification>;

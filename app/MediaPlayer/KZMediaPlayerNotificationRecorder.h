/*
 * Subscribes one callback per name, with the recorder itself as the observer, and appends matching
 * notifications to a list guarded by a mutex. Readers get copies, so a result stays valid while
 * more notifications arrive or the list is cleared.
 */
#pragma once

// Test helper: records the notifications of the given names posted on the default center, in order.

#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/ns_notification_center.h"

class KZMediaPlayerNotificationRecorder {
public:
    // Records the named notifications whose object is `object` (none: any object).
    explicit KZMediaPlayerNotificationRecorder(const std::vector<std::string>& names, const Value& object = Value()) {
        for (const auto& name : names)
            NSNotificationCenter::defaultCenter().addObserver(this, name, object, [this](const NSNotification& n) {
                std::lock_guard lock(mutex_);
                notifications_.push_back(n);
            });
    }
    // The callbacks capture this, so they are removed before the members they use are destroyed.
    ~KZMediaPlayerNotificationRecorder() { NSNotificationCenter::defaultCenter().removeObserver(this); }
    // Subscriptions are bound to this object's address, so copying is ruled out, and moving with
    // it.
    KZMediaPlayerNotificationRecorder(const KZMediaPlayerNotificationRecorder&) = delete;
    KZMediaPlayerNotificationRecorder& operator=(const KZMediaPlayerNotificationRecorder&) = delete;

    std::vector<NSNotification> notifications() const {
        std::lock_guard lock(mutex_);
        return notifications_;
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> result;
        for (const auto& n : notifications_) result.push_back(n.name);
        return result;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        notifications_.clear();
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<NSNotification> notifications_;
};

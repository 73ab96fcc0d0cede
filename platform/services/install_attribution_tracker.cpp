#include "platform/services/install_attribution_tracker.h"

std::shared_ptr<InstallAttributionTracker> InstallAttributionTracker::sharedTracker() {
    static auto tracker = std::make_shared<InstallAttributionTracker>();
    return tracker;
}

void InstallAttributionTracker::startTracker(const std::string& advertiserId, const std::string& conversionKey) {
    std::lock_guard lock(mutex_);
    advertiserId_ = advertiserId;
    conversionKey_ = conversionKey;
}

bool InstallAttributionTracker::isStarted() const {
    std::lock_guard lock(mutex_);
    return !advertiserId_.empty();
}

void InstallAttributionTracker::setDebugMode(bool enabled) {
    std::lock_guard lock(mutex_);
    debugMode_ = enabled;
}

bool InstallAttributionTracker::debugMode() const {
    std::lock_guard lock(mutex_);
    return debugMode_;
}

void InstallAttributionTracker::setAllowDuplicateRequests(bool allow) {
    std::lock_guard lock(mutex_);
    allowDuplicates_ = allow;
}

bool InstallAttributionTracker::allowDuplicateRequests() const {
    std::lock_guard lock(mutex_);
    return allowDuplicates_;
}

void InstallAttributionTracker::setDelegate(std::weak_ptr<InstallAttributionTrackerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<InstallAttributionTrackerDelegate> InstallAttributionTracker::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void InstallAttributionTracker::measureAction(const std::string& name) {
    std::lock_guard lock(mutex_);
    actions_.push_back(name);
}

std::vector<std::string> InstallAttributionTracker::measuredActions() const {
    std::lock_guard lock(mutex_);
    return actions_;
}

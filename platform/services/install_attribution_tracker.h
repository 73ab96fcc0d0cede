#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"

class InstallAttributionTrackerDelegate {
public:
    virtual ~InstallAttributionTrackerDelegate() = default;
    virtual void attributionTrackerDidSucceed(const std::string& /*data*/) {}
    virtual void attributionTrackerDidFail(const NSErrorPtr&) {}
};

// The client of the install-attribution service: started with the advertiser id and conversion key,
// it reports installs, updates, opens and named actions.
class InstallAttributionTracker : public NSObject {
public:
    static std::shared_ptr<InstallAttributionTracker> sharedTracker();

    void startTracker(const std::string& advertiserId, const std::string& conversionKey);
    bool isStarted() const;
    void setDebugMode(bool enabled);
    bool debugMode() const;
    void setAllowDuplicateRequests(bool allow);
    bool allowDuplicateRequests() const;
    void setDelegate(std::weak_ptr<InstallAttributionTrackerDelegate> delegate);
    std::shared_ptr<InstallAttributionTrackerDelegate> delegate() const;
    // Reports the first launch of a new installation, or the first launch after an update.
    void measureInstall() { measureAction("install"); }
    void measureUpdate() { measureAction("update"); }
    // Reports an action by name ("open", for instance).
    void measureAction(const std::string& name);
    std::vector<std::string> measuredActions() const;

private:
    mutable std::mutex mutex_;
    std::string advertiserId_;
    std::string conversionKey_;
    bool debugMode_ = false;
    bool allowDuplicates_ = false;
    std::weak_ptr<InstallAttributionTrackerDelegate> delegate_;
    std::vector<std::string> actions_;
};

#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"

// Settings key of the address that receives the attribution reports; empty (the default) sends nothing.
inline const char* const InstallAttributionEndpointKey = "attributionEndpointURL";
// Error domain of failed reports; the code is the HTTP status, or -1 when no answer came.
inline const char* const InstallAttributionErrorDomain = "InstallAttributionTracker";

// Told, on the main queue, how each report ended.
class InstallAttributionTrackerDelegate {
public:
    virtual ~InstallAttributionTrackerDelegate() = default;
    virtual void attributionTrackerDidSucceed(const std::string& /*data*/) {}
    virtual void attributionTrackerDidFail(const NSErrorPtr&) {}
};

// The client of the install-attribution service: started with the advertiser id and conversion key,
// it reports installs, updates, opens and named actions. Each report is a JSON POST
// ({"advertiser_id", "action", "app_version", "debug"}) to the endpoint setting, signed with the
// conversion key (header "X-Attribution-Signature": the HMAC-SHA256 of the body in hexadecimal); the
// key itself is never sent or logged. An action is reported once per app version: a report that
// succeeded is remembered in the user defaults and not sent again, unless duplicate requests are
// allowed. Nothing is sent before the tracker is started or while no endpoint is set. Callable from
// any thread.
class InstallAttributionTracker : public NSObject {
public:
    static std::shared_ptr<InstallAttributionTracker> sharedTracker();
    InstallAttributionTracker();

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
    // Every action measured so far, in order, whether it was sent or not.
    std::vector<std::string> measuredActions() const;
    // The queue the reports are sent on.
    const DispatchQueuePtr& sendQueue() const { return sendQueue_; }

private:
    void send(const std::string& name, const std::string& requestKey);

    const DispatchQueuePtr sendQueue_;
    mutable std::mutex mutex_;
    std::string advertiserId_;
    std::string conversionKey_;
    bool debugMode_ = false;
    bool allowDuplicates_ = false;
    std::weak_ptr<InstallAttributionTrackerDelegate> delegate_;
    std::vector<std::string> actions_;
    std::set<std::string> requestsUnderWay_;
};

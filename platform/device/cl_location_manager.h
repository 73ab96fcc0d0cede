#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"

enum CLAuthorizationStatus {
    kCLAuthorizationStatusNotDetermined = 0,
    kCLAuthorizationStatusRestricted = 1,
    kCLAuthorizationStatusDenied = 2,
    kCLAuthorizationStatusAuthorized = 3,
};

inline const char* const kCLErrorDomain = "kCLErrorDomain";
inline constexpr long kCLErrorDenied = 1;

// User-default keys of this platform: the app's location authorisation (kept across launches), the
// answer the machine gives when the app first asks (no prompt exists on a desktop: default authorised),
// and whether significant-change monitoring is available (default true).
inline const char* const CLAuthorizationStatusKey = "CLAuthorizationStatus";
inline const char* const CLAuthorizationAnswerKey = "CLAuthorizationAnswer";
inline const char* const CLSignificantChangeAvailableKey = "CLSignificantLocationChangeAvailable";

class CLLocationManager;

// A position fix: degrees and the time it was taken.
struct CLLocation {
    double latitude = 0;
    double longitude = 0;
    NSDate timestamp;
};

class CLLocationManagerDelegate {
public:
    virtual ~CLLocationManagerDelegate() = default;
    virtual void locationManagerDidChangeAuthorizationStatus(CLLocationManager&, CLAuthorizationStatus) {}
    virtual void locationManagerDidFailWithError(CLLocationManager&, const NSErrorPtr&) {}
    virtual void locationManagerDidUpdateLocations(CLLocationManager&, const std::vector<CLLocation>&) {}
};

// Location updates and the app's permission to receive them. Answers reach the delegate
// asynchronously on the main queue.
class CLLocationManager : public NSObject {
public:
    static CLAuthorizationStatus authorizationStatus();
    static bool significantLocationChangeMonitoringAvailable();
    // The system changed the app's permission (the user answered, or changed it in the settings):
    // stores it and tells the delegate of every manager that is updating.
    static void setAuthorizationStatus(CLAuthorizationStatus status);

    CLLocationManager();
    ~CLLocationManager() override;

    void setDelegate(std::weak_ptr<CLLocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    // Not determined: asks for permission (the answer comes back through the delegate).
    // Denied or restricted: fails with kCLErrorDenied.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updating_; }
    // Significant-change monitoring: locations reach the delegate while it is on (and while
    // updating). Ignored when monitoring is unavailable.
    void startMonitoringSignificantLocationChanges();
    void stopMonitoringSignificantLocationChanges();
    bool isMonitoringSignificantLocationChanges() const { return monitoringSignificantChanges_; }

    // A desktop has no position source: a test delivers a location, which reaches the delegate of
    // every manager that is updating or monitoring significant changes, asynchronously on the main queue.
    static void deliverLocation(const CLLocation& location);

private:
    void tellStatus(CLAuthorizationStatus status);
    void tellDenied();
    void tellLocations(const std::vector<CLLocation>& locations);

    std::weak_ptr<CLLocationManagerDelegate> delegate_;
    std::atomic<bool> updating_ = false;
    std::atomic<bool> monitoringSignificantChanges_ = false;
};

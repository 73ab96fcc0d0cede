#pragma once

#include <memory>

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

class CLLocationManagerDelegate {
public:
    virtual ~CLLocationManagerDelegate() = default;
    virtual void locationManagerDidChangeAuthorizationStatus(CLLocationManager&, CLAuthorizationStatus) {}
    virtual void locationManagerDidFailWithError(CLLocationManager&, const NSErrorPtr&) {}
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

private:
    void tellStatus(CLAuthorizationStatus status);
    void tellDenied();

    std::weak_ptr<CLLocationManagerDelegate> delegate_;
    bool updating_ = false;
};

#pragma once

#include <memory>
#include <vector>

#include "app/ChromeCast/KZChromeDevice.h"
#include "platform/foundation/ns_object.h"
#include "platform/services/cast_device_manager.h"

class KZChromeSession;

inline const char* const KZChromeDeviceDidComeOnlineNotification = "KZChromeDeviceDidComeOnlineNotification";
inline const char* const KZChromeDeviceDidGoOfflineNotification = "KZChromeDeviceDidGoOfflineNotification";

// Scans for cast receivers in a fixed rhythm (5 s of every 15) and publishes the receivers of the last
// completed scan; at the end of each scan it posts each receiver that came and each that went. Main
// thread only.
class KZChromeDeviceManager : public NSObject {
public:
    // The library's device manager on a context with the user agent "com.tessolan.cloudcast".
    static std::shared_ptr<KZChromeDeviceManager> create();
    // Over another library device manager (tests).
    static std::shared_ptr<KZChromeDeviceManager> createWithDeviceManager(std::shared_ptr<CastDeviceManager> manager);

    const CastContextPtr& context() const { return deviceManager_->context(); }
    const std::shared_ptr<CastDeviceManager>& deviceManager() const { return deviceManager_; }
    const std::vector<KZChromeDevicePtr>& devices() const { return devices_; }
    // The receivers gathered by the scan under way.
    const std::vector<KZChromeDevicePtr>& transitionDevices() const { return transitionDevices_; }
    bool scanningEnabled() const { return scanningEnabled_; }

    void startScanning();
    void stopScanning();
    void startScan();
    void stopScan();
    std::shared_ptr<KZChromeSession> createSessionWithDevice(const KZChromeDevicePtr& device);

    // The library's reports.
    void scanStarted();
    void scanStopped();
    void deviceDidComeOnline(const CastDevicePtr& device);
    void deviceDidGoOffline(const CastDevicePtr& device);

    explicit KZChromeDeviceManager(std::shared_ptr<CastDeviceManager> manager);

private:
    class Listener;
    std::shared_ptr<CastDeviceManager> deviceManager_;
    std::shared_ptr<Listener> listener_;
    std::vector<KZChromeDevicePtr> devices_;
    std::vector<KZChromeDevicePtr> transitionDevices_;
    bool scanningEnabled_ = false;
};

using KZChromeDeviceManagerPtr = std::shared_ptr<KZChromeDeviceManager>;

/*
 * Alternates scans and pauses with one-shot timers and turns the library's reports into a list of
 * receivers. startScanning enters the cycle: startScan arms a timer for stopScan, which arms one
 * for the next startScan. During a scan the Listener forwards reports that fill
 * transitionDevices_; when the scan stops, scanStopped compares that list with devices_, replaces
 * it and posts the differences. stopScanning ends the cycle and empties the published list through
 * the same comparison.
 */
#include "app/ChromeCast/KZChromeDeviceManager.h"

#include <algorithm>

#include "app/ChromeCast/KZChromeSession.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_timer.h"

namespace {

constexpr double kChromeScanDuration = 5.0;
constexpr double kChromeScanPause = 10.0;

// Compares device IDs, not pointers: each report makes a new record, so by pointer a known
// receiver would look new after every scan.
bool chromeDeviceListed(const std::vector<KZChromeDevicePtr>& list, const KZChromeDevice& device) {
    return std::any_of(list.begin(), list.end(), [&](const KZChromeDevicePtr& entry) { return entry->isSameDevice(device); });
}

}  // namespace

// Passes the library's calls on to the manager. The back pointer is raw because the manager owns
// the listener, and a shared one would form a cycle.
class KZChromeDeviceManager::Listener : public CastDeviceManagerListener {
public:
    explicit Listener(KZChromeDeviceManager* owner) : owner_(owner) {}
    void deviceManagerDidStartScan() override { owner_->scanStarted(); }
    void deviceManagerDidStopScan() override { owner_->scanStopped(); }
    void deviceDidComeOnline(const CastDevicePtr& device) override { owner_->deviceDidComeOnline(device); }
    void deviceDidGoOffline(const CastDevicePtr& device) override { owner_->deviceDidGoOffline(device); }

private:
    KZChromeDeviceManager* owner_;
};

KZChromeDeviceManager::KZChromeDeviceManager(std::shared_ptr<CastDeviceManager> manager)
    : deviceManager_(std::move(manager)), listener_(std::make_shared<Listener>(this)) {
    deviceManager_->setListener(listener_);
}

std::shared_ptr<KZChromeDeviceManager> KZChromeDeviceManager::create() {
    auto context = std::make_shared<CastContext>("com.tessolan.cloudcast", KZChromeDevice::devicePort());
    return createWithDeviceManager(std::make_shared<CastDeviceManager>(context));
}

std::shared_ptr<KZChromeDeviceManager> KZChromeDeviceManager::createWithDeviceManager(std::shared_ptr<CastDeviceManager> manager) {
    // The manager must live in a shared_ptr, because startScan and stopScan call shared_from_this.
    return std::make_shared<KZChromeDeviceManager>(std::move(manager));
}

void KZChromeDeviceManager::startScanning() {
    // A second call must not start a scan outside the running rhythm.
    if (scanningEnabled_) return;
    scanningEnabled_ = true;
    startScan();
}

void KZChromeDeviceManager::startScan() {
    // The pause timer is not cancelled by stopScanning; when it fires later, the cycle ends here.
    if (deviceManager_->isScanning() || !scanningEnabled_) return;
    deviceManager_->startScan();
    std::weak_ptr<KZChromeDeviceManager> weak = std::static_pointer_cast<KZChromeDeviceManager>(shared_from_this());
    // The weak pointer lets the manager be destroyed while a timer is pending.
    NSTimer::scheduledTimerWithTimeInterval(kChromeScanDuration, false, [weak](NSTimer&) {
        if (auto self = weak.lock()) self->stopScan();
    });
}

void KZChromeDeviceManager::stopScan() {
    // After stopScanning has ended a scan early, the 5 s timer returns here and arms no pause.
    if (!deviceManager_->isScanning()) return;
    deviceManager_->stopScan();
    std::weak_ptr<KZChromeDeviceManager> weak = std::static_pointer_cast<KZChromeDeviceManager>(shared_from_this());
    NSTimer::scheduledTimerWithTimeInterval(kChromeScanPause, false, [weak](NSTimer&) {
        if (auto self = weak.lock()) self->startScan();
    });
}

void KZChromeDeviceManager::stopScanning() {
    if (!scanningEnabled_) return;
    scanningEnabled_ = false;
    // Cleared before the scan is stopped, so scanStopped finds nothing gathered and reports every
    // published receiver as gone. With no scan under way the library has no stop to report, hence
    // the direct call.
    transitionDevices_.clear();
    if (deviceManager_->isScanning()) deviceManager_->stopScan();
    else scanStopped();
}

std::shared_ptr<KZChromeSession> KZChromeDeviceManager::createSessionWithDevice(const KZChromeDevicePtr& device) {
    return std::make_shared<KZChromeSession>(context(), device);
}

void KZChromeDeviceManager::scanStarted() { transitionDevices_.clear(); }

void KZChromeDeviceManager::deviceDidComeOnline(const CastDevicePtr& device) {
    auto record = std::make_shared<KZChromeDevice>(device);
    // A receiver reported twice in one scan stays listed once, with its newest record.
    std::erase_if(transitionDevices_, [&](const KZChromeDevicePtr& entry) { return entry->isSameDevice(*record); });
    transitionDevices_.push_back(record);
}

// Touches only the list being gathered; a published receiver stays in devices_ until the scan
// ends. The temporary record serves the ID comparison, and an unknown device changes nothing.
void KZChromeDeviceManager::deviceDidGoOffline(const CastDevicePtr& device) {
    KZChromeDevice record(device);
    auto at = std::find_if(transitionDevices_.begin(), transitionDevices_.end(),
                           [&](const KZChromeDevicePtr& entry) { return entry->isSameDevice(record); });
    if (at != transitionDevices_.end()) transitionDevices_.erase(at);
}

void KZChromeDeviceManager::scanStopped() {
    // With A and B published and B and C gathered, C is posted as online and A as offline. B is
    // not posted, but its new record replaces the old one.
    std::vector<KZChromeDevicePtr> cameOnline;
    std::vector<KZChromeDevicePtr> wentOffline;
    for (const auto& device : transitionDevices_)
        if (!chromeDeviceListed(devices_, *device)) cameOnline.push_back(device);
    for (const auto& device : devices_)
        if (!chromeDeviceListed(transitionDevices_, *device)) wentOffline.push_back(device);
    // Replaced before posting, so observers that read devices() see the new list. The loops below
    // run over local lists, which an observer cannot change by starting or stopping a scan.
    devices_ = transitionDevices_;
    transitionDevices_.clear();
    auto& center = NSNotificationCenter::defaultCenter();
    for (const auto& device : cameOnline) center.postNotificationName(KZChromeDeviceDidComeOnlineNotification, Value(device));
    for (const auto& device : wentOffline) center.postNotificationName(KZChromeDeviceDidGoOfflineNotification, Value(device));
}

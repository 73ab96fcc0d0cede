// The media-server discovery service: its switches, DNS-SD binding and unbinding, and the lookups of
// its devices. Address connects and status checks are in KZMediaServerDeviceDiscoveryConnects.cpp,
// the storage drive's broadcast in KZMediaServerDeviceDiscoveryBroadcast.cpp.

#include "app/Device/KZMediaServerDeviceDiscoveryService.h"

#include <algorithm>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZNetServiceHelpers.h"
#include "app/ApplicationSupport/KZNetUtils.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMobileDevice.h"
#include "app/Device/KZPCDevice.h"
#include "app/Device/KZPCMasterDevice.h"
#include "app/Device/KZRuzizoDevice.h"
#include "app/Device/KZUser.h"
#include "app/HubServer/KZHubServer.h"
#include "platform/uikit/ui_application.h"

namespace {

const char* const kDriveNamePrefix = "SanDisk Flash";

std::shared_ptr<KZDevice> discoveryCloudDevice() {
    return KZDeviceManager::deviceManager()->cloudDevice();
}

std::shared_ptr<KZUser> discoveryCloudUser() {
    auto cloud = discoveryCloudDevice();
    return cloud ? cloud->currentUser() : nullptr;
}

bool discoveryBeginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string discoveryTXTValue(const NSNetService& service, const char* key) {
    const ValueDictionary txt = parseTXTData(service.TXTRecordData());
    auto found = txt.find(key);
    return found == txt.end() ? "" : found->second.stringValue();
}

bool discoverySameService(const NSNetService& a, const NSNetService& b) {
    return a.name() == b.name() && a.type() == b.type() && a.domain() == b.domain();
}

}  // namespace

KZMediaServerDeviceDiscoveryService::KZMediaServerDeviceDiscoveryService()
    : deviceDiscoveryQueue_(DispatchQueue::create("DeviceDiscoveryQueue")) {}

KZMediaServerDeviceDiscoveryService::~KZMediaServerDeviceDiscoveryService() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<KZMediaServerDeviceDiscoveryService> KZMediaServerDeviceDiscoveryService::create() {
    auto service = std::make_shared<KZMediaServerDeviceDiscoveryService>();
    service->setNetServicesDiscovery(KZNetServiceBrowser::initWithNetServiceTypes({"_http._tcp", "_kz-media._tcp"}));
    service->observe(KZCloudDeviceUserSignedInToCloudNotification, [](KZMediaServerDeviceDiscoveryService& self, const NSNotification&) {
        self.startDeviceDiscovery();
        auto weak = std::weak_ptr<KZMediaServerDeviceDiscoveryService>(self.self());
        self.deviceDiscoveryQueue_->async([weak] {
            if (auto again = weak.lock()) again->bindBonjourServicesNotBindedToDevices();
        });
    });
    service->observe(KZCloudDeviceUserSignedOutFromCloudNotification,
                     [](KZMediaServerDeviceDiscoveryService& self, const NSNotification&) { self.userSignedOut(); });
    service->observe(UIApplicationDidBecomeActiveNotification, [](KZMediaServerDeviceDiscoveryService& self, const NSNotification&) {
        self.startDeviceDiscovery();
        self.checkForRuzizoDevice();
    });
    service->observe(UIApplicationDidEnterBackgroundNotification, [](KZMediaServerDeviceDiscoveryService& self, const NSNotification&) {
        self.stopDeviceDiscovery();
        auto weak = std::weak_ptr<KZMediaServerDeviceDiscoveryService>(self.self());
        self.deviceDiscoveryQueue_->async([weak] {
            if (auto again = weak.lock()) again->stopOngoingManualConnects();
        });
    });
    service->observe(kNetworkReachabilityChangedNotification, [](KZMediaServerDeviceDiscoveryService& self, const NSNotification& note) {
        auto wifi = KZReachability::wifiReachability();
        if (!wifi || note.object.asObject() != wifi) return;
        if (wifi->currentReachabilityStatus() == ReachableViaWiFi) {
            self.startDeviceDiscovery();
        } else {
            self.stopDeviceDiscovery();
        }
    });
    return service;
}

std::shared_ptr<KZMediaServerDeviceDiscoveryService> KZMediaServerDeviceDiscoveryService::self() {
    return std::static_pointer_cast<KZMediaServerDeviceDiscoveryService>(shared_from_this());
}

void KZMediaServerDeviceDiscoveryService::setNetServicesDiscovery(std::shared_ptr<KZNetServiceBrowser> browser) {
    netServicesDiscovery_ = std::move(browser);
    if (netServicesDiscovery_) netServicesDiscovery_->setDelegate(std::weak_ptr<KZNetServiceDiscoveryDelegate>(self()));
}

void KZMediaServerDeviceDiscoveryService::observe(
    const char* name, std::function<void(KZMediaServerDeviceDiscoveryService&, const NSNotification&)> handler) {
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    NSNotificationCenter::defaultCenter().addObserver(this, name, Value(), [weakSelf, handler](const NSNotification& note) {
        if (auto service = weakSelf.lock()) handler(*service, note);
    });
}

// ---- Switches ----

bool KZMediaServerDeviceDiscoveryService::shouldStartDiscovery() const {
    if (!discoveryCloudUser()) return false;
    if (!KZApplicationSettings::sharedInstance()->readBoolForKey("isBonjourEnabled")) return false;
    if (UIApplication::sharedApplication()->applicationState() != UIApplicationState::Active) return false;
    auto wifi = KZReachability::wifiReachability();
    return wifi && wifi->currentReachabilityStatus() == ReachableViaWiFi;
}

void KZMediaServerDeviceDiscoveryService::startDeviceDiscovery() {
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    deviceDiscoveryQueue_->async([weakSelf] {
        auto service = weakSelf.lock();
        if (!service || service->discoveryEnabled_ || !service->shouldStartDiscovery()) return;
        service->discoveryEnabled_ = true;
        if (service->netServicesDiscovery_) service->netServicesDiscovery_->startDiscovery();
    });
}

void KZMediaServerDeviceDiscoveryService::stopDeviceDiscovery() {
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    deviceDiscoveryQueue_->async([weakSelf] {
        auto service = weakSelf.lock();
        if (!service || !service->discoveryEnabled_) return;
        service->discoveryEnabled_ = false;
        if (service->netServicesDiscovery_) service->netServicesDiscovery_->stopDiscovery();
    });
}

void KZMediaServerDeviceDiscoveryService::userSignedOut() {
    stopDeviceDiscovery();
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    deviceDiscoveryQueue_->async([weakSelf] {
        auto service = weakSelf.lock();
        if (!service) return;
        for (const auto& device : service->devicesArrayCopy()) {
            if (device->netService()) service->unboundNetServicesInsert(device->netService());
            DispatchQueue::main()->async([device] { device->unbindFromNetService(); });
        }
    });
}

// ---- Devices ----

std::vector<KZDevicePtr> KZMediaServerDeviceDiscoveryService::devices() const {
    std::lock_guard lock(devicesLock_);
    std::vector<KZDevicePtr> all(devices_.begin(), devices_.end());
    for (const auto& device : devices_) {
        if (device->type() != KZDeviceType_PCMaster) continue;
        for (const auto& user : std::static_pointer_cast<KZPCMasterDevice>(device)->userDevices()) all.push_back(user);
    }
    return all;
}

std::vector<std::shared_ptr<KZMediaServerDevice>> KZMediaServerDeviceDiscoveryService::devicesArrayCopy() const {
    std::lock_guard lock(devicesLock_);
    return devices_;
}

std::shared_ptr<KZMediaServerDevice> KZMediaServerDeviceDiscoveryService::deviceByDeviceID(const std::string& identifier) const {
    std::lock_guard lock(devicesLock_);
    for (const auto& device : devices_) {
        if (device->identifier() == identifier) return device;
    }
    return nullptr;
}

std::shared_ptr<KZMediaServerDevice> KZMediaServerDeviceDiscoveryService::deviceByIPAddressAndPort(const std::string& address) const {
    std::lock_guard lock(devicesLock_);
    for (const auto& device : devices_) {
        if (device->hostAndPort() == address) return device;
    }
    return nullptr;
}

std::shared_ptr<KZMediaServerDevice> KZMediaServerDeviceDiscoveryService::deviceByBonjourServiceName(const std::string& name,
                                                                                                   const std::string& type) const {
    if (name.empty() || type.empty()) return nullptr;
    std::lock_guard lock(devicesLock_);
    for (const auto& device : devices_) {
        if (device->bonjourServiceName() == name && device->bonjourServiceType() == type) return device;
    }
    return nullptr;
}

void KZMediaServerDeviceDiscoveryService::addDevice(const std::shared_ptr<KZMediaServerDevice>& device) {
    if (!device) return;
    std::lock_guard lock(devicesLock_);
    if (deviceByDeviceID(device->identifier())) return;
    if (deviceByBonjourServiceName(device->bonjourServiceName(), device->bonjourServiceType())) return;
    devices_.push_back(device);
}

// ---- Services ----

bool KZMediaServerDeviceDiscoveryService::isMediaServerNetService(const NSNetService& service) {
    return applicationProtocolString(service) == "kz-media";
}

std::string KZMediaServerDeviceDiscoveryService::ruzizoWebServerBonjourName() {
    const auto name = KZApplicationSettings::sharedInstance()->readStringForKey("ruzizoWebServerBonjourName");
    return name ? *name : "Rezari Wireless Drive";
}

bool KZMediaServerDeviceDiscoveryService::isRuzizoNetService(const NSNetService& service) {
    return applicationProtocolString(service) == "http" &&
           (service.name() == ruzizoWebServerBonjourName() || discoveryBeginsWith(service.name(), kDriveNamePrefix));
}

bool KZMediaServerDeviceDiscoveryService::netServiceIPIsLoopbackOrNotConnected(const std::string& address) {
    return address == "127.0.0.1" || address == "0.0.0.0";
}

bool KZMediaServerDeviceDiscoveryService::deviceIPAddressMatchesNetServiceIP(const std::string& address) const {
    const std::string own = ownIPAddress_ ? ownIPAddress_() : KZNetUtils::currentIPAddress();
    return address == own;
}

bool KZMediaServerDeviceDiscoveryService::isServiceLegitimate(const NSNetService& service) const {
    if (!isMediaServerNetService(service) && !isRuzizoNetService(service)) return false;
    const std::string address = IPAddressString(service);
    if (!acceptsLoopbackServices_ && netServiceIPIsLoopbackOrNotConnected(address)) return false;
    if (address.empty() || deviceIPAddressMatchesNetServiceIP(address)) return false;
    // This phone's own announcement names its device; another phone on a host of the same name
    // publishes under the same name, so the name decides only for services that name no device.
    const std::string deviceID = deviceIDFromNetService(service);
    if (!deviceID.empty()) return deviceID != KZUniqueIdentifier::deviceIdentifierForVendor();
    return service.name() != KZHubServer::publishedBonjourServiceName();
}

std::string KZMediaServerDeviceDiscoveryService::deviceIDFromNetService(const NSNetService& service) {
    return discoveryTXTValue(service, "device_id");
}

std::string KZMediaServerDeviceDiscoveryService::usernameOfCloudUserInService(const NSNetService& service) {
    return discoveryTXTValue(service, "user");
}

std::optional<std::string> KZMediaServerDeviceDiscoveryService::currentLoggedInUserAtCloudUsername() {
    auto user = discoveryCloudUser();
    if (!user) return std::nullopt;
    return user->username();
}

bool KZMediaServerDeviceDiscoveryService::netServiceUsernameMatchesCurrentCloudUsername(const NSNetService& service) {
    const std::string hashed = usernameOfCloudUserInService(service);
    const auto username = currentLoggedInUserAtCloudUsername();
    return !hashed.empty() && username && hashed == md5Hash(*username);
}

void KZMediaServerDeviceDiscoveryService::unboundNetServicesInsert(const KZNetServicePtr& service) {
    unboundNetServicesErase(*service);
    unboundNetServices_.push_back(service);
}

void KZMediaServerDeviceDiscoveryService::unboundNetServicesErase(const NSNetService& service) {
    unboundNetServices_.erase(std::remove_if(unboundNetServices_.begin(), unboundNetServices_.end(),
                                             [&service](const KZNetServicePtr& kept) { return discoverySameService(*kept, service); }),
                              unboundNetServices_.end());
}

void KZMediaServerDeviceDiscoveryService::netServiceDiscoveryDidDiscoverService(KZNetServiceBrowser&, const KZNetServicePtr& service) {
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    deviceDiscoveryQueue_->async([weakSelf, service] {
        auto self = weakSelf.lock();
        if (self && self->discoveryEnabled_ && self->isServiceLegitimate(*service)) self->bindBonjourServiceToDevice(service);
    });
}

void KZMediaServerDeviceDiscoveryService::netServiceDiscoveryDidRemoveService(KZNetServiceBrowser&, const KZNetServicePtr& service) {
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    deviceDiscoveryQueue_->async([weakSelf, service] {
        auto self = weakSelf.lock();
        // A removed service carries no address any more; only its kind is checked.
        if (self && self->discoveryEnabled_ && (isMediaServerNetService(*service) || isRuzizoNetService(*service))) {
            self->unbindNetServiceFromDevice(service);
        }
    });
}

void KZMediaServerDeviceDiscoveryService::netServiceDiscoveryDidStopBrowsingNetServices(KZNetServiceBrowser&) {
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    deviceDiscoveryQueue_->async([weakSelf] {
        if (auto self = weakSelf.lock()) self->browserStopped();
    });
}

void KZMediaServerDeviceDiscoveryService::browserStopped() {
    for (const auto& device : devicesArrayCopy()) {
        DispatchQueue::main()->async([device] { device->unbindFromNetService(); });
    }
    unboundNetServices_.clear();
}

std::shared_ptr<KZMediaServerDevice> KZMediaServerDeviceDiscoveryService::createMediaServerDeviceFromNetService(
    const KZNetServicePtr& service) {
    const std::string address = IPAddressWithPortString(*service);
    const std::string deviceID = deviceIDFromNetService(*service);
    if (discoveryTXTValue(*service, "type") == "mobile") {
        if (!netServiceUsernameMatchesCurrentCloudUsername(*service)) return nullptr;
        if (deviceIPAddressMatchesNetServiceIP(IPAddressString(*service)) || (!deviceID.empty() && deviceByDeviceID(deviceID))) return nullptr;
        return KZMediaServerDevice::make<KZMobileDevice>(address, discoveryTXTValue(*service, "device_name"), deviceID,
                                                         discoveryTXTValue(*service, "model"));
    }
    if (service->name() == ruzizoWebServerBonjourName() || discoveryBeginsWith(service->name(), kDriveNamePrefix)) {
        for (const auto& device : devicesArrayCopy()) {
            if (device->type() == KZDeviceType_Ruzizo && device->hostAndPort() == address) return nullptr;
        }
        return KZMediaServerDevice::make<KZRuzizoDevice>(address, service->name(), KZRuzizoDeviceIdentifier);
    }
    if (!deviceID.empty() && deviceByDeviceID(deviceID)) return nullptr;
    for (const auto& device : devicesArrayCopy()) {
        if (device->type() == KZDeviceType_PCMaster && device->hostAndPort() == address) return nullptr;
    }
    return KZMediaServerDevice::make<KZPCMasterDevice>(address, service->name(), deviceID.empty() ? service->name() : deviceID);
}

void KZMediaServerDeviceDiscoveryService::bindBonjourServiceToDevice(const KZNetServicePtr& service) {
    std::shared_ptr<KZMediaServerDevice> device;
    const std::string deviceID = deviceIDFromNetService(*service);
    if (!deviceID.empty()) device = deviceByDeviceID(deviceID);
    if (!device) device = deviceByBonjourServiceName(service->name(), service->type());
    if (!device) {
        device = createMediaServerDeviceFromNetService(service);
        if (device) {
            unboundNetServicesErase(*service);
            addDevice(device);
        } else {
            unboundNetServicesInsert(service);
        }
    }
    if (!device) return;
    std::weak_ptr<KZMediaServerDeviceDiscoveryService> weakSelf = self();
    DispatchQueue::main()->async([weakSelf, device, service] {
        auto self = weakSelf.lock();
        if (!self) return;
        const unsigned type = device->type();
        if (type == KZDeviceType_Mobile) {
            if (!netServiceUsernameMatchesCurrentCloudUsername(*service)) return;
            device->setCurrentUser(discoveryCloudUser());
        } else if (type != KZDeviceType_PCMaster && type != KZDeviceType_Ruzizo) {
            return;
        }
        device->bindToNetService(service);
        self->reportDiscoveredDevice(device);
    });
}

void KZMediaServerDeviceDiscoveryService::unbindNetServiceFromDevice(const KZNetServicePtr& service) {
    auto device = deviceByBonjourServiceName(service->name(), service->type());
    if (device && device->netService()) {
        unboundNetServicesInsert(device->netService());
        DispatchQueue::main()->async([device] { device->unbindFromNetService(); });
        return;
    }
    unboundNetServicesErase(*service);
}

void KZMediaServerDeviceDiscoveryService::bindBonjourServicesNotBindedToDevices() {
    const auto services = unboundNetServices_;
    for (const auto& service : services) bindBonjourServiceToDevice(service);
}

#include "app/Device/KZDeviceManager.h"

#include <algorithm>

#include "app/Device/KZMediaServerDeviceDiscoveryService.h"

namespace {

// Room for the usual number of devices, so the cache is built without regrowing.
constexpr std::size_t kExpectedDeviceCount = 15;

bool isBuiltInType(unsigned type) {
    return type == KZDeviceType_Local || type == KZDeviceType_Cloud || type == KZDeviceType_Facebook ||
           type == KZDeviceType_Web || type == KZDeviceType_Twitter;
}

std::atomic<std::uint64_t> nextDeviceManagerId{1};

}  // namespace

KZDeviceManager::KZDeviceManager() : managerId_(nextDeviceManagerId++) {}

std::shared_ptr<KZDeviceManager> KZDeviceManager::deviceManager() {
    // Never destroyed: services and devices may still report while static objects go away at exit.
    static const auto* manager = [] {
        auto* shared = new std::shared_ptr<KZDeviceManager>(new KZDeviceManager);
        auto local = std::make_shared<KZLocalDeviceDiscoveryService>();
        auto cloud = std::make_shared<KZCloudDeviceDiscoveryService>();
        cloud->setValue(Value(true), KZDeviceEnabledProperty);
        cloud->setValue(Value(true), KZDeviceAllowAutoconnectProperty);
        cloud->setValue(Value(true), KZDeviceAuthorizationEnabledProperty);
        auto webVideo = std::make_shared<KZTessolanWebVideoDeviceDiscoveryService>();
        auto facebook = std::make_shared<KZFacebookDeviceDiscoveryService>();
        auto twitter = std::make_shared<KZTwitterDeviceDiscoveryService>();
        auto mediaServers = KZMediaServerDeviceDiscoveryService::create();
        (*shared)->adoptServices({{KZDeviceDiscoveryServiceKeyLocal, local},
                                  {KZDeviceDiscoveryServiceKeyCloud, cloud},
                                  {KZDeviceDiscoveryServiceKeyWebVideo, webVideo},
                                  {KZDeviceDiscoveryServiceKeyFacebook, facebook},
                                  {KZDeviceDiscoveryServiceKeyTwitter, twitter},
                                  {KZDeviceDiscoveryServiceKeyMediaServers, mediaServers}});
        return shared;
    }();
    return *manager;
}

std::shared_ptr<KZDeviceManager> KZDeviceManager::managerWithServices(Services services) {
    std::shared_ptr<KZDeviceManager> manager(new KZDeviceManager);
    manager->adoptServices(std::move(services));
    return manager;
}

void KZDeviceManager::adoptServices(Services services) {
    auto self = std::static_pointer_cast<KZDeviceManager>(shared_from_this());
    for (const auto& [key, service] : services) service->setDeviceManager(self);
    std::lock_guard lock(servicesMutex_);
    services_ = std::move(services);
}

KZDeviceDiscoveryServicePtr KZDeviceManager::serviceForKey(int key) const {
    std::lock_guard lock(servicesMutex_);
    for (const auto& [serviceKey, service] : services_) {
        if (serviceKey == key) return service;
    }
    return nullptr;
}

void KZDeviceManager::setDeviceDiscoveryEnabled(bool enabled) {
    std::lock_guard lock(switchMutex_);
    if (discoveryEnabled_ == enabled) return;
    discoveryEnabled_ = enabled;
    Services services;
    {
        std::lock_guard servicesLock(servicesMutex_);
        services = services_;
    }
    for (const auto& [key, service] : services) {
        if (enabled) service->startDeviceDiscovery();
        else service->stopDeviceDiscovery();
    }
}

void KZDeviceManager::deviceDiscoveryServiceDidDiscoverDevice(const KZDeviceDiscoveryService*, const KZDevicePtr& device) {
    report(device, KZDeviceManagerDidDiscoverDeviceNotification);
}

void KZDeviceManager::deviceDiscoveryServiceDidRevokeDevice(const KZDeviceDiscoveryService*, const KZDevicePtr& device) {
    report(device, KZDeviceManagerDidRevokeDeviceNotification);
}

void KZDeviceManager::report(const KZDevicePtr& device, const char* notificationName) {
    if (!device) return;
    rebuildDeviceCache();
    NSNotificationCenter::defaultCenter().postNotificationName(notificationName, Value(shared_from_this()),
                                                               {{"device", Value(device)}});
}

void KZDeviceManager::rebuildDeviceCache() {
    // The generation is taken before the services are read: a snapshot read earlier never replaces
    // one read later, so a device reported during another rebuild stays in the cache.
    auto fresh = std::make_shared<Snapshot>();
    fresh->generation = ++nextGeneration_;
    Services services;
    {
        std::lock_guard lock(servicesMutex_);
        services = services_;
    }
    fresh->devices.reserve(kExpectedDeviceCount);
    fresh->types.reserve(kExpectedDeviceCount);
    fresh->devicesByIdentifier.reserve(kExpectedDeviceCount);
    for (const auto& [key, service] : services) {
        for (auto& device : service->devices()) {
            if (!device) continue;
            fresh->devicesByIdentifier[device->identifier()] = device;
            fresh->types.push_back(device->type());
            fresh->devices.push_back(std::move(device));
        }
    }
    for (const auto& device : fresh->devices) {
        switch (device->type()) {
        case KZDeviceType_Local: fresh->local = device; break;
        case KZDeviceType_Cloud: fresh->cloud = device; break;
        case KZDeviceType_Facebook: fresh->facebook = device; break;
        case KZDeviceType_Web: fresh->webVideo = device; break;
        case KZDeviceType_Twitter: fresh->twitter = device; break;
        default: break;
        }
    }
    SnapshotPtr replaced;
    std::lock_guard lock(deviceCacheMutex_);
    if (cache_ && cache_->generation > fresh->generation) return;
    // A report that changed nothing (a device reported again) keeps the installed snapshot, so lookups
    // on other threads go on reading the one they hold.
    if (cache_ && cache_->devices == fresh->devices && cache_->devicesByIdentifier == fresh->devicesByIdentifier) return;
    installedGeneration_.store(fresh->generation, std::memory_order_release);
    replaced = std::exchange(cache_, std::move(fresh));
}

const KZDeviceManager::SnapshotView& KZDeviceManager::snapshot() const {
    struct ThreadSnapshot {
        std::uint64_t managerId = 0;
        std::uint64_t generation = 0;
        SnapshotView view;
    };
    thread_local ThreadSnapshot held;
    const std::uint64_t generation = installedGeneration_.load(std::memory_order_acquire);
    if (held.managerId != managerId_ || held.generation != generation || !held.view.snapshot) {
        SnapshotPtr current;
        {
            std::lock_guard lock(deviceCacheMutex_);
            current = cache_;
        }
        held.managerId = managerId_;
        held.generation = current ? current->generation : 0;
        held.view.snapshot = current.get();
        held.view.hold = current ? std::make_shared<SnapshotPtr>(std::move(current)) : nullptr;
    }
    return held.view;
}

const KZDevicePtr& KZDeviceManager::builtInDevice(const Snapshot& snapshot, unsigned type) {
    static const KZDevicePtr none;
    switch (type) {
    case KZDeviceType_Local: return snapshot.local;
    case KZDeviceType_Cloud: return snapshot.cloud;
    case KZDeviceType_Facebook: return snapshot.facebook;
    case KZDeviceType_Web: return snapshot.webVideo;
    case KZDeviceType_Twitter: return snapshot.twitter;
    default: return none;
    }
}

std::vector<KZDevicePtr> KZDeviceManager::allDevices() const {
    const SnapshotView& view = snapshot();
    std::vector<KZDevicePtr> found;
    if (!view.snapshot) return found;
    found.reserve(view.snapshot->devices.size());
    for (const auto& device : view.snapshot->devices) found.push_back(view.share(device));
    return found;
}

KZDevicePtr KZDeviceManager::cachedSingletonDeviceForType(unsigned type) const {
    const SnapshotView& view = snapshot();
    return view.snapshot ? view.share(builtInDevice(*view.snapshot, type)) : nullptr;
}

KZDevicePtr KZDeviceManager::localDevice() const { return cachedSingletonDeviceForType(KZDeviceType_Local); }
KZDevicePtr KZDeviceManager::cloudDevice() const { return cachedSingletonDeviceForType(KZDeviceType_Cloud); }
KZDevicePtr KZDeviceManager::tessolanWebVideoDevice() const { return cachedSingletonDeviceForType(KZDeviceType_Web); }
KZDevicePtr KZDeviceManager::facebookDevice() const { return cachedSingletonDeviceForType(KZDeviceType_Facebook); }
KZDevicePtr KZDeviceManager::twitterDevice() const { return cachedSingletonDeviceForType(KZDeviceType_Twitter); }

KZDevicePtr KZDeviceManager::firstDeviceWithType(unsigned mask) const {
    const SnapshotView& view = snapshot();
    if (!view.snapshot) return nullptr;
    if (isBuiltInType(mask)) return view.share(builtInDevice(*view.snapshot, mask));
    for (const auto& device : view.snapshot->devices) {
        if (device->type() & mask) return view.share(device);
    }
    return nullptr;
}

std::vector<KZDevicePtr> KZDeviceManager::devicesWithType(unsigned mask) const {
    std::vector<KZDevicePtr> found;
    const SnapshotView& view = snapshot();
    if (!view.snapshot) return found;
    if (isBuiltInType(mask)) {
        if (const auto& device = builtInDevice(*view.snapshot, mask)) found.push_back(view.share(device));
        return found;
    }
    const Snapshot& cache = *view.snapshot;
    found.reserve(cache.devices.size());
    for (std::size_t i = 0; i < cache.devices.size(); ++i) {
        if (cache.types[i] & mask) found.push_back(view.share(cache.devices[i]));
    }
    return found;
}

std::vector<KZDevicePtr> KZDeviceManager::connectedDevicesWithType(unsigned mask) const {
    std::vector<KZDevicePtr> found;
    const SnapshotView& view = snapshot();
    if (!view.snapshot) return found;
    if (isBuiltInType(mask)) {
        const auto& device = builtInDevice(*view.snapshot, mask);
        if (device && device->state() == KZDeviceState_Connected) return {view.share(device)};
    }
    for (const auto& device : view.snapshot->devices) {
        if ((device->type() & mask) && device->state() == KZDeviceState_Connected) found.push_back(view.share(device));
    }
    return found;
}

bool KZDeviceManager::deviceIdExistsWithinDevicesOfType(const std::string& identifier, unsigned mask) const {
    const Snapshot* cache = snapshot().snapshot;
    if (!cache) return false;
    if (isBuiltInType(mask)) {
        const auto& device = builtInDevice(*cache, mask);
        if (device && device->identifier() == identifier) return true;
    }
    return std::any_of(cache->devices.begin(), cache->devices.end(), [&](const KZDevicePtr& device) {
        return (device->type() & mask) && device->identifier() == identifier;
    });
}

KZDevicePtr KZDeviceManager::deviceForIdentifier(const std::string& identifier) const {
    const SnapshotView& view = snapshot();
    if (!view.snapshot) return nullptr;
    auto found = view.snapshot->devicesByIdentifier.find(identifier);
    return found == view.snapshot->devicesByIdentifier.end() ? nullptr : view.share(found->second);
}

std::vector<std::string> KZDeviceManager::deviceIdentifiersForDevices(const std::vector<KZDevicePtr>& devices) {
    std::vector<std::string> identifiers;
    identifiers.reserve(devices.size());
    for (const auto& device : devices) identifiers.push_back(device ? device->identifier() : std::string());
    return identifiers;
}

Value KZDeviceManager::valueForProperty(const std::string& key, int serviceKey) const {
    auto service = serviceForKey(serviceKey);
    return service ? service->valueForProperty(key) : Value();
}

void KZDeviceManager::setValue(const Value& value, const std::string& key, int serviceKey) {
    if (auto service = serviceForKey(serviceKey)) service->setValue(value, key);
}

namespace {
std::shared_ptr<KZMediaServerDeviceDiscoveryService> asMediaServerService(const KZDeviceDiscoveryServicePtr& service) {
    return std::dynamic_pointer_cast<KZMediaServerDeviceDiscoveryService>(service);
}
}  // namespace

void KZDeviceManager::reverseConnectToDeviceWithAddress(const std::optional<std::string>& address,
                                                        const std::optional<std::string>& deviceID) {
    if (auto service = asMediaServerService(serviceForKey(KZDeviceDiscoveryServiceKeyMediaServers)))
        service->reverseConnectToDeviceWithAddress(address, deviceID);
}

void KZDeviceManager::analyzeCloudReportedDevices(const std::vector<std::shared_ptr<KZUserDevice>>& devices) {
    if (auto service = asMediaServerService(serviceForKey(KZDeviceDiscoveryServiceKeyMediaServers)))
        service->analyzeCloudReportedDevices(devices);
}

void KZDeviceManager::checkForRuzizoDevice() {
    if (auto service = asMediaServerService(serviceForKey(KZDeviceDiscoveryServiceKeyMediaServers)))
        service->checkForRuzizoDevice();
}

KZDeviceDiscoveryServicePtr KZDeviceManager::addDiscoveryService(int key, const KZDeviceDiscoveryServicePtr& service) {
    if (!service) return serviceForKey(key);
    {
        std::lock_guard lock(servicesMutex_);
        for (const auto& [serviceKey, held] : services_) {
            if (serviceKey == key) return held;
        }
        services_.emplace_back(key, service);
    }
    service->setDeviceManager(std::static_pointer_cast<KZDeviceManager>(shared_from_this()));
    return service;
}

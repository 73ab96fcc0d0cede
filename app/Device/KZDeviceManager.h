#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/Device/KZDevice.h"
#include "app/Device/KZDeviceDiscoveryService.h"
#include "app/Device/KZUserDevice.h"

inline constexpr const char* KZDeviceManagerDidDiscoverDeviceNotification = "KZDeviceManagerDidDiscoverDeviceNotification";
inline constexpr const char* KZDeviceManagerDidRevokeDeviceNotification = "KZDeviceManagerDidRevokeDeviceNotification";

// The keys of the discovery services: the device types of the five single-device services, and 128 for
// the network's media servers.
enum KZDeviceDiscoveryServiceKey : int {
    KZDeviceDiscoveryServiceKeyLocal = KZDeviceType_Local,
    KZDeviceDiscoveryServiceKeyCloud = KZDeviceType_Cloud,
    KZDeviceDiscoveryServiceKeyWebVideo = KZDeviceType_Web,
    KZDeviceDiscoveryServiceKeyFacebook = KZDeviceType_Facebook,
    KZDeviceDiscoveryServiceKeyTwitter = KZDeviceType_Twitter,
    KZDeviceDiscoveryServiceKeyMediaServers = 128,
};

// The registry of every device the discovery services hold. It switches the services on and off
// together, keeps a cache of their devices that is rebuilt whole at every report, and answers lookups
// from any thread from a snapshot of that cache.
class KZDeviceManager : public NSObject {
public:
    using Services = std::vector<std::pair<int, KZDeviceDiscoveryServicePtr>>;

    // The one manager with the six services of the app, made on first use.
    static std::shared_ptr<KZDeviceManager> deviceManager();
    // A manager over the given services, walked in the given order (tests).
    static std::shared_ptr<KZDeviceManager> managerWithServices(Services services);

    void setDeviceDiscoveryEnabled(bool enabled);
    bool isDeviceDiscoveryEnabled() const { return discoveryEnabled_; }
    bool deviceDiscoveryEnabled() const { return discoveryEnabled_; }

    // Reports of the services; a nil device is ignored.
    void deviceDiscoveryServiceDidDiscoverDevice(const KZDeviceDiscoveryService* service, const KZDevicePtr& device);
    void deviceDiscoveryServiceDidRevokeDevice(const KZDeviceDiscoveryService* service, const KZDevicePtr& device);

    std::vector<KZDevicePtr> allDevices() const;
    KZDevicePtr localDevice() const;
    KZDevicePtr cloudDevice() const;
    KZDevicePtr tessolanWebVideoDevice() const;
    KZDevicePtr facebookDevice() const;
    KZDevicePtr twitterDevice() const;
    // The built-in device of exactly 1, 4, 512, 1024 or 4096; nil for anything else.
    KZDevicePtr cachedSingletonDeviceForType(unsigned type) const;
    KZDevicePtr firstDeviceWithType(unsigned mask) const;
    std::vector<KZDevicePtr> devicesWithType(unsigned mask) const;
    std::vector<KZDevicePtr> connectedDevicesWithType(unsigned mask) const;
    bool deviceIdExistsWithinDevicesOfType(const std::string& identifier, unsigned mask) const;
    KZDevicePtr deviceForIdentifier(const std::string& identifier) const;
    static std::vector<std::string> deviceIdentifiersForDevices(const std::vector<KZDevicePtr>& devices);

    // Property access of the service under exactly that key; nil / nothing when there is none.
    Value valueForProperty(const std::string& key, int serviceKey) const;
    void setValue(const Value& value, const std::string& key, int serviceKey);

    // Passed to the media-server service.
    void reverseConnectToDeviceWithAddress(const std::optional<std::string>& address,
                                           const std::optional<std::string>& deviceID);
    void analyzeCloudReportedDevices(const std::vector<std::shared_ptr<KZUserDevice>>& devices);
    void checkForRuzizoDevice();

    // Appends a service under a key none of its services has, walked after them (so its devices win
    // identifier and built-in lookups) and reporting like them; a key already held keeps its service.
    // Answers the service under the key.
    KZDeviceDiscoveryServicePtr addDiscoveryService(int key, const KZDeviceDiscoveryServicePtr& service);

    // The rebuild of the cache from the services (every report runs one).
    void rebuildDeviceCache();

private:
    struct Snapshot {
        std::uint64_t generation = 0;
        std::vector<KZDevicePtr> devices;
        // The devices' types, read by the type lookups without touching the devices themselves (whose
        // reference counts every rebuild changes).
        std::vector<unsigned> types;
        std::unordered_map<std::string, KZDevicePtr> devicesByIdentifier;
        KZDevicePtr local, cloud, webVideo, facebook, twitter;
    };
    using SnapshotPtr = std::shared_ptr<const Snapshot>;
    // The snapshot a lookup reads, with the reading thread's own hold on it. Devices a lookup returns share
    // that hold instead of the devices' own counts, so threads looking up the same devices do not contend
    // on one counter; a weak reference to a device is taken with its weak_from_this().
    struct SnapshotView {
        const Snapshot* snapshot = nullptr;
        std::shared_ptr<const void> hold;
        KZDevicePtr share(const KZDevicePtr& device) const {
            return device ? KZDevicePtr(hold, device.get()) : nullptr;
        }
    };
    // Valid until this thread's next lookup on this manager.
    const SnapshotView& snapshot() const;

    KZDeviceManager();
    void adoptServices(Services services);
    KZDeviceDiscoveryServicePtr serviceForKey(int key) const;
    static const KZDevicePtr& builtInDevice(const Snapshot& snapshot, unsigned type);
    void report(const KZDevicePtr& device, const char* notificationName);

    Services services_;  // adopted at creation; addDiscoveryService appends
    mutable std::mutex servicesMutex_;
    std::atomic<bool> discoveryEnabled_{false};
    std::mutex switchMutex_;
    std::atomic<std::uint64_t> nextGeneration_{0};
    mutable std::mutex deviceCacheMutex_;
    SnapshotPtr cache_;
    // The generation of cache_, readable without the lock; each thread keeps the snapshot it last read
    // and takes the lock only when a newer one was installed.
    std::atomic<std::uint64_t> installedGeneration_{0};
    const std::uint64_t managerId_;
};

#pragma once

// Finds the peers of the local network: desktop servers (with one library per user), other phones
// and the storage drive. Peers come from DNS-SD browsing of "_http._tcp" and "_kz-media._tcp", the
// addresses the cloud reports for the account, reverse connects of peers that called the phone's hub
// server, and the drive's UDP broadcast. A new address is checked with a status GET on a thread of
// its own. Every decision runs on the serial queue "DeviceDiscoveryQueue"; every change to a device on
// the main queue.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Device/KZDeviceDiscoveryService.h"
#include "app/Device/KZNetServiceBrowser.h"
#include "app/Device/KZUserDevice.h"
#include "platform/dispatch/queue.h"
#include "platform/network/async_udp_socket.h"

class KZMediaServerDevice;

class KZMediaServerDeviceDiscoveryService : public KZDeviceDiscoveryService,
                                            public KZNetServiceDiscoveryDelegate,
                                            public AsyncUDPSocketDelegate {
public:
    // Connect kinds of an address connect.
    enum ConnectType : int { ReverseConnect = 0, CloudConnect = 1, VerifiedAddress = 2 };

    KZMediaServerDeviceDiscoveryService();
    ~KZMediaServerDeviceDiscoveryService() override;
    // The service with its browser and observers; the device manager makes it.
    static std::shared_ptr<KZMediaServerDeviceDiscoveryService> create();

    void startDeviceDiscovery() override;
    void stopDeviceDiscovery() override;
    std::vector<KZDevicePtr> devices() const override;
    Value valueForProperty(const std::string&) const override { return Value(); }
    void setValue(const Value&, const std::string&) override {}

    // A peer that called the phone's hub server asks to be called back.
    virtual void reverseConnectToDeviceWithAddress(const std::optional<std::string>& address,
                                                   const std::optional<std::string>& deviceID);
    // The devices the cloud reports for the account.
    virtual void analyzeCloudReportedDevices(const std::vector<std::shared_ptr<KZUserDevice>>& devices);
    // The storage drive's broadcast: one request; replies are taken while the socket lives.
    virtual void checkForRuzizoDevice();

    // DNS-SD reports (browser thread); each only hands its work to the discovery queue.
    void netServiceDiscoveryDidDiscoverService(KZNetServiceBrowser& browser, const KZNetServicePtr& service) override;
    void netServiceDiscoveryDidRemoveService(KZNetServiceBrowser& browser, const KZNetServicePtr& service) override;
    void netServiceDiscoveryDidStopBrowsingNetServices(KZNetServiceBrowser& browser) override;

    // Broadcast socket (main queue).
    void udpSocketDidReceiveData(AsyncUDPSocket& socket, const NSData& data, const std::string& host, int port) override;
    void createRuzizoDeviceWithHost(const std::string& host, unsigned port, const std::string& deviceID);
    // The identifier of a drive's reply; none for a reply to ignore.
    static std::optional<std::string> ruzizoDeviceIDFromReply(const NSData& data);
    // The broadcast request: "NsId1!", its checksum, its length and its body.
    static NSData ruzizoDiscoveryRequest();

    // Pure tests over services.
    bool isServiceLegitimate(const NSNetService& service) const;
    static bool isMediaServerNetService(const NSNetService& service);
    static bool isRuzizoNetService(const NSNetService& service);
    static std::string deviceIDFromNetService(const NSNetService& service);
    static std::string usernameOfCloudUserInService(const NSNetService& service);
    static std::optional<std::string> currentLoggedInUserAtCloudUsername();
    static bool netServiceUsernameMatchesCurrentCloudUsername(const NSNetService& service);
    static bool netServiceIPIsLoopbackOrNotConnected(const std::string& address);
    bool deviceIPAddressMatchesNetServiceIP(const std::string& address) const;
    // The drive web server's fixed name (the setting "ruzizoWebServerBonjourName").
    static std::string ruzizoWebServerBonjourName();

    // Devices made from a status answer at an address.
    static std::shared_ptr<KZMediaServerDevice> createDeviceFromStatusDictionary(const Value& status, const std::string& address);
    static std::shared_ptr<KZMediaServerDevice> createMobileDeviceFromStatusDictionary(const Value& status,
                                                                                       const std::string& address);
    static std::shared_ptr<KZMediaServerDevice> createPCDeviceFromStatusDictionary(const Value& status, const std::string& address);

    // Lookups over the listed devices.
    std::shared_ptr<KZMediaServerDevice> deviceByDeviceID(const std::string& identifier) const;
    std::shared_ptr<KZMediaServerDevice> deviceByIPAddressAndPort(const std::string& address) const;
    std::shared_ptr<KZMediaServerDevice> deviceByBonjourServiceName(const std::string& name, const std::string& type) const;
    std::vector<std::shared_ptr<KZMediaServerDevice>> devicesArrayCopy() const;
    // Ignores a device whose identifier, or network service, is already listed.
    void addDevice(const std::shared_ptr<KZMediaServerDevice>& device);

    const DispatchQueuePtr& deviceDiscoveryQueue() const { return deviceDiscoveryQueue_; }
    bool discoveryEnabled() const { return discoveryEnabled_; }
    const std::shared_ptr<KZNetServiceBrowser>& netServicesDiscovery() const { return netServicesDiscovery_; }
    // The running status checks (discovery queue).
    std::size_t runningStatusChecks() const;
    const std::shared_ptr<AsyncUDPSocket>& asyncUDPSocket() const { return asyncUDPSocket_; }

    // Test seams: peers on loopback count as on the network, this phone's own address, another
    // browser, and the broadcast address, port and reply port.
    void setAcceptsLoopbackServices(bool accepts) { acceptsLoopbackServices_ = accepts; }
    void setOwnIPAddress(std::function<std::string()> address) { ownIPAddress_ = std::move(address); }
    void setNetServicesDiscovery(std::shared_ptr<KZNetServiceBrowser> browser);

private:
    struct StatusCheck {
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    std::shared_ptr<KZMediaServerDeviceDiscoveryService> self();
    void observe(const char* name, std::function<void(KZMediaServerDeviceDiscoveryService&, const NSNotification&)> handler);
    bool shouldStartDiscovery() const;
    void bindBonjourServiceToDevice(const KZNetServicePtr& service);
    void unbindNetServiceFromDevice(const KZNetServicePtr& service);
    void bindBonjourServicesNotBindedToDevices();
    std::shared_ptr<KZMediaServerDevice> createMediaServerDeviceFromNetService(const KZNetServicePtr& service);
    void internalConnectMediaServerDeviceWithAddress(const std::optional<std::string>& address,
                                                     const std::optional<std::string>& deviceID, int connectType,
                                                     bool isAddressPreverified);
    void connectDevice(const std::shared_ptr<KZMediaServerDevice>& device);
    void postConnect(const std::shared_ptr<KZMediaServerDevice>& device, bool report);
    void kickoffPreverificationOnDedicatedThread(const std::string& address, const std::string& deviceID);
    void kickoffManualConnectOnDedicatedThread(const std::string& address);
    void stopOngoingManualConnects();
    void removeStatusCheck(const std::string& address, const std::shared_ptr<std::atomic<bool>>& cancelled);
    void userSignedOut();
    void browserStopped();
    void unboundNetServicesInsert(const KZNetServicePtr& service);
    void unboundNetServicesErase(const NSNetService& service);

    DispatchQueuePtr deviceDiscoveryQueue_;
    bool discoveryEnabled_ = false;
    // Discovery queue only.
    std::vector<KZNetServicePtr> unboundNetServices_;
    std::vector<std::shared_ptr<KZMediaServerDevice>> devices_;
    mutable std::recursive_mutex devicesLock_;
    std::shared_ptr<KZNetServiceBrowser> netServicesDiscovery_;
    std::map<std::string, StatusCheck> manualConnectThreadsByStatusURL_;
    std::shared_ptr<AsyncUDPSocket> asyncUDPSocket_;
    std::atomic<bool> acceptsLoopbackServices_{false};
    std::function<std::string()> ownIPAddress_;
};

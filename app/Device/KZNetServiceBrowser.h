#pragma once

// Browses DNS-SD for several service types at once and reports only services whose addresses were
// resolved (within 10 s), and services that went away. Every browse and resolve callback, start, stop
// and report runs on the browser's own thread; callers on other threads only hand work over to it.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/network/dns_sd_thread.h"
#include "platform/network/ns_net_service.h"

class KZNetServiceBrowser;
using KZNetServicePtr = std::shared_ptr<NSNetService>;

// Called on the browser's thread.
class KZNetServiceDiscoveryDelegate {
public:
    virtual ~KZNetServiceDiscoveryDelegate() = default;
    virtual void netServiceDiscoveryDidDiscoverService(KZNetServiceBrowser& browser, const KZNetServicePtr& service) = 0;
    virtual void netServiceDiscoveryDidRemoveService(KZNetServiceBrowser& browser, const KZNetServicePtr& service) = 0;
    virtual void netServiceDiscoveryDidStopBrowsingNetServices(KZNetServiceBrowser& browser) = 0;
};

class KZNetServiceBrowser : public NSObject {
public:
    explicit KZNetServiceBrowser(std::vector<std::string> serviceTypes);
    static std::shared_ptr<KZNetServiceBrowser> initWithNetServiceTypes(std::vector<std::string> serviceTypes);
    ~KZNetServiceBrowser() override;

    void startDiscovery() { startBrowsingNetServices(); }
    void stopDiscovery() { stopBrowsingNetServices(); }
    std::shared_ptr<KZNetServiceDiscoveryDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZNetServiceDiscoveryDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::vector<std::string>& searchedNetServiceTypes() const { return searchedNetServiceTypes_; }
    // The platform browsers made since the browser was created (one per type each time browsing starts).
    int browsersMade() const { return browsersMade_; }

private:
    struct Awaiting {
        KZNetServicePtr service;
        std::uint64_t resolve = 0;
    };
    void startBrowsingNetServices();
    void stopBrowsingNetServices();
    void found(const DNSSDThread::Found& found);
    void removed(const DNSSDThread::Found& found);
    void resolved(const KZNetServicePtr& service, const NSNetService& resolvedService);
    void notResolved(const KZNetServicePtr& service);
    static bool sameService(const NSNetService& a, const NSNetService& b);

    std::vector<std::string> searchedNetServiceTypes_;
    // Browser thread only.
    std::optional<std::vector<std::uint64_t>> netServiceBrowsers_;
    std::vector<Awaiting> netServicesAwaitingResolution_;
    std::weak_ptr<KZNetServiceDiscoveryDelegate> delegate_;
    std::atomic<int> browsersMade_{0};
    std::unique_ptr<DNSSDThread> bonjourBrowserThread_;
};

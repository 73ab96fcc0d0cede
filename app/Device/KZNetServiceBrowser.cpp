/*
 * Runs one browse per service type and puts each service found through a resolve before the
 * delegate hears of it. Start and stop move themselves to the browser thread, where the callbacks
 * also run, so the lists need no lock. An engaged netServiceBrowsers_ means browsing is on, and
 * callbacks arriving while it is empty report nothing. Services being resolved wait in a list
 * until they resolve, fail or are removed.
 */
#include "app/Device/KZNetServiceBrowser.h"

#include <algorithm>

#include "app/ApplicationSupport/KZQueueNames.h"

namespace {

constexpr double kResolveTimeout = 10;

}  // namespace

KZNetServiceBrowser::KZNetServiceBrowser(std::vector<std::string> serviceTypes)
    : searchedNetServiceTypes_(std::move(serviceTypes)),
      bonjourBrowserThread_(std::make_unique<DNSSDThread>(KZThreadNameWithSuffix("KZBonjourBrowser"))) {}

// Instances must be owned by a shared_ptr, since starting, stopping and finding call
// shared_from_this.
std::shared_ptr<KZNetServiceBrowser> KZNetServiceBrowser::initWithNetServiceTypes(std::vector<std::string> serviceTypes) {
    return std::make_shared<KZNetServiceBrowser>(std::move(serviceTypes));
}

KZNetServiceBrowser::~KZNetServiceBrowser() {
    // The thread goes first, so no callback reaches the rest of the object.
    bonjourBrowserThread_.reset();
}

// Compares identity only, so a service matches itself whether or not its addresses are known yet.
bool KZNetServiceBrowser::sameService(const NSNetService& a, const NSNetService& b) {
    return a.name() == b.name() && a.type() == b.type() && a.domain() == b.domain();
}

void KZNetServiceBrowser::startBrowsingNetServices() {
    if (!bonjourBrowserThread_->isCurrent()) {
        // Weak, so work still queued does not prolong the browser's life.
        std::weak_ptr<KZNetServiceBrowser> weakSelf = std::static_pointer_cast<KZNetServiceBrowser>(shared_from_this());
        bonjourBrowserThread_->perform([weakSelf] {
            if (auto self = weakSelf.lock()) self->startBrowsingNetServices();
        });
        return;
    }
    // A second start without a stop does nothing.
    if (netServiceBrowsers_) return;
    netServiceBrowsers_.emplace();
    netServiceBrowsers_->reserve(searchedNetServiceTypes_.size());
    for (const auto& type : searchedNetServiceTypes_) {
        // These callbacks capture a plain this; they rely on the destructor ending the thread
        // before anything else.
        netServiceBrowsers_->push_back(bonjourBrowserThread_->browse(
            type, "local.", [this](const DNSSDThread::Found& service) { found(service); },
            [this](const DNSSDThread::Found& service) { removed(service); }));
        // Stopping does not reset this: two types started, stopped and started again give 4.
        ++browsersMade_;
    }
}

void KZNetServiceBrowser::stopBrowsingNetServices() {
    if (!bonjourBrowserThread_->isCurrent()) {
        std::weak_ptr<KZNetServiceBrowser> weakSelf = std::static_pointer_cast<KZNetServiceBrowser>(shared_from_this());
        bonjourBrowserThread_->perform([weakSelf] {
            if (auto self = weakSelf.lock()) self->stopBrowsingNetServices();
        });
        return;
    }
    if (!netServiceBrowsers_) return;
    auto browsers = std::move(*netServiceBrowsers_);
    // Cleared before the delegate is called, so a delegate that restarts discovery from its
    // callback gets new browses, while the loop goes on over the local list.
    netServiceBrowsers_.reset();
    for (const auto browser : browsers) {
        bonjourBrowserThread_->cancelBrowse(browser);
        // Sent once per browse, so three service types bring three calls. Resolves under way are
        // not cancelled here.
        if (auto delegate = this->delegate()) delegate->netServiceDiscoveryDidStopBrowsingNetServices(*this);
    }
}

void KZNetServiceBrowser::found(const DNSSDThread::Found& found) {
    if (!netServiceBrowsers_) return;
    auto service = std::make_shared<NSNetService>(found.service);
    Awaiting awaiting{service, 0};
    std::weak_ptr<KZNetServiceBrowser> weakSelf = std::static_pointer_cast<KZNetServiceBrowser>(shared_from_this());
    // The callbacks hold the service pointer, which later serves as the key to its waiting entry.
    awaiting.resolve = bonjourBrowserThread_->resolve(
        found, kResolveTimeout,
        [weakSelf, service](const NSNetService& resolvedService) {
            if (auto self = weakSelf.lock()) self->resolved(service, resolvedService);
        },
        [weakSelf, service] {
            if (auto self = weakSelf.lock()) self->notResolved(service);
        });
    // Added only after resolve returns, so resolve must not call back from within the call: the
    // result would find no entry and be dropped.
    netServicesAwaitingResolution_.push_back(awaiting);
}

void KZNetServiceBrowser::resolved(const KZNetServicePtr& service, const NSNetService& resolvedService) {
    auto& awaiting = netServicesAwaitingResolution_;
    const auto before = awaiting.size();
    awaiting.erase(std::remove_if(awaiting.begin(), awaiting.end(),
                                  [&service](const Awaiting& entry) { return entry.service == service; }),
                   awaiting.end());
    // An unchanged size means the entry was already taken out, as when the service went away
    // during its resolve; such a late result is ignored.
    if (awaiting.size() == before) return;
    *service = resolvedService;
    // Checked after the erase, so a result arriving after a stop still clears its entry.
    if (!netServiceBrowsers_) return;
    if (auto delegate = this->delegate()) delegate->netServiceDiscoveryDidDiscoverService(*this, service);
}

// A failed resolve is dropped silently; the delegate is not told.
void KZNetServiceBrowser::notResolved(const KZNetServicePtr& service) {
    auto& awaiting = netServicesAwaitingResolution_;
    awaiting.erase(std::remove_if(awaiting.begin(), awaiting.end(),
                                  [&service](const Awaiting& entry) { return entry.service == service; }),
                   awaiting.end());
}

void KZNetServiceBrowser::removed(const DNSSDThread::Found& found) {
    if (!netServiceBrowsers_) return;
    auto& awaiting = netServicesAwaitingResolution_;
    // Cancelling comes before erasing because the entries hold the resolve ids. Every matching
    // entry is cancelled, should the service have been found more than once.
    for (const auto& entry : awaiting) {
        if (sameService(*entry.service, found.service)) bonjourBrowserThread_->cancelResolve(entry.resolve);
    }
    awaiting.erase(std::remove_if(awaiting.begin(), awaiting.end(),
                                  [&found](const Awaiting& entry) { return sameService(*entry.service, found.service); }),
                   awaiting.end());
    // Also sent for services that were never reported as discovered, and with a new object, so a
    // delegate has to match by name, type and domain rather than by pointer.
    if (auto delegate = this->delegate()) delegate->netServiceDiscoveryDidRemoveService(*this, std::make_shared<NSNetService>(found.service));
}

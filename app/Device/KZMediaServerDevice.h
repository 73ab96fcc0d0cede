#pragma once

// A peer on the local network reached through the media API or the storage drive's API: it connects by
// pinging the peer, stays connected with a status poller, mirrors the peer's library into the local
// library, resolves and transfers through the peer and follows the peer's network service. Everything
// runs on the main queue; answers from other queues are moved there first.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Device/KZHubDevice.h"
#include "app/Device/KZMediaAPIProtocol.h"
#include "platform/foundation/ns_date.h"
#include "platform/network/ns_net_service.h"

class KZMediaAPIPoller;
class KZHubContentResult;
class KZMediaLibrary;

// The error domain of connect requests refused in the background or without Wi-Fi (code 1).
inline constexpr const char* KZMediaServerDeviceErrorDomain = "KZDevice error";

class KZMediaServerDevice : public KZHubDevice, public KZMediaAPIPollerDelegate {
public:
    // Runs a block on the main queue after a number of seconds (tests step time through it).
    using DelayedDispatch = std::function<void(double seconds, std::function<void()> block)>;
    using NetServicePtr = std::shared_ptr<NSNetService>;

    KZMediaServerDevice(std::string serverURL, std::string apiEntryPoint, std::string name, std::string identifier,
                        std::string model, unsigned deviceType);
    ~KZMediaServerDevice() override;

    // Makes the device and runs its set-up (client, poller, observers, the first state later on the main
    // queue). Only discovery and the peer classes make devices.
    template <class Device, class... Arguments>
    static std::shared_ptr<Device> make(Arguments&&... arguments) {
        auto device = std::make_shared<Device>(std::forward<Arguments>(arguments)...);
        static_cast<KZMediaServerDevice&>(*device).setUp();
        return device;
    }
    static std::shared_ptr<KZMediaServerDevice> initWithServerURL(std::string serverURL, std::string apiEntryPoint,
                                                                  std::string name, std::string identifier,
                                                                  std::string model, unsigned deviceType);

    // Device contract.
    Value valueForProperty(const std::string& key) const override;
    void setValue(const Value& value, const std::string& key) override;
    void connectWithOptions(const ValueDictionary& options, ConnectHandler handler) override;
    void disconnect() override;
    void beginRefreshWithOptions(int option) override;
    void beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>& group, int option) override;
    void endRefresh() override {}
    bool isRefreshing() const override { return isRefreshing_; }
    // Why the last listing failed when its answer ran past what a listing may hold; none once one succeeds.
    NSErrorPtr lastRefreshError() const override { return listingError_; }
    // Why the pings of a peer still announced fail without an answer (a stopped program, a port that refuses).
    NSErrorPtr lastConnectionError() const override;
    bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item) const override;
    void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate, const NSObjectPtr& chromeCastDevice,
                            unsigned options, ResolvePlaybackHandler handler) override;
    void resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, unsigned destinationDeviceType,
                            ResolveDownloadHandler handler) override;
    void playbackStateDidChange(int state, const std::shared_ptr<KZMediaItem>& item, const NSURL& url) override;
    std::optional<std::string> resolvableArtworkPathWithArtworkDesignators(const ValueDictionary& designators) override;
    NSURL downloadURLForArtworkURL(const NSURL& artworkURL, const std::string& urlRelativeString, const CGSize& size) override;
    void uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                            const ValueDictionary& additionalProperties, UploadHandler handler) override;
    void downloadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSOutputStreamPtr& stream,
                              const ValueDictionary& additionalProperties, DownloadHandler handler) override;
    void handleLibraryChangedNotification(const NSNotification& notification) override;
    void deleteMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) override;
    void renameMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::string& title, SuccessHandler handler) override;
    void resolveImageURL(const std::shared_ptr<KZMediaItem>&, URLHandler) override {}
    void resolveArtistImageURL(const std::shared_ptr<KZMediaItem>&, URLHandler) override {}
    NSURL resolvedUploadURL() const override;
    void setHostAndPort(std::optional<std::string> hostAndPort) override;
    void onDeviceDateChangedWithOffset(double offset) override;
    // A connected peer that left a request unanswered: every other request of its client ends with
    // that error, so that no request's own time-out holds back the pings that decide whether it is
    // still there, and the pings begin.
    void onHubRequestUnanswered() override;

    // The state machine.
    virtual void updateState(int state);
    void enterConnectingState();
    void beginAutotransitionIfPossible();
    virtual void executeServicePingWithDelayInSeconds(double delay);
    void executeServicePingWithDelayInSeconds(double delay, double timeout);
    void executeServicePingWithDelayInSeconds(double delay, double timeout, bool shouldHandleFailure);
    double defaultDeviceHTTPRequestTimeout() const;
    void onAuthenticationFailed();
    void onServicePingSucceeded();
    void onServicePingFailed(const NSErrorPtr& error);
    void respondToConnectCompletionHandlerIfNeededWithError(const NSErrorPtr& error);
    bool isConnecting() const { return isConnecting_; }

    // Listing: pages are followed up to the page size or the total, gathered and reconciled once.
    void reconcileHub(int option);
    void retrieveItemCount(std::int64_t count, std::int64_t startIndex, bool onlyModifiedContent);
    void stopSession(const std::string& urlText) override;

    // The peer's network service.
    virtual void bindToNetService(const NetServicePtr& service);
    virtual void unbindFromNetService();
    const NetServicePtr& netService() const { return netService_; }
    const std::string& bonjourServiceName() const { return bonjourServiceName_; }
    const std::string& bonjourServiceType() const { return bonjourServiceType_; }
    bool isThisDevicePresentOnBonjour() const { return netService_ != nullptr; }
    bool isThisDevicePresentInCloud() const;

    void onWiFiConnectivityEstablished() { beginAutotransitionIfPossible(); }
    void onWiFiConnectivityLost() {}
    virtual void onConfigurationPropertyChanged(const std::string&, const Value&) {}
    virtual void applicationDidBecomeActive(const NSNotification& notification);
    virtual void applicationDidEnterBackground(const NSNotification& notification);

    const std::shared_ptr<KZMediaAPIProtocol>& hubService() const { return hubService_; }
    const std::string& apiEntryPoint() const { return apiEntryPoint_; }
    const std::shared_ptr<KZMediaAPIPoller>& mediaAPIPoller() const { return mediaAPIPoller_; }

    // Poller delegate.
    double pollTimeoutInterval() const override { return defaultDeviceHTTPRequestTimeout(); }
    void mediaAPIPollerStatusRetrievalSuccessWithDictionary(KZMediaAPIPoller& poller, const Value& status) override;
    void mediaAPIPollerStatusRetrievalFailureWithError(KZMediaAPIPoller& poller, const NSErrorPtr& error) override;

    // Test seams: another client in place of the device's own (the poller is remade for it), and the
    // delays of pings.
    void setHubService(std::shared_ptr<KZMediaAPIProtocol> service);
    void setDelayedDispatch(DelayedDispatch dispatch) { delayedDispatch_ = std::move(dispatch); }
    // The library listings go to; none: the shared library.
    void setMediaLibrary(std::shared_ptr<KZMediaLibrary> library) { mediaLibrary_ = std::move(library); }
    std::shared_ptr<KZMediaLibrary> mediaLibrary() const;

    // The extension of a download from this peer and its file name in the downloads folder: the peer's
    // part of the name is reduced to a plain file name.
    std::string downloadFileExtension(const std::shared_ptr<KZMediaItem>& item, const NSURL& url) const;
    static std::string downloadFileName(const std::shared_ptr<KZMediaItem>& item, const std::string& extension);

protected:
    virtual void setUp();
    std::shared_ptr<KZMediaServerDevice> self() {
        return std::static_pointer_cast<KZMediaServerDevice>(shared_from_this());
    }
    void dispatchAfter(double seconds, std::function<void()> block) const;
    // The client the device speaks to its peer through.
    virtual std::shared_ptr<KZMediaAPIProtocol> makeHubService();
    void makePoller();
    void setConnecting(bool connecting) { isConnecting_ = connecting; }
    int executedPingAttemptsInConnectedState() const { return executedPingAttemptsInConnectedState_; }
    // The identifier that the cloud's device list knows this peer by.
    virtual std::string cloudListedIdentifier() const { return identifier(); }

private:
    void observe(const char* name, void (KZMediaServerDevice::*handler)(const NSNotification&));
    void reachabilityChanged(const NSNotification& notification);
    void handlePage(const std::shared_ptr<KZHubContentResult>& result, const NSErrorPtr& error, std::int64_t count,
                    std::int64_t start, bool onlyModifiedContent);
    void reconcileChanges(const KZHubContentResult& result);
    void finishListing();
    void listingRanPastCeiling(const NSErrorPtr& error);
    void sendPing(double timeout, bool shouldHandleFailure);

    ValueDictionary deviceConfigs_;
    bool isConnecting_ = false;
    // Every connect request waiting for the running attempt; all are answered together.
    std::vector<ConnectHandler> connectHandlers_;
    bool isLibraryRefreshPending_ = false;
    std::optional<std::string> assetIDPendingRefresh_;
    std::shared_ptr<KZMediaAPIProtocol> hubService_;
    std::int32_t executedPingAttemptsInConnectedState_ = 0;
    std::optional<NSDate> timestampOfFirstPingFailure_;
    // Failed pings in a row while reachable, for the wait before the next one.
    std::int32_t failedRepingsWhileReachable_ = 0;
    NSErrorPtr unansweredPingError_;
    std::atomic<bool> isRefreshing_{false};
    std::string bonjourServiceName_;
    std::string bonjourServiceType_;
    NetServicePtr netService_;
    std::string apiEntryPoint_;
    std::shared_ptr<KZMediaAPIPoller> mediaAPIPoller_;
    DelayedDispatch delayedDispatch_;
    std::shared_ptr<KZMediaLibrary> mediaLibrary_;
    // The listing chain that runs: the stamp it began with and what its pages gathered.
    bool listingFull_ = false;
    ValueArray gatheredItems_;
    ValueArray gatheredGroups_;
    Value listingSince_;
    // A peer whose listing runs past the ceiling is asked again only after a wait that doubles each time.
    NSErrorPtr listingError_;
    double listingBackoffSeconds_ = 0;
    std::optional<NSDate> listingNotBefore_;
};

using KZMediaServerDevicePtr = std::shared_ptr<KZMediaServerDevice>;

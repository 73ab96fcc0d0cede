#pragma once

#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/Device/KZHubDevice.h"
#include "app/Device/KZMediaAPIProtocol.h"
#include "app/Device/KZUser.h"
#include "platform/foundation/ns_url.h"

class KZMediaAPIClient;
class KZMediaShareParticipant;

// Cloud environments.
enum KZCloudEnvironment : int {
    KZCloudEnvironmentStage = 0,
    KZCloudEnvironmentTest = 1,
    KZCloudEnvironmentInt = 2,
    KZCloudEnvironmentInt2 = 3,
    KZCloudEnvironmentPreview = 4,
    KZCloudEnvironmentProduction = 5,
    KZCloudEnvironmentDev = 6,
    KZCloudEnvironmentLoad = 7,
    KZCloudEnvironmentNone = 8,
};

class KZCloudPolicyFetcher;
class KZMediaAPIPoller;
class KZMediaLibrary;
class KZUserDevice;
class NSTimer;

// Errors of the connection.
inline const char* const KZCloudDeviceErrorDomain = "com.mirovo.clouddevice";
inline const char* const KZCloudAccountValidationErrorDomain = "KZCloudAccountValidationErrorDomain";

// Notifications of the cloud device (object: the device).
inline const char* const KZCloudDeviceStorageStatsDidChangeNotification = "KZCloudDeviceStorageStatsDidChange";
inline const char* const KZCloudDeviceUserSignedInToCloudNotification = "KZCloudDeviceUserSignedInToCloud";
inline const char* const KZCloudDeviceUserSignedOutFromCloudNotification = "KZCloudDeviceUserSignedOutFromCloud";
inline const char* const KZCloudDeviceUserNameKey = "KZCloudDevice_username";
inline const char* const KZCloudDeviceRefferalStorageAmountDidChangeNotification =
    "KZCloudDeviceRefferalStorageAmountDidChangeNotification";

// Where the signed-in user is kept: the protected credential store (service, account).
inline const char* const KZCloudDeviceCredentialService = "com.tessolan.mirovo.cloud";
inline const char* const KZCloudDeviceCurrentUserKey = "kzcloud_currentuser";
inline const char* const KZCloudDeviceLibraryGUIDKey = "kz.tqhubdevice.storagekey.guidassociatedwithlibrary";

// Input-check status of sign-in and account creation.
enum KZCloudAccountValidationStatus : int {
    KZCloudAccountValidationValid = 0,
    KZCloudAccountValidationEmailEmpty = 1,
    KZCloudAccountValidationEmailInvalid = 2,
    KZCloudAccountValidationPasswordEmpty = 3,
    KZCloudAccountValidationFirstNameEmpty = 4,
    KZCloudAccountValidationLastNameEmpty = 5,
};

// The user's cloud library as a device. It is used from the main queue; the client's answers are moved
// there before they touch it. The one cloud device of the process is made with init(); a device made by
// its constructor alone is a bare stand-in without client, poller or stored state.
class KZCloudDevice : public KZHubDevice, public KZMediaAPIPollerDelegate {
public:
    // The one cloud device has identifier and model "KZCloudDevice".
    KZCloudDevice() : KZCloudDevice("KZCloudDevice") {}
    explicit KZCloudDevice(std::string identifier)
        : KZHubDevice(std::move(identifier), KZDeviceTypeCloud, "KZCloudDevice") {}
    ~KZCloudDevice() override;

    // The cloud device with its client, poller and policy fetcher, its host from the settings, the
    // storage figures and the user restored, observing the network, the application and the library;
    // state 1. With a restored user, the token check and the offerings refresh follow on the main queue.
    static std::shared_ptr<KZCloudDevice> init() { return initDevice<KZCloudDevice>(); }
    // The same for a device class built on this one.
    template <class Device>
    static std::shared_ptr<Device> initDevice() {
        auto device = std::make_shared<Device>();
        static_cast<KZCloudDevice&>(*device).setUp();
        return device;
    }

    // ---- Set-up, environments, storage, token (set-up file) ----

    // Only while the first run has not been passed and nobody is signed in: takes the cloud host of the
    // settings again and makes the device unreachable until it is reached there.
    virtual void updateHostAndPortFromAppSettings();
    // The host of "kz.cloud.environment" becomes the base host, "media." and it the device's host.
    void updateHostAndPortFromAppSettingsInternal();

    // The environment's base host and port, before which the media API's "media.", "users." and
    // "events." go; the device's own host and port until the environments are configured.
    virtual std::string baseHostAndPort() const;
    // The environment of the base host.
    virtual int cloudEnvironment() const { return cloudEnvironmentForURL(baseHostAndPort()); }
    bool isAuthEnabled() const { return true; }

    // The environment of a host text (the setting "kz.cloud.baseDomain", a deployment setting of the info
    // dictionary, is the service's base domain): the first of "stage.", "int.", "test.", "dev.", "int2.", "load.",
    // "preview." before the base domain, or the base domain alone (production), found in it; none of
    // them gives 8, no host 0.
    static int cloudEnvironmentForURL(const std::optional<std::string>& host);
    // The environment of the configured cloud host (the setting "kz.cloud.environment").
    static int cloudEnvironmentFromAppSettings();

    // The signed-in user's GUID, e-mail address and first name; null when nobody is signed in.
    static std::optional<std::string> cloudGUID();
    static std::optional<std::string> cloudEmail();
    static std::optional<std::string> cloudFriendlyName();
    // The first connect action the options name.
    static std::optional<std::string> actionFromOptions(const ValueDictionary& options) {
        return KZDeviceConnectActionFromOptions(options);
    }

    // The signed-in user; every change is written to (or, for none, removed from) the protected store at
    // once by the device made with init().
    void setCurrentUser(std::shared_ptr<KZUser> user) override;

    // Bytes allocated and used as last reported; the used figure follows "forceCloudStorageDepleted"
    // (the allocation) and "forceCloudStorageUsed86Percent" (86 % of it).
    virtual std::uint64_t maxStorage() const;
    virtual std::uint64_t usedStorage() const;

    // The quality-of-service report URL of a played cloud item.
    NSURL reportQosURLForMediaItem(const std::shared_ptr<KZMediaItem>& item) const;

    // Renews the restored user's token once half its life has passed.
    void extendCurrentUserTokenIfNeeded();
    // A renewal answer for another user than the one signed in now is dropped.
    void sendRequestToExtendTokenForUserGUID(const std::string& guid, int retryAttempts);

    // Status poller delegate. The poll time-out is the client's default (a time-out that is not positive
    // reads as the default).
    double pollTimeoutInterval() const override { return -1.0; }
    void mediaAPIPollerWillPollMediaInfoStatus(KZMediaAPIPoller& poller) override;
    void mediaAPIPollerStatusRetrievalSuccessWithDictionary(KZMediaAPIPoller& poller, const Value& status) override;
    void mediaAPIPollerStatusRetrievalFailureWithError(KZMediaAPIPoller& poller, const NSErrorPtr& error) override;
    bool shouldFetchSharePolicy() const;

    // The account's devices as last fetched and the service's stamp of that list.
    void executeUserDrivenCloudConnectIfNeeded();
    std::optional<std::vector<std::shared_ptr<KZUserDevice>>> latestDevicesList() const { return latestDevicesList_; }
    Value latestDevicesModDate() const { return latestDevicesModDate_; }

    Value valueForProperty(const std::string& key) const override;
    void setValue(const Value& value, const std::string& key) override;

    // Kept for the device contract: they do nothing.
    void resolveImageURL(const std::shared_ptr<KZMediaItem>&, URLHandler) override {}
    void resolveArtistImageURL(const std::shared_ptr<KZMediaItem>&, URLHandler) override {}
    void endRefresh() override {}

    // Storage awarded for referrals, from the "referral" storage offering.
    void updateStorageOfferingPlans();
    Value referralStorageAmount() const;

    // ---- Connection and sign-in (connection file) ----

    // Sign in (Login, LoginViaFacebook), create an account (Register), or connect (anything else).
    void connectWithOptions(const ValueDictionary& options, ConnectHandler handler) override;
    // Signs the user out and announces it.
    void disconnect() override;
    void updateState(int state);
    void beginAutotransitionIfPossible();
    void enterConnectingState(int pingCount);
    void scheduleServicePing();
    void onServicePingSucceeded();
    void onServicePingFailed(const NSErrorPtr& error);
    void respondToConnectCompletionHandlerIfNeededWithError(const NSErrorPtr& error);
    void respondToConnectCompletionHandlerIfNeeded();
    void reachabilityChanged(const NSNotification& notification);
    void onInternetConnectivityEstablished() { beginAutotransitionIfPossible(); }
    void onInternetConnectivityLost();
    bool hasInternetConnectivity() const;
    void applicationDidBecomeActive(const NSNotification& notification);
    void applicationWillResignActive(const NSNotification& notification);
    void onConfigurationPropertyChanged(const std::string& key, const Value& value);
    void onUserAuthenticationCompleted(const std::shared_ptr<KZUser>& user, const NSErrorPtr& error);
    void updateUserStateWithForceRefresh(bool force, const NSErrorPtr& error);
    void handleUserSignOutWithNotification(bool notify);
    void beginClearLibraryContents();
    void continueClearLibraryContentsByDeletingAllItems();
    void finishClearingLibraryContents();
    static int validateConnectionOptions(const ValueDictionary& options);
    void handleValidationStatus(int status);
    static NSErrorPtr createErrorForAccountValidationStatus(int status);
    void fbDeviceStateDidChangeNotification(const NSNotification& notification);
    void reportServerSignOutAndEnsureMainQueue();
    // Action → status → {"title", "buttonTitle", "message"} localisation keys.
    const ValueDictionary& validationMessages() const { return validationMessages_; }
    bool isConnecting() const { return isConnecting_; }
    int remainingPingCount() const { return remainingPingCount_; }

    // ---- Library synchronisation (sync file) ----

    void beginRefreshWithOptions(int option) override;
    void beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>& group, int option) override;
    // A listing from index 0: in full, or the changes since the last one. One listing runs at a time; one
    // asked for meanwhile follows it, a full one winning over changes.
    void reconcileHub(bool full);
    void retrieveItemCount(unsigned count, unsigned startIndex, bool onlyModifiedContent);
    bool isRefreshing() const override { return isRefreshing_; }
    void handleLibraryChangedNotification(const NSNotification& notification) override;
    void updatePropertiesOfSavedItemFromUpdatedItem(const std::shared_ptr<KZMediaItem>& item);

    // ---- URLs and transfers (resolution file) ----

    // Whether the URL's host lies in one of the cloud's asset domains.
    virtual bool isCloudAssetURL(const NSURL& url) const;
    static bool isShareAssetURL(const NSURL& url);
    static bool isVideoAssetURL(const NSURL& url);
    bool isSharedCloudAssetURL(const NSURL& url) const;
    const std::set<std::string>& cloudAssetURLDomains() const { return cloudAssetURLDomains_; }
    using OverrideDataHandler = std::function<void(const NSErrorPtr& error, const std::optional<std::string>& assetID,
                                                   const std::optional<std::string>& accessValue)>;
    void resolveOverrideDataForAssetURL(const NSURL& url, OverrideDataHandler handler);
    void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate, const NSObjectPtr& chromeCastDevice,
                            unsigned options, ResolvePlaybackHandler handler) override;
    void resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, unsigned destinationDeviceType,
                            ResolveDownloadHandler handler) override;
    std::optional<std::string> resolvableArtworkPathWithArtworkDesignators(const ValueDictionary& designators) override;
    NSURL downloadURLForArtworkURL(const NSURL& artworkURL, const std::string& urlRelativeString,
                                   const CGSize& size) override;
    void downloadForMediaItem(const std::shared_ptr<KZMediaItem>& item, bool usingStream,
                              const ValueDictionary& additionalProperties, DownloadHandler handler) override;
    using KZDevice::downloadForMediaItem;
    // The "Hub" folder of the downloads.
    static NSURL downloadsDirectory();
    // A file name from a URL of the service that stays inside the downloads folder: its last path component
    // when that is a plain name, else "download" with the URL's extension.
    static std::string safeDownloadFileName(const NSURL& url);
    NSURL resolvedUploadURL() const override;
    void uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, bool usingStream,
                            const ValueDictionary& additionalProperties, UploadHandler handler) override;
    using KZDevice::uploadForMediaItem;
    bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item) const override;
    bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>& item, bool isOverwriting,
                              int overwriteVideoQuality) const override;
    void transferStateChangedNotificationReceived(const NSNotification& notification);
    void createMediaItemFromUploadResponseData(const NSData& data, const std::shared_ptr<KZMediaItem>& sourceItem);
    bool canMarkMediaItemAsWatched(const std::shared_ptr<KZMediaItem>& item) const override;
    void markMediaItemAsWatched(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) override;
    void sendRequestToMarkAsViewedSharedMediaItemForEverySender(const std::shared_ptr<KZMediaItem>& item,
                                                               ErrorHandler handler);

    // ---- Hooks of the sharing, collection and registration work that builds on this device ----
    // Each does nothing here; the pending-request stores and the hub-interface registration fill them.
    virtual void executePendingShareForMediaItem(const std::shared_ptr<KZMediaItem>&, const std::shared_ptr<KZMediaItem>&,
                                                 bool) {}
    virtual void executePendingCollectionRequestsForItem(const std::shared_ptr<KZMediaItem>&,
                                                         const std::shared_ptr<KZMediaItem>&, bool) {}
    virtual void updateSharePolicy(const Value&) {}
    virtual void updateDeviceHubInterfaceToCloud() {}
    virtual void endBackgroundTaskToUpdateDeviceHubInterface() {}

    // The library the device lists into; none: the shared library (tests put another in place).
    void setMediaLibrary(std::shared_ptr<KZMediaLibrary> library);
    std::shared_ptr<KZMediaLibrary> mediaLibrary() const;
    const std::shared_ptr<KZMediaAPIPoller>& mediaAPIPoller() const { return mediaAPIPoller_; }
    const std::shared_ptr<KZCloudPolicyFetcher>& policyFetcher() const { return policyFetcher_; }
    // Drops the client, poller and observations (the client and the device refer to each other).
    void tearDown();

    // The media actions' side of the cloud: the sharing work answers these rules and carries the
    // operations out. Until then none of the rules holds and every operation is refused with code 1000 of KZBaseDeviceErrorDomain, later on the caller's queue.
    virtual bool canAddMediaItemToCollection(const std::shared_ptr<KZMediaItem>&) const { return false; }
    virtual bool canBlockSendersForMediaItem(const std::shared_ptr<KZMediaItem>&) const { return false; }
    virtual bool canCopyEntityToMyCloudAccount(const std::shared_ptr<KZMediaEntity>&) const { return false; }
    // The boolean setting "enableSaveToMyCloud".
    static bool copyToMyCloudEnabled();
    virtual void unshareMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler);
    virtual void blockMediaItemSenders(const std::shared_ptr<KZMediaItem>& item, bool removeItemsAlreadySharedBySenders,
                                       ErrorHandler handler);
    virtual void copyEntityToMyCloudAccount(const std::shared_ptr<KZMediaEntity>& entity, ErrorHandler handler);
    virtual void blockShareParticpants(const std::vector<std::shared_ptr<KZMediaShareParticipant>>& participants,
                                       ErrorHandler handler);
    virtual void unblockShareParticpants(const std::vector<std::shared_ptr<KZMediaShareParticipant>>& participants,
                                         ErrorHandler handler);
    virtual void updateShareSendersWithCompletion(ErrorHandler handler);

    // The cloud's media-API client; none until one is given.
    std::shared_ptr<KZMediaAPIClient> mediaAPIClient() const;
    void setMediaAPIClient(std::shared_ptr<KZMediaAPIClient> client);
    // Sends the invitations through the client; an empty list fails inside the call (domain "referral",
    // code 0), a device without client later on the caller's queue.
    using ReferralHandler = std::function<void(const Value& referrals, const NSErrorPtr& error)>;
    virtual void sendReferralWithRecipients(const ValueArray& entries, ReferralHandler handler);

private:
    static void refuseOperation(ErrorHandler handler);
    void setUp();
    void observe(const char* name, void (KZCloudDevice::*handler)(const NSNotification&));
    std::shared_ptr<KZCloudDevice> self();
    void restoreCurrentUser();
    void storeCurrentUser(const std::shared_ptr<KZUser>& user);
    void applyStatusStorageFigures(const Value& status);
    void refreshDevicesListIfChanged(const Value& status);
    void decideContentRefreshForStatus(const Value& status);
    void answerSupersededHandler(ConnectHandler handler);
    void storeConnectHandler(ConnectHandler handler);
    void authenticate(const std::string& authorization, bool tosAgree, bool viaFacebook);
    void handlePage(const std::shared_ptr<KZHubContentResult>& result, const NSErrorPtr& error, unsigned count,
                    unsigned start, bool onlyModifiedContent);
    void finishListing();
    void reconcilePage(const KZHubContentResult& result);

    mutable std::mutex clientMutex_;
    std::shared_ptr<KZMediaAPIClient> mediaAPIClient_;
    bool madeByInit_ = false;

    std::shared_ptr<KZMediaAPIPoller> mediaAPIPoller_;
    std::shared_ptr<KZCloudPolicyFetcher> policyFetcher_;
    ValueDictionary deviceConfigs_;
    std::atomic<bool> isConnecting_{false};
    ConnectHandler connectCompletionBlock_;
    // Plain connects that came while an attempt ran and a handler already waited; answered with it.
    std::vector<ConnectHandler> joinedConnectHandlers_;
    int remainingPingCount_ = 0;
    std::shared_ptr<NSTimer> pingTimer_;
    std::string baseHostAndPort_;
    std::atomic<std::uint64_t> usedStorage_{0};
    std::atomic<std::uint64_t> maxStorage_{0};
    std::function<void()> libraryClearedCompletionBlock_;
    std::atomic<bool> isRefreshing_{false};
    ValueDictionary validationMessages_;
    std::set<std::string> cloudAssetURLDomains_;
    ConnectHandler cloudLoginViaFBCompletionBlock_;
    bool observingFacebookDevice_ = false;
    bool userHasAgreedToTos_ = false;
    std::optional<NSDate> timestampWhenLatestDeviceListWasLastAnalyzed_;
    mutable std::mutex figuresMutex_;
    Value referralStorageAmount_;
    std::optional<std::vector<std::shared_ptr<KZUserDevice>>> latestDevicesList_;
    Value latestDevicesModDate_;
    std::shared_ptr<KZMediaLibrary> mediaLibrary_;

    // The listing chain: one at a time; a full listing gathers its pages and reconciles once at the end.
    bool listingRuns_ = false;
    std::optional<bool> pendingListingFull_;
    Value listingSince_;
    ValueArray gatheredItems_;
    ValueArray gatheredGroups_;
};

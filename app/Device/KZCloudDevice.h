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
class KZItemDataPersistentStore;
class KZMediaItemGroup;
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

// Errors of the cloud device's own operations.
inline const char* const KZCloudDeviceOperationErrorDomain = "KZCloudDevice";

// Collection batches and their notifications (object: the device, on the main queue).
inline const char* const KZCloudDeviceCollectionAddFinishedNotification = "KZCloudDeviceCollectionAddFinishedNotification";
inline const char* const KZCloudDeviceCollectionCreateFailedNotification = "KZCloudDeviceCollectionCreateFailedNotification";
inline const char* const KZCloudDeviceCollectionCreateFinishedNotification = "KZCloudDeviceCollectionCreateFinishedNotification";
inline const char* const KZCloudDeviceCollectionNotificationEntityTitleKey = "KZCloudDeviceCollectionNotificationEntityTitleKey";
inline const char* const KZCloudDeviceCollectionNotificationEntityTypeKey = "KZCloudDeviceCollectionNotificationEntityTypeKey";
inline const char* const KZCloudDeviceCollectionNotificationEntityIDKey = "KZCloudDeviceCollectionNotificationEntityIDKey";
inline const char* const KZCloudDeviceCollectionNotificationCollectionIDKey = "KZCloudDeviceCollectionNotificationCollectionIDKey";
inline const char* const KZCloudDeviceCollectionNotificationStatusKey = "KZCloudDeviceCollectionNotificationStatusKey";
inline const char* const KZCloudDeviceCollectionNotificationStatusPending = "KZCloudDeviceCollectionNotificationStatusPending";
inline const char* const KZCloudDeviceCollectionNotificationStatusDone = "KZCloudDeviceCollectionNotificationStatusDone";
inline const char* const KZCloudDeviceCollectionNotificationStatusFailed = "KZCloudDeviceCollectionNotificationStatusFailed";
inline const char* const KZCloudDeviceCollectionNotificationDetailsKey = "KZCloudDeviceCollectionNotificationDetailsKey";
inline const char* const KZCloudDeviceCollectionNotificationCollectionNameKey =
    "KZCloudDeviceCollectionNotificationCollectionNameKey";
inline const char* const KZCloudDeviceCollectionNotificationErrorKey = "KZCloudDeviceCollectionNotificationErrorKey";
inline const char* const KZCloudDeviceCollectionBatchesStorageKey = "KZCloudDevice.collectionBatchesStorageKey";
inline const char* const KZCloudDevicePendingCollectionStorageKey = "KZCloudDevice.pendingCollectionStorageKey";
inline const char* const KZCloudDevicePendingShareStorageKey = "KZCloudDevice.pendingShareStorageKey";
inline const char* const KZCloudDevicePendingShareURLResolveStorageKey = "KZCloudDevice.pendingShareURLResolveStorageKey";

// Share notifications (object: the device, posted later on the main queue) and their user info.
inline const char* const KZCloudDeviceItemShareFinished = "KZCloudDeviceItemShareFinished";
inline const char* const KZCloudDeviceItemShareFailed = "KZCloudDeviceItemShareFailed";
inline const char* const KZCloudDeviceItemShareURLRetrievalFinished = "KZCloudDeviceItemShareURLRetrievalFinished";
inline const char* const KZCloudDeviceItemShareURLRetrievalFailed = "KZCloudDeviceItemShareURLRetrievalFailed";
inline const char* const KZCloudDeviceSharedItemKey = "KZCloudDeviceSharedItemKey";
inline const char* const KZCloudDeviceSharedErrorKey = "KZCloudDeviceSharedErrorKey";
inline const char* const KZCloudDeviceSharedURLKey = "KZCloudDeviceSharedURLKey";
inline const char* const KZCloudDeviceSharedNotificationIdentifierKey = "KZCloudDeviceSharedNotificationIdentifierKey";
inline const char* const KZCloudDeviceSharedNetworkKey = "KZCloudDeviceSharedNetworkKey";
inline const char* const KZCloudDeviceShareShouldNotifyUserKey = "KZCloudDeviceShareShouldNotifyUserKey";
// The request identifier of a public link to be sent by text message.
inline const char* const KZShareViewControllerPublicShareLinkRequestID_Messages =
    "KZShareViewControllerPublicShareLinkRequestID_Messages";

// The share duration policy and the account.
inline const char* const KZCloudSharePolicyMaxDurationKey = "cloudSharePolicy_maxDurationKey";
inline const char* const KZCloudSharePolicyMaxDurationDefaultGeneralValueKey = "cloudSharePolicy_maxDurationDefaultGeneralValueKey";
inline const char* const KZCloudSharePolicyMaxDurationUnlimited = "cloudSharePolicy_maxDurationUnlimited";
inline const char* const KZCloudDeviceCurrentDeviceRegisteredKey = "kz.cloud.currentdevice.registered";
inline const char* const KZCloudDeviceUserPropertyKeyEmail = "KZCloudDeviceUserPropertyKeyEmail";
inline const char* const KZCloudDeviceUserPropertyKeyUsername = "KZCloudDeviceUserPropertyKeyUsername";
inline const char* const KZCloudDeviceUserPropertyKeyFirstName = "KZCloudDeviceUserPropertyKeyFirstName";
inline const char* const KZCloudDeviceUserPropertyKeyLastName = "KZCloudDeviceUserPropertyKeyLastName";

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
        : KZHubDevice(std::move(identifier), KZDeviceType_Cloud, "KZCloudDevice") {}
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
    // Action → status → {"title", "buttonTitle", "message"} localisation keys; fixed, there from construction.
    const ValueDictionary& validationMessages() const { return validationMessages_; }
    static ValueDictionary defaultValidationMessages();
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
    void downloadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSOutputStreamPtr& stream,
                              const ValueDictionary& additionalProperties, DownloadHandler handler) override;
    using KZDevice::downloadForMediaItem;
    // The "Hub" folder of the downloads.
    static NSURL downloadsDirectory();
    // A file name from a URL of the service that stays inside the downloads folder: its last path component
    // when that is a plain name, else "download" with the URL's extension.
    static std::string safeDownloadFileName(const NSURL& url);
    NSURL resolvedUploadURL() const override;
    void uploadForMediaItem(const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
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

    // The library the device lists into; none: the shared library (tests put another in place).
    void setMediaLibrary(std::shared_ptr<KZMediaLibrary> library);
    std::shared_ptr<KZMediaLibrary> mediaLibrary() const;
    const std::shared_ptr<KZMediaAPIPoller>& mediaAPIPoller() const { return mediaAPIPoller_; }
    const std::shared_ptr<KZCloudPolicyFetcher>& policyFetcher() const { return policyFetcher_; }
    // Drops the client, poller and observations (the client and the device refer to each other).
    void tearDown();

    // The boolean setting "enableSaveToMyCloud".
    static bool copyToMyCloudEnabled();

    // The cloud's media-API client; none until one is given.
    std::shared_ptr<KZMediaAPIClient> mediaAPIClient() const;
    void setMediaAPIClient(std::shared_ptr<KZMediaAPIClient> client);
    // Sends the invitations through the client; an empty list fails inside the call (domain "referral",
    // code 0), a device without client later on the caller's queue.
    using ReferralHandler = std::function<void(const Value& referrals, const NSErrorPtr& error)>;
    virtual void sendReferralWithRecipients(const ValueArray& entries, ReferralHandler handler);

    // ---- Deleting and renaming (deletion file) ----

    // Each entity is deleted on its own; the handler, on the main queue, gets the last error that
    // arrived once all answered (at once with none for an empty list).
    void deleteEntities(const Entities& entities, const std::shared_ptr<KZMediaItemGroup>& collection, int itemOption,
                        int collectionOption, ErrorHandler handler) override;
    void deleteEntity(const std::shared_ptr<KZMediaEntity>& entity, const std::shared_ptr<KZMediaItemGroup>& collection,
                      int itemOption, int collectionOption, ErrorHandler handler);
    void deleteItem(const std::shared_ptr<KZMediaItem>& item, const std::shared_ptr<KZMediaItemGroup>& collection,
                    int itemOption, ErrorHandler handler);
    // Option 2 removes the item from the phone's library after the service deleted it; any other
    // option leaves the library to a differential refresh (the item may still be in other collections).
    void deleteOwnedItem(const std::shared_ptr<KZMediaItem>& item, const std::shared_ptr<KZMediaItemGroup>& collection,
                         int itemOption, ErrorHandler handler);
    void deleteItemSharedToMe(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler);
    void deleteGroup(const std::shared_ptr<KZMediaItemGroup>& group, const std::shared_ptr<KZMediaItemGroup>& collection,
                     int collectionOption, ErrorHandler handler);
    void deleteMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) override;
    bool canRenameMediaItem(const std::shared_ptr<KZMediaItem>& item) const override;
    // A refused rename is answered at once, on the main queue, with "KZCloudDevice" -1.
    void renameMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::string& title, SuccessHandler handler) override;

    // ---- Collections (collections file) ----

    static std::optional<std::string> collectionEntityID(const std::shared_ptr<KZMediaEntity>& entity);
    static std::optional<std::string> collectionEntityTitle(const std::shared_ptr<KZMediaEntity>& entity);
    static std::string collectionBatchEntryKeyWithEntity(const std::shared_ptr<KZMediaEntity>& entity,
                                                         const std::string& collectionID);
    static ValueDictionary collectionBatchEntryDictionaryWithEntity(const std::shared_ptr<KZMediaEntity>& entity,
                                                                    const std::string& collectionID,
                                                                    const std::string& status);
    static std::string collectionBatchNotificationNameKeyWithBatchID(const std::string& batchID);
    static std::string collectionBatchCreatedCollectionNameKeyWithBatchID(const std::string& batchID);

    // Nothing unless both lists are non-empty.
    void addEntities(const Entities& entities, const std::vector<std::string>& collectionIDs,
                     const std::vector<std::string>& collectionTitles, const ValueDictionary& trackingInfo);
    // The collections' persistent ids.
    void addEntities(const Entities& entities, const std::vector<std::shared_ptr<KZMediaItemGroup>>& collections,
                     const std::vector<std::string>& collectionTitles, const ValueDictionary& trackingInfo) override;
    void createCollection(const std::string& title, const Entities& entities,
                          const std::optional<std::string>& parentCollectionID, const ValueDictionary& trackingInfo);
    void createCollection(const std::string& title, const Entities& entities, const std::shared_ptr<KZMediaItemGroup>& parent,
                          const ValueDictionary& trackingInfo) override;
    void renameEntity(const std::shared_ptr<KZMediaEntity>& entity, const std::string& title, ErrorHandler handler);
    void renameCollection(const std::shared_ptr<KZMediaItemGroup>& collection, const std::string& title,
                          ErrorHandler handler) override;
    void deleteCollection(const std::shared_ptr<KZMediaItemGroup>& collection, int options, ErrorHandler handler) override;
    virtual bool canAddMediaItemToCollection(const std::shared_ptr<KZMediaItem>& item) const;
    // Runs (or, failed, fails) the collection additions that waited for the item's upload.
    virtual void executePendingCollectionRequestsForItem(const std::shared_ptr<KZMediaItem>& newItem,
                                                 const std::shared_ptr<KZMediaItem>& sourceItem, bool failed);
    void performAddEntities(const Entities& entities, const std::vector<std::string>& collectionIDs,
                            const std::vector<std::string>& collectionTitles, const ValueDictionary& trackingInfo);
    void uploadMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::vector<std::string>& collectionIDs,
                         const std::optional<std::string>& collectionTitle, const std::string& batchID,
                         const ValueDictionary& trackingInfo);
    // Batch bookkeeping, on the main queue (a call from elsewhere is re-posted there). A batch without
    // entries is not stored: it completes at once. An update of a batch no longer stored posts nothing.
    void createCollectionNotificationDataWithBatchID(const std::string& batchID, const Entities& entities,
                                                     const std::vector<std::string>& collectionIDs,
                                                     const std::string& notificationName,
                                                     const std::optional<std::string>& createdCollectionName);
    void updateCollectionNotificationDataWithBatchID(const std::string& batchID, const std::shared_ptr<KZMediaEntity>& entity,
                                                     const std::string& collectionID, bool failed);
    void broadcastCollectionNotification(const std::string& name, const ValueDictionary& entries,
                                         const std::optional<std::string>& createCollectionName,
                                         const NSErrorPtr& createCollectionError);

    // ---- Sharing (sharing file) ----

    static ValueDictionary safeShareRecipientWithType(const std::optional<std::string>& type,
                                                      const std::optional<std::string>& identifier,
                                                      const std::optional<std::string>& email,
                                                      const std::optional<std::string>& deliveryType);
    static ValueDictionary shareRecipientWithType(const std::string& type, const std::string& identifier,
                                                  const std::string& deliveryType);
    static ValueDictionary shareRecipientWithTypeAndEmail(const std::string& type, const std::string& identifier,
                                                          const std::string& email);
    static ValueDictionary shareRecipientWithEmail(const std::string& email, const std::string& type);
    static ValueArray recipientsArrayFromEmailArray(const std::vector<std::string>& emails,
                                                    const std::vector<std::string>& types);
    static bool recipientArray(const ValueArray& recipients, const std::string& identifier);

    bool canShareMediaItem(const std::shared_ptr<KZMediaItem>& item) const override;
    virtual void shareMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::vector<std::string>& emails,
                        const std::vector<std::string>& types, const std::optional<std::string>& note,
                        const std::optional<std::string>& notificationIdentifier, unsigned groupIndex, unsigned groupCount,
                        const ValueDictionary& trackingInfo);
    void shareMediaItem(const std::shared_ptr<KZMediaItem>& item, const ValueArray& recipients,
                        const std::optional<std::string>& note, const std::optional<std::string>& notificationIdentifier,
                        const std::optional<std::string>& requestIdentifier, unsigned groupIndex, unsigned groupCount,
                        const ValueDictionary& trackingInfo);
    virtual void resolveShareURL(const std::shared_ptr<KZMediaItem>& item, const std::optional<std::string>& recipientID,
                         int shareNetwork, const std::optional<std::string>& notificationIdentifier,
                         const std::optional<std::string>& requestIdentifier, const ValueDictionary& trackingInfo);
    virtual void unshareMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler);
    void unshareMediaItem(const std::shared_ptr<KZMediaItem>& item,
                          const std::vector<std::shared_ptr<KZMediaShareParticipant>>& recipients, ErrorHandler handler);
    virtual void unshareMediaItem(const std::shared_ptr<KZMediaItem>& item, int shareIDType, ErrorHandler handler);
    void unshareMediaItem(const std::shared_ptr<KZMediaItem>& item,
                          const std::vector<std::shared_ptr<KZMediaShareParticipant>>& recipients, bool canUnshareAll,
                          int shareIDType, ErrorHandler handler);
    virtual bool canCopyEntityToMyCloudAccount(const std::shared_ptr<KZMediaEntity>& entity) const;
    virtual void copyEntityToMyCloudAccount(const std::shared_ptr<KZMediaEntity>& entity, ErrorHandler handler);
    using SharedItemHandler = std::function<void(const std::shared_ptr<KZMediaItem>& item, const NSErrorPtr& error)>;
    void resolveMediaItemForSharedURL(const NSURL& url, SharedItemHandler handler);
    // Runs (or, failed, fails) the shares that waited for the item's upload, one after another; the
    // failure carries the upload's error underneath when there is one.
    virtual void executePendingShareForMediaItem(const std::shared_ptr<KZMediaItem>& newItem,
                                                 const std::shared_ptr<KZMediaItem>& sourceItem, bool failed,
                                                 const NSErrorPtr& uploadError = nullptr);
    std::shared_ptr<KZMediaItem> cloudItemFromPotentiallyVirtualItem(const std::shared_ptr<KZMediaItem>& item) const;
    std::optional<std::string> cloudAssetIDForMediaItem(const std::shared_ptr<KZMediaItem>& item) const;
    static std::shared_ptr<KZMediaItem> itemSharedToMeFromVirtualItem(const std::shared_ptr<KZMediaItem>& item);
    void queueTransferConditionallyForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                const ValueDictionary& additionalProperties, bool makeTopPriority,
                                                int purpose, const ValueDictionary& trackingInfo);
    using ShareHandler = std::function<void(const NSErrorPtr& error)>;
    void executeShareWithAssetId(const std::string& assetID, const std::shared_ptr<KZMediaItem>& mediaItem,
                                 const std::shared_ptr<KZMediaItem>& sourceItem, const ValueArray& recipients,
                                 const std::optional<std::string>& note,
                                 const std::optional<std::string>& notificationIdentifier, unsigned groupIndex,
                                 unsigned groupCount, const ValueDictionary& trackingInfo, ShareHandler completion);

    // ---- Share notifications, blocked senders and alerts (notifications and alerts files) ----

    void sendShareNotification(const std::string& name, const std::shared_ptr<KZMediaItem>& item, bool shouldNotifyUser,
                               const std::optional<NSURL>& shareURL, const NSErrorPtr& error, int shareNetwork,
                               const std::optional<std::string>& notificationIdentifier);
    void sendShareNotification(const std::string& name, const std::shared_ptr<KZMediaItem>& item, bool shouldNotifyUser,
                               const NSErrorPtr& error, const std::optional<std::string>& notificationIdentifier);
    virtual bool canBlockSendersForMediaItem(const std::shared_ptr<KZMediaItem>& item) const;
    virtual void blockMediaItemSenders(const std::shared_ptr<KZMediaItem>& item, bool removeItemsAlreadySharedBySenders,
                               ErrorHandler handler);
    virtual void blockShareParticpants(const std::vector<std::shared_ptr<KZMediaShareParticipant>>& participants,
                               ErrorHandler handler);
    virtual void unblockShareParticpants(const std::vector<std::shared_ptr<KZMediaShareParticipant>>& participants,
                                 ErrorHandler handler);
    virtual void updateShareSendersWithCompletion(ErrorHandler handler);
    static NSErrorPtr checkConnectionOptions(const ValueDictionary& options);
    using AlertHandler = std::function<void(bool flag)>;
    // Shows the alert that explains a failed sign-in or account creation. A validation error of code 0,
    // or options naming no action, show nothing and answer NO at once.
    void handleConnectionError(const NSErrorPtr& error, const ValueDictionary& options, AlertHandler handler);
    void handleValidationError(const NSErrorPtr& error, const ValueDictionary& options, AlertHandler handler);

    // ---- Account, share policy and this phone as a device of the account (account file) ----

    virtual void updateSharePolicy(const Value& policy);
    void updateShareDurationPolicy(const Value& entry);
    // Minutes in the out-value when a numeric limit applied.
    static bool mediaItemSatisfiesPlaybackDurationSharingPolicy(const std::shared_ptr<KZMediaItem>& item,
                                                               float* durationLimit);
    void updateUserAccountInfo(const ValueDictionary& properties, ErrorHandler handler);
    void resetPasswordWithNewPassword(const std::string& newPassword, ErrorHandler handler);
    void resetPasswordWithNewPassword(const std::string& newPassword, const std::string& oldPassword, ErrorHandler handler);
    // Failure passes the error; success disconnects (signing the account out), then answers nil.
    void deleteCurrentUser(ErrorHandler handler);
    using CurrentUserHandler = std::function<void(const std::shared_ptr<KZUser>& user, const NSErrorPtr& error)>;
    virtual void checkCurrentUserStatus(CurrentUserHandler handler);
    virtual void provisionCurrentUser(ConnectHandler handler);
    // Once per phone: the flag "kz.cloud.currentdevice.registered" is set by success and by 409.
    void addCurrentDeviceWithCompletionHandler(ErrorHandler handler);
    using InterfaceHandler = std::function<void(const NSErrorPtr& error, const std::optional<std::string>& interface)>;
    void updateCurrentDeviceWithCompletionHandler(InterfaceHandler handler);
    void onDeviceHubInterfaceChanged(const NSNotification& notification);
    void beginBackgroundTaskToUpdateDeviceHubInterface();
    virtual void updateDeviceHubInterfaceToCloud();
    virtual void endBackgroundTaskToUpdateDeviceHubInterface();
    const std::string& deviceHubInterfaceUpdateBgTaskID() const { return deviceHubInterfaceUpdateBgTaskID_; }
    std::uint32_t deviceHubInterfaceUpdateRetriesExecuted() const { return deviceHubInterfaceUpdateRetriesExecuted_; }
    // Newest first, without this phone and without devices that publish no interface.
    static std::vector<std::shared_ptr<KZUserDevice>> cloudReportedDevicesToAnalyze(
        const std::vector<std::shared_ptr<KZUserDevice>>& devices, const std::string& ownIdentifier);
    // Those of the list reach the device manager, which connects to them.
    void analyzeCloudReportedDevices(const std::optional<std::vector<std::shared_ptr<KZUserDevice>>>& devices);
    // The phone's address for the published interface; none: the machine's (tests give one).
    void setCurrentIPAddressProvider(std::function<std::string()> provider) { currentIPAddressProvider_ = std::move(provider); }

private:
    // Sharing steps.
    void startUploadAndShareForMediaItem(const std::shared_ptr<KZMediaItem>& item, const ValueArray& recipients,
                                         const std::optional<std::string>& note,
                                         const std::optional<std::string>& notificationIdentifier,
                                         const std::optional<std::string>& requestIdentifier, unsigned groupIndex,
                                         unsigned groupCount, const ValueDictionary& trackingInfo);
    void addMediaItemToPendingShareList(const std::shared_ptr<KZMediaItem>& item, const ValueArray& recipients,
                                        const std::optional<std::string>& note,
                                        const std::optional<std::string>& notificationIdentifier, unsigned groupIndex,
                                        unsigned groupCount, const ValueDictionary& trackingInfo);
    void addResolveShareURLPendingRequestForItem(const std::shared_ptr<KZMediaItem>& item, const std::string& recipientID,
                                                 int shareNetwork, const std::optional<std::string>& notificationIdentifier);
    void executeNextPendingShareForItem(const std::shared_ptr<KZMediaItem>& item, const std::shared_ptr<KZMediaItem>& sourceItem,
                                        const ValueArray& records, std::size_t nextIndex);
    // The link requests of the shared item (and of the item it was uploaded from) for these recipients
    // run; the others are stored again. True when one ran.
    bool executePendingShareURLRequestsForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                    const std::shared_ptr<KZMediaItem>& sourceItem,
                                                    const ValueArray& recipients);
    void executeResolvingShareURL(const std::shared_ptr<KZMediaItem>& item, const std::shared_ptr<KZMediaItem>& notifiedItem,
                                  const std::string& recipientID, int shareNetwork,
                                  const std::optional<std::string>& notificationIdentifier);
    // The link requests for these recipients (all of them, without a list) fail with "Cloud share failed";
    // the others are stored again. True when one failed.
    bool handleShareURLRequestOnShareFail(const std::shared_ptr<KZMediaItem>& item,
                                          const std::shared_ptr<KZMediaItem>& sourceItem,
                                          const std::optional<ValueArray>& recipients, const NSErrorPtr& underlying);
    void removeItemsAndBlock(const std::vector<std::string>& senders, bool removeItems, ErrorHandler handler);
    void showConnectionAlert(const std::optional<std::string>& title, const std::optional<std::string>& message,
                             const std::string& cancelTitle, const std::optional<std::string>& otherTitle,
                             std::function<void()> onCancel, std::function<void()> onOther);
    void setUpPendingStores();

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
    // The poller asks again since the listed stamp when its last answer's stamp is newer (that answer's
    // listing failed, or did not run): its long poll would otherwise wait on changes nobody listed.
    void forgetUnlistedPollAnswer();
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
    ValueDictionary validationMessages_ = defaultValidationMessages();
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

    // Stores of the requests waiting for uploads (by the item uploaded).
    std::shared_ptr<KZItemDataPersistentStore> pendingCollectionStore_;
    std::shared_ptr<KZItemDataPersistentStore> pendingShareStore_;
    std::shared_ptr<KZItemDataPersistentStore> pendingShareURLStore_;
    // The hub-interface publication: its background task and its failed attempts.
    std::string deviceHubInterfaceUpdateBgTaskID_ = "KZBackgroundTaskInvalid";
    std::uint32_t deviceHubInterfaceUpdateRetriesExecuted_ = 0;
    std::function<std::string()> currentIPAddressProvider_;

    // The listing chain: one at a time; a full listing gathers its pages and reconciles once at the end.
    bool listingRuns_ = false;
    std::optional<bool> pendingListingFull_;
    Value listingSince_;
    // The newest content stamp a status answer reported.
    Value polledStamp_;
    ValueArray gatheredItems_;
    ValueArray gatheredGroups_;
};

#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

class KZDevice;
class KZItemDataPersistentStore;
class KZMailerAPIClient;
class KZMediaItem;
class KZMediaShareParticipant;
class KZTwitterDevice;

// The share manager's channels, single bits of a mask.
enum KZShareDestination : unsigned {
    KZShareDestinationEmail = 1,
    KZShareDestinationFacebook = 2,
    KZShareDestinationTwitter = 4,
    KZShareDestinationPublicLink = 8,
    KZShareDestinationTextMessageLink = 16,
};

inline constexpr const char* KZShareManagerSharingFinishedNotification = "KZShareManagerSharingFinishedNotification";
inline constexpr const char* KZShareManagerSharingRequestIdentifierKey = "KZShareManagerSharingRequestIdentifierKey";
inline constexpr const char* KZShareManagerSharingItemArrayKey = "KZShareManagerSharingItemArrayKey";

// Entry of a batch: one item on one destination.
inline constexpr const char* KZShareManagerSharingItemShareStateKey = "KZShareManagerSharingItemShareStateKey";
inline constexpr const char* KZShareManagerSharingItemIdentifierKey = "KZShareManagerSharingItemIdentifierKey";
inline constexpr const char* KZShareManagerSharingItemDeviceIdKey = "KZShareManagerSharingItemDeviceIdKey";
inline constexpr const char* KZShareManagerSharingItemDestinationKey = "KZShareManagerSharingItemDestinationKey";
inline constexpr const char* KZShareManagerSharingItemTitleKey = "KZShareManagerSharingItemTitleKey";
// Stored as a dictionary of the error's domain, code and description (the keys below).
inline constexpr const char* KZShareManagerSharingItemShareErrorKey = "KZShareManagerSharingItemShareErrorKey";
// Stored as the link's text.
inline constexpr const char* KZShareManagerSharingItemPublicURLKey = "KZShareManagerSharingItemPublicURLKey";
inline constexpr const char* KZShareManagerErrorDomainKey = "domain";
inline constexpr const char* KZShareManagerErrorCodeKey = "code";
inline constexpr const char* KZShareManagerErrorDescriptionKey = "description";

inline constexpr const char* KZShareManagerSharingItemShareStatePending = "k_shareStatusPending";
inline constexpr const char* KZShareManagerSharingItemShareStateFinished = "KZShareManagerSharingItemShareStateFinished";
inline constexpr const char* KZShareManagerSharingItemShareStateFailed = "KZShareManagerSharingItemShareStateFailed";
inline constexpr const char* KZShareManagerSharingItemShareStateSkipped = "KZShareManagerSharingItemShareStateSkipped";

inline constexpr const char* KZShareManagerErrorDomain = "KZShareManager";
inline constexpr const char* KZShareManagerSharesInProgressStorageKey = "k_sharesInProgressStorageKey3";
inline constexpr const char* KZShareManagerShareStatusDictKey = "k_shareStatusDictKey";
inline constexpr const char* KZShareManagerPendingFacebookSharesStorageKey = "k_pendingFacebookSharesStorageKey";
inline constexpr const char* KZShareManagerPendingTwitterSharesStorageKey = "k_pendingTwitterSharesStorageKey";
inline constexpr const char* KZShareManagerPendingPublicSharesStorageKey = "k_pendingPublicSharesStorageKey";

// Records of the shares waiting for a cloud share link.
inline constexpr const char* KZShareManagerShareItemIdKey = "k_shareItemIdKey";
inline constexpr const char* KZShareManagerShareItemMessageKey = "k_shareItemMessageKey";
inline constexpr const char* KZShareManagerShareItemGroupIndexKey = "k_shareItemGroupIndexKey";
inline constexpr const char* KZShareManagerShareItemGroupCountKey = "k_shareItemGroupCountKey";
inline constexpr const char* KZShareManagerShareItemPolicyKey = "k_shareItemPolicyKey";
inline constexpr const char* KZShareManagerShareItemTrackingInfoKey = "k_shareItemTrackingInfoKey";

// Carries out share requests: items sent to e-mail recipients, posted on Facebook, tweeted, or turned
// into a public link. Each item and channel goes directly (items living on Facebook or the web-video
// service), through the cloud (which shares, or gives a link, uploading first where needed), or as an
// upload to Facebook. A request is a batch of entries, one per item and channel, kept in the user
// defaults with the records that wait for the cloud; when no entry of a batch is pending the user hears
// of it (banner, alert, local notification), the caller's completion runs on the main queue and
// "KZShareManagerSharingFinishedNotification" is posted. The batch table is touched only on the share
// queue. Messages and links are never logged.
class KZShareManager : public NSObject {
public:
    using Items = std::vector<std::shared_ptr<KZMediaItem>>;
    using Recipients = std::vector<std::shared_ptr<KZMediaShareParticipant>>;
    // Receives the public link of the batch (the last entry that has one), or none.
    using CompletionBlock = std::function<void(const std::optional<std::string>& publicLink)>;
    using LinkHandler = std::function<void(const NSURL& url)>;

    static std::shared_ptr<KZShareManager> sharedInstance();
    // Replaces the one manager (tests: a new manager over the same defaults is a restart); none makes
    // the next sharedInstance create one.
    static void setSharedInstance(std::shared_ptr<KZShareManager> manager);

    // Opens the pending stores, makes the share queue and reads the batch table back.
    KZShareManager();
    ~KZShareManager() override;

    // The item has no public online presence (it is not on Facebook or the web-video service).
    static bool shouldBeSharedViaCloud(const std::shared_ptr<KZMediaItem>& item);
    static bool hasMediaItemPublicOnlinePresence(const std::shared_ptr<KZMediaItem>& item);

    // Observes the cloud's share and share-link notifications and the Facebook upload notifications,
    // from those devices only. Once; the manager stops observing when destroyed.
    void startListeningToShareNotifications();

    // Starts a request and returns at once. Recipients count for e-mail only; share policy is the
    // Facebook audience of the share.
    void shareMediaItems(const Items& items, const Recipients& recipients, const std::optional<std::string>& message,
                         unsigned destinations, unsigned sharePolicy, const std::optional<std::string>& requestIdentifier,
                         const ValueDictionary& trackingInfo);
    // The same, the handler kept under the request identifier (a later request with the identifier
    // replaces it) and called on the main queue when the batch completes.
    void shareMediaItems(const Items& items, const Recipients& recipients, const std::optional<std::string>& message,
                         unsigned destinations, unsigned sharePolicy, const std::string& requestIdentifier,
                         const ValueDictionary& trackingInfo, CompletionBlock withCompletionBlock);

    // NO only when Facebook is logged in with the default write permissions.
    bool needsAuthorizationForFacebookSharing() const;

    // ---- The engine's own steps ----

    // Public items first, then cloud items, then the rest by playback duration, shorter first; stable.
    static Items mediaItemsSortedBySharePriority(const Items& items);
    // The item's link for the destination (its Facebook or web-video copy for a public virtual item);
    // the artwork address goes to `artworkURL` when given.
    static NSURL shareURLForMediaItem(const std::shared_ptr<KZMediaItem>& item, unsigned destination, NSURL* artworkURL);
    // The link, shortened by the web-video service when it is connected; the long one otherwise or when
    // shortening gives nothing. Later, on the calling queue.
    static void requestShortenedURLForMediaItem(const std::shared_ptr<KZMediaItem>& item, unsigned destination,
                                                LinkHandler handler);
    // The cloud device is connected.
    static bool isCloudAvailable();
    // The first copy of the virtual item whose device has the type; null otherwise.
    static std::shared_ptr<KZMediaItem> subItemFromVirtualItem(const std::shared_ptr<KZMediaItem>& item,
                                                              unsigned deviceType);
    // "<collection key>__<destination>"; empty when the item has no collection key (such items get a
    // fresh identifier of their own per request).
    static std::string shareIdentifierForItem(const std::shared_ptr<KZMediaItem>& item, unsigned destination);
    // The localised name of a destination (0xFFFF: mail, Facebook and Twitter); empty for others.
    static std::string deviceNamesStringFromDestinationKeys(unsigned destination);

    // Records a result on the share queue (re-dispatching there from elsewhere). The identifier is the
    // override when given, else the item's for the destination; without a batch identifier the first
    // batch holding the identifier is updated. A batch with no pending entry completes.
    void setResultState(const std::string& state, const std::shared_ptr<KZMediaItem>& item, unsigned destination,
                        const NSErrorPtr& error, const std::optional<std::string>& publicShareURL,
                        const std::optional<std::string>& batchIdentifier,
                        const std::optional<std::string>& itemIdentifierOverride);

    // ---- Seams and reads ----

    // The mailer of the mail route; none: the shared client.
    void setMailerClient(std::shared_ptr<KZMailerAPIClient> mailer);
    // A copy of the batch table (waits for the share queue).
    ValueDictionary sharesInProgress() const;
    const DispatchQueuePtr& serialShareDispatchQueue() const { return serialShareDispatchQueue_; }
    const std::shared_ptr<KZItemDataPersistentStore>& pendingFacebookShares() const { return pendingFacebookShares_; }
    const std::shared_ptr<KZItemDataPersistentStore>& pendingTwitterShares() const { return pendingTwitterShares_; }
    const std::shared_ptr<KZItemDataPersistentStore>& pendingPublicShares() const { return pendingPublicShares_; }

    // Notification handlers (main queue).
    void cloudShareNotificationReceived(const NSNotification& notification);
    void shareURLResolvingFinishedWithNotification(const NSNotification& notification);
    void shareURLResolvingFailedWithNotification(const NSNotification& notification);
    void facebookUploadNotificationReceived(const NSNotification& notification);

private:
    struct Request;

    std::shared_ptr<KZShareManager> self() { return std::static_pointer_cast<KZShareManager>(shared_from_this()); }
    static NSErrorPtr error(const std::string& message);
    std::string identifierFor(const std::shared_ptr<KZMediaItem>& item, unsigned destination);
    std::optional<std::string> knownIdentifierFor(const std::shared_ptr<KZMediaItem>& item, unsigned destination) const;

    // The request's batch of pending entries; read on the items' queue.
    static Value createInitialShareDataForItems(const Request& request);
    void runChannels(const std::shared_ptr<Request>& request, const std::string& batchIdentifier);
    void shareItem(const std::shared_ptr<Request>& request, const std::shared_ptr<KZMediaItem>& item, unsigned destination,
                   unsigned groupIndex, const std::string& batchIdentifier);

    void shareMediaItemViaCloud(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                const std::string& batchIdentifier, unsigned groupIndex);
    void shareMediaItemViaMailer(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                 const std::string& batchIdentifier, unsigned groupIndex);
    void shareMediaItemLinkOnFacebook(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                      const std::string& batchIdentifier);
    void shareMediaItemLinkOnTwitter(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                     const std::string& batchIdentifier, const std::shared_ptr<KZTwitterDevice>& twitter);
    void shareMediaItemPublicly(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                const std::string& batchIdentifier, unsigned destination);
    void shareMediaItemOnFacebookViaCloud(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                          const std::string& batchIdentifier, unsigned groupIndex);
    void shareMediaItemOnTwitterViaCloud(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                         const std::string& batchIdentifier, const std::shared_ptr<KZTwitterDevice>& twitter);
    void uploadMediaItemToFacebook(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                   const std::string& batchIdentifier);
    void shareURLOnFacebook(const NSURL& url, const std::optional<std::string>& message, unsigned sharePolicy,
                            std::function<void(const NSErrorPtr&)> handler);

    void recordResult(const std::string& state, const std::string& identifier, const NSErrorPtr& error,
                      const std::optional<std::string>& publicShareURL, const std::optional<std::string>& batchIdentifier);
    static bool isBatchComplete(const Value& batch);
    void broadcastNotificationForCompletionOfBatch(const Value& batch);
    void showCompletionOfBatch(const ValueArray& entries, const std::optional<std::string>& requestIdentifier,
                               const ValueDictionary& userInfo);
    void persistSharesInProgress();
    void completeEmptyBatch(const std::optional<std::string>& requestIdentifier);

    static void reportEndShareOfItem(const std::shared_ptr<KZMediaItem>& item, int mode, int status,
                                     const ValueDictionary& trackingInfo);
    bool isCloudSender(const NSNotification& notification) const;
    bool isFacebookSender(const NSNotification& notification) const;

    std::shared_ptr<KZItemDataPersistentStore> pendingFacebookShares_;
    std::shared_ptr<KZItemDataPersistentStore> pendingTwitterShares_;
    std::shared_ptr<KZItemDataPersistentStore> pendingPublicShares_;
    DispatchQueuePtr serialShareDispatchQueue_;
    ValueDictionary sharesInProgress_;
    std::vector<std::pair<std::string, CompletionBlock>> shareCompletionBlocks_;
    // Items without a collection key, with the identifiers their entries were given.
    std::vector<std::pair<std::weak_ptr<KZMediaItem>, std::string>> anonymousIdentifiers_;
    std::shared_ptr<KZMailerAPIClient> mailer_;
    bool listening_ = false;
};

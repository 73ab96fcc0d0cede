#pragma once

// The media-API client of one device (the cloud, a desktop server seen through one user, another
// phone): it builds and signs requests, runs them one at a time in order on its operation queue and
// hands each answer to the caller's queue after taking the peer's clock from the Date header; it turns
// listing JSON into items, groups, participants and share events, and resolves playback and download
// URLs.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Device/KZMediaAPIProtocol.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_operation_queue.h"
#include "platform/foundation/ns_url_connection.h"

class KZHubDevice;
class KZHubUser;
class KZMediaItemGroup;
class KZMediaLibrary;
class KZMediaShareParticipant;
class KZUserDevice;
class Reachability;

// The share properties of a listed item hold its participants under this key: share events refer to
// their participants weakly, so the item's properties keep them.
inline const char* const KZMediaAPIClientShareParticipantsKey = "KZShareParticipants";

// The client's error domain.
inline const char* const KZMediaAPIClientErrorDomain = "KZMediaAPIClient";

// The recipient types and delivery types of shares.
inline const char* const KZCloudShareRecipientTypeEmail = "email";
inline const char* const KZCloudShareRecipientTypeKZCloud = "kzcloud";
inline const char* const KZCloudShareRecipientTypeFacebook = "facebook";
inline const char* const KZCloudShareRecipientTypeTwitter = "twitter";
inline const char* const KZCloudShareRecipientTypePublic = "public";
inline const char* const KZCloudShareRecipientTypePublicSMS = "public_sms";
inline const char* const KZCloudShareRecipientDeliveryTypeLink = "link";
inline const char* const KZCloudShareRecipientDeliveryTypeSMS = "sms";

// Cloud sub-hosts of constructRequestURL.
enum KZCloudSubdomain : int { KZCloudSubdomainMedia = 0, KZCloudSubdomainUsers = 1, KZCloudSubdomainEvents = 2 };

// Share networks of share links.
enum KZCloudShareNetwork : int {
    KZCloudShareNetworkFacebook = 1,
    KZCloudShareNetworkTwitter = 2,
    KZCloudShareNetworkSMS = 3,
    KZCloudShareNetworkLink = 4,
};

// Delivery kinds of resolved URLs.
enum KZMediaAPIDeliveryType : int { KZMediaAPIDeliveryTypeHLS = 2, KZMediaAPIDeliveryTypeProgressive = 3 };

class KZMediaAPIClient : public NSObject, public KZMediaAPIProtocol {
public:
    using HubRequestCompletion = std::function<void(const NSURLRequest& request, const NSHTTPURLResponsePtr& response,
                                                    const NSErrorPtr& error, const NSData& data)>;
    using JSONCompletion =
        std::function<void(const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error)>;
    using ResolveURLCompletion = std::function<void(const NSURL& url, const Value& resumeOffset, int headerSize,
                                                    std::int64_t orientation, int streamState, const NSErrorPtr& error)>;
    // Folder groups of a desktop-server listing, by folder path.
    using FolderGroups = std::map<std::string, std::shared_ptr<KZMediaItemGroup>>;
    // The stamp, and the exchange's transport error (none when the peer answered).
    using StampCompletion = std::function<void(const Value& stamp, const NSErrorPtr& error)>;
    using DevicesCompletion = std::function<void(const std::optional<std::vector<std::shared_ptr<KZUserDevice>>>& devices,
                                                 const NSErrorPtr& error)>;
    using UserCompletion = std::function<void(const std::shared_ptr<KZHubUser>& user, const NSErrorPtr& error)>;
    using TokenCompletion = std::function<void(const std::optional<std::string>& token,
                                               const std::optional<NSDate>& expiry, const NSErrorPtr& error)>;
    using IdentifierCompletion = std::function<void(const std::optional<std::string>& identifier, const NSErrorPtr& error)>;
    using AnswerCompletion = std::function<void(const Value& answer, const NSErrorPtr& error)>;
    using ItemCompletion = std::function<void(const std::shared_ptr<KZMediaItem>& item, const NSErrorPtr& error)>;
    // Runs a block on a queue after a number of seconds (tests step time through it).
    using DelayedDispatch =
        std::function<void(double seconds, const DispatchQueuePtr& queue, std::function<void()> block)>;

    KZMediaAPIClient(std::shared_ptr<KZHubDevice> device, std::string apiEntryPoint, bool isAuthEnabled);
    ~KZMediaAPIClient() override;
    static std::shared_ptr<KZMediaAPIClient> initWithDevice(std::shared_ptr<KZHubDevice> device,
                                                            std::string apiEntryPoint, bool isAuthEnabled);

    const std::string& apiEntryPoint() const { return apiEntryPoint_; }
    const DispatchQueuePtr& dispatchQueue() const { return dispatchQueue_; }
    const NSOperationQueuePtr& operationQueue() const { return operationQueue_; }
    int logContext() const { return logContext_; }
    // The device the client speaks for; none once the device is gone (the device owns its client).
    std::shared_ptr<KZHubDevice> hubDevice() const { return device_.lock(); }

    // Request URLs.
    NSURL constructRequestURL(const std::string& path, int cloudSubdomain) const;
    NSURL constructAPIRequestURL(const std::string& path) const { return constructRequestURL(path, KZCloudSubdomainMedia); }
    NSURL constructUserAPIRequestURL(const std::string& path) const { return constructRequestURL(path, KZCloudSubdomainUsers); }
    NSURL constructEventsAPIRequestURL(const std::string& path) const {
        return constructRequestURL(path, KZCloudSubdomainEvents);
    }
    NSURL constructTranscodeAPIRequestURL(const std::string& path) const;

    // Headers: phone reverse-connect details, the hub token or the cloud token (or the override), the
    // cloud signature with its Date, and the client version.
    static void applyHeadersToRequest(NSMutableURLRequest& request, const std::shared_ptr<KZDevice>& device,
                                      const std::optional<std::string>& authorizationHeaderOverride = std::nullopt);
    static void applyAuthorizationHeadersToRequest(NSMutableURLRequest& request, const std::shared_ptr<KZDevice>& device,
                                                   const std::optional<std::string>& authorizationHeaderOverride);

    // A desktop-server user device follows the cloud's sign-in: its user becomes the cloud's.
    void userSignedInToCloud();
    void userSignedOutFromCloud();

    // Runs the request after every one submitted before it; the completion runs on the queue after the
    // device's clock took the answer's Date. A request the peer left unanswered for its whole time-out
    // is told to the device first (onHubRequestUnanswered).
    void hubRequest(const NSURLRequest& request, const DispatchQueuePtr& responseQueue, HubRequestCompletion completion,
                    const std::string& context = "");
    // Ends every request of the client, the running one and those waiting: each completes with the
    // reason given (NSURLErrorCancelled without one) and no data.
    void cancelCurrentHubRequest(const NSErrorPtr& reason = nullptr);
    // Sends the dictionary as a JSON body; a dictionary JSON cannot hold completes at once with the
    // serialisation error and sends nothing.
    void putJSON(const NSURL& url, const Value& dictionary, const std::string& httpMethod, int timeoutInterval,
                 const DispatchQueuePtr& responseQueue, JSONCompletion completion);

    // Listing JSON to items.
    ValueDictionary createKZMediaItemPropertiesDictionaryFromJSONObject(const Value& object, bool utilizeCollectionIDs,
                                                                        const std::shared_ptr<KZDevice>& device,
                                                                        FolderGroups* groups, bool* deletedObject) const;
    std::shared_ptr<KZMediaItem> createKZMediaItemFromJSONObject(const Value& object, bool utilizeCollectionIDs,
                                                                 const std::shared_ptr<KZDevice>& device,
                                                                 FolderGroups* groups, bool* deletedObject) const;
    ValueDictionary createKZMediaItemPropertiesDictionaryFromJSONData(const NSData& data, NSErrorPtr* error) const;
    ValueDictionary createShareParticipants(const Value& shares, std::int64_t& shareState,
                                            const std::optional<std::string>& ownerID) const;
    std::shared_ptr<KZMediaShareParticipant> createShareParticipant(const Value& participant,
                                                                    const std::optional<std::string>& ownerID,
                                                                    int shareIDType) const;
    NSURL kzPlaybackURL(const std::string& itemID, const std::string& hubMediaType, const std::shared_ptr<KZDevice>& device) const;
    std::int64_t kzMediaTypeForHubMediaType(const std::string& hubMediaType) const;

    static bool isHubObjectACollection(const Value& object);
    static bool isHubObjectDeleted(const Value& object);
    static bool isHubObjectUploading(const Value& object);
    static bool shouldGUIDisplayItemsCurrentlyUploadingToUnvel();
    static std::shared_ptr<KZMediaItemGroup> createKZMediaItemGroupFromJSONObject(const Value& object,
                                                                                 bool utilizeCollectionIDs,
                                                                                 const std::string& deviceID);
    static std::shared_ptr<KZMediaItemGroup> createKZMediaItemGroupFromFilePath(const std::string& filePath,
                                                                               FolderGroups* groups,
                                                                               const std::string& deviceID,
                                                                               const std::optional<NSDate>& modDate);
    static std::int64_t shareStateFromString(const std::optional<std::string>& text);
    static int shareStatusFromString(const std::optional<std::string>& text);
    static std::vector<int> shareIDTypeFromString(const std::string& type, const Value& deliveryTypes);
    static std::string shareIDTypeToString(int shareIDType);
    static std::optional<std::string> shareDeliveryTypeToString(int shareIDType);
    static NSURL hubArtworkURLForDefaultPath(const std::optional<std::string>& defaultPath,
                                             const std::optional<std::string>& basePath, const Value& versionFiles,
                                             const std::shared_ptr<KZDevice>& device, const std::string& preferredURLScheme);

    // URL resolution.
    void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate,
                            const std::optional<std::string>& overrideAssetID,
                            const std::optional<std::string>& overrideAccessToken, const NSObjectPtr& chromeCastDevice,
                            PlaybackCompletion completion) override;
    void resolveProgressiveDownloadURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate,
                                       const std::optional<std::string>& overrideAssetID,
                                       const std::optional<std::string>& overrideAccessToken,
                                       const NSObjectPtr& chromeCastDevice, PlaybackCompletion completion);
    void resolveDownloadURL(const std::shared_ptr<KZMediaItem>& item, const std::optional<std::string>& overrideAssetID,
                            const std::optional<std::string>& overrideAccessToken, unsigned destinationDeviceType,
                            DownloadCompletion completion) override;
    void resolveURLForAssetWithID(const std::string& assetID, const std::optional<std::string>& accessToken,
                                  const std::string& deliveryType, ResolveURLCompletion completion);
    static std::string URLParameters(const std::string& parameters, int maximumBitrate);
    bool progressiveDownloadFeasibleForMediaItem(const KZMediaItem& item) const;
    static void setupTranscodingParamsForMediaItem(const KZMediaItem& item, std::string& urlParams,
                                                   std::int64_t& deliveredContainerFileType,
                                                   std::int64_t& deliveredVideoCodec, std::int64_t& deliveredAudioCodec);
    void stopSession(const std::string& sessionID, ErrorCompletion completion) override;
    void putResumeOffset(const std::shared_ptr<KZMediaItem>& item, SuccessCompletion completion) override;
    void deleteMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorCompletion completion) override;
    NSURL resolveUploadURL() const override;
    // The connectivity the feasibility and caps read; null: the shared internet monitor.
    void setInternetReachability(std::shared_ptr<Reachability> reachability);

    // Service pings: GET "status" without authentication (15 s) on the response queue; an answer that is
    // no JSON object, or of a failure status, is ("hub", status or -1, "Request for status failed.").
    // The answer's "instance_name" renames the device.
    using InstanceCompletion = std::function<void(const std::optional<std::string>& instanceID,
                                                  const std::optional<std::string>& instanceName, const NSErrorPtr& error)>;
    void retrieveStatus(InstanceCompletion completion);
    void pingService(PingCompletion completion);
    // A desktop server's status: its "libraries"; its "instance_id" may re-identify a desktop server as
    // another, disconnected desktop server, never as a built-in device.
    void pingUsers(UsersCompletion completion) override;
    // GET "media_info/status" with the device's headers; on the main queue.
    void executeAuthorizedServicePing(PingCompletion completion, double timeout) override;
    // GET "system/offerings": the array of the cloud's storage offerings, on the response queue.
    void fetchStorageOfferingPlans(AnswerCompletion completion);

    // Listing: in full, or what changed since the stamp of the last listing; on the response queue. A
    // stamp request that timed out or was cancelled ends it with that error; one that failed otherwise
    // lists without a stamp.
    void retrieveHubContent(ContentCompletion completion, bool onlyModifiedContent, std::int64_t itemStartIndex,
                            std::int64_t itemCount) override;
    // The greater of the status answer's two stamps; none when the status cannot be had.
    void fetchMediaInfoStatusContentModDate(StampCompletion completion);
    void downloadAndParseHubContent(ContentCompletion completion, const Value& timestampToUseForDiffRetrieval,
                                    const Value& timestampToStoreOnSuccessfulRetrieval, std::int64_t itemStartIndex,
                                    std::int64_t itemCount);
    void parseFullHubContentWithCollections(const Value& answer, KZHubContentResult& result) const;
    void parseDiffHubContent(const Value& answer, KZHubContentResult& result) const;

    // Status polling: "media_info/status" on the media host and on the events host.
    NSURL pollURL() const;
    NSURL longPollURL() const override;
    // After the seconds, on the response queue; while the app is not active it completes with nothing.
    void pollMediaInfoStatusAfterInterval(int interval, double timeout, RequestCompletion completion) override;
    void setDelayedDispatch(DelayedDispatch dispatch);

    // The account's devices; cloud only. Completions on the response queue.
    void addDevice(const std::optional<std::string>& identifier, const std::optional<std::string>& deviceName,
                   const std::optional<std::string>& userAgent, ErrorCompletion completion);
    void updateDevice(const std::optional<std::string>& identifier, const std::optional<std::string>& interface,
                      ErrorCompletion completion);
    void fetchCurrentDevicesWithCompletionHandler(DevicesCompletion completion);

    // Accounts, on the users host. Completions on the main queue; refusals at once, inside the call.
    void authenticateUserWithAuthorizationHeaderValue(const std::string& authorization, bool tosAgree,
                                                      UserCompletion completion);
    void createUserWithUsername(const std::string& username, const std::string& password, const std::string& firstName,
                                const std::string& lastName, bool tosAgree, UserCompletion completion);
    void renewTokenForCurrentUserWithCompletionHandler(TokenCompletion completion);
    void updateUserAccountInfo(const ValueDictionary& fields, ErrorCompletion completion);
    void deleteCurrentUser(ErrorCompletion completion);
    void resetPasswordWithNewPassword(const std::string& newPassword, ErrorCompletion completion);
    void resetPasswordWithNewPassword(const std::string& newPassword, const std::string& oldPassword,
                                      ErrorCompletion completion);
    void checkUserStatusWithCompletion(UserCompletion completion);
    void provisionUserWithCompletion(UserCompletion completion);

    // Collections, on the media host. Completions on the response queue.
    void createCollectionWithTitle(const std::string& title, const std::optional<std::string>& parentCollection,
                                   IdentifierCompletion completion);
    void deleteCollection(const std::shared_ptr<KZMediaItemGroup>& collection, int option, ErrorCompletion completion);
    void addEntities(const std::vector<NSObjectPtr>& entities, const std::string& collection, ErrorCompletion completion);
    void renameEntity(const std::shared_ptr<KZMediaEntity>& entity, const std::string& title,
                      ErrorCompletion completion) override;
    void deleteItem(const std::shared_ptr<KZMediaItem>& item, const std::string& collection, int option,
                    ErrorCompletion completion);

    // Shares. Completions on the calling queue or the response queue, as each says.
    static std::optional<NSData> serializeShareDataForRecipients(const ValueArray& recipients,
                                                                 const std::optional<std::string>& note,
                                                                 unsigned groupIndex, unsigned groupCount,
                                                                 NSErrorPtr* error);
    // The parsed answer, with an error when it is no JSON or a JSON error object.
    static Value parseShareResponse(const NSData& body, NSErrorPtr* error);
    // "facebook", "twitter", "public" for SMS and plain links, "" for anything else.
    static std::string shareNetworkText(int network);
    void sendShareRequestForAssetID(const std::string& assetID, const ValueArray& recipients,
                                    const std::optional<std::string>& note, unsigned groupIndex, unsigned groupCount,
                                    AnswerCompletion completion);
    void sendAddShareRecipientsRequestForAssetID(const std::string& assetID, const ValueArray& recipients,
                                                 const std::optional<std::string>& note, unsigned groupIndex,
                                                 unsigned groupCount, AnswerCompletion completion);
    void sendRemoveRecipientRequestForAssetID(const std::string& assetID, const ValueArray& recipients,
                                              const std::optional<std::string>& note, ErrorCompletion completion);
    void sendUnshareRequestForAssetID(const std::string& assetID, ErrorCompletion completion);
    void sendShareURLRequestForAssetID(const std::string& assetID, const std::string& userID, int network,
                                       AnswerCompletion completion);
    void resolveMediaGUIDForSharedURLWithToken(const std::string& token, IdentifierCompletion completion);
    void resolveMediaItemForSharedURLWithToken(const std::string& token, ItemCompletion completion);
    void sendRequestToRemoveMeFromSenders(const std::string& senderShareID, const std::string& itemID,
                                          ErrorCompletion completion);
    void sendRequestToMarkAsViewedSharedToMeMediaItem(const std::string& itemID, const std::string& senderShareID,
                                                      ErrorCompletion completion);
    void copyEntityToMyCloudAccount(const std::string& assetID, const std::vector<std::string>& collectionIDs,
                                    ErrorCompletion completion);
    void sendRequestToBlockSenders(const std::vector<std::string>& senders, bool unblock, ErrorCompletion completion);
    void sendRequestToUnblockSenders(const std::vector<std::string>& senders, ErrorCompletion completion);
    // Hands a non-empty list to the library and completes on the main queue once it took it.
    void updateShareSendersWithCompletion(ErrorCompletion completion);
    // The library the senders go to; none: the shared library (tests put another in place).
    void setMediaLibrary(std::shared_ptr<KZMediaLibrary> library);
    std::vector<std::shared_ptr<KZMediaShareParticipant>> parseShareSenders(const Value& senders,
                                                                           const std::string& ownerID) const;
    NSURL sharePolicyFetchURL() const;
    void fetchSharePolicyWithCompletion(AnswerCompletion completion);

    // Invitations: POST users/<guid>/referrals; the answer's entries on the response queue.
    void sendReferralWithRecipients(const ValueArray& entries, AnswerCompletion completion);

    std::shared_ptr<KZDevice> device() const override;
    Value contentModDateOnLastRetrieval() const override;
    // Also used by a listing chain whose later page failed: it puts back the stamp the chain began with,
    // which its first page had replaced.
    void setContentModDateOnLastRetrieval(const Value& stamp);
    Value timestampJustAcquiredByPollToBeUsedForContentRefresh() const override;
    void setTimestampJustAcquiredByPollToBeUsedForContentRefresh(const Value& timestamp) override;

private:
    using StatusCompletion = std::function<void(const Value& answer, const NSErrorPtr& error)>;
    void requestStatus(StatusCompletion completion);
    void renameDeviceFromStatus(const Value& answer) const;
    void takeOverIdentifierFromStatus(const std::string& identifier) const;
    void dispatchAfter(double seconds, const DispatchQueuePtr& queue, std::function<void()> block) const;
    // "users/<guid>" and what follows, for the device's current user; none without one.
    std::optional<std::string> currentUserPath(const std::string& rest) const;
    NSMutableURLRequest createRequestWithPath(const std::string& path, const std::string& method,
                                              const std::optional<NSData>& body) const;
    // Runs the request; the completion gets no error for the success status, else the transport error or one
    // of the domain with the status and the body text; it runs on the queue given.
    void sendStatusRequest(const NSURLRequest& request, int successStatus, const std::string& failureDomain,
                           const DispatchQueuePtr& deliveryQueue, ErrorCompletion completion);
    void sendUserAnswerRequest(const NSURLRequest& request, std::vector<int> successStatuses, UserCompletion completion);
    void sendGenericShareRequestWithPath(const std::string& path, const std::string& method, const ValueArray& recipients,
                                         const std::optional<std::string>& note, unsigned groupIndex, unsigned groupCount,
                                         bool parseAsShare, AnswerCompletion completion);
    void resolveSharedURLToken(const std::string& token, AnswerCompletion completion);
    std::shared_ptr<KZMediaLibrary> mediaLibrary() const;
    void resolveProgressiveStep(const std::shared_ptr<KZMediaItem>& item, int cap, bool transcode, bool casting,
                                const std::optional<std::string>& overrideAssetID,
                                const std::optional<std::string>& overrideAccessToken, PlaybackCompletion completion);
    int playbackBitrateCap(int maxBitrate, bool casting) const;
    std::shared_ptr<Reachability> internetReachability() const;

    std::string apiEntryPoint_;
    DispatchQueuePtr dispatchQueue_;
    int logContext_ = 0;
    NSOperationQueuePtr operationQueue_;
    std::weak_ptr<KZHubDevice> device_;
    mutable std::mutex mutex_;
    Value contentModDateOnLastRetrieval_;
    Value timestampJustAcquiredByPollToBeUsedForContentRefresh_;
    std::shared_ptr<Reachability> reachability_;
    DelayedDispatch delayedDispatch_;
    std::shared_ptr<KZMediaLibrary> mediaLibrary_;
};

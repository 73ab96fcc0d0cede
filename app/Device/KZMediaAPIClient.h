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
class KZMediaItemGroup;
class KZMediaShareParticipant;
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

    KZMediaAPIClient(std::shared_ptr<KZHubDevice> device, std::string apiEntryPoint, bool isAuthEnabled);
    ~KZMediaAPIClient() override;
    static std::shared_ptr<KZMediaAPIClient> initWithDevice(std::shared_ptr<KZHubDevice> device,
                                                            std::string apiEntryPoint, bool isAuthEnabled);

    const std::string& apiEntryPoint() const { return apiEntryPoint_; }
    const DispatchQueuePtr& dispatchQueue() const { return dispatchQueue_; }
    const NSOperationQueuePtr& operationQueue() const { return operationQueue_; }
    int logContext() const { return logContext_; }
    std::shared_ptr<KZHubDevice> hubDevice() const { return device_; }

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
    // device's clock took the answer's Date. A cancelled request completes without error.
    void hubRequest(const NSURLRequest& request, const DispatchQueuePtr& responseQueue, HubRequestCompletion completion,
                    const std::string& context = "");
    void cancelCurrentHubRequest();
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

    // Listing and polling come with the listing operations; until then they answer "not supported".
    NSURL longPollURL() const override;
    void pollMediaInfoStatusAfterInterval(int interval, double timeout, RequestCompletion completion) override;
    void executeAuthorizedServicePing(PingCompletion completion, double timeout) override;
    void pingUsers(UsersCompletion completion) override;
    void retrieveHubContent(ContentCompletion completion, bool onlyModifiedContent, std::int64_t itemStartIndex,
                            std::int64_t itemCount) override;
    void renameEntity(const std::shared_ptr<KZMediaEntity>& entity, const std::string& title,
                      ErrorCompletion completion) override;

    std::shared_ptr<KZDevice> device() const override;
    Value contentModDateOnLastRetrieval() const override;
    Value timestampJustAcquiredByPollToBeUsedForContentRefresh() const override;
    void setTimestampJustAcquiredByPollToBeUsedForContentRefresh(const Value& timestamp) override;

private:
    void resolveProgressiveStep(const std::shared_ptr<KZMediaItem>& item, int cap, bool transcode, bool casting,
                                const std::optional<std::string>& overrideAssetID,
                                const std::optional<std::string>& overrideAccessToken, PlaybackCompletion completion);
    int playbackBitrateCap(int maxBitrate, bool casting) const;
    std::shared_ptr<Reachability> internetReachability() const;

    std::string apiEntryPoint_;
    DispatchQueuePtr dispatchQueue_;
    int logContext_ = 0;
    NSOperationQueuePtr operationQueue_;
    std::shared_ptr<KZHubDevice> device_;
    mutable std::mutex mutex_;
    Value contentModDateOnLastRetrieval_;
    Value timestampJustAcquiredByPollToBeUsedForContentRefresh_;
    std::shared_ptr<Reachability> reachability_;
};

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/FacebookManager/KZFacebookManagerKeys.h"
#include "app/FacebookManager/KZPair.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"
#include "platform/services/facebook_request.h"
#include "platform/services/facebook_session.h"

// Notifications of the manager, posted asynchronously on the main queue with the manager as object.
inline constexpr const char* KZFacebookDidLoginNotification = "KZFacebookDidLoginNotification";
inline constexpr const char* KZFacebookDidLogoutNotification = "KZFacebookDidLogoutNotification";
inline constexpr const char* KZFacebookLoginFailedNotification = "KZFacebookLoginFailedNotification";
inline constexpr const char* KZFacebookDidAuthorizeWritingNotification = "KZFacebookDidAuthorizeWritingNotification";
inline constexpr const char* KZFacebookAuthorizeWritingFailedNotification = "KZFacebookAuthorizeWritingFailedNotification";
inline constexpr const char* KZFacebookDidReloadOtherDataNotification = "KZFacebookDidReloadOtherDataNotification";
inline constexpr const char* KZFacebookReloadOtherDataFailedNotification = "KZFacebookReloadOtherDataFailedNotification";
inline constexpr const char* KZFacebookDidReloadSharedVideoLinksNotification = "KZFacebookDidReloadSharedVideoLinksNotification";
inline constexpr const char* KZFacebookDidReloadUploadedVideosNotification = "KZFacebookDidReloadUploadedVideosNotification";
inline constexpr const char* KZFacebookDidReloadLikedVideosNotification = "KZFacebookDidReloadLikedVideosNotification";
inline constexpr const char* KZFacebookReloadSharedVideoLinksFailedNotification = "KZFacebookReloadSharedVideoLinksFailedNotification";
inline constexpr const char* KZFacebookReloadUploadedVideosFailedNotification = "KZFacebookReloadUploadedVideosFailedNotification";
inline constexpr const char* KZFacebookReloadLikedVideosFailedNotification = "KZFacebookReloadLikedVideosFailedNotification";
inline constexpr const char* KZFacebookManagerNotificationErrorKey = "KZFacebookManagerNotificationErrorKey";

inline constexpr const char* KZFacebookManagerErrorDomain = "KZFacebookManagerErrorDomain";
inline constexpr long KZFacebookManagerErrorCodeResponse = 1000;
inline constexpr const char* KZFacebookManagerErrorResponseCodeKey = "KZFacebookManagerErrorResponseCodeKey";
inline constexpr const char* KZFacebookManagerErrorResponseMessageKey = "KZFacebookManagerErrorResponseMessageKey";

// The data sets of a reload.
enum KZFacebookReloadKey : unsigned {
    KZFacebookReloadKeySharedVideoLinks = 1,
    KZFacebookReloadKeyUploadedVideos = 2,
    KZFacebookReloadKeyLikedVideos = 4,
    KZFacebookReloadKeyOtherData = 8,
};
inline constexpr unsigned KZFacebookReloadSharedVideoLinks = KZFacebookReloadKeySharedVideoLinks;
inline constexpr unsigned KZFacebookReloadUploadedVideos = KZFacebookReloadKeyUploadedVideos;
inline constexpr unsigned KZFacebookReloadLikedVideos = KZFacebookReloadKeyLikedVideos;
inline constexpr unsigned KZFacebookReloadOtherData = KZFacebookReloadKeyOtherData;

// Privacy of posts and uploads: 0 none (no privacy parameter), 1 "SELF", 2 "ALL_FRIENDS",
// 3 "FRIENDS_OF_FRIENDS", 4 "EVERYONE".
using KZFacebookPrivacyLevel = unsigned;

// The app's one link to Facebook: the session (login, silent login from the cached token, publish
// permissions, logout), the Facebook data the library shows (live sets, replaced by each successful
// reload) and the publishing calls. Used from the main thread; notifications are posted asynchronously
// on the main queue. Operations are virtual so that tests can play the manager.
class KZFacebookManager : public NSObject {
public:
    using Handler = std::function<void()>;
    using ErrorHandler = std::function<void(const NSErrorPtr&)>;
    using ResultHandler = std::function<void(const Value& result, const NSErrorPtr& error)>;
    using DetailsHandler = std::function<void(const ValueDictionary& details)>;
    using PublishHandler = std::function<void(const std::optional<std::string>& objectID, const NSErrorPtr& error)>;
    using Generation = std::uint64_t;
    using ResponseHandler = void (KZFacebookManager::*)(const Value&, Generation);

    KZFacebookManager();
    ~KZFacebookManager() override;

    static std::shared_ptr<KZFacebookManager> sharedManager();
    // Replaces the shared manager (tests); null brings back the app's own.
    static void setSharedManager(std::shared_ptr<KZFacebookManager> manager);

    static const std::vector<std::string>& defaultReadPermissions();
    static const std::vector<std::string>& defaultWritePermissions();

    // Session (KZFacebookManagerSession.cpp).
    virtual bool canLogInSilentlyWithReadPermissions(const std::vector<std::string>& permissions) const;
    void loginWithReadPermissions(const std::vector<std::string>& permissions) { loginWithReadPermissions(permissions, false); }
    virtual void loginWithReadPermissions(const std::vector<std::string>& permissions, bool silent);
    void doLoginWithReadPermissions(const std::vector<std::string>& permissions, bool silent);
    // Renews every system Facebook account's credentials; the handler runs once, on the calling queue
    // when there were renewals.
    void resetSystemAccountCacheIfNeededWithCompletionHandler(Handler handler);
    // Only while logged in; answers with KZFacebookDidAuthorizeWritingNotification or its failure.
    virtual void reauthorizeWithWritePermissions(const std::vector<std::string>& permissions);
    virtual void logout();
    virtual bool isLoggedIn() const;
    bool hasPermissions(const std::vector<std::string>& permissions) const;
    virtual bool hasDefaultWritePermissions() const;
    // The access token of the open session; none otherwise.
    virtual std::optional<std::string> accessToken() const;
    // Whether the active session handled the URL (the login page's answer).
    virtual bool handleOpenURL(const NSURL& url);
    virtual void handleAppDidBecomeActive();
    void broadcastNotification(const std::string& name);
    void broadcastNotificationWithError(const std::string& name, const NSErrorPtr& error);
    void broadcastNotificationWithUserInfo(const std::string& name, const std::optional<ValueDictionary>& userInfo);
    // The error an answer carries ("error_code" or "error_msg" of a dictionary); none otherwise.
    static NSErrorPtr errorFromFBResult(const Value& result);
    // Every live set becomes empty.
    void clearData();

    // Live sets: none until the first reload or logout.
    virtual Value me() const;
    virtual Value friends() const;
    virtual Value friendsWithVideos() const;
    virtual Value videoLinksSharedByFriends() const;
    virtual Value myUploadedVideos() const;
    virtual Value myTaggedVideos() const;
    Value applicationInfo() const;
    virtual Value mySharedVideoLinks() const;
    virtual Value videosUploadedByFriends() const;
    virtual Value myLikedVideos() const;
    virtual Value videosLikedByFriends() const;

    // Loading (KZFacebookManagerLoading.cpp).
    virtual void reload(unsigned keys);
    void reloadOtherDataWithCompletionHandler(Handler completion, ErrorHandler errorHandler);
    void reloadSharedVideoLinkDataWithCompletionHandler(Handler completion, ErrorHandler errorHandler);
    void reloadUploadedVideoDataWithCompletionHandler(Handler completion, ErrorHandler errorHandler);
    void reloadLikedVideoDataWithCompletionHandler(Handler completion, ErrorHandler errorHandler);
    bool isReloading() const;
    bool isReloadingOtherData() const { return reloads_[kOther].running; }
    bool isReloadingSharedVideoLinks() const { return reloads_[kLinks].running; }
    bool isReloadingUploadedVideos() const { return reloads_[kUploaded].running; }
    bool isReloadingLikedVideos() const { return reloads_[kLiked].running; }
    std::uint32_t reloadsNededAfterOtherDataLoaded() const { return reloadsNededAfterOtherDataLoaded_; }
    // The cached details of a user (me or a friend); none when unknown.
    virtual Value detailsForUserID(const std::string& userID) const;
    virtual Value detailsForUploadedVideoID(const std::string& videoID) const;
    virtual void fetchBasicDetailsForUploadedVideoID(const std::string& videoID,
                                             std::function<void(const Value& video, const NSErrorPtr& error)> handler);

    // Response handlers: each takes one request's result, for the reload generation it was asked in.
    void handleUserDataResponse(const Value& result, Generation generation);
    void handleFriendListResponse(const Value& result, Generation generation);
    void handleAppInfoResponse(const Value& result, Generation generation);
    void handleFriendsSharedLinksResponse(const Value& result, Generation generation);
    void handleMySharedLinksResponse(const Value& result, Generation generation);
    void handleMyUploadedVideosResponse(const Value& result, Generation generation);
    void handleFriendsUploadedVideosResponse(const Value& result, Generation generation);
    void handleTaggedVideosResponse(const Value& result, Generation generation);
    void handleEmbedVideoDetailsResponse(const Value& result, Generation generation);
    void handleLinkStatsResponse(const Value& result, Generation generation);
    void handleFriendsLikeActionsResponse(const Value& result, Generation generation);
    void handleMyLikeActionsResponse(const Value& result, Generation generation);
    void handleLikeObjectDetailsResponse(const Value& result, Generation generation);
    Generation generation() const { return generation_.load(); }

    // Response helpers (KZFacebookManagerResponses.cpp).
    static Value createDictionaryFromResponse(const Value& result, const class KZFBManagerResponseMapper& mapper);
    static Value createArrayFromResponse(const Value& result, const KZFBManagerResponseMapper& mapper,
                                         const std::function<bool(const Value&)>& filter);
    static Value parseSharedLinkResponse(const Value& result);
    Value unpackLikeActionsResponse(const Value& result) const;
    const std::set<std::string>& allowedLikeActionObjectTypes() const { return allowedLikeActionObjectTypes_; }

    // Merges into the live sets and clearing of the temporary sets (main queue).
    void updateMiscLiveData();
    void updateSharedVideoLinksLiveData();
    void updateUploadedVideosLiveData();
    void updateLikedVideosLiveData();
    void updateFriendsWithVideosLiveData();
    void clearMiscTempData();
    void clearSharedVideoLinksTempData();
    void clearUploadedVideosTempData();
    void clearLikedVideosTempData();

    // Batches of the reloads.
    std::vector<KZPairPtr> miscBatchRequests() const;
    std::vector<KZPairPtr> sharedVideoLinksBatchRequests() const;
    std::vector<KZPairPtr> uploadedVideosBatchRequests() const;
    std::vector<KZPairPtr> embedVideoDetalsBatchQueries() const;
    std::vector<KZPairPtr> likeActionsBatchQueries() const;
    std::vector<KZPairPtr> likeObjectDetailsBatchQueries() const;
    std::vector<KZPairPtr> linkStatsBatchQueries() const;

    // Query texts and Graph paths (KZFacebookManagerQueries.cpp).
    static std::string userDataQueryForUser(const std::string& user);
    static std::string friendListQueryForUser(const std::string& user);
    static std::string sharedLinksQueryForUser(const std::string& user, int limit);
    static std::string sharedLinksQueryForAllFriendsOfUser(const std::string& user, int limit);
    static std::string uploadedVideosQueryForUser(const std::string& user);
    static std::string uploadedVideosQueryForAllFriendsOfUser(const std::string& user);
    static std::string taggedVideosQueryForUser(const std::string& user);
    // None for an id that is not all decimal digits.
    static std::optional<std::string> videoDetailsQueryForUploadedVideoID(const std::string& videoID);
    std::string appInfoQuery() const;
    static std::string globalStatsQueryForLinks(const std::vector<std::string>& links);
    static std::vector<std::string> globalStatsQueriesForLinks(const std::vector<std::string>& links);
    static std::string embedVideoDetailsGraphPathForVideos(const std::vector<std::string>& videoIDs);
    static std::vector<std::string> embedVideoDetailsGraphPathsForVideos(const std::vector<std::string>& videoIDs);
    static std::string objectDetailsPathWithIDs(const std::vector<std::string>& objectIDs);
    static std::string likeActionsPathForUser(const std::string& user, int offset, int limit);
    static std::vector<std::string> likeActionsPathsForUser(const std::string& user, int total);
    static std::string likesGraphPathForObject(const std::string& objectID);
    static std::string graphPathForFQLQuery(const std::string& query);
    static std::string batchPathForFQLQuery(const std::string& query);
    static std::string percentEncodedQuery(const std::string& query);
    template <class T>
    static std::vector<std::vector<T>> divideArrayIntoSubArrays(const std::vector<T>& list, std::size_t maximum) {
        std::vector<std::vector<T>> parts;
        for (std::size_t start = 0; maximum > 0 && start < list.size(); start += maximum)
            parts.emplace_back(list.begin() + start, list.begin() + std::min(list.size(), start + maximum));
        return parts;
    }
    // Facebook ids are decimal digits, or two groups of them joined by "_"; other ids are refused.
    static bool isSafeObjectID(const std::string& objectID);
    // The safe ids, in order; the others are logged and left out.
    static std::vector<std::string> safeObjectIDs(const std::vector<std::string>& objectIDs);

    // Requests (KZFacebookManagerRequests.cpp).
    void startBatchRequestWithDataQueries(const std::vector<KZPairPtr>& queries, Handler success, ErrorHandler failure);
    FBRequestConnectionPtr startRequestWithDataQuery(const std::string& path, const std::string& name, Handler success,
                                                     ErrorHandler failure);
    NSErrorPtr didReceiveResponseWithKey(const std::string& name, const FBRequestConnectionPtr& connection,
                                         const Value& result, const NSErrorPtr& error, Generation generation);
    void executeFQLQuery(const std::string& query, ResultHandler handler);
    FBRequestConnectionPtr requestDetailsForObjectID(const std::string& objectID, ResultHandler handler);
    virtual FBRequestConnectionPtr requestDetailsForObjectIDs(const std::vector<std::string>& objectIDs, DetailsHandler handler);
    std::size_t activeDataConnectionCount() const;

    // Publishing (KZFacebookManagerPublishing.cpp).
    static KZFacebookPrivacyLevel facebookPrivacyLevelFromSharePolicy(unsigned sharePolicy);
    static std::optional<std::string> privacyDataWithLevel(KZFacebookPrivacyLevel level);
    ValueDictionary videoUploadPOSTParamsWithTitle(const std::optional<std::string>& title,
                                                   const std::optional<std::string>& description,
                                                   KZFacebookPrivacyLevel level) const;
    virtual FBRequestConnectionPtr publishLink(const NSURL& url, const ValueDictionary& attributes, KZFacebookPrivacyLevel level,
                                       PublishHandler handler);

private:
    enum Kind { kOther = 0, kLinks, kUploaded, kLiked, kKinds };
    struct ReloadState {
        bool running = false;
        // The handlers of the call that started the running reload; a call while it runs is ignored.
        Handler completion;
        ErrorHandler errorHandler;
    };
    struct ActiveConnection {
        FBRequestConnectionPtr connection;
        std::size_t unanswered = 0;
    };
    struct Batch;

    void sessionStateChanged(const FBSessionPtr& session, FBSessionState state, const NSErrorPtr& error);
    void startReload(Kind kind, Handler completion, ErrorHandler errorHandler);
    void runStage(Kind kind, int stage, Generation generation);
    void finishReload(Kind kind, Generation generation, const NSErrorPtr& error);
    void clearTempData(Kind kind);
    void mergeLiveData(Kind kind);
    std::vector<KZPairPtr> stageBatch(Kind kind, int stage) const;
    // Rebuilds friendsWithVideos; the data lock is held.
    void rebuildFriendsWithVideos();
    void clearAllTempData();
    std::shared_ptr<KZFacebookManager> self() { return std::static_pointer_cast<KZFacebookManager>(shared_from_this()); }
    std::weak_ptr<KZFacebookManager> weakSelf() { return self(); }
    void registerConnection(const FBRequestConnectionPtr& connection, std::size_t requests);
    void connectionAnswered(const FBRequestConnectionPtr& connection);
    // Runs the change on the main queue, under the data lock, when the generation is still current.
    void addOnMain(Generation generation, const std::function<void()>& change);
    // Sets a temporary set, when the generation is still current.
    void assignTemporary(Value& field, Value value, Generation generation);

    mutable std::mutex dataMutex_;
    // Live sets.
    Value me_, friends_, friendsWithVideos_, videoLinksSharedByFriends_, myUploadedVideos_, myTaggedVideos_,
        mySharedVideoLinks_, videosUploadedByFriends_, applicationInfo_, friendsVideoLikeActions_, myVideoLikeActions_;
    // Temporary sets of running reloads.
    Value meDownloading_, friendsDownloading_, videoLinksSharedByFriendsDownloading_, myUploadedVideosDownloading_,
        myTaggedVideosDownloading_, myVideoLinksDownloading_, videosUploadedByFriendsDownloading_, applicationInfoDownloading_,
        embeddedVideoThumbnails_, linkStats_, friendsVideoLikeActionsDownloading_, myVideoLikeActionsDownloading_,
        likedObjectDetailsDownloading_;

    std::map<const FBRequestConnection*, ActiveConnection> activeDataConnections_;
    std::map<std::string, ResponseHandler> receivedDataHandlers_;
    ReloadState reloads_[kKinds];
    std::set<std::string> allowedLikeActionObjectTypes_;
    std::uint32_t reloadsNededAfterOtherDataLoaded_ = 0;
    // Moves on at each logout: answers of reloads started before it are dropped.
    std::atomic<Generation> generation_{0};
    bool loginReported_ = false;
};

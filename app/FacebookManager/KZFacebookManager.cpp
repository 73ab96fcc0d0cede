/*
 * Holds the shared manager and the parts of it that other code reads from: the live Facebook sets,
 * lookups by ID, notifications and errors built from answers. Two locks are at work:
 * sharedManagerMutex guards which manager is installed, and each manager's dataMutex_ guards its
 * live sets. Neither is recursive, so code that holds one must not call a method that takes it
 * again. Notifications go through one function that posts later on the main queue, so observers
 * run after the broadcasting call has queued them.
 */
#include "app/FacebookManager/KZFacebookManager.h"

#include <mutex>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

std::mutex sharedManagerMutex;

// Returns a reference to the static itself, so callers hold sharedManagerMutex for as long as they
// use it.
std::shared_ptr<KZFacebookManager>& installedManager() {
    static std::shared_ptr<KZFacebookManager> manager;
    return manager;
}

}  // namespace

// The table holds pointers to member functions, so every handler must have the same signature: the
// result and the generation it was asked in.
KZFacebookManager::KZFacebookManager()
    : receivedDataHandlers_{{"userData", &KZFacebookManager::handleUserDataResponse},
                            {"sharedLinksMy", &KZFacebookManager::handleMySharedLinksResponse},
                            {"sharedLinksFriends", &KZFacebookManager::handleFriendsSharedLinksResponse},
                            {"friendList", &KZFacebookManager::handleFriendListResponse},
                            {"uploadedVideosMy", &KZFacebookManager::handleMyUploadedVideosResponse},
                            {"uploadedVideosFriends", &KZFacebookManager::handleFriendsUploadedVideosResponse},
                            {"taggedVideos", &KZFacebookManager::handleTaggedVideosResponse},
                            {"appInfo", &KZFacebookManager::handleAppInfoResponse},
                            {"embedVideoDetails", &KZFacebookManager::handleEmbedVideoDetailsResponse},
                            {"linkStatsRequest", &KZFacebookManager::handleLinkStatsResponse},
                            {"friendsLikeActions", &KZFacebookManager::handleFriendsLikeActionsResponse},
                            {"myLikeActions", &KZFacebookManager::handleMyLikeActionsResponse},
                            {"likeObjectDetails", &KZFacebookManager::handleLikeObjectDetailsResponse}},
      allowedLikeActionObjectTypes_{"video.movie", "video.episode", "video.tv_show", "video.other"} {}

KZFacebookManager::~KZFacebookManager() {
    for (auto& [key, active] : activeDataConnections_) active.connection->cancel();
}

// Check and creation happen under one lock, so two threads cannot each build a manager. Callers
// share ownership, so a manager replaced later lives on until they let go of it.
std::shared_ptr<KZFacebookManager> KZFacebookManager::sharedManager() {
    std::lock_guard lock(sharedManagerMutex);
    // Must stay a reference: with a copy, the new manager would not be stored and each call would
    // create another.
    auto& manager = installedManager();
    if (!manager) manager = std::make_shared<KZFacebookManager>();
    return manager;
}

// If the old manager has no other owner, its destructor runs inside this assignment with the lock
// still held, so nothing it triggers may call sharedManager() on this thread.
void KZFacebookManager::setSharedManager(std::shared_ptr<KZFacebookManager> manager) {
    std::lock_guard lock(sharedManagerMutex);
    installedManager() = std::move(manager);
}

const std::vector<std::string>& KZFacebookManager::defaultReadPermissions() {
    static const std::vector<std::string> permissions{"read_stream",    "user_likes",       "user_videos",
                                                      "friends_likes",  "friends_status",   "friends_videos",
                                                      "read_friendlists", "email",          "user_location"};
    return permissions;
}

const std::vector<std::string>& KZFacebookManager::defaultWritePermissions() {
    static const std::vector<std::string> permissions{"publish_stream", "video_upload"};
    return permissions;
}

void KZFacebookManager::broadcastNotification(const std::string& name) { broadcastNotificationWithUserInfo(name, std::nullopt); }

void KZFacebookManager::broadcastNotificationWithError(const std::string& name, const NSErrorPtr& error) {
    broadcastNotificationWithUserInfo(name, ValueDictionary{{KZFacebookManagerNotificationErrorKey, Value(error)}});
}

void KZFacebookManager::broadcastNotificationWithUserInfo(const std::string& name,
                                                          const std::optional<ValueDictionary>& userInfo) {
    // A weak pointer keeps a queued notification from prolonging the manager's life. If the
    // manager is gone when the block runs, or was never owned by a shared_ptr, nothing is posted.
    std::weak_ptr<NSObject> weak = weak_from_this();
    DispatchQueue::main()->async([weak, name, userInfo = userInfo.value_or(ValueDictionary{})] {
        if (auto manager = weak.lock()) NSNotificationCenter::defaultCenter().postNotificationName(name, Value(manager), userInfo);
    });
}

// One of the two fields is enough to make an error. Code "190" with message "Expired" reads "(190)
// Expired"; the message alone reads "((null)) Expired".
NSErrorPtr KZFacebookManager::errorFromFBResult(const Value& result) {
    if (!result.isDictionary()) return nullptr;
    const Value& code = result["error_code"];
    const Value& message = result["error_msg"];
    if (!code && !message) return nullptr;
    auto text = [](const Value& value) { return value ? value.description() : std::string("(null)"); };
    auto plain = [&](const Value& value) { return value.isString() ? *value.asString() : text(value); };
    ValueDictionary info{{NSLocalizedDescriptionKey, Value("(" + plain(code) + ") " + plain(message))}};
    // The raw values go in beside the text, so callers can test the code without parsing the
    // description. A missing one leaves its key out.
    if (code) info[KZFacebookManagerErrorResponseCodeKey] = code;
    if (message) info[KZFacebookManagerErrorResponseMessageKey] = message;
    // The NSError's own code is the same for every such answer; the code from the answer is found
    // only in the info dictionary.
    return NSError::errorWithDomain(KZFacebookManagerErrorDomain, KZFacebookManagerErrorCodeResponse, std::move(info));
}

// Sets become empty containers, not none, and each must keep its shape: dictionaries in the first
// loop, lists in the second. A new live set has to join the matching loop or it outlives the
// clearing. Temporary sets are left alone.
void KZFacebookManager::clearData() {
    std::lock_guard lock(dataMutex_);
    for (Value* dictionary : {&me_, &friends_, &friendsWithVideos_, &applicationInfo_}) *dictionary = Value(ValueDictionary{});
    for (Value* list : {&videoLinksSharedByFriends_, &myUploadedVideos_, &myTaggedVideos_, &videosUploadedByFriends_,
                        &mySharedVideoLinks_, &myVideoLikeActions_, &friendsVideoLikeActions_})
        *list = Value(ValueArray{});
}

// The return value is built before the lock_guard is destroyed, so the field is read entirely
// under the lock. Code already holding dataMutex_ must use the fields directly, as these accessors
// would lock it a second time.
#define KZ_LIVE_ACCESSOR(name, field)                 \
    Value KZFacebookManager::name() const {          \
        std::lock_guard lock(dataMutex_);             \
        return field;                                 \
    }
KZ_LIVE_ACCESSOR(me, me_)
KZ_LIVE_ACCESSOR(friends, friends_)
KZ_LIVE_ACCESSOR(friendsWithVideos, friendsWithVideos_)
KZ_LIVE_ACCESSOR(videoLinksSharedByFriends, videoLinksSharedByFriends_)
KZ_LIVE_ACCESSOR(myUploadedVideos, myUploadedVideos_)
KZ_LIVE_ACCESSOR(myTaggedVideos, myTaggedVideos_)
KZ_LIVE_ACCESSOR(applicationInfo, applicationInfo_)
KZ_LIVE_ACCESSOR(mySharedVideoLinks, mySharedVideoLinks_)
KZ_LIVE_ACCESSOR(videosUploadedByFriends, videosUploadedByFriends_)
KZ_LIVE_ACCESSOR(myLikedVideos, myVideoLikeActions_)
KZ_LIVE_ACCESSOR(videosLikedByFriends, friendsVideoLikeActions_)
#undef KZ_LIVE_ACCESSOR

Value KZFacebookManager::detailsForUserID(const std::string& userID) const {
    std::lock_guard lock(dataMutex_);
    // The user's own record is tried first; if its ID is missing or not text, the lookup falls
    // through to the friends, which are keyed by user ID.
    if (const auto* uid = me_[KZFacebookManagerKeyUserID].asString(); uid && *uid == userID) return me_;
    return friends_[userID];
}

// Searches the lists in the order given and returns the first match, so a video that is both
// uploaded and tagged yields its uploaded record. Entries whose ID is missing or not text are
// passed over, and an unknown ID gives none.
Value KZFacebookManager::detailsForUploadedVideoID(const std::string& videoID) const {
    std::lock_guard lock(dataMutex_);
    for (const Value* list : {&myUploadedVideos_, &videosUploadedByFriends_, &myTaggedVideos_}) {
        for (std::size_t i = 0; i < list->count(); ++i) {
            const Value& video = (*list)[i];
            if (const auto* vid = video[KZFacebookManagerKeyUploadedVideoID].asString(); vid && *vid == videoID) return video;
        }
    }
    return Value();
}

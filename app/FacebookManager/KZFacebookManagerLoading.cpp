/*
 * Reloads the user's Facebook data in four kinds, each with its own running flag and handlers, and
 * looks up single videos. A reload passes through startReload, runStage and finishReload: records
 * collect in the downloading members, and only success moves them into the live ones under
 * dataMutex_. Uploaded and liked videos take a second batch, built from ids the first brought. The
 * generation noted at the start travels through the callbacks, so a reload from an ended session
 * is dropped. Like requests need the live friend list, so reload() fetches the other data first
 * while that list is empty.
 */
#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/FacebookManager/KZFBManagerResponseMapper.h"
#include "app/FacebookManager/KZFacebookManager.h"

namespace {

// The FQL queries name the user as me(), while Graph paths use plain me; the two forms are not
// interchangeable.
const char* const kMe = "me()";
const char* const kMeGraph = "me";
const int kSharedLinksLimit = 1000;
// Fetched in pages of 50, so each person costs 200 / 50 = 4 requests.
const int kLikesPerUser = 200;

KZPairPtr named(const char* name, const std::string& path) { return KZPair::pairWithFirstObject(Value(name), Value(path)); }

// Both tables are indexed by Kind, as reloads_ is, so their entries must stay in the order of its
// values: kOther, kLinks, kUploaded, kLiked.
const char* const kSuccessNames[] = {KZFacebookDidReloadOtherDataNotification, KZFacebookDidReloadSharedVideoLinksNotification,
                                     KZFacebookDidReloadUploadedVideosNotification, KZFacebookDidReloadLikedVideosNotification};
const char* const kFailureNames[] = {KZFacebookReloadOtherDataFailedNotification, KZFacebookReloadSharedVideoLinksFailedNotification,
                                     KZFacebookReloadUploadedVideosFailedNotification, KZFacebookReloadLikedVideosFailedNotification};

// The texts of a key in the records of the lists, in order.
std::vector<std::string> textsOf(std::initializer_list<const Value*> lists, const char* key) {
    std::vector<std::string> texts;
    for (const Value* list : lists) {
        for (std::size_t i = 0; i < list->count(); ++i) {
            // Records without a text under the key are skipped, so positions in the result do not
            // match positions in the lists. Duplicates stay in.
            if (const auto* text = (*list)[i][key].asString()) texts.push_back(*text);
        }
    }
    return texts;
}

}  // namespace

bool KZFacebookManager::isReloading() const {
    for (const auto& reload : reloads_) {
        if (reload.running) return true;
    }
    return false;
}

// Starts the reloads whose bits are set in keys. With an empty friend list the other data goes
// first even when it was not asked for, because the like requests are built from the friends' ids;
// asking for the liked videos alone then runs two reloads in turn. With friends loaded and no
// other-data bit, the kinds start at once, side by side.
void KZFacebookManager::reload(unsigned keys) {
    const std::size_t friendCount = friends().count();
    if ((keys & KZFacebookReloadKeyOtherData) || friendCount == 0) {
        if (reloads_[kOther].running) {
            // Keys asked while the other data loads are remembered, and finishReload hands them
            // out after a success. The other-data bit is masked off, since keeping it would load
            // that data a second time. Asking for the links and then for the other data leaves
            // just the links bit set.
            reloadsNededAfterOtherDataLoaded_ |= keys & ~static_cast<unsigned>(KZFacebookReloadKeyOtherData);
            return;
        }
        const bool liked = (keys & KZFacebookReloadKeyLikedVideos) && friendCount == 0;
        auto weak = weakSelf();
        // Links and uploaded videos are asked through me() and do not read the friend list, so
        // this runs after a failure of the other data as well as after a success. The weak pointer
        // keeps a waiting callback from holding the manager alive.
        auto others = [weak, keys] {
            auto manager = weak.lock();
            if (!manager) return;
            if (keys & KZFacebookReloadKeySharedVideoLinks) manager->reloadSharedVideoLinkDataWithCompletionHandler(nullptr, nullptr);
            if (keys & KZFacebookReloadKeyUploadedVideos) manager->reloadUploadedVideoDataWithCompletionHandler(nullptr, nullptr);
        };
        reloadOtherDataWithCompletionHandler(
            [weak, liked, others] {
                auto manager = weak.lock();
                if (!manager) return;
                // finishReload has already made the new friend list live when it calls this
                // handler, so the like requests can be built from it.
                if (liked) manager->reloadLikedVideoDataWithCompletionHandler(nullptr, nullptr);
                others();
            },
            [weak, liked, others](const NSErrorPtr& error) {
                auto manager = weak.lock();
                if (!manager) return;
                // The liked videos were not started on this path. Their failure is only announced,
                // with the error of the other data, and their ReloadState stays untouched.
                if (liked) manager->broadcastNotificationWithError(kFailureNames[kLiked], error);
                others();
            });
        return;
    }
    if (keys & KZFacebookReloadKeyLikedVideos) reloadLikedVideoDataWithCompletionHandler(nullptr, nullptr);
    if (keys & KZFacebookReloadKeySharedVideoLinks) reloadSharedVideoLinkDataWithCompletionHandler(nullptr, nullptr);
    if (keys & KZFacebookReloadKeyUploadedVideos) reloadUploadedVideoDataWithCompletionHandler(nullptr, nullptr);
}

void KZFacebookManager::reloadOtherDataWithCompletionHandler(Handler completion, ErrorHandler errorHandler) {
    startReload(kOther, std::move(completion), std::move(errorHandler));
}

void KZFacebookManager::reloadSharedVideoLinkDataWithCompletionHandler(Handler completion, ErrorHandler errorHandler) {
    startReload(kLinks, std::move(completion), std::move(errorHandler));
}

void KZFacebookManager::reloadUploadedVideoDataWithCompletionHandler(Handler completion, ErrorHandler errorHandler) {
    startReload(kUploaded, std::move(completion), std::move(errorHandler));
}

void KZFacebookManager::reloadLikedVideoDataWithCompletionHandler(Handler completion, ErrorHandler errorHandler) {
    startReload(kLiked, std::move(completion), std::move(errorHandler));
}

// Accepts one reload of a kind at a time. A call made while that kind is running is dropped
// together with its handlers: neither of them is ever called.
void KZFacebookManager::startReload(Kind kind, Handler completion, ErrorHandler errorHandler) {
    ReloadState& reload = reloads_[kind];
    if (reload.running) return;
    reload.running = true;
    reload.completion = std::move(completion);
    reload.errorHandler = std::move(errorHandler);
    // The flag and the handlers must be in place before this call, because a batch may call back
    // before it returns, as an empty one does.
    runStage(kind, 1, generation());
}

// Builds the requests of a stage at the moment it starts. Second-stage batches read ids from the
// downloading members, so they can be built only after the first stage has stored its records. The
// other data and the links have one stage and ignore the number.
std::vector<KZPairPtr> KZFacebookManager::stageBatch(Kind kind, int stage) const {
    switch (kind) {
    case kOther: return miscBatchRequests();
    case kLinks: return sharedVideoLinksBatchRequests();
    case kUploaded: return stage == 1 ? uploadedVideosBatchRequests() : embedVideoDetalsBatchQueries();
    case kLiked: return stage == 1 ? likeActionsBatchQueries() : likeObjectDetailsBatchQueries();
    default: return {};
    }
}

// Sends one batch and chains the next step to its success. For the uploaded videos stage 1 leads
// to runStage(kind, 2) and stage 2 to finishReload; an error in either stage goes straight to
// finishReload, so no second stage follows a failed first one.
void KZFacebookManager::runStage(Kind kind, int stage, Generation started) {
    auto weak = weakSelf();
    const bool last = stage == 2 || kind == kOther || kind == kLinks;
    startBatchRequestWithDataQueries(
        stageBatch(kind, stage),
        [weak, kind, stage, started, last] {
            auto manager = weak.lock();
            if (!manager) return;
            // finishReload compares the generations itself; the branch for a further stage has to
            // do it here, or a batch would go out for a session that is over.
            if (last) manager->finishReload(kind, started, nullptr);
            else if (started == manager->generation()) manager->runStage(kind, stage + 1, started);
        },
        [weak, kind, started](const NSErrorPtr& error) {
            if (auto manager = weak.lock()) manager->finishReload(kind, started, error);
        });
}

// Ends a reload: merge, clear, announce, reset the state, then call the handler, in that order, so
// a handler already finds the new live data.
void KZFacebookManager::finishReload(Kind kind, Generation started, const NSErrorPtr& error) {
    // A reload cut short by logout reports nothing.
    if (started != generation()) return;
    // On an error the live members keep their earlier contents, and the partly filled downloading
    // members are thrown away below.
    if (!error) mergeLiveData(kind);
    clearTempData(kind);
    if (!error) broadcastNotification(kSuccessNames[kind]);
    else if (kind == kLinks) broadcastNotification(kFailureNames[kind]);
    else broadcastNotificationWithError(kFailureNames[kind], error);
    ReloadState& state = reloads_[kind];
    // The flag is cleared and the handlers are moved out before either is called, so that a
    // handler may start the same reload again. Resetting them afterwards would wipe the state of
    // that new reload.
    state.running = false;
    const Handler completion = std::exchange(state.completion, nullptr);
    const ErrorHandler errorHandler = std::exchange(state.errorHandler, nullptr);
    if (!error && completion) completion();
    if (error && errorHandler) errorHandler(error);
    // The generation is compared again because the completion handler just called may have logged
    // out; the waiting keys then stay for a later success.
    if (!error && kind == kOther && reloadsNededAfterOtherDataLoaded_ != 0 && started == generation()) {
        const unsigned keys = reloadsNededAfterOtherDataLoaded_;
        // Zeroed before the call, since reload() can put the keys back when the completion handler
        // has already restarted the other data. Zeroing afterwards would lose them.
        reloadsNededAfterOtherDataLoaded_ = 0;
        reload(keys);
    }
}

void KZFacebookManager::mergeLiveData(Kind kind) {
    switch (kind) {
    case kOther: return updateMiscLiveData();
    case kLinks: return updateSharedVideoLinksLiveData();
    case kUploaded: return updateUploadedVideosLiveData();
    case kLiked: return updateLikedVideosLiveData();
    default: return;
    }
}

void KZFacebookManager::clearTempData(Kind kind) {
    switch (kind) {
    case kOther: return clearMiscTempData();
    case kLinks: return clearSharedVideoLinksTempData();
    case kUploaded: return clearUploadedVideosTempData();
    case kLiked: return clearLikedVideosTempData();
    default: return;
    }
}

// Each of the four calls takes the lock for itself, so another thread may see some sets cleared
// and others not yet.
void KZFacebookManager::clearAllTempData() {
    clearMiscTempData();
    clearSharedVideoLinksTempData();
    clearUploadedVideosTempData();
    clearLikedVideosTempData();
}

void KZFacebookManager::updateMiscLiveData() {
    std::lock_guard lock(dataMutex_);
    // std::exchange hands over the downloaded value and leaves an empty one behind, so nothing of
    // this reload can leak into the next. All three change under one lock, and a reader holding it
    // sees either the old set or the new one.
    me_ = std::exchange(meDownloading_, Value());
    friends_ = std::exchange(friendsDownloading_, Value());
    applicationInfo_ = std::exchange(applicationInfoDownloading_, Value());
}

void KZFacebookManager::updateSharedVideoLinksLiveData() {
    std::lock_guard lock(dataMutex_);
    for (Value* list : {&videoLinksSharedByFriendsDownloading_, &myVideoLinksDownloading_}) {
        if (!list->isArray()) continue;
        for (auto& record : *list->asArray()) {
            const NSURL* href = record[KZFacebookManagerKeySharedVideoPageURL].asURL();
            if (!href || linkStats_.count() == 0) continue;
            const Value& statistics = linkStats_[href->absoluteString()];
            if (!statistics.isDictionary() || !record.isDictionary()) continue;
            for (const auto& [key, value] : *statistics.asDictionary()) (*record.asDictionary())[key] = value;
        }
    }
    videoLinksSharedByFriends_ = std::exchange(videoLinksSharedByFriendsDownloading_, Value());
    mySharedVideoLinks_ = std::exchange(myVideoLinksDownloading_, Value());
    linkStats_ = Value();
    rebuildFriendsWithVideos();
}

void KZFacebookManager::updateUploadedVideosLiveData() {
    // The thumbnails are written into the downloading lists before these replace the live ones, so
    // a video does not show up first without its table. The lock is held throughout, as
    // rebuildFriendsWithVideos takes none itself.
    std::lock_guard lock(dataMutex_);
    for (Value* list : {&myUploadedVideosDownloading_, &videosUploadedByFriendsDownloading_, &myTaggedVideosDownloading_}) {
        if (!list->isArray()) continue;
        for (auto& record : *list->asArray()) {
            const auto* vid = record[KZFacebookManagerKeyUploadedVideoID].asString();
            if (!vid || !record.isDictionary()) continue;
            const Value& table = embeddedVideoThumbnails_[*vid];
            // A video without a table keeps no key at all rather than an empty entry.
            if (table) (*record.asDictionary())[KZFacebookManagerKeyUploadedVideoThumbnails] = table;
        }
    }
    myUploadedVideos_ = std::exchange(myUploadedVideosDownloading_, Value());
    myTaggedVideos_ = std::exchange(myTaggedVideosDownloading_, Value());
    videosUploadedByFriends_ = std::exchange(videosUploadedByFriendsDownloading_, Value());
    embeddedVideoThumbnails_ = Value();
    rebuildFriendsWithVideos();
}

void KZFacebookManager::updateLikedVideosLiveData() {
    std::lock_guard lock(dataMutex_);
    for (Value* list : {&friendsVideoLikeActionsDownloading_, &myVideoLikeActionsDownloading_}) {
        if (!list->isArray()) continue;
        for (auto& record : *list->asArray()) {
            const auto* objectID = record[KZFacebookManagerKeyLikeObjectID].asString();
            if (!objectID || !record.isDictionary()) continue;
            const Value& details = likedObjectDetailsDownloading_[*objectID];
            if (!details.isDictionary()) continue;
            // The details are laid over the like's own fields, so a detail wins where both have
            // the same key. Two likes of one object both receive them.
            for (const auto& [key, value] : *details.asDictionary()) (*record.asDictionary())[key] = value;
        }
    }
    friendsVideoLikeActions_ = std::exchange(friendsVideoLikeActionsDownloading_, Value());
    myVideoLikeActions_ = std::exchange(myVideoLikeActionsDownloading_, Value());
    likedObjectDetailsDownloading_ = Value();
    rebuildFriendsWithVideos();
}

void KZFacebookManager::updateFriendsWithVideosLiveData() {
    std::lock_guard lock(dataMutex_);
    rebuildFriendsWithVideos();
}

// Rebuilds the table of friends who liked, uploaded, shared or own a tagged video. The caller must
// hold dataMutex_: the ids are collected as pointers into the live records, which must not change
// meanwhile.
void KZFacebookManager::rebuildFriendsWithVideos() {
    const auto* friends = friends_.asDictionary();
    // The ids of every record in order, each once, then the friends they name: the table fills from its end.
    std::vector<const std::string*> ids;
    auto collect = [&](const Value& list, const std::string& key) {
        const auto* rows = list.asArray();
        // Without a friends dictionary no id is collected, so the loop below never follows the
        // null pointer and the result is an empty table.
        if (!friends || !rows) return;
        for (const Value& row : *rows) {
            if (const auto* id = row[key].asString()) ids.push_back(id);
        }
    };
    collect(friendsVideoLikeActions_, KZFacebookManagerKeyLikeUserID);
    collect(videosUploadedByFriends_, KZFacebookManagerKeyUploadedVideoOwner);
    collect(myTaggedVideos_, KZFacebookManagerKeyUploadedVideoOwner);
    collect(videoLinksSharedByFriends_, KZFacebookManagerKeySharedVideoOwnerID);
    // std::unique drops only neighbours that are equal, so the sort has to come first. Ids 3, 2,
    // 3, 4, 1 become 1, 2, 3, 4; with friends 2, 3 and 4 the table gets three entries.
    std::sort(ids.begin(), ids.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    ids.erase(std::unique(ids.begin(), ids.end(), [](const std::string* a, const std::string* b) { return *a == *b; }), ids.end());
    ValueDictionary withVideos;
    for (const std::string* id : ids) {
        // Owners who are not friends, the user for one, are dropped here.
        if (auto found = friends->find(*id); found != friends->end()) withVideos.emplace_hint(withVideos.end(), *id, found->second);
    }
    friendsWithVideos_ = Value(std::move(withVideos));
}

void KZFacebookManager::clearMiscTempData() {
    std::lock_guard lock(dataMutex_);
    meDownloading_ = friendsDownloading_ = applicationInfoDownloading_ = Value();
}

void KZFacebookManager::clearSharedVideoLinksTempData() {
    std::lock_guard lock(dataMutex_);
    videoLinksSharedByFriendsDownloading_ = myVideoLinksDownloading_ = linkStats_ = Value();
}

void KZFacebookManager::clearUploadedVideosTempData() {
    std::lock_guard lock(dataMutex_);
    myUploadedVideosDownloading_ = videosUploadedByFriendsDownloading_ = myTaggedVideosDownloading_ = embeddedVideoThumbnails_ =
        Value();
}

void KZFacebookManager::clearLikedVideosTempData() {
    std::lock_guard lock(dataMutex_);
    friendsVideoLikeActionsDownloading_ = myVideoLikeActionsDownloading_ = likedObjectDetailsDownloading_ = Value();
}

std::vector<KZPairPtr> KZFacebookManager::miscBatchRequests() const {
    return {named("userData", batchPathForFQLQuery(userDataQueryForUser(kMe))),
            named("friendList", batchPathForFQLQuery(friendListQueryForUser(kMe))),
            named("appInfo", batchPathForFQLQuery(appInfoQuery()))};
}

std::vector<KZPairPtr> KZFacebookManager::sharedVideoLinksBatchRequests() const {
    return {named("sharedLinksFriends", batchPathForFQLQuery(sharedLinksQueryForAllFriendsOfUser(kMe, kSharedLinksLimit))),
            named("sharedLinksMy", batchPathForFQLQuery(sharedLinksQueryForUser(kMe, kSharedLinksLimit)))};
}

std::vector<KZPairPtr> KZFacebookManager::uploadedVideosBatchRequests() const {
    return {named("uploadedVideosMy", batchPathForFQLQuery(uploadedVideosQueryForUser(kMe))),
            named("uploadedVideosFriends", batchPathForFQLQuery(uploadedVideosQueryForAllFriendsOfUser(kMe))),
            named("taggedVideos", batchPathForFQLQuery(taggedVideosQueryForUser(kMe)))};
}

// Takes the ids from what stage 1 just downloaded, not from the live lists. The lock covers only
// the copying of the ids. With no videos there is nothing to request, and the empty batch succeeds
// at once.
std::vector<KZPairPtr> KZFacebookManager::embedVideoDetalsBatchQueries() const {
    std::vector<std::string> videoIDs;
    {
        std::lock_guard lock(dataMutex_);
        std::set<std::string> seen;
        for (const auto& vid : textsOf({&myUploadedVideosDownloading_, &myTaggedVideosDownloading_, &videosUploadedByFriendsDownloading_},
                                       KZFacebookManagerKeyUploadedVideoID)) {
            // Keeps the first appearance of each id: a video both uploaded by the user and tagged
            // is asked for once. Own 11, tagged 11 and 13, and a friend's 12 give 11, 13, 12.
            if (seen.insert(vid).second) videoIDs.push_back(vid);
        }
    }
    std::vector<KZPairPtr> requests;
    for (const auto& path : embedVideoDetailsGraphPathsForVideos(safeObjectIDs(videoIDs))) requests.push_back(named("embedVideoDetails", path));
    return requests;
}

// Reads the live friends_, so the other data must have been merged before. The user's own pages
// are added in any case, under another name than the friends' pages.
std::vector<KZPairPtr> KZFacebookManager::likeActionsBatchQueries() const {
    std::vector<std::string> friendIDs;
    {
        std::lock_guard lock(dataMutex_);
        if (const auto* friends = friends_.asDictionary()) {
            for (const auto& [id, record] : *friends) friendIDs.push_back(id);
        }
    }
    std::vector<KZPairPtr> requests;
    // Ids come from an answer and are put into paths, so they pass safeObjectIDs first. A thousand
    // friends and the user make 1001 * 4 = 4004 requests.
    for (const auto& id : safeObjectIDs(friendIDs)) {
        for (const auto& path : likeActionsPathsForUser(id, kLikesPerUser)) requests.push_back(named("friendsLikeActions", path));
    }
    for (const auto& path : likeActionsPathsForUser(kMeGraph, kLikesPerUser)) requests.push_back(named("myLikeActions", path));
    return requests;
}

std::vector<KZPairPtr> KZFacebookManager::likeObjectDetailsBatchQueries() const {
    std::vector<std::string> objectIDs;
    {
        std::lock_guard lock(dataMutex_);
        objectIDs = textsOf({&friendsVideoLikeActionsDownloading_, &myVideoLikeActionsDownloading_}, KZFacebookManagerKeyLikeObjectID);
    }
    std::vector<KZPairPtr> requests;
    // Up to 30 objects share one request: 65 ids make groups of 30, 30 and 5. No likes make no
    // groups, and the stage then succeeds without a request.
    for (const auto& group : divideArrayIntoSubArrays(safeObjectIDs(objectIDs), 30))
        requests.push_back(named("likeObjectDetails", objectDetailsPathWithIDs(group)));
    return requests;
}

std::vector<KZPairPtr> KZFacebookManager::linkStatsBatchQueries() const {
    std::vector<std::string> links;
    {
        std::lock_guard lock(dataMutex_);
        for (const Value* list : {&videoLinksSharedByFriendsDownloading_, &myVideoLinksDownloading_}) {
            for (std::size_t i = 0; i < list->count(); ++i) {
                if (const NSURL* href = (*list)[i][KZFacebookManagerKeySharedVideoPageURL].asURL()) links.push_back(href->absoluteString());
            }
        }
    }
    std::vector<KZPairPtr> requests;
    for (const auto& query : globalStatsQueriesForLinks(links)) requests.push_back(named("linkStatsRequest", batchPathForFQLQuery(query)));
    return requests;
}

// Reports a missing login or a malformed id through the handler before returning; other outcomes
// arrive through the query's callback. Callers must therefore be ready for the handler to run
// inside the call.
void KZFacebookManager::fetchBasicDetailsForUploadedVideoID(const std::string& videoID,
                                                            std::function<void(const Value&, const NSErrorPtr&)> handler) {
    // Holds the handler by reference, which is enough for answers given before the return. The
    // query's callback outlives this call and therefore captures a copy.
    auto answer = [&handler](const Value& video, const NSErrorPtr& error) {
        if (handler) handler(video, error);
    };
    if (!isLoggedIn()) {
        return answer(Value(), NSError::errorWithDomain("KZFacebookManager", -1,
                                                        {{NSLocalizedDescriptionKey, Value("Please log in to Facebook to play this video.")}}));
    }
    auto query = videoDetailsQueryForUploadedVideoID(videoID);
    // An id that is not all digits is refused at once.
    if (!query) return answer(Value(), posixError(EINVAL));
    executeFQLQuery(*query, [handler](const Value& result, const NSErrorPtr& error) {
        if (!handler) return;
        if (error) return handler(Value(), error);
        // A list at the top level is refused here, because the row is taken from the data field of
        // a dictionary.
        if (!result.isDictionary()) {
            return handler(Value(), NSError::errorWithDomain("KZFacebookManager", -1,
                                                             {{NSLocalizedDescriptionKey, Value("Unexpected response received from Facebook")}}));
        }
        handler(KZFBManagerResponseMapper::sharedVideoDataMapper().remapGraphObject(result["data"][0]), nullptr);
    });
}

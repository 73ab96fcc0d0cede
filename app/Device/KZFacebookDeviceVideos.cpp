// The Facebook device's video groups: their refresh through the videosManager, the rebuild of each group
// from the videosManager's records, and the items made from those records.

#include <cstdio>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSDate+KZ.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "platform/dispatch/queue.h"

namespace {

// Asked for anew by each refresh and rebuild, so the device holds no manager of its own between
// calls.
std::shared_ptr<KZFacebookManager> videosManager() { return KZFacebookManager::sharedManager(); }

// What a refresh without a group name covers. Each name must also be a key of
// groupToFBReloadKeyMap, since beginRefreshGroupNamed skips names it does not find there.
const char* const kFBAllGroups[] = {KZFacebookMediaGroupLikedVideos, KZFacebookMediaGroupSharedVideos, KZFacebookMediaGroupUploadedVideos};

// Ids come as numbers or texts.
std::string fbIdText(const Value& value) { return value.isString() ? *value.asString() : value.isNone() ? std::string() : value.stringValue(); }

// Only real text counts. A number or a missing value gives an empty string, which the item makers
// take as "no title" and replace with the generic one.
std::string fbText(const Value& value) { return value.isString() ? *value.asString() : std::string(); }

// A record may hold a URL as an object or as text. Anything else gives an empty NSURL, which tests
// false, so callers can check the result directly.
NSURL fbURL(const Value& value) {
    if (const NSURL* found = value.asURL()) return *found;
    if (const std::string* found = value.asString()) return NSURL::URLWithString(*found);
    return NSURL();
}

// Leaves the key out for none, null and empty text, so a reader of the item sees a missing
// property and not an empty one.
void fbSetIfPresent(ValueDictionary& properties, const char* key, const Value& value) {
    if (value.isNone() || value.isNull()) return;
    if (value.isString() && value.asString()->empty()) return;
    properties[key] = value;
}

void fbSetURLIfPresent(ValueDictionary& properties, const char* key, const NSURL& value) {
    if (value) properties[key] = Value(value);
}

// The artist and the artist's picture from a user record, when there is one.
void fbSetUser(ValueDictionary& properties, const Value& user) {
    // Without a record, as for a stranger, the item simply has no artist and no artist picture.
    if (!user.isDictionary()) return;
    fbSetIfPresent(properties, KZMediaItemPropertyArtist, user[KZFacebookManagerKeyUserDisplayName]);
    fbSetURLIfPresent(properties, KZMediaItemPropertyArtistArtworkURL, fbURL(user[KZFacebookManagerKeyUserImageURL]));
}

// The friend's record by id; none for anyone who is not a friend.
Value fbFriendRecord(const Value& friends, const Value& userID) {
    // Compared as text, because one side may be a number and the other a text: an owner id of 2
    // finds the friend stored under "2".
    const std::string id = fbIdText(userID);
    if (id.empty()) return Value();
    // The manager's friends may be a dictionary keyed by id, looked up directly, or a list of user
    // records.
    if (const auto* byID = friends.asDictionary()) {
        auto found = byID->find(id);
        return found == byID->end() ? Value() : found->second;
    }
    // In a list the first record with a matching user id is taken.
    for (std::size_t i = 0; i < friends.count(); ++i)
        if (fbIdText(friends[i][KZFacebookManagerKeyUserID]) == id) return friends[i];
    return Value();
}

}  // namespace

// The reload bit of each group. As the values are bits, refreshPendingGroups can join several
// groups in one reload. The map also decides which group names are known: a name outside it is
// never reloaded.
const std::map<std::string, unsigned>& KZFacebookDevice::groupToFBReloadKeyMap() {
    static const std::map<std::string, unsigned> map{{KZFacebookMediaGroupLikedVideos, KZFacebookReloadLikedVideos},
                                                     {KZFacebookMediaGroupSharedVideos, KZFacebookReloadSharedVideoLinks},
                                                     {KZFacebookMediaGroupUploadedVideos, KZFacebookReloadUploadedVideos}};
    return map;
}

// ---- Refresh ----

void KZFacebookDevice::beginRefreshWithOptions(int option) { beginRefreshGroupNamed(std::nullopt, option); }

// A null group, or one without a name, refreshes all three groups.
void KZFacebookDevice::beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>& group, int option) {
    beginRefreshGroupNamed(group ? group->name() : std::nullopt, option);
}

void KZFacebookDevice::beginRefreshGroupNamed(const std::optional<std::string>& groupName, int option) {
    // 0 asks for a hinted refresh, which may be skipped as too recent, and 1 for a forced one. Any
    // other option does nothing.
    if (option != 0 && option != 1) return;
    std::vector<std::string> groups;
    if (groupName) groups.push_back(*groupName);
    else groups.assign(std::begin(kFBAllGroups), std::end(kFBAllGroups));
    for (const auto& group : groups) {
        // An unknown name is passed over and the rest of the list still runs.
        if (!groupToFBReloadKeyMap().count(group)) continue;
        if (option == 0) hintedRefreshGroup(group);
        else forcedRefreshGroup(group);
    }
}

// The time is copied out under the lock and the lock given up before the refresh starts, because
// forcedRefreshGroup takes the same mutex again through setGroupRefreshTime.
void KZFacebookDevice::hintedRefreshGroup(const std::string& groupName) {
    std::optional<NSDate> last;
    {
        std::lock_guard lock(refreshTimesMutex_);
        auto found = groupRefreshTimes_.find(groupName);
        if (found != groupRefreshTimes_.end()) last = found->second;
    }
    // A group with no recorded time is reloaded, otherwise more than 3600 seconds must have
    // passed: 3599 seconds ago does nothing, 3601 reloads. The time is that of the request, not of
    // its answer.
    if (!last || NSDate::date().timeIntervalSinceDate(*last) > 3600) forcedRefreshGroup(groupName);
}

void KZFacebookDevice::setGroupRefreshTime(const std::string& groupName, const NSDate& date) {
    std::lock_guard lock(refreshTimesMutex_);
    groupRefreshTimes_[groupName] = date;
}

// Reloads one group now when connected, or notes it for later. A name without a reload bit is
// dropped first, so the pending set only receives names from here that the map knows.
void KZFacebookDevice::forcedRefreshGroup(const std::string& groupName) {
    auto bit = groupToFBReloadKeyMap().find(groupName);
    if (bit == groupToFBReloadKeyMap().end()) return;
    // No refresh time is set for a waiting group. That happens in refreshPendingGroups, when the
    // reload is really asked for.
    if (state() != KZDeviceState_Connected) {
        pendingRefreshGroups_.insert(groupName);
        return;
    }
    setGroupRefreshTime(groupName, NSDate::date());
    {
        // Marked before the reload is asked for, so that an answer arriving quickly finds the name
        // to erase. Marked afterwards, the group could stay refreshing with nothing left to end
        // it.
        std::lock_guard lock(refreshingGroupsMutex_);
        refreshingGroups_.insert(groupName);
    }
    videosManager()->reload(bit->second);
}

// Sends everything that waited for a connect as one reload by joining the bits. With all three
// groups waiting the manager gets a single mask, not three calls. The lookup with at() relies on
// forcedRefreshGroup having checked the names.
void KZFacebookDevice::refreshPendingGroups() {
    unsigned mask = 0;
    for (const auto& group : pendingRefreshGroups_) {
        setGroupRefreshTime(group, NSDate::date());
        mask |= groupToFBReloadKeyMap().at(group);
    }
    // Emptied before the manager is called, so a group put on the list from then on is kept for
    // the next round.
    pendingRefreshGroups_.clear();
    if (mask != 0) videosManager()->reload(mask);
}

bool KZFacebookDevice::isRefreshing() const {
    // A connect still waiting for the user info counts as refreshing, even when no group is being
    // reloaded.
    if (waitingForUserInfoToConnect_) return true;
    std::lock_guard lock(refreshingGroupsMutex_);
    return !refreshingGroups_.empty();
}

// Erasing a name that is not in the set does nothing, so the end of a reload nobody marked may be
// reported too.
void KZFacebookDevice::groupRefreshEnded(const std::string& groupName) {
    std::lock_guard lock(refreshingGroupsMutex_);
    refreshingGroups_.erase(groupName);
}

// ---- Rebuilds ----

void KZFacebookDevice::updateGroup(const std::string& groupName, const std::vector<std::shared_ptr<KZMediaItem>>& items) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    // With no record at all the group keeps its items.
    if (library && !items.empty()) {
        // The group carries this device's identifier as well as its name, and the query below uses
        // the same pair, so the new group is reconciled with this device's group of that name.
        auto group = KZMediaItemGroup::mediaItemGroupWithMediaItems(
            items, {{KZMediaItemGroupPropertyName, Value(groupName)}, {KZMediaItemGroupPropertyDeviceID, Value(identifier())}});
        library->reconcileGroups({group}, KZMediaQuery::queryForGroupWithName(groupName, identifier(), ""));
    }
    // Reached also when there was no library or no item. Otherwise an empty answer would leave
    // isRefreshing() true.
    groupRefreshEnded(groupName);
}

// Builds one list from the user's own links and the friends' links, since updateGroup makes the
// whole group from the items it is given. Own links get the user's record as artist.
void KZFacebookDevice::updateSharedVideosGroup() {
    auto fb = videosManager();
    std::vector<std::shared_ptr<KZMediaItem>> items;
    const Value me = fb->me(), friends = fb->friends(), mine = fb->mySharedVideoLinks(), theirs = fb->videoLinksSharedByFriends();
    for (std::size_t i = 0; i < mine.count(); ++i)
        if (auto item = mediaItemFromSharedLink(mine[i], me)) items.push_back(item);
    // The artist is found through the link's owner id. A link whose owner is not among the friends
    // still becomes an item, only without an artist.
    for (std::size_t i = 0; i < theirs.count(); ++i)
        if (auto item = mediaItemFromSharedLink(theirs[i], fbFriendRecord(friends, theirs[i][KZFacebookManagerKeySharedVideoOwnerID])))
            items.push_back(item);
    updateGroup(KZFacebookMediaGroupSharedVideos, items);
}

// Collects the user's uploads, the videos the user is tagged in and the friends' uploads, in that
// order. The three differ in whose record supplies the artist.
void KZFacebookDevice::updateUploadedVideosGroup() {
    auto fb = videosManager();
    std::vector<std::shared_ptr<KZMediaItem>> items;
    const Value me = fb->me(), friends = fb->friends(), mine = fb->myUploadedVideos(), tagged = fb->myTaggedVideos(),
                theirs = fb->videosUploadedByFriends();
    for (std::size_t i = 0; i < mine.count(); ++i)
        if (auto item = mediaItemFromUploadedVideo(mine[i], me)) items.push_back(item);
    for (std::size_t i = 0; i < tagged.count(); ++i) {
        // A tagged video belongs to the friend who owns it. When the owner is no friend, the
        // user's own record stands in, so owner "9" with only friend "2" known shows the user as
        // artist.
        Value owner = fbFriendRecord(friends, tagged[i][KZFacebookManagerKeyUploadedVideoOwner]);
        if (auto item = mediaItemFromUploadedVideo(tagged[i], owner ? owner : me)) items.push_back(item);
    }
    // No such fallback here: a video of an unknown owner keeps no artist.
    for (std::size_t i = 0; i < theirs.count(); ++i)
        if (auto item = mediaItemFromUploadedVideo(theirs[i], fbFriendRecord(friends, theirs[i][KZFacebookManagerKeyUploadedVideoOwner])))
            items.push_back(item);
    updateGroup(KZFacebookMediaGroupUploadedVideos, items);
}

void KZFacebookDevice::updateLikedVideosGroup() {
    auto fb = videosManager();
    std::vector<std::shared_ptr<KZMediaItem>> items;
    const Value me = fb->me(), friends = fb->friends(), mine = fb->myLikedVideos(), theirs = fb->videosLikedByFriends();
    for (std::size_t i = 0; i < mine.count(); ++i)
        if (auto item = mediaItemFromLike(mine[i], me)) items.push_back(item);
    // The artist is the user of the like record, so a film liked by a friend is shown under that
    // friend.
    for (std::size_t i = 0; i < theirs.count(); ++i)
        if (auto item = mediaItemFromLike(theirs[i], fbFriendRecord(friends, theirs[i][KZFacebookManagerKeyLikeUserID]))) items.push_back(item);
    updateGroup(KZFacebookMediaGroupLikedVideos, items);
}

// ---- Records to items ----

std::string KZFacebookDevice::genericTitlewithPublishDate(const Value& date) {
    // A value that is not a date leaves just "FB " as the title.
    const NSDate* when = date.asDate();
    const std::string shown = when ? dateAsString(*when, "yyyy-MM-dd hh:mma", "am", "pm") : std::string();
    return "FB " + shown;
}

// Picks from a dictionary whose keys are sizes written as "{width, height}". A value that is no
// dictionary, or one without a usable entry, gives an empty URL.
NSURL KZFacebookDevice::largestImageInDictionary(const Value& sizesToURLs) {
    const auto* sizes = sizesToURLs.asDictionary();
    if (!sizes) return NSURL();
    // The largest area wins; of equal areas the first is kept.
    double bestArea = 0;
    NSURL best;
    for (const auto& [key, value] : *sizes) {
        double width = 0, height = 0;
        // Both numbers must be read, so a key in another form is skipped.
        if (std::sscanf(key.c_str(), "{%lf, %lf}", &width, &height) != 2) continue;
        const NSURL image = fbURL(value);
        // As the best area starts at 0, a size with no area never wins. For example 480 by 10 is
        // 4800 and loses to 130 by 73, which is 9490; 73 by 130 is 9490 too and does not replace
        // it.
        if (!image || width * height <= bestArea) continue;
        bestArea = width * height;
        best = image;
    }
    return best;
}

// Needs a page URL, which becomes the global id and the share URL; a link without one makes no
// item.
std::shared_ptr<KZMediaItem> KZFacebookDevice::mediaItemFromSharedLink(const Value& link, const Value& user) const {
    const NSURL page = fbURL(link[KZFacebookManagerKeySharedVideoPageURL]);
    if (!page) return nullptr;
    const NSURL source = fbURL(link[KZFacebookManagerKeySharedVideoSourceURL]);
    // The video file is preferred and the page is the fallback. The choice also sets the
    // persistent id, so that id is the page's address only for a link without a source.
    const NSURL asset = source ? source : page;
    const Value created = link[KZFacebookManagerKeySharedVideoCreatedTime];
    const std::string name = fbText(link[KZFacebookManagerKeySharedVideoName]);
    ValueDictionary properties{{KZMediaItemPropertyMediaType, Value(static_cast<std::int64_t>(KZMediaTypeVideoWeb))},
                               {KZMediaItemPropertyDeviceID, Value(identifier())},
                               {KZMediaItemPropertyGlobalPersistentID, Value(page.absoluteString())},
                               {KZMediaItemPropertyTitle, Value(name.empty() ? genericTitlewithPublishDate(created) : name)},
                               {KZMediaItemPropertyAssetURL, Value(asset)},
                               {KZMediaItemPropertyPersistentID, Value(asset.absoluteString())},
                               {KZMediaItemPropertyShareURL, Value(page)}};
    fbSetUser(properties, user);
    fbSetURLIfPresent(properties, KZMediaItemPropertyArtworkURL, fbURL(link[KZFacebookManagerKeySharedVideoImageURL]));
    fbSetIfPresent(properties, KZMediaItemPropertyReleaseDate, created);
    fbSetIfPresent(properties, KZMediaItemPropertyDescription, link[KZFacebookManagerKeySharedVideoDescription]);
    return KZMediaItem::mediaItemWithProperties(properties);
}

// Here the video id is what must be present, as it becomes the persistent id. The page is
// optional.
std::shared_ptr<KZMediaItem> KZFacebookDevice::mediaItemFromUploadedVideo(const Value& video, const Value& user) const {
    const NSURL page = fbURL(video[KZFacebookManagerKeyUploadedVideoPageURL]);
    const std::string videoID = fbIdText(video[KZFacebookManagerKeyUploadedVideoID]);
    if (videoID.empty()) return nullptr;
    const Value created = video[KZFacebookManagerKeyUploadedVideoCreatedTime];
    const std::string title = fbText(video[KZFacebookManagerKeyUploadedVideoTitle]);
    ValueDictionary properties{{KZMediaItemPropertyMediaType, Value(static_cast<std::int64_t>(KZMediaTypeVideoWeb))},
                               {KZMediaItemPropertyDeviceID, Value(identifier())},
                               {KZMediaItemPropertyTitle, Value(title.empty() ? genericTitlewithPublishDate(created) : title)},
                               {KZMediaItemPropertyPersistentID, Value(videoID)}};
    // Without a page the item has neither a global id nor a share URL.
    if (page) {
        properties[KZMediaItemPropertyGlobalPersistentID] = Value(page.absoluteString());
        properties[KZMediaItemPropertyShareURL] = Value(page);
    }
    fbSetURLIfPresent(properties, KZMediaItemPropertyAssetURL, fbURL(video[KZFacebookManagerKeyUploadedVideoSourceHQURL]));
    fbSetUser(properties, user);
    fbSetURLIfPresent(properties, KZMediaItemPropertyArtworkURL, largestImageInDictionary(video[KZFacebookManagerKeyUploadedVideoThumbnails]));
    fbSetIfPresent(properties, KZMediaItemPropertyReleaseDate, created);
    fbSetIfPresent(properties, KZMediaItemPropertyDescription, video[KZFacebookManagerKeyUploadedVideoDescription]);
    // Taken only from a number, so a missing or textual length leaves the duration unset.
    if (video[KZFacebookManagerKeyUploadedVideoDuration].isNumber())
        properties[KZMediaItemPropertyPlaybackDuration] = Value(video[KZFacebookManagerKeyUploadedVideoDuration].doubleValue());
    return KZMediaItem::mediaItemWithProperties(properties);
}

// A like needs its page, which serves as global id, asset URL and share URL at once. There is no
// separate video file to prefer, unlike a shared link.
std::shared_ptr<KZMediaItem> KZFacebookDevice::mediaItemFromLike(const Value& like, const Value& user) const {
    const NSURL page = fbURL(like[KZFacebookManagerKeyLikePageURL]);
    if (!page) return nullptr;
    const Value published = like[KZFacebookManagerKeyLikePublishTime];
    const std::string title = fbText(like[KZFacebookManagerKeyLikeObjectTitle]);
    ValueDictionary properties{{KZMediaItemPropertyMediaType, Value(static_cast<std::int64_t>(KZMediaTypeVideoWeb))},
                               {KZMediaItemPropertyDeviceID, Value(identifier())},
                               {KZMediaItemPropertyGlobalPersistentID, Value(page.absoluteString())},
                               {KZMediaItemPropertyTitle, Value(title.empty() ? genericTitlewithPublishDate(published) : title)},
                               {KZMediaItemPropertyAssetURL, Value(page)},
                               {KZMediaItemPropertyShareURL, Value(page)}};
    // The persistent id comes from the video's id, not from the page, and is left out when the
    // like has none.
    const std::string videoID = fbIdText(like[KZFacebookManagerKeyLikeVideoID]);
    if (!videoID.empty()) properties[KZMediaItemPropertyPersistentID] = Value(videoID);
    fbSetUser(properties, user);
    fbSetURLIfPresent(properties, KZMediaItemPropertyArtworkURL, fbURL(like[KZFacebookManagerKeyLikeVideoImageURL]));
    fbSetIfPresent(properties, KZMediaItemPropertyReleaseDate, published);
    fbSetIfPresent(properties, KZMediaItemPropertyDescription, like[KZFacebookManagerKeyLikeVideoDescription]);
    return KZMediaItem::mediaItemWithProperties(properties);
}

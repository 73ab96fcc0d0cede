// Fetch and reconcile of one group's list: channels, and the bookmarks in full or as changes.

#include <memory>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSDate+KZ.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/foundation/ns_user_defaults.h"

// Carries one answer from the fetching queue to the main queue. Whether it is a delta is settled
// before the request and travels with the records, because finishFetch merges a delta but replaces
// from a full list.
struct KZTessolanWebVideoDevice::FetchResult {
    ValueArray records;
    bool isDelta = false;
};

namespace {

// Empty is kept apart from Failed because an empty list is a valid answer for bookmarks, while a
// channel is asked again.
enum class ListAnswer { Failed, Empty, Entries };

// One GET of a list: only a 2xx answer whose body is a JSON list counts.
ListAnswer fetchList(const NSURL& url, ValueArray& records) {
    // The request blocks its thread for up to ten seconds, so this must not run on the main queue.
    NSURLRequest request(url, NSURLRequestUseProtocolCachePolicy, 10);
    NSHTTPURLResponsePtr response;
    NSErrorPtr error;
    const NSData data = NSURLConnection::sendSynchronousRequest(request, &response, &error);
    // A 204 has an accepted status but still fails here for its missing body, so Empty can only
    // come from a body that is a list without entries.
    if (error || data.empty() || !response || response->statusCode() < 200 || response->statusCode() > 299) return ListAnswer::Failed;
    Value parsed = NSJSONSerialization::JSONObjectWithData(data);
    const ValueArray* list = parsed.asArray();
    // A JSON object, such as an error description, parses but is no list. The caller's records
    // stay untouched on each failure.
    if (!list) return ListAnswer::Failed;
    records = *list;
    return records.empty() ? ListAnswer::Empty : ListAnswer::Entries;
}

}  // namespace

// Decides whether a group is fetched at all, then hands over to runFetch. It moves itself to the
// main queue first: the set of refreshing groups and the bookmark timestamp are used here and in
// failFetch and finishFetch, which runFetch also posts there, so they need no lock.
void KZTessolanWebVideoDevice::retrieveAndReconcileItemsInGroup(const std::string& groupName) {
    if (!DispatchQueue::isMainThread()) {
        std::weak_ptr<NSObject> weak = weak_from_this();
        DispatchQueue::main()->async([weak, groupName] {
            if (auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock())) self->retrieveAndReconcileItemsInGroup(groupName);
        });
        return;
    }
    if (groupName == KZMediaItemGroupNamePlayedOnWeb) return;
    if (groupName == KZMediaItemGroupNameBookmarked && bookmarkAPIStatus() != 0) return;
    // A second call for a group still in flight is dropped, not queued. From here on each way out
    // must erase the name again, or the group could not be refreshed any more.
    if (!groupsCurrentlyRefreshing_.insert(groupName).second) return;
    const NSURL url = buildChannelURLFromGroupName(groupName);
    // The first bookmark fetch is a full one; once finishFetch has seen an update time, later ones
    // ask for changes only.
    const bool isDelta = groupName == KZMediaItemGroupNameBookmarked && latestTimestampOnBookmarksAcquired_.has_value();
    // Bookmarks without a URL end here and keep their stored date. A channel without one goes on
    // to runFetch, where it counts as failed and loses its date.
    if (!url && groupName == KZMediaItemGroupNameBookmarked) {
        groupsCurrentlyRefreshing_.erase(groupName);
        return;
    }
    runFetch(groupName, url, isDelta);
}

void KZTessolanWebVideoDevice::runFetch(const std::string& groupName, NSURL url, bool isDelta) {
    std::weak_ptr<NSObject> weak = weak_from_this();
    DispatchQueue::global()->async([weak, groupName, url = std::move(url), isDelta] {
        FetchResult result;
        result.isDelta = isDelta;
        ListAnswer answer = url ? fetchList(url, result.records) : ListAnswer::Failed;
        // A channel that answers an empty list is asked once more.
        if (answer == ListAnswer::Empty && groupName != KZMediaItemGroupNameBookmarked) {
            // Two empty answers in a row count as a failure, so a channel's stored group is not
            // emptied by them. An empty bookmark list goes through, since it can mean no bookmarks
            // or no changes.
            answer = fetchList(url, result.records);
            if (answer == ListAnswer::Empty) answer = ListAnswer::Failed;
        }
        DispatchQueue::main()->async([weak, groupName, answer, result = std::move(result)] {
            auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock());
            if (!self) return;
            if (answer == ListAnswer::Failed) self->failFetch(groupName);
            else self->finishFetch(groupName, result);
        });
    });
}

// Leaves the library as it is and removes the date finishFetch stored, so the group no longer
// counts as fetched.
void KZTessolanWebVideoDevice::failFetch(const std::string& groupName) {
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(storageKeyForGroup(groupName));
    groupsCurrentlyRefreshing_.erase(groupName);
}

void KZTessolanWebVideoDevice::finishFetch(const std::string& groupName, const FetchResult& result) {
    const bool isBookmarks = groupName == KZMediaItemGroupNameBookmarked;
    if (groupName == KZMediaItemGroupNameDaily) dailyVideosTimeOffset_ = 1000;
    std::vector<KZMediaItemPtr> active;
    std::vector<KZMediaItemPtr> deleted;
    for (const Value& entry : result.records) {
        const ValueDictionary* record = entry.asDictionary();
        if (!record) continue;
        auto item = createKZMediaItemFromDictionary(*record, groupName);
        // An entry that is no dictionary or yields no item is skipped; the rest of the list still
        // counts.
        if (!item) continue;
        if (!isBookmarks) {
            active.push_back(item);
            continue;
        }
        item->setFlags(item->flags() | KZMediaItemFlagBookmarked);
        // Keeps the latest time whatever the order of entries: 10:00, 12:00, 11:00 leaves 12:00.
        // Deleted entries count too, because this runs before the split below.
        auto updated = record->find("updated_at");
        if (updated != record->end() && updated->second.isString()) {
            if (auto date = dateFromISO8601String(*updated->second.asString());
                date && (!latestTimestampOnBookmarksAcquired_ ||
                         latestTimestampOnBookmarksAcquired_->timeIntervalSince1970() < date->timeIntervalSince1970()))
                latestTimestampOnBookmarksAcquired_ = *date;
        }
        auto deletedAt = record->find("deleted_at");
        // A missing key or a null means the bookmark is live; a value of another kind, even an
        // empty string, marks it deleted.
        const bool isDeleted = deletedAt != record->end() && !deletedAt->second.isNull() && !deletedAt->second.isNone();
        (isDeleted ? deleted : active).push_back(item);
    }
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (library) {
        // The deleted items matter only for a delta, which names its removals and passes the group
        // without a member list. In a full list it is enough that they are absent from the active
        // ones.
        if (result.isDelta) {
            library->reconcileChangeWithDeletedItems(deleted, active, {}, {createWebMediaItemGroupWithName(groupName, {})});
        } else {
            // Bookmarks the full list no longer holds leave the library: the group's reconciliation alone
            // would only take them out of the group and leave them marked bookmarked.
            if (isBookmarks) library->reconcileItems(active, KZMediaQuery::queryForItemsInGroupsWithNames({groupName}, {identifier()}, ""));
            library->reconcileGroups({createWebMediaItemGroupWithName(groupName, active)},
                                     KZMediaQuery::queryForGroupWithName(groupName, identifier(), ""));
        }
    }
    NSUserDefaults::standardUserDefaults()->setObject(Value(NSDate::date()), storageKeyForGroup(groupName));
    groupsCurrentlyRefreshing_.erase(groupName);
}

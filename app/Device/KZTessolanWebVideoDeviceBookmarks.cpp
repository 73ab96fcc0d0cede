// The bookmark service: the user's bookmarks, adding and removing them, the service's user record and
// its poll, and the reactions to cloud sign-in and sign-out.

#include <cmath>
#include <cstdio>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Categories/NSString+KZ.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/Device/KZUser.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

// Both refusals in setBookmarked and its two request failures get their error here, so they share
// one domain and the code -1 and differ only in their text.
NSErrorPtr bookmarkError(const std::string& text) {
    return errorWithDomain("KZDeviceMediaTransferManager", -1, text);
}

// Runs the request on the queue, one at a time with the device's other requests; the status (0 on a
// transport error) and body reach the handler there.
void sendOnQueue(const std::shared_ptr<NSOperationQueue>& queue, NSURLRequest request,
                 std::function<void(int status, const NSData& body)> handler) {
    // The synchronous send holds the operation's thread until the answer or the error is in, and
    // the handler then runs on that same thread. A handler that touches device state therefore has
    // to hop to the main queue itself, as each caller below does.
    queue->addOperationWithBlock([request = std::move(request), handler = std::move(handler)] {
        NSHTTPURLResponsePtr response;
        NSErrorPtr error;
        const NSData data = NSURLConnection::sendSynchronousRequest(request, &response, &error);
        // A missing response is treated like a transport error. The 0 fails both the test for 200
        // and the test for the range 200 to 299, so callers need no separate error path.
        handler(error || !response ? 0 : response->statusCode(), data);
    });
}

}  // namespace

// One shared bit between the item's mask and the three accepted ones is enough. A null item gives
// false, which lets setBookmarked pass its argument in unchecked.
bool KZTessolanWebVideoDevice::canBookmarkMediaItem(const std::shared_ptr<KZMediaItem>& item) {
    return item && (item->deviceTypeMask() & (256u | KZDeviceType_Facebook | KZDeviceType_Web)) != 0;
}

// The sign-in test comes first, so a signed-out user gets 2 whatever the connection state.
// setBookmarked, startBookmarkPolling and each poll tick go on only at 0.
int KZTessolanWebVideoDevice::bookmarkAPIStatus() const {
    if (!webServiceDeviceID()) return 2;
    return state() == KZDeviceState_Connected ? 0 : 1;
}

// No cloud device, no current user and an empty guid all give none, so callers have a single test
// for "not signed in". The guid is read afresh on each call and thus follows a change of user.
std::optional<std::string> KZTessolanWebVideoDevice::webServiceDeviceID() const {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    auto user = cloud ? cloud->currentUser() : nullptr;
    if (!user || user->guid().empty()) return std::nullopt;
    return user->guid();
}

// The guid follows the prefix without a separator: "guid-1" gives "bookmarkapi_useridguid-1". Each
// cloud user therefore keeps an own stored bookmark user id, and changing this format would leave
// ids already stored unfound.
std::optional<std::string> KZTessolanWebVideoDevice::webServiceUserIDPersistKey() const {
    auto guid = webServiceDeviceID();
    if (!guid) return std::nullopt;
    return KZTessolanWebVideoDeviceBookmarkUserIDKeyPrefix + *guid;
}

// Reads through the application settings what sendRequestToObtainAndPersistWebServiceUserID writes
// to the standard user defaults, so both must use the same key and see the same store. An empty
// stored text counts as no id, and startBookmarkPolling then asks the service again.
std::optional<std::string> KZTessolanWebVideoDevice::webServiceUserID() const {
    auto key = webServiceUserIDPersistKey();
    if (!key) return std::nullopt;
    auto value = KZApplicationSettings::sharedInstance()->readStringForKey(*key);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// Signed out, the "u" parameter is left empty rather than the URL being refused, so callers check
// the sign-in or the API status before they send.
NSURL KZTessolanWebVideoDevice::userRecordURL() const {
    return NSURL::URLWithString(serviceBaseURL() + "users/me?u=" + URLEncodedString(webServiceDeviceID().value_or("")));
}

// The address takes one of two forms. Without an acquired timestamp it asks for the full list;
// with one it asks for the changes since then. For user "bu-1", guid "guid-1" and a timestamp of
// 1700000000 seconds it ends in "users/bu-1/bookmarks/deltas?u=guid-1&since=1700000000".
NSURL KZTessolanWebVideoDevice::bookmarkAPIURL() const {
    const std::string user = URLEncodedString(webServiceUserID().value_or(""));
    const std::string guid = URLEncodedString(webServiceDeviceID().value_or(""));
    std::string url = serviceBaseURL() + "users/" + user + "/bookmarks";
    if (latestTimestampOnBookmarksAcquired_) {
        char since[32];
        // "%.0f" writes whole seconds as plain digits, with no fraction and no exponent.
        std::snprintf(since, sizeof since, "%.0f", latestTimestampOnBookmarksAcquired_->timeIntervalSince1970());
        return NSURL::URLWithString(url + "/deltas?u=" + guid + "&since=" + since);
    }
    return NSURL::URLWithString(url + "?u=" + guid);
}

// Kept apart from bookmarkAPIURL because that one switches to the "/deltas" path once a timestamp
// is held, while a new bookmark is posted to the plain collection at any time.
NSURL KZTessolanWebVideoDevice::newBookmarkAPIURL() const {
    return NSURL::URLWithString(serviceBaseURL() + "users/" + URLEncodedString(webServiceUserID().value_or("")) +
                                "/bookmarks?u=" + URLEncodedString(webServiceDeviceID().value_or("")));
}

// The bookmark id becomes one path segment and is encoded for that, so a reserved character in it
// cannot change the path or start the query.
NSURL KZTessolanWebVideoDevice::bookmarkDeleteURLForBookmarkID(const std::string& bookmarkID) const {
    return NSURL::URLWithString(serviceBaseURL() + "users/" + URLEncodedString(webServiceUserID().value_or("")) + "/bookmarks/" +
                                URLEncodedString(bookmarkID) + "?u=" + URLEncodedString(webServiceDeviceID().value_or("")));
}

// Builds a form body whose field order is fixed: host_url, title, description, thumbnail_url,
// height, width. host_url is written even when the item has no global id. Values are
// percent-encoded, so "a&b" travels as "a%26b" and does not start a new field.
std::string KZTessolanWebVideoDevice::bookmarkBodyForMediaItem(const KZMediaItem& item) {
    std::string body = "host_url=" + URLEncodedString(item.globalPersistentId().value_or(""));
    // A property that is none, null or empty text leaves its field out altogether instead of
    // sending it blank. The artwork may be held as a URL value, which is written in its absolute
    // form.
    auto appendText = [&body, &item](const char* name, const char* key) {
        Value value = item.valueForProperty(key);
        if (value.isNone() || value.isNull()) return;
        const std::string text = value.isURL() ? value.asURL()->absoluteString() : value.stringValue();
        if (!text.empty()) body += std::string("&") + name + "=" + URLEncodedString(text);
    };
    appendText("title", KZMediaItemPropertyTitle);
    appendText("description", KZMediaItemPropertyDescription);
    appendText("thumbnail_url", KZMediaItemPropertyArtworkURL);
    // The size goes out whole or not at all: a width of 1280 with a height of 0 sends neither
    // field. Fractions are rounded to the nearest integer.
    const CGSize size = item.videoSize();
    if (size.height > 0 && size.width > 0) {
        body += "&height=" + std::to_string(static_cast<long long>(std::lround(size.height)));
        body += "&width=" + std::to_string(static_cast<long long>(std::lround(size.width)));
    }
    return body;
}

// Checks the item, then the service, then hands over to the add or remove path. Each outcome
// reaches the handler through an async call, so the handler does not run before this method's own
// work is done when both share a serial queue.
void KZTessolanWebVideoDevice::setBookmarked(bool bookmarked, const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) {
    // Taken at once, while still on the caller's thread: later callbacks run elsewhere and could
    // no longer tell which queue asked. The two refusals below are answered there.
    auto caller = DispatchQueue::currentOrMain();
    auto answer = [handler](const DispatchQueuePtr& queue, NSErrorPtr error) {
        if (handler) queue->async([handler, error] { handler(error); });
    };
    // The item is judged before the service, so an item of the wrong kind gets this message even
    // while nobody is signed in.
    if (!canBookmarkMediaItem(item))
        return answer(caller, bookmarkError("Cant bookmark " + (item ? item->description() : std::string("(null)"))));
    if (bookmarkAPIStatus() != 0) return answer(caller, bookmarkError("Bookmark API not available"));
    // Unlike the refusals, the result of a request is answered on the main queue, whichever queue
    // asked.
    auto done = [answer, bookmarked](bool success) {
        answer(DispatchQueue::main(),
               success ? nullptr : bookmarkError(bookmarked ? "Failed to add bookmark" : "Failed to remove bookmark"));
    };
    if (bookmarked) addMediaItemToBookmarks(item, done);
    else removeMediaItemFromBookmarks(item, done);
}

// Shared end of adding and removing. Just status 200 counts as success, and it starts a refresh of
// the bookmarks before the handler hears of it, so the library may not show the change yet when
// the handler runs. If the device is gone by then, the refresh is skipped but the handler is still
// answered.
void KZTessolanWebVideoDevice::sendBookmarkRequest(NSURLRequest request, BoolHandler handler) {
    std::weak_ptr<NSObject> weak = weak_from_this();
    sendOnQueue(operationQueue_, std::move(request), [weak, handler](int status, const NSData&) {
        DispatchQueue::main()->async([weak, handler, status] {
            auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock());
            if (status == 200 && self) self->retrieveAndReconcileItemsInGroup(KZMediaItemGroupNameBookmarked);
            if (handler) handler(status == 200);
        });
    });
}

void KZTessolanWebVideoDevice::addMediaItemToBookmarks(const std::shared_ptr<KZMediaItem>& item, BoolHandler handler) {
    // Both ids go into the address, so without them no request is made. The false is posted to the
    // main queue, where the handler would also hear from a real request.
    if (!webServiceUserID() || !webServiceDeviceID() || !item) {
        DispatchQueue::main()->async([handler] {
            if (handler) handler(false);
        });
        return;
    }
    NSURLRequest request(newBookmarkAPIURL(), NSURLRequestUseProtocolCachePolicy, 10);
    request.setHTTPMethod("POST");
    const std::string body = bookmarkBodyForMediaItem(*item);
    request.setHTTPBody(NSData(body.begin(), body.end()));
    // The length is counted in bytes of the encoded body, not in characters of the original texts.
    request.setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    request.setValueForHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
    sendBookmarkRequest(std::move(request), std::move(handler));
}

// One video can have several copies in the library, such as a channel's and the bookmark's, all
// sharing a global id. The query collects them by that id, and the copy whose group names include
// the bookmarks group is the one wanted; the first match wins.
void KZTessolanWebVideoDevice::bookmarkCopyPersistentIDForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                                    std::function<void(const std::optional<std::string>&)> handler) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    auto gpid = item ? item->globalPersistentId() : std::nullopt;
    if (!library || !gpid) {
        DispatchQueue::main()->async([handler] { handler(std::nullopt); });
        return;
    }
    library->executeQuery(KZMediaQuery::queryForItemsWithGlobalPersistentId(*gpid),
                          [handler](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error) {
                              // A failed query is answered like an empty one, so callers cannot
                              // tell "not bookmarked" from "could not look".
                              if (error || !results) return handler(std::nullopt);
                              for (const auto& entity : *results) {
                                  Value names = entity->valueForProperty(KZMediaItemPropertyGroupNames);
                                  const ValueArray* list = names.asArray();
                                  if (!list) continue;
                                  for (const Value& name : *list) {
                                      if (name.stringValue() != KZMediaItemGroupNameBookmarked) continue;
                                      return handler(entity->valueForProperty(KZMediaItemPropertyPersistentID).stringValue());
                                  }
                              }
                              handler(std::nullopt);
                          });
}

void KZTessolanWebVideoDevice::bookmarkIDForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                      std::function<void(const std::optional<std::string>&)> handler) {
    bookmarkCopyPersistentIDForMediaItem(item, [handler](const std::optional<std::string>& pid) {
        if (!pid) return handler(std::nullopt);
        // The service's bookmark id is the last path part of the copy's persistent id: "x/y/b7"
        // gives "b7", and an id without a slash is used whole.
        handler(pid->substr(pid->rfind('/') == std::string::npos ? 0 : pid->rfind('/') + 1));
    });
}

// Works in three steps: find the bookmark copy, delete the bookmark at the service by the id cut
// from that copy, then drop the copy from the library. The item passed in may be another copy of
// the video, since the lookup goes by global id.
void KZTessolanWebVideoDevice::removeMediaItemFromBookmarks(const std::shared_ptr<KZMediaItem>& item, BoolHandler handler) {
    std::weak_ptr<NSObject> weak = weak_from_this();
    bookmarkCopyPersistentIDForMediaItem(item, [weak, handler](const std::optional<std::string>& pid) {
        auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock());
        const std::string bookmarkID = pid ? pid->substr(pid->rfind('/') == std::string::npos ? 0 : pid->rfind('/') + 1) : "";
        // An empty id, from no copy or from a persistent id ending in a slash, stops here, because
        // the DELETE address would then name no bookmark.
        if (bookmarkID.empty() || !self) {
            if (handler) handler(false);
            return;
        }
        // The service's next list of changes need not mention the removal: the bookmark copy goes from the
        // library at once, so that no copy of the video (its channel's included) is still marked bookmarked.
        self->removeBookmarkWithID(bookmarkID, [weak, handler, pid = *pid](bool removed) {
            // Dropping needs the copy's full persistent id, not the part sent to the service,
            // hence the captured copy of it. A failed removal leaves the library untouched, so it
            // still agrees with the service.
            if (auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock()); self && removed) self->dropBookmarkCopy(pid);
            if (handler) handler(removed);
        });
    });
}

void KZTessolanWebVideoDevice::dropBookmarkCopy(const std::string& persistentID) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) return;
    // The item carries just the two ids that tell which copy to delete, without title or URL.
    auto copy = KZMediaItem::mediaItemWithProperties(
        {{KZMediaItemPropertyPersistentID, Value(persistentID)}, {KZMediaItemPropertyDeviceID, Value(identifier())}});
    library->reconcileChangeWithDeletedItems({copy}, {}, {}, {createWebMediaItemGroupWithName(KZMediaItemGroupNameBookmarked, {})});
}

// On success sendBookmarkRequest also starts a refresh of the bookmarks, so a removal reaches the
// library by that route as well as through dropBookmarkCopy.
void KZTessolanWebVideoDevice::removeBookmarkWithID(const std::string& bookmarkID, BoolHandler handler) {
    NSURLRequest request(bookmarkDeleteURLForBookmarkID(bookmarkID), NSURLRequestUseProtocolCachePolicy, 10);
    request.setHTTPMethod("DELETE");
    sendBookmarkRequest(std::move(request), std::move(handler));
}

// First contact with the service for a signed-in user: asks for the user record, stores its "id",
// then fetches the bookmarks and starts the poll. An error status, an unreadable body or a missing
// id ends it silently, with nothing stored.
void KZTessolanWebVideoDevice::sendRequestToObtainAndPersistWebServiceUserID() {
    if (!webServiceDeviceID()) return;
    std::weak_ptr<NSObject> weak = weak_from_this();
    sendOnQueue(operationQueue_, NSURLRequest(userRecordURL()), [weak](int status, const NSData& body) {
        if (status < 200 || status > 299) return;
        Value record = NSJSONSerialization::JSONObjectWithData(body);
        // A body that is not a dictionary yields a none value here, which the next test rejects.
        // The conditional produces a temporary, and binding it to the const reference keeps it
        // alive to the end of the block.
        const Value& userID = record.isDictionary() ? record["id"] : Value();
        if (userID.isNone() || userID.isNull()) return;
        const std::string text = userID.stringValue();
        DispatchQueue::main()->async([weak, text] {
            auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock());
            if (!self || text.empty()) return;
            // The key is worked out again on the main queue, after the answer: if the user has
            // signed out meanwhile there is none, and the id is dropped.
            auto key = self->webServiceUserIDPersistKey();
            if (!key) return;
            // Must come before the two calls below. Both need the stored id, and
            // startBookmarkPolling without it would only send this request again.
            NSUserDefaults::standardUserDefaults()->setObject(Value(text), *key);
            self->retrieveAndReconcileItemsInGroup(KZMediaItemGroupNameBookmarked);
            if (self->bookmarkAPIStatus() == 0) self->startBookmarkPolling();
        });
    });
}

// One poll step. A failure of any kind just leaves updatedAt unset, so nothing is refetched.
void KZTessolanWebVideoDevice::fetchUserUpdatedTimestampReconcileIfNeeded(std::function<void()> completion) {
    std::weak_ptr<NSObject> weak = weak_from_this();
    sendOnQueue(operationQueue_, NSURLRequest(userRecordURL(), NSURLRequestUseProtocolCachePolicy, 10),
                [weak, completion](int status, const NSData& body) {
                    std::optional<std::string> updatedAt;
                    if (status == 200) {
                        Value record = NSJSONSerialization::JSONObjectWithData(body);
                        if (record.isDictionary() && !record["updated_at"].isNone() && !record["updated_at"].isNull())
                            updatedAt = record["updated_at"].stringValue();
                    }
                    DispatchQueue::main()->async([weak, completion, updatedAt] {
                        auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock());
                        // The value is compared for being different, not for being later, so its
                        // format does not matter: "t1" followed by "t2" refetches, "t2" again does
                        // not.
                        if (self && updatedAt && *updatedAt != self->lastUpdatedAtTimestamp_) {
                            self->lastUpdatedAtTimestamp_ = *updatedAt;
                            self->retrieveAndReconcileItemsInGroup(KZMediaItemGroupNameBookmarked);
                        }
                        // Runs on failure and for an unchanged record too; scheduleBookmarkPoll
                        // relies on it to set the next tick.
                        if (completion) completion();
                    });
                });
}

// May be called repeatedly. Without a stored user id it only asks for one, and the answer calls
// back into this method once the id is saved.
void KZTessolanWebVideoDevice::startBookmarkPolling() {
    if (bookmarkAPIStatus() != 0) return;
    if (!webServiceUserID()) {
        sendRequestToObtainAndPersistWebServiceUserID();
        return;
    }
    if (refreshOfGroupNeeded(KZMediaItemGroupNameBookmarked)) retrieveAndReconcileItemsInGroup(KZMediaItemGroupNameBookmarked);
    // A poll already running keeps its own chain of ticks; a second chain would double the
    // requests. The refresh above is still checked on such a repeated call.
    if (isPollingBookmarks_) return;
    isPollingBookmarks_ = true;
    scheduleBookmarkPoll();
}

// The waiting timer is not cancelled. Its block reads this flag when it fires and, finding it
// still cleared, sets no further tick.
void KZTessolanWebVideoDevice::stopBookmarkPolling() {
    isPollingBookmarks_ = false;
}

// Sets a single tick, which renews itself after each check. The interval is converted from seconds
// to whole milliseconds, so 0.05 becomes 50.
void KZTessolanWebVideoDevice::scheduleBookmarkPoll() {
    std::weak_ptr<NSObject> weak = weak_from_this();
    DispatchQueue::main()->after(std::chrono::milliseconds(static_cast<long long>(bookmarkPollInterval_ * 1000)), [weak] {
        auto self = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock());
        if (!self) return;
        // Clearing the flag, rather than merely returning, lets a later startBookmarkPolling begin
        // a new chain.
        if (self->bookmarkAPIStatus() != 0) self->isPollingBookmarks_ = false;
        if (!self->isPollingBookmarks_) return;
        // The next tick is set once the answer is in, so two checks of one chain do not overlap
        // and a slow service stretches the gap beyond the interval.
        self->fetchUserUpdatedTimestampReconcileIfNeeded([weak] {
            auto device = std::static_pointer_cast<KZTessolanWebVideoDevice>(weak.lock());
            if (device && device->isPollingBookmarks_) device->scheduleBookmarkPoll();
        });
    });
}

// With a stored user id the list is fetched right away, without asking refreshOfGroupNeeded.
// Without one, the fetch follows when the user record arrives.
void KZTessolanWebVideoDevice::cloudUserDidSignIn() {
    if (!webServiceUserID()) sendRequestToObtainAndPersistWebServiceUserID();
    else retrieveAndReconcileItemsInGroup(KZMediaItemGroupNameBookmarked);
    if (bookmarkAPIStatus() == 0) startBookmarkPolling();
}

void KZTessolanWebVideoDevice::cloudUserDidSignOut() {
    // The library's bookmarks are deleted below, so the next fetch has to be a full one; a kept
    // timestamp would make bookmarkAPIURL ask just for changes.
    latestTimestampOnBookmarksAcquired_.reset();
    stopBookmarkPolling();
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!library) return;
    // The callbacks hold the library weakly, so a pending query or deletion does not keep it
    // alive.
    std::weak_ptr<KZMediaLibrary> weakLibrary = library;
    library->executeQuery(KZMediaQuery::queryForItemsInGroupsWithNames({KZMediaItemGroupNameBookmarked}, {identifier()}, ""),
                          [weakLibrary](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr& error) {
                              auto library = weakLibrary.lock();
                              if (error || !results || !library) return;
                              library->deleteItems(*results, [weakLibrary](const NSErrorPtr& deleteError) {
                                  // The library is saved after the deletion has succeeded; a
                                  // failed deletion leads to no save.
                                  if (auto again = weakLibrary.lock(); again && !deleteError) again->saveWithCompletion([](const NSErrorPtr&) {});
                              });
                          });
}

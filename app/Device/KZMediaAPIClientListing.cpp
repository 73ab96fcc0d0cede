// Library listing (in full or since the last content stamp) and the status request the pollers send.

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/Device/KZHubDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIClientResults.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/uikit/ui_application.h"

namespace {

// In seconds, and used only for the status request that precedes a listing. A poll takes its
// time-out from its caller instead.
constexpr double kContentStampTimeout = 15;
constexpr double kListingTimeout = 20;
// Used when a poll's caller passes a time-out that is zero or negative.
constexpr double kPlatformDefaultTimeout = 60;

// The numerically greater of the two stamps of a status answer; either alone; none without both.
Value greaterContentStamp(const Value& status) {
    // Booleans are ruled out explicitly so that a true in the answer is never compared as a
    // number. A string such as "5" is not a stamp either.
    const Value& content = status["mod_date"];
    const Value& devices = status["devices_mod_date"];
    const bool hasContent = content.isNumber() && !content.isBool();
    const bool hasDevices = devices.isNumber() && !devices.isBool();
    // The two are compared as doubles, but the chosen Value itself is returned, so it keeps its
    // own representation. With 5 and 7 the answer is 7; on a tie the content stamp is returned.
    if (hasContent && hasDevices) return content.doubleValue() >= devices.doubleValue() ? content : devices;
    if (hasContent) return content;
    if (hasDevices) return devices;
    return Value();
}

// The listed objects: the answer's "results", or the answer itself when it is a bare array.
const ValueArray* listedObjects(const Value& answer) {
    // The pointer refers into the answer, which has to outlive it. It is null when "results" is
    // not an array, and both parsers then produce an empty listing rather than a failure.
    if (const auto* array = answer.asArray()) return array;
    return answer["results"].asArray();
}

// Full listings pass true for the fall-back, differential ones false. An answer with "total" 4 and
// no "count" therefore gives a count of 4 in full and leaves it unset in a difference.
void takeListingTotals(const Value& answer, KZHubContentResult& result, bool countFallsBackToTotal) {
    result.total = answer["total"];
    result.count = answer["count"];
    if (countFallsBackToTotal && !result.count) result.count = result.total;
    result.totalActiveMedia = answer["total_active_media"];
    result.totalActiveMediaSharedToMe = answer["total_active_media_shared_to_me"];
    result.totalActiveMediaSharedByMe = answer["total_active_media_shared_by_me"];
}

// A stamp request that timed out or was cancelled: the listing after it would wait on the same silent
// peer, ahead of whatever is asked next.
bool stampRequestWentUnanswered(const NSErrorPtr& error) {
    // Other errors, such as a refused connection, return false: the listing is then still tried,
    // with an empty stamp, and reports its own outcome.
    return error && error->domain() == NSURLErrorDomain &&
           (error->code() == NSURLErrorTimedOut || error->code() == NSURLErrorCancelled);
}

}  // namespace

// Replaces the way dispatchAfter waits; an empty function brings back the queue's own timer.
// Blocks already handed out are not affected.
void KZMediaAPIClient::setDelayedDispatch(DelayedDispatch dispatch) {
    std::lock_guard lock(mutex_);
    delayedDispatch_ = std::move(dispatch);
}

void KZMediaAPIClient::dispatchAfter(double seconds, const DispatchQueuePtr& queue, std::function<void()> block) const {
    DelayedDispatch dispatch;
    {
        // The function is copied under the lock and called outside it, so a dispatch that calls
        // back into the client does not find mutex_ held.
        std::lock_guard lock(mutex_);
        dispatch = delayedDispatch_;
    }
    if (dispatch) {
        dispatch(seconds, queue, std::move(block));
        return;
    }
    // Converted to whole nanoseconds in 64 bits: 5 seconds become 5,000,000,000, which would not
    // fit in 32.
    queue->after(std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9)), std::move(block));
}

void KZMediaAPIClient::setContentModDateOnLastRetrieval(const Value& stamp) {
    std::lock_guard lock(mutex_);
    contentModDateOnLastRetrieval_ = stamp;
}

// Chooses one of three routes on the client's queue. A full request fetches the stamp, then lists
// everything. A differential one lists at once if a poll has left a stamp; otherwise it fetches
// the stamp and lists only if that differs from the stored one. The blocks hold the client
// strongly, so it lives until the completion has run.
void KZMediaAPIClient::retrieveHubContent(ContentCompletion completion, bool onlyModifiedContent, std::int64_t itemStartIndex,
                                          std::int64_t itemCount) {
    auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
    dispatchQueue_->async([self, completion, onlyModifiedContent, itemStartIndex, itemCount] {
        if (!onlyModifiedContent) {
            self->fetchMediaInfoStatusContentModDate(
                [self, completion, itemStartIndex, itemCount](const Value& stamp, const NSErrorPtr& error) {
                    if (stampRequestWentUnanswered(error)) {
                        if (completion) completion(nullptr, error);
                        return;
                    }
                    // The empty first stamp makes this a full listing. The stamp to store was read
                    // before the listing, so a change made in between is reported again next time
                    // instead of being missed.
                    self->downloadAndParseHubContent(completion, Value(), stamp, itemStartIndex, itemCount);
                });
            return;
        }
        // A poll has already seen this stamp, so asking for the status once more would only cost a
        // request.
        Value acquired = self->timestampJustAcquiredByPollToBeUsedForContentRefresh();
        if (acquired) {
            self->downloadAndParseHubContent(completion, self->contentModDateOnLastRetrieval(), acquired, itemStartIndex,
                                             itemCount);
            // Cleared without regard to how the listing ends. After a failure, the next
            // differential request goes through the status request again.
            self->setTimestampJustAcquiredByPollToBeUsedForContentRefresh(Value());
            return;
        }
        self->fetchMediaInfoStatusContentModDate([self, completion, itemStartIndex, itemCount](const Value& stamp,
                                                                                               const NSErrorPtr& error) {
            if (stampRequestWentUnanswered(error)) {
                if (completion) completion(nullptr, error);
                return;
            }
            Value stored = self->contentModDateOnLastRetrieval();
            // An empty stamp never counts as unchanged. Without that test, a first request whose
            // status answer held no stamp would match the empty stored value and list nothing.
            if (stamp && stamp == stored) {
                if (completion) completion(nullptr, mediaAPIError("", 0, "Content mod date unchanged - skipping data refetch."));
                return;
            }
            // With 5 stored and 7 fetched, this asks for changes since 5 and stores 7 on success.
            // With nothing stored yet, it becomes a full listing.
            self->downloadAndParseHubContent(completion, stored, stamp, itemStartIndex, itemCount);
        });
    });
}

void KZMediaAPIClient::fetchMediaInfoStatusContentModDate(StampCompletion completion) {
    NSMutableURLRequest request(pollURL(), NSURLRequestUseProtocolCachePolicy, kContentStampTimeout);
    applyHeadersToRequest(request, hubDevice());
    hubRequest(
        request, dispatchQueue_,
        [completion](const NSURLRequest&, const NSHTTPURLResponsePtr&, const NSErrorPtr& error, const NSData& data) {
            Value stamp;
            // A body that is not JSON, or has no numeric stamp, gives an empty stamp without an
            // error. Callers must handle that apart from a failed request.
            if (!error && !data.empty()) stamp = greaterContentStamp(NSJSONSerialization::JSONObjectWithData(data));
            if (completion) completion(stamp, error);
        },
        "Prefetch of mod_date prior to media_info call.");
}

// Sends one listing request and hands the answer to the full or the differential parser. The first
// stamp decides what is asked for, the second what is remembered afterwards; either may be empty.
void KZMediaAPIClient::downloadAndParseHubContent(ContentCompletion completion, const Value& timestampToUseForDiffRetrieval,
                                                  const Value& timestampToStoreOnSuccessfulRetrieval,
                                                  std::int64_t itemStartIndex, std::int64_t itemCount) {
    auto device = hubDevice();
    // Without a device the client is not taken for a phone, so the request carries the range.
    const bool phone = device && device->type() == KZDeviceType_Mobile;
    std::string path = "media_info";
    if (!phone) {
        path += "?start=" + std::to_string(itemStartIndex) + "&count=" + std::to_string(itemCount);
        if (timestampToUseForDiffRetrieval) {
            // Deleted objects are asked for by name, because a difference has to tell which ones
            // went away. With a stamp of 5, start 0 and count 50 the path is
            // "media_info?start=0&count=50&since=5&status=deleted,active".
            path += "&since=" + std::to_string(timestampToUseForDiffRetrieval.integerValue()) + "&status=" +
                    (shouldGUIDisplayItemsCurrentlyUploadingToUnvel() ? "deleted,active,uploading" : "deleted,active");
        }
    }
    // A phone lists everything whatever it is asked, so its listing is always read as a full one.
    const bool differential = timestampToUseForDiffRetrieval && !phone;
    NSMutableURLRequest request(constructAPIRequestURL(path), NSURLRequestUseProtocolCachePolicy, kListingTimeout);
    applyHeadersToRequest(request, hubDevice());
    auto self = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
    hubRequest(request, dispatchQueue_,
               [self, completion, differential, timestampToStoreOnSuccessfulRetrieval](
                   const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error, const NSData& data) {
                   auto fail = [&](const NSErrorPtr& failure) {
                       if (completion) completion(nullptr, failure);
                   };
                   // The status comes first: a connection that failed without an answer reports status 0.
                   const int status = mediaAPIStatus(response);
                   if (status != 200) return fail(mediaAPIError("", status));
                   // Reached when the head arrived with status 200 but the body did not complete,
                   // for example on a time-out halfway through.
                   if (error) return fail(error);
                   if (data.empty()) return fail(mediaAPIError("", status, "No response data."));
                   NSErrorPtr parseError;
                   Value answer = NSJSONSerialization::JSONObjectWithData(data, &parseError);
                   if (parseError) return fail(parseError);
                   auto result = std::make_shared<KZHubContentResult>();
                   // Tells the receiver which fields to read: a full result fills mediaItems and
                   // mediaItemGroups, a differential one the active and deleted lists.
                   result->isResultOfDiffRequest = differential;
                   if (differential) {
                       self->parseDiffHubContent(answer, *result);
                   } else {
                       self->parseFullHubContentWithCollections(answer, *result);
                   }
                   if (completion) completion(result, nullptr);
                   // Failures have returned before this point, so the old stamp stays and the next
                   // difference still starts from it. An empty stamp does not overwrite a stored
                   // one.
                   if (timestampToStoreOnSuccessfulRetrieval) {
                       self->setContentModDateOnLastRetrieval(timestampToStoreOnSuccessfulRetrieval);
                   }
               });
}

// Builds the whole library view: items in listed order, then as groups the collections followed by
// the folders gathered while the items were made. Entries that are not dictionaries are skipped,
// and deleted items are dropped because a full result is a statement of what exists.
void KZMediaAPIClient::parseFullHubContentWithCollections(const Value& answer, KZHubContentResult& result) const {
    const bool showUploading = shouldGUIDisplayItemsCurrentlyUploadingToUnvel();
    auto device = hubDevice();
    const std::string deviceID = device ? device->identifier() : "";
    FolderGroups folders;
    ValueArray items;
    ValueArray groups;
    if (const auto* objects = listedObjects(answer)) {
        for (const Value& object : *objects) {
            if (!object.isDictionary()) continue;
            if (isHubObjectACollection(object)) {
                auto group = createKZMediaItemGroupFromJSONObject(object, true, deviceID);
                group->setEditable(true);
                groups.emplace_back(group);
                continue;
            }
            // Skipped before the item is created, so a hidden upload never reaches the folder map.
            if (isHubObjectUploading(object) && !showUploading) continue;
            bool deleted = false;
            auto item = createKZMediaItemFromJSONObject(object, true, device, &folders, &deleted);
            if (item && !deleted) items.emplace_back(item);
        }
    }
    // Folders are added after the loop because several items can contribute to the same map.
    for (const auto& [path, folder] : folders) groups.emplace_back(folder);
    result.mediaItems = std::move(items);
    result.mediaItemGroups = std::move(groups);
    // A bare array carries no totals, so those fields stay as they were.
    if (answer.isDictionary()) takeListingTotals(answer, result, true);
}

// Sorts the changed objects into active and deleted ones instead of dropping the deleted. Folders
// gathered from the items count as active groups.
void KZMediaAPIClient::parseDiffHubContent(const Value& answer, KZHubContentResult& result) const {
    const bool showUploading = shouldGUIDisplayItemsCurrentlyUploadingToUnvel();
    auto device = hubDevice();
    const std::string deviceID = device ? device->identifier() : "";
    FolderGroups folders;
    ValueArray activeItems, deletedItems, activeGroups, deletedGroups;
    if (const auto* objects = listedObjects(answer)) {
        for (const Value& object : *objects) {
            if (!object.isDictionary()) continue;
            if (isHubObjectACollection(object)) {
                // A deleted collection is still built into a group, so that the result can name
                // what was removed.
                auto group = createKZMediaItemGroupFromJSONObject(object, true, deviceID);
                (isHubObjectDeleted(object) ? deletedGroups : activeGroups).emplace_back(group);
                continue;
            }
            if (isHubObjectUploading(object) && !showUploading) continue;
            bool deleted = false;
            auto item = createKZMediaItemFromJSONObject(object, true, device, &folders, &deleted);
            if (item) (deleted ? deletedItems : activeItems).emplace_back(item);
        }
    }
    for (const auto& [path, folder] : folders) activeGroups.emplace_back(folder);
    // A list is assigned only when it holds something; otherwise the result's field is left
    // untouched.
    if (!activeItems.empty()) result.activeItems = std::move(activeItems);
    if (!deletedItems.empty()) result.deletedItems = std::move(deletedItems);
    if (!activeGroups.empty()) result.activeGroups = std::move(activeGroups);
    if (!deletedGroups.empty()) result.deletedGroups = std::move(deletedGroups);
    if (answer.isDictionary()) takeListingTotals(answer, result, false);
}

NSURL KZMediaAPIClient::pollURL() const {
    return constructAPIRequestURL("media_info/status");
}

// Same path as pollURL, but built for the events host, where a request may stay open until
// something changes.
NSURL KZMediaAPIClient::longPollURL() const {
    return constructEventsAPIRequestURL("media_info/status");
}

// Waits, then sends one status request; repeating it is up to the caller. An interval of 0 still
// goes through dispatchAfter, so the completion does not run inside this call.
void KZMediaAPIClient::pollMediaInfoStatusAfterInterval(int interval, double timeout, RequestCompletion completion) {
    // The wait holds the client weakly: a client let go with its device and poller sends nothing more.
    std::weak_ptr<KZMediaAPIClient> weakSelf = std::static_pointer_cast<KZMediaAPIClient>(shared_from_this());
    dispatchAfter(interval, dispatchQueue_, [weakSelf, timeout, completion] {
        auto self = weakSelf.lock();
        // The completion is not called in this case, so nothing may depend on it once the client
        // has been released.
        if (!self) return;
        // The cloud asks for no time-out of its own (-1): the platform's default applies.
        NSMutableURLRequest request(self->pollURL(), NSURLRequestUseProtocolCachePolicy,
                                    timeout > 0 ? timeout : kPlatformDefaultTimeout);
        applyHeadersToRequest(request, self->hubDevice());
        // Checked after the wait, since the application may have left the foreground meanwhile.
        // The completion then gets neither an answer nor an error, and its receiver has to read
        // that as a poll that failed.
        if (UIApplication::sharedApplication()->applicationState() != UIApplicationState::Active) {
            if (completion) completion(NSURL(), std::nullopt, nullptr, {});
            return;
        }
        self->hubRequest(
            request, self->dispatchQueue_,
            [completion](const NSURLRequest& sent, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                         const NSData& data) {
                std::optional<KZMediaAPIResponse> answer;
                // Any HTTP status counts as an answer here, 500 included; judging it is left to
                // the receiver. The answer stays empty only when no response arrived.
                if (response) {
                    answer = KZMediaAPIResponse{response->statusCode(), {}, data};
                    for (const auto& [name, value] : response->allHeaderFields()) answer->headers[name] = value;
                }
                if (completion) completion(sent.URL(), answer, error, data);
            },
            "Poll request.");
    });
}

// The cloud device's library synchronisation: listings page by page into the media library, the
// refresh decision of status polls, and playback positions sent back to the service.

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceListingPages.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIPoller.h"
#include "platform/dispatch/queue.h"

// Lists at once on a finished connection, otherwise connects and lists from the callback. Only
// KZDeviceRefresh_Force asks for a full listing; other options ask for changes.
void KZCloudDevice::beginRefreshWithOptions(int option) {
    const int current = state();
    if (current == KZDeviceState_Reachable) return;
    const bool full = option == KZDeviceRefresh_Force;
    // The connected state alone is not enough: while isConnecting_ is set, the request goes
    // through connectWithOptions and waits for its answer.
    if (current == KZDeviceState_Connected && !isConnecting_) return reconcileHub(full);
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    connectWithOptions({}, [weakSelf, full](const std::shared_ptr<KZDevice>& device, const NSErrorPtr& error) {
        auto cloud = weakSelf.lock();
        if (!cloud) return;
        if (!error && device && device->state() == KZDeviceState_Connected) return cloud->reconcileHub(full);
        // No listing will follow, so the poller has to learn that its last answer was not acted
        // on.
        cloud->forgetUnlistedPollAnswer();
    });
}

// The group is ignored; the whole device is refreshed.
void KZCloudDevice::beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>&, int option) {
    beginRefreshWithOptions(option);
}

// Starts a chain of pages. listingRuns_ stays set until finishListing, so every way out of a chain
// has to pass through there or later refreshes would only queue.
void KZCloudDevice::reconcileHub(bool full) {
    if (listingRuns_) {
        // One listing at a time; the one asked for meanwhile follows, full winning over changes.
        pendingListingFull_ = pendingListingFull_.value_or(false) || full;
        return;
    }
    auto client = mediaAPIClient();
    if (!client) return;
    listingRuns_ = true;
    // Kept before the first page replaces it. Later pages ask from this stamp, and a chain that
    // fails after its first page puts it back.
    listingSince_ = client->contentModDateOnLastRetrieval();
    gatheredItems_.clear();
    gatheredGroups_.clear();
    retrieveItemCount(KZApplicationSettings::sharedInstance()->hubDevicesContentFetchItemCount(), 0, !full);
}

void KZCloudDevice::retrieveItemCount(unsigned count, unsigned startIndex, bool onlyModifiedContent) {
    auto client = mediaAPIClient();
    // Ends the chain properly when the client is gone between pages; a bare return would leave
    // listingRuns_ set.
    if (!client) return finishListing();
    isRefreshing_ = true;
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    auto completion = [weakSelf, count, startIndex, onlyModifiedContent](const std::shared_ptr<KZHubContentResult>& result,
                                                                         const NSErrorPtr& error) {
        // Pages are handled on the main queue, and the device is held weakly so that a pending
        // request does not keep it alive.
        DispatchQueue::main()->async([weakSelf, result, error, count, startIndex, onlyModifiedContent] {
            if (auto device = weakSelf.lock()) device->handlePage(result, error, count, startIndex, onlyModifiedContent);
        });
    };
    if (startIndex == 0) {
        client->retrieveHubContent(completion, onlyModifiedContent, startIndex, count);
        return;
    }
    // Later pages of a chain ask for the same changes as its first page: since the stamp the chain began
    // with (the first page has already stored the new one).
    client->downloadAndParseHubContent(completion, onlyModifiedContent ? listingSince_ : Value(), Value(), startIndex, count);
}

void KZCloudDevice::handlePage(const std::shared_ptr<KZHubContentResult>& result, const NSErrorPtr& error, unsigned count,
                               unsigned start, bool onlyModifiedContent) {
    if (error || !result) {
        // Only a request for changes that is answered with 400 is retried as a full listing. A
        // full listing refused the same way is not, which prevents an endless loop.
        const bool refused = error && error->code() == 400 && onlyModifiedContent;
        // A failed chain reconciles nothing of what it gathered, and the status poll asks again for what
        // it did not list. Its first page stored the new stamp already: the chain's own stamp goes back,
        // so that the next listing asks for every change this one missed.
        if (start > 0) {
            if (auto client = mediaAPIClient()) client->setContentModDateOnLastRetrieval(listingSince_);
        }
        // The stamp is restored before this call because it may start a queued listing, which
        // reads the stamp at once. The forced refresh comes after it, since a chain still marked
        // as running would merely queue it.
        finishListing();
        if (mediaAPIPoller_) mediaAPIPoller_->listingForLastAnswerFailed();
        if (refused) beginRefreshWithOptions(KZDeviceRefresh_Force);
        return;
    }
    // The answer decides, not the request. Changes are applied page by page, but full pages are
    // gathered to the end because one page cannot show what the others hold.
    const bool differential = result->isResultOfDiffRequest.boolValue();
    if (differential) {
        reconcilePage(*result);
    } else {
        listingGatherPage(gatheredItems_, gatheredGroups_, *result);
    }
    const std::int64_t listed = listingIntegerOr(result->count, 0);
    const std::int64_t total = listingIntegerOr(result->total, 0);
    // Advances by what arrived, not by what was asked. Starting at 200 with 50 listed of 250 gives
    // 250, and the chain ends; a missing count reads as 0 and ends it too.
    const std::int64_t next = static_cast<std::int64_t>(start) + listed;
    // Pages follow until the total is reached or a page brings nothing.
    if (listed > 0 && next < total) {
        retrieveItemCount(count, static_cast<unsigned>(next), onlyModifiedContent);
        return;
    }
    if (!differential) {
        if (auto library = mediaLibrary()) listingReconcileGathered(*library, identifier(), gatheredItems_, gatheredGroups_);
    }
    // Must come first: the check that follows does nothing while a listing runs. If a queued
    // listing starts here, that one settles the poll answer instead.
    finishListing();
    forgetUnlistedPollAnswer();
}

// Tells the poller when the last listing did not reach the polled stamp. Polled 120 against listed
// 100 is reported; 120 against 120 is not.
void KZCloudDevice::forgetUnlistedPollAnswer() {
    auto client = mediaAPIClient();
    if (!mediaAPIPoller_ || !client || !polledStamp_.isNumber() || listingRuns_) return;
    const Value listed = client->contentModDateOnLastRetrieval();
    if (listed.isNumber() && static_cast<std::uint64_t>(polledStamp_.integerValue()) <= static_cast<std::uint64_t>(listed.integerValue()))
        return;
    mediaAPIPoller_->listingForLastAnswerFailed();
}

// Falls back to the gathered reconcile when the changes were not taken, but leaves an empty page
// alone, so it is not passed on as a listing of nothing.
void KZCloudDevice::reconcilePage(const KZHubContentResult& result) {
    auto library = mediaLibrary();
    if (!library) return;
    if (listingReconcileChanges(*library, result)) return;
    if (!result.mediaItems.empty() || !result.mediaItemGroups.empty())
        listingReconcileGathered(*library, identifier(), result.mediaItems, result.mediaItemGroups);
}

void KZCloudDevice::finishListing() {
    listingRuns_ = false;
    isRefreshing_ = false;
    gatheredItems_.clear();
    gatheredGroups_.clear();
    if (!pendingListingFull_) return;
    const bool full = *pendingListingFull_;
    // Cleared before the follow-up starts, so that the follow-up's own end does not run it again.
    // If the device is no longer connected, the queued listing is dropped.
    pendingListingFull_.reset();
    if (state() == KZDeviceState_Connected) reconcileHub(full);
}

void KZCloudDevice::decideContentRefreshForStatus(const Value& status) {
    if (!KZApplicationSettings::sharedInstance()->readBoolForKey("consultCloudTimestampBeforeReconcile")) {
        beginRefreshWithOptions(KZDeviceRefresh_Force);
        return;
    }
    Value stamp = status["mod_date"];
    const Value& devices = status["devices_mod_date"];
    // Takes the later of the two stamps: 100 and 120 give 120. Without a numeric mod_date the
    // devices' stamp stands in, and with neither nothing is refreshed.
    if (!stamp.isNumber() || (devices.isNumber() && stamp.integerValue() < devices.integerValue())) stamp = devices;
    if (!stamp.isNumber()) return;
    auto client = mediaAPIClient();
    if (!client) return;
    const Value last = client->contentModDateOnLastRetrieval();
    // An equal or older stamp means nothing new. Without a stored stamp the refresh goes ahead.
    if (last && static_cast<std::uint64_t>(stamp.integerValue()) <= static_cast<std::uint64_t>(last.integerValue())) return;
    // Both stamps are set before the refresh because on a connected device the listing can begin
    // inside that call.
    polledStamp_ = stamp;
    client->setTimestampJustAcquiredByPollToBeUsedForContentRefresh(stamp);
    beginRefreshWithOptions(KZDeviceRefresh_Hint);
}

void KZCloudDevice::handleLibraryChangedNotification(const NSNotification& notification) {
    auto client = mediaAPIClient();
    if (!client) return;
    for (const auto& item : updatedMediaItemsFromNotification(&notification, identifier(), kLastPlayedPositionChangeBit, true)) {
        // Bit 4 alone, as in 4 or 6, keeps the position local; 5 also has bit 1 and is sent, as is
        // 2.
        const std::int64_t share = item->shareState();
        // Items only shared to the user keep their position on the phone.
        if ((share & 4) == 0 || (share & 1) != 0) client->putResumeOffset(item, [](bool, const NSErrorPtr&) {});
    }
}

// Copies every property of the given item onto the first saved match and saves once afterwards. If
// the library has no match, nothing is added.
void KZCloudDevice::updatePropertiesOfSavedItemFromUpdatedItem(const std::shared_ptr<KZMediaItem>& item) {
    auto library = mediaLibrary();
    if (!library || !item) return;
    library->executeQuery(KZMediaQuery::queryForItemWithPersistentId(item->persistentId().stringValue(), identifier()),
                          [library, item](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr&) {
                              if (!results || results->empty()) return;
                              const KZMediaEntityPtr& saved = results->front();
                              item->enumerateValueForAllPropertiesUsingBlock(
                                  [&saved](const std::string& key, const Value& value, bool&) { saved->setValue(value, key); });
                              library->saveWithCompletion([](const NSErrorPtr&) {});
                          });
}

// Results of the share manager's channels: recording them in the batch table, completing batches and
// telling the user, and the device notifications they arrive with.

#include <algorithm>
#include <set>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZCloudErrorHelper.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZTwitterDevice.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/FacebookManager/KZItemDataPersistentStore.h"
#include "app/FacebookManager/KZShareManager.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/property_list.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_local_notification.h"

namespace {

// A null pointer counts as not connected, and so does a device in another state, such as
// Disconnected or Unreachable.
bool shareDeviceConnected(const KZDevicePtr& device) { return device && device->state() == KZDeviceState_Connected; }

// What a property list can hold of an error: its domain, code and description.
Value storableError(const NSErrorPtr& error) {
    // The batch table is saved as a binary property list, which cannot hold an NSError object, so
    // the error is reduced to two strings and a number. showCompletionOfBatch later rebuilds an
    // error from the domain and code alone; the description is kept for readers of the entry.
    return Value(ValueDictionary{{KZShareManagerErrorDomainKey, error->domain()},
                                 {KZShareManagerErrorCodeKey, Value(error->code())},
                                 {KZShareManagerErrorDescriptionKey, error->localizedDescription()}});
}

// Takes a string or a URL value. Empty text and other kinds of value give nullopt, so a blank
// identifier, message or link is treated the same as an absent one by the handlers below.
std::optional<std::string> textOf(const Value& value) {
    if (value.isString() || value.isURL()) {
        std::string text = value.stringValue();
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

}  // namespace

void KZShareManager::startListeningToShareNotifications() {
    // A second call must do nothing: registering the observers again would run each handler twice
    // for one notification.
    if (listening_) return;
    listening_ = true;
    // The observer blocks hold the manager weakly, so being registered does not keep it alive.
    // Each block locks the pointer for the length of the handler call and does nothing once the
    // manager is gone.
    std::weak_ptr<KZShareManager> weakSelf = self();
    auto& center = NSNotificationCenter::defaultCenter();
    auto observe = [&](const char* name, void (KZShareManager::*handler)(const NSNotification&)) {
        // The empty object argument leaves the sender open, so a handler can be called for a
        // notification of the right name from another object. That is why each handler starts with
        // isCloudSender or isFacebookSender.
        center.addObserver(this, name, Value(), [weakSelf, handler](const NSNotification& notification) {
            if (auto manager = weakSelf.lock()) ((*manager).*handler)(notification);
        });
    };
    observe(KZCloudDeviceItemShareFailed, &KZShareManager::cloudShareNotificationReceived);
    observe(KZCloudDeviceItemShareFinished, &KZShareManager::cloudShareNotificationReceived);
    observe(KZCloudDeviceItemShareURLRetrievalFailed, &KZShareManager::shareURLResolvingFailedWithNotification);
    observe(KZCloudDeviceItemShareURLRetrievalFinished, &KZShareManager::shareURLResolvingFinishedWithNotification);
    observe(KZFacebookUploadFailedNotification, &KZShareManager::facebookUploadNotificationReceived);
    observe(KZFacebookUploadFinishedNotification, &KZShareManager::facebookUploadNotificationReceived);
}

bool KZShareManager::isCloudSender(const NSNotification& notification) const {
    auto cloud = KZDeviceManager::deviceManager()->cloudDevice();
    // Compares identity with the cloud device that the device manager holds now. With no cloud
    // device nothing matches, so a notification without a sender cannot pass as one from a missing
    // device.
    return cloud && notification.object.asObject() == std::static_pointer_cast<NSObject>(cloud);
}

bool KZShareManager::isFacebookSender(const NSNotification& notification) const {
    auto sender = notification.object.asObject();
    if (!sender) return false;
    auto facebook = KZDeviceManager::deviceManager()->facebookDevice();
    auto manager = KZFacebookManager::sharedManager();
    auto transfers = KZDeviceMediaTransferManager::sharedManager();
    // Three objects are accepted as the source of an upload result: the Facebook device, the
    // Facebook manager and the media transfer manager. One match is enough, and a missing one is
    // passed over.
    return (facebook && sender == std::static_pointer_cast<NSObject>(facebook)) ||
           (manager && sender == std::static_pointer_cast<NSObject>(manager)) ||
           (transfers && sender == std::static_pointer_cast<NSObject>(transfers));
}

void KZShareManager::cloudShareNotificationReceived(const NSNotification& notification) {
    if (!isCloudSender(notification)) return;
    const auto& info = notification.userInfo;
    auto at = [&](const char* key) { auto found = info.find(key); return found != info.end() ? found->second : Value(); };
    // A cloud share that is not to be announced to the user stops here, so its entry keeps the
    // state it had and the batch stays open.
    if (!at(KZCloudDeviceShareShouldNotifyUserKey).boolValue()) return;
    auto item = at(KZCloudDeviceSharedItemKey).asObjectOf<KZMediaItem>();
    if (!item) return;
    auto failure = at(KZCloudDeviceSharedErrorKey).asObjectOf<NSError>();
    // An error in the notification decides between failed and finished, whichever of the two
    // notification names arrived. No item identifier is passed, so setResultState looks it up from
    // the item and the mail destination.
    setResultState(failure ? KZShareManagerSharingItemShareStateFailed : KZShareManagerSharingItemShareStateFinished, item,
                   KZShareDestinationEmail, failure, std::nullopt, textOf(at(KZCloudDeviceSharedNotificationIdentifierKey)),
                   std::nullopt);
}

// A cloud link has arrived for an item. The shares waiting for it were stored as records, which
// are taken out of the store for the link's network. The two link channels are finished by the
// link itself, while Facebook and Twitter still have to post it and report their result from a
// callback. Several requests may wait for the same item, hence a loop over the records.
void KZShareManager::shareURLResolvingFinishedWithNotification(const NSNotification& notification) {
    if (!isCloudSender(notification)) return;
    const auto& info = notification.userInfo;
    auto at = [&](const char* key) { auto found = info.find(key); return found != info.end() ? found->second : Value(); };
    auto item = at(KZCloudDeviceSharedItemKey).asObjectOf<KZMediaItem>();
    if (!item) return;
    const auto link = textOf(at(KZCloudDeviceSharedURLKey));
    const NSURL url = link ? NSURL::URLWithString(*link) : NSURL();
    const auto batchIdentifier = textOf(at(KZCloudDeviceSharedNotificationIdentifierKey));
    const int network = static_cast<int>(at(KZCloudDeviceSharedNetworkKey).integerValue());
    // The posting callbacks below capture this strong reference, so the manager lives until
    // Facebook or Twitter has answered and the result is recorded.
    auto manager = self();
    // Returns a copy, because the callbacks use the tracking data after the loop over the records
    // may have ended. A record without such a dictionary gives an empty one.
    auto trackingOf = [](const Value& record) {
        const auto* tracking = record[KZShareManagerShareItemTrackingInfoKey].asDictionary();
        return tracking ? *tracking : ValueDictionary{};
    };
    if (network == KZCloudShareNetworkSMS || network == KZCloudShareNetworkLink) {
        const unsigned destination = network == KZCloudShareNetworkSMS ? KZShareDestinationTextMessageLink : KZShareDestinationPublicLink;
        for (const Value& record : pendingPublicShares_->fetchAndRemoveDataForMediaItem(item)) {
            reportEndShareOfItem(item, 5, 1, trackingOf(record));
            // This is the one branch that stores the link in the entry. showCompletionOfBatch
            // reads it from there and hands it to the request's completion block. The identifier
            // from the record picks the entry, so none is looked up from the item.
            setResultState(KZShareManagerSharingItemShareStateFinished, item, destination, nullptr, link, batchIdentifier,
                           record[KZShareManagerShareItemIdKey].stringValue());
        }
    } else if (network == KZCloudShareNetworkFacebook) {
        for (const Value& record : pendingFacebookShares_->fetchAndRemoveDataForMediaItem(item)) {
            const std::string identifier = record[KZShareManagerShareItemIdKey].stringValue();
            // The connection is checked when the link arrives, since the device may have gone away
            // after the share was requested.
            if (!shareDeviceConnected(KZDeviceManager::deviceManager()->facebookDevice())) {
                setResultState(KZShareManagerSharingItemShareStateFailed, item, KZShareDestinationFacebook,
                               error("Facebook device not connected"), std::nullopt, batchIdentifier, identifier);
                // The record has already been removed from the store, so the failed result just
                // above is needed: without it nothing would be left to settle the entry, and its
                // batch would stay pending.
                continue;
            }
            const ValueDictionary tracking = trackingOf(record);
            shareURLOnFacebook(url, textOf(record[KZShareManagerShareItemMessageKey]),
                               static_cast<unsigned>(record[KZShareManagerShareItemPolicyKey].integerValue()),
                               [manager, item, tracking, batchIdentifier, identifier](const NSErrorPtr& failure) {
                                   reportEndShareOfItem(item, 2, failure ? 2 : 1, tracking);
                                   manager->setResultState(failure ? KZShareManagerSharingItemShareStateFailed
                                                                   : KZShareManagerSharingItemShareStateFinished,
                                                           item, KZShareDestinationFacebook, failure, std::nullopt,
                                                           batchIdentifier, identifier);
                               });
        }
    } else if (network == KZCloudShareNetworkTwitter) {
        for (const Value& record : pendingTwitterShares_->fetchAndRemoveDataForMediaItem(item)) {
            const std::string identifier = record[KZShareManagerShareItemIdKey].stringValue();
            // The cast gives null when there is no Twitter device or it is of another type.
            // shareDeviceConnected turns both into the same "not connected" failure, so the
            // pointer can be used after the check.
            auto twitter = std::dynamic_pointer_cast<KZTwitterDevice>(KZDeviceManager::deviceManager()->twitterDevice());
            if (!shareDeviceConnected(twitter)) {
                setResultState(KZShareManagerSharingItemShareStateFailed, item, KZShareDestinationTwitter,
                               error("Twitter device not connected"), std::nullopt, batchIdentifier, identifier);
                continue;
            }
            const ValueDictionary tracking = trackingOf(record);
            twitter->shareURL(url, textOf(record[KZShareManagerShareItemMessageKey]).value_or(""),
                              [manager, item, tracking, batchIdentifier, identifier](const NSErrorPtr& failure) {
                                  reportEndShareOfItem(item, 3, failure ? 3 : 1, tracking);
                                  manager->setResultState(failure ? KZShareManagerSharingItemShareStateFailed
                                                                  : KZShareManagerSharingItemShareStateFinished,
                                                          item, KZShareDestinationTwitter, failure, std::nullopt,
                                                          batchIdentifier, identifier);
                              });
        }
    }
}

void KZShareManager::shareURLResolvingFailedWithNotification(const NSNotification& notification) {
    if (!isCloudSender(notification)) return;
    const auto& info = notification.userInfo;
    auto at = [&](const char* key) { auto found = info.find(key); return found != info.end() ? found->second : Value(); };
    auto item = at(KZCloudDeviceSharedItemKey).asObjectOf<KZMediaItem>();
    if (!item) return;
    auto failure = at(KZCloudDeviceSharedErrorKey).asObjectOf<NSError>();
    // An entry recorded as failed should carry an error for the completion message to look at, so
    // one is made when the notification brings none.
    if (!failure) failure = error("No share link");
    const auto batchIdentifier = textOf(at(KZCloudDeviceSharedNotificationIdentifierKey));
    std::shared_ptr<KZItemDataPersistentStore> store;
    unsigned destination = 0;
    // Picks the record store and the destination for the network. Text message and plain link
    // requests wait in the same store. An unlisted network must return here, because store would
    // still be null at the loop below.
    switch (at(KZCloudDeviceSharedNetworkKey).integerValue()) {
    case KZCloudShareNetworkFacebook: store = pendingFacebookShares_, destination = KZShareDestinationFacebook; break;
    case KZCloudShareNetworkTwitter: store = pendingTwitterShares_, destination = KZShareDestinationTwitter; break;
    case KZCloudShareNetworkSMS: store = pendingPublicShares_, destination = KZShareDestinationTextMessageLink; break;
    case KZCloudShareNetworkLink: store = pendingPublicShares_, destination = KZShareDestinationPublicLink; break;
    default: return;
    }
    // The records are removed as they are read, so a repeated failure notification for the item
    // finds none of them and changes nothing.
    for (const Value& record : store->fetchAndRemoveDataForMediaItem(item)) {
        setResultState(KZShareManagerSharingItemShareStateFailed, item, destination, failure, std::nullopt, batchIdentifier,
                       record[KZShareManagerShareItemIdKey].stringValue());
    }
}

void KZShareManager::facebookUploadNotificationReceived(const NSNotification& notification) {
    if (!isFacebookSender(notification)) return;
    const auto& info = notification.userInfo;
    auto found = info.find(KZFacebookUploadItemKey);
    auto item = found != info.end() ? found->second.asObjectOf<KZMediaItem>() : nullptr;
    if (!item) return;
    auto failed = info.find(KZFacebookUploadErrorKey);
    auto failure = failed != info.end() ? failed->second.asObjectOf<NSError>() : nullptr;
    // A failed notification without an error object still has to count as a failure. The reverse
    // holds too: a finished notification that carries an error is recorded as failed.
    if (!failure && notification.name == KZFacebookUploadFailedNotification) failure = error("Facebook upload failed");
    // The notification names neither a batch nor an entry. The identifier is therefore looked up
    // from the item and the destination, and recordResult searches the whole table for it.
    setResultState(failure ? KZShareManagerSharingItemShareStateFailed : KZShareManagerSharingItemShareStateFinished, item,
                   KZShareDestinationFacebook, failure, std::nullopt, std::nullopt, std::nullopt);
}

// ---- The batch table ----

void KZShareManager::setResultState(const std::string& state, const std::shared_ptr<KZMediaItem>& item, unsigned destination,
                                    const NSErrorPtr& error, const std::optional<std::string>& publicShareURL,
                                    const std::optional<std::string>& batchIdentifier,
                                    const std::optional<std::string>& itemIdentifierOverride) {
    // The identifier is settled here, on the caller's queue, and the item is not captured by the
    // block. The share queue thus works with strings and the error and never reads the media item.
    const std::optional<std::string> identifier =
        itemIdentifierOverride ? itemIdentifierOverride : knownIdentifierFor(item, destination);
    auto manager = self();
    // The table is changed on the serial queue, so results that arrive together from different
    // devices are applied one after another, and the last one to complete a batch sees the earlier
    // ones.
    serialShareDispatchQueue_->async([manager, state, identifier, error, publicShareURL, batchIdentifier] {
        manager->recordResult(state, identifier.value_or(""), error, publicShareURL, batchIdentifier);
    });
}

void KZShareManager::recordResult(const std::string& state, const std::string& identifier, const NSErrorPtr& error,
                                  const std::optional<std::string>& publicShareURL,
                                  const std::optional<std::string>& batchIdentifier) {
    // Returns a pointer into the table itself, so that the caller can change the entry in place.
    // It stays valid only until the batch is erased or the table is replaced, and must not be kept
    // beyond this call.
    auto holds = [&](Value& batch) -> Value* {
        auto* entries = batch.asDictionary() ? (*batch.asDictionary())[KZShareManagerShareStatusDictKey].asDictionary() : nullptr;
        if (!entries) return nullptr;
        auto found = entries->find(identifier);
        return found != entries->end() && found->second.isDictionary() ? &found->second : nullptr;
    };
    std::string batchKey;
    Value* entry = nullptr;
    // A result without an identifier belongs to no entry. It skips the search, leaves the batches
    // as they are and goes on to the save.
    if (!identifier.empty()) {
        // The batch named by the notification is tried first, as the same item identifier can
        // occur in more than one batch. The name is only a hint: when that batch is gone or lacks
        // the entry, the loop below takes the first batch that has it.
        if (batchIdentifier) {
            auto found = sharesInProgress_.find(*batchIdentifier);
            if (found != sharesInProgress_.end() && (entry = holds(found->second))) batchKey = found->first;
        }
        // A record's batch may be another than the notification names (several requests for one item).
        for (auto it = sharesInProgress_.begin(); !entry && it != sharesInProgress_.end(); ++it) {
            if ((entry = holds(it->second))) batchKey = it->first;
        }
    }
    if (entry) {
        auto& fields = *entry->asDictionary();
        fields[KZShareManagerSharingItemShareStateKey] = state;
        if (error) fields[KZShareManagerSharingItemShareErrorKey] = storableError(error);
        if (publicShareURL) fields[KZShareManagerSharingItemPublicURLKey] = *publicShareURL;
        Value& batch = sharesInProgress_[batchKey];
        // With entries Finished and Pending the batch stays in the table. Once the second becomes
        // Failed, nothing is pending and the batch is announced.
        if (isBatchComplete(batch)) {
            // The announcement has to come before the erase, because batch refers to the value
            // inside the table.
            broadcastNotificationForCompletionOfBatch(batch);
            sharesInProgress_.erase(batchKey);
        }
    }
    // Saving after the erase also stores the removal, so a finished batch does not come back after
    // a restart.
    persistSharesInProgress();
}

bool KZShareManager::isBatchComplete(const Value& batch) {
    const auto* entries = batch[KZShareManagerShareStatusDictKey].asDictionary();
    // A value without a status dictionary is never complete, while an empty dictionary is, as it
    // holds no pending entry. Finished, failed and skipped entries all count as done.
    if (!entries) return false;
    for (const auto& [identifier, entry] : *entries) {
        if (entry[KZShareManagerSharingItemShareStateKey].stringValue() == KZShareManagerSharingItemShareStatePending) return false;
    }
    return true;
}

void KZShareManager::persistSharesInProgress() {
    // The table goes into the value to be serialised and comes back: no copy of every batch per result.
    NSErrorPtr failure;
    // The table is empty from here until it is moved back, so this must run on the share queue,
    // where other readers are kept waiting.
    Value table(std::move(sharesInProgress_));
    NSData data = NSPropertyListSerialization::dataWithPropertyList(table, NSPropertyListSerialization::Format::Binary, &failure);
    // Moved back before the error is looked at; returning first would lose the batches in
    // progress. When serialising fails, the copy stored earlier stays in the user defaults.
    sharesInProgress_ = std::move(*table.asDictionary());
    if (failure || data.empty()) return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(std::move(data)), KZShareManagerSharesInProgressStorageKey);
    defaults->synchronize();
}

ValueDictionary KZShareManager::sharesInProgress() const {
    ValueDictionary copy;
    // Waits for the queued results and copies the table between two of them. It must not be called
    // from a block on the share queue itself, since a synchronous call to the serial queue one is
    // running on never returns.
    serialShareDispatchQueue_->sync([&] { copy = sharesInProgress_; });
    return copy;
}

// ---- Completion ----

void KZShareManager::broadcastNotificationForCompletionOfBatch(const Value& batch) {
    ValueArray entries;
    if (const auto* table = batch[KZShareManagerShareStatusDictKey].asDictionary()) {
        for (const auto& [identifier, entry] : *table) entries.push_back(entry);
    }
    const auto requestIdentifier = textOf(batch[KZShareManagerSharingRequestIdentifierKey]);
    ValueDictionary userInfo{{KZShareManagerSharingItemArrayKey, Value(entries)}};
    if (requestIdentifier) userInfo[KZShareManagerSharingRequestIdentifierKey] = *requestIdentifier;
    auto manager = self();
    // The alert, the banner and the completion blocks belong on the main queue. The block captures
    // copies, because recordResult erases the batch as soon as this method returns.
    DispatchQueue::main()->async([manager, entries, requestIdentifier, userInfo] {
        manager->showCompletionOfBatch(entries, requestIdentifier, userInfo);
    });
}

// Expects a single destination or the literal 0xFFFF. Another combination gives empty text: 3,
// which is mail and Facebook together, falls to the default. Callers with several destinations ask
// for one name at a time.
std::string KZShareManager::deviceNamesStringFromDestinationKeys(unsigned destination) {
    switch (destination) {
    case KZShareDestinationEmail: return NSLocalizedString("SHAREMANAGER_DESTINATION_DEVICE_MAIL");
    case KZShareDestinationFacebook: return NSLocalizedString("SH_FACEBOOK");
    case KZShareDestinationTwitter: return NSLocalizedString("SH_TWITTER");
    case KZShareDestinationPublicLink: return NSLocalizedString("SH_SHARE_LINK");
    case KZShareDestinationTextMessageLink: return NSLocalizedString("SH_MESSAGE");
    case 0xFFFF:
        return KZStringWithFormat("%@%@ %@%@ %@", {NSLocalizedString("SHAREMANAGER_DESTINATION_DEVICE_MAIL"),
                                                   NSLocalizedString("SH_COMMA"), NSLocalizedString("SH_FACEBOOK"),
                                                   NSLocalizedString("SH_COMMA"), NSLocalizedString("SH_TWITTER")});
    default: return "";
    }
}

// Runs on the main queue with copies of the entries. It first counts the results, then shows a
// banner or an alert, then calls the request's completion block and last posts the finished
// notification.
void KZShareManager::showCompletionOfBatch(const ValueArray& entries, const std::optional<std::string>& requestIdentifier,
                                           const ValueDictionary& userInfo) {
    std::set<unsigned> failedDestinations;
    std::set<std::string> finishedItems;
    int failures = 0, successes = 0;
    unsigned destinations = 0;
    std::string lastFailedTitle, lastFinishedTitle;
    std::optional<std::string> publicLink;
    // Whether every failure was the cloud not answering at all.
    bool cloudUnreachable = true;
    for (const Value& entry : entries) {
        const std::string state = entry[KZShareManagerSharingItemShareStateKey].stringValue();
        const unsigned destination = static_cast<unsigned>(entry[KZShareManagerSharingItemDestinationKey].integerValue());
        destinations |= destination;
        if (state == KZShareManagerSharingItemShareStateFailed) {
            failedDestinations.insert(destination);
            ++failures;
            lastFailedTitle = entry[KZShareManagerSharingItemTitleKey].stringValue();
            const Value& failure = entry[KZShareManagerSharingItemShareErrorKey];
            // One failure of another kind turns this off for the whole batch. A connection error
            // together with a refused share therefore keeps the share's own message.
            cloudUnreachable = cloudUnreachable && KZCloudErrorHelper::isServiceUnreachableError(NSError::errorWithDomain(
                                                       failure[KZShareManagerErrorDomainKey].stringValue(),
                                                       failure[KZShareManagerErrorCodeKey].integerValue()));
        } else if (state == KZShareManagerSharingItemShareStateFinished) {
            lastFinishedTitle = entry[KZShareManagerSharingItemTitleKey].stringValue();
            const std::string persistentID = entry[KZShareManagerSharingItemIdentifierKey].stringValue();
            // An item counts as one success however many channels it went through, so mail and
            // Facebook for one video give 1 and the single-item text. Items without a persistent
            // identifier cannot be told apart and are counted per entry.
            if (persistentID.empty() || finishedItems.insert(persistentID).second) ++successes;
        }
        if (auto link = textOf(entry[KZShareManagerSharingItemPublicURLKey])) publicLink = link;
    }
    const bool linkChannels = destinations & (KZShareDestinationPublicLink | KZShareDestinationTextMessageLink);
    if (failures == 0) {
        const std::string message = successes == 1
                                        ? KZLocalizedFormat("SHAREMANAGER_SUCCESSFUL_SHARE_SINGLE", {lastFinishedTitle})
                                        : KZLocalizedFormat("SHAREMANAGER_SUCCESSFUL_SHARE_MULTI", {Value(successes)});
        // Link requests get no success banner; their link reaches the requester through the
        // completion block.
        if (!linkChannels) KZNotificationManager::showNotificationWithMessage(message);
    } else {
        std::string names;
        // The set keeps each destination once and in ascending order, so failures on 4 and 1 are
        // listed as mail, then Twitter.
        for (unsigned destination : failedDestinations) {
            const std::string name = deviceNamesStringFromDestinationKeys(destination);
            names = names.empty() ? name : KZStringWithFormat("%@ %@", {names + NSLocalizedString("SH_COMMA"), name});
        }
        std::string message = failures == 1 ? KZLocalizedFormat("SHAREMANAGER_FAILED_SHARE_SINGLE", {lastFailedTitle, names})
                                            : KZLocalizedFormat("SHAREMANAGER_FAILED_SHARE_MULTI", {Value(failures), names});
        // One link entry in the batch is enough to replace the failure text, whatever the count
        // chosen above. The unreachable-cloud text comes later and overrides this one.
        if (linkChannels) message = KZLocalizedFormat("SHAREMANAGER_FAILED_PUBLIC_SHARE_LINK", {lastFailedTitle});
        std::string title = NSLocalizedString("SHAREMANAGER_FAILED_SHARE_TITLE");
        if (cloudUnreachable) {
            // As the other screens say it when the cloud does not answer.
            title = NSLocalizedString("CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_TITLE");
            message = NSLocalizedString("CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_MESSAGE");
        }
        auto application = UIApplication::sharedApplication();
        // In the background, and if the user's setting allows it, the same text is also presented
        // as a local notification. The alert follows in either case.
        if (application->applicationState() == UIApplicationState::Background &&
            KZApplicationSettings::sharedInstance()->notifyWhenTransferInterrupted()) {
            auto notice = std::make_shared<UILocalNotification>();
            notice->setAlertBody(message);
            application->presentLocalNotificationNow(notice);
        }
        auto alert = std::make_shared<UIAlertView>(title, message,
                                                   std::weak_ptr<UIAlertViewDelegate>(), NSLocalizedString("SH_OK"),
                                                   std::vector<std::string>{});
        alert->show();
    }
    if (requestIdentifier) {
        auto found = std::find_if(shareCompletionBlocks_.begin(), shareCompletionBlocks_.end(),
                                  [&](const auto& entry) { return entry.first == *requestIdentifier; });
        if (found != shareCompletionBlocks_.end()) {
            // The block is moved out and its entry erased before the call. It runs at most once,
            // and a block that changes the list of blocks cannot invalidate the iterator in use
            // here.
            CompletionBlock handler = std::move(found->second);
            shareCompletionBlocks_.erase(found);
            if (handler) handler(publicLink);
        }
    }
    NSNotificationCenter::defaultCenter().postNotificationName(KZShareManagerSharingFinishedNotification,
                                                               Value(std::static_pointer_cast<NSObject>(self())), userInfo);
}

void KZShareManager::completeEmptyBatch(const std::optional<std::string>& requestIdentifier) {
    // A request without any of the five channels completes at once, with an error and no link.
    ValueDictionary userInfo{{KZShareManagerSharingItemArrayKey, Value(ValueArray{})},
                             {KZShareManagerSharingItemShareErrorKey, storableError(error("No share destination"))}};
    // No entry was recorded, so there is no batch to complete: the block is called directly with
    // no link, and the finished notification carries an empty item array plus the error.
    if (requestIdentifier) {
        userInfo[KZShareManagerSharingRequestIdentifierKey] = *requestIdentifier;
        auto found = std::find_if(shareCompletionBlocks_.begin(), shareCompletionBlocks_.end(),
                                  [&](const auto& entry) { return entry.first == *requestIdentifier; });
        if (found != shareCompletionBlocks_.end()) {
            CompletionBlock handler = std::move(found->second);
            shareCompletionBlocks_.erase(found);
            if (handler) handler(std::nullopt);
        }
    }
    NSNotificationCenter::defaultCenter().postNotificationName(KZShareManagerSharingFinishedNotification,
                                                               Value(std::static_pointer_cast<NSObject>(self())), userInfo);
}

void KZShareManager::reportEndShareOfItem(const std::shared_ptr<KZMediaItem>& item, int mode, int status,
                                          const ValueDictionary& trackingInfo) {
    auto context = trackingInfo.find(KZDeviceTrackingUIContextInfoKey);
    auto trigger = trackingInfo.find(KZDeviceTrackingTriggerKey);
    std::optional<ValueDictionary> uiContext;
    // The screen context is passed on only if it is a dictionary; otherwise the tracker gets
    // nullopt. A missing trigger is reported as 0.
    if (context != trackingInfo.end() && context->second.isDictionary()) uiContext = *context->second.asDictionary();
    KZEventTracker::sharedTracker()->reportShareOfMediaItem(
        item, uiContext, mode, trigger != trackingInfo.end() ? static_cast<unsigned>(trigger->second.integerValue()) : 0, status,
        0, true);
}

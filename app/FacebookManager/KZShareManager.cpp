// Starting share requests and routing every item and channel.

#include "app/FacebookManager/KZShareManager.h"

#include <algorithm>
#include <mutex>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareParticipant.h"
#include "app/Categories/KZLocale.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZMailerAPIClient.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/Device/KZTwitterDevice.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/FacebookManager/KZFacebookManagerKeys.h"
#include "app/FacebookManager/KZItemDataPersistentStore.h"
#include "app/FacebookManager/KZShareManagerRequest.h"
#include "platform/foundation/ns_date.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/property_list.h"

namespace {

// Guards shareManagerInstance in both the getter and the setter.
std::mutex shareManagerMutex;
std::shared_ptr<KZShareManager> shareManagerInstance;
// Guards anonymousIdentifiers_. It is never held while the other lookup method is called, since
// both take it themselves.
std::mutex shareAnonymousMutex;

// A copy on one of these device types has a link that can be shared without the cloud device.
constexpr unsigned kSharePublicPresenceMask = KZDeviceType_Facebook | KZDeviceType_Web;

bool shareConnected(const KZDevicePtr& device) { return device && device->state() == KZDeviceState_Connected; }

// Null when there is no cloud device and also when the device is of another class, so callers have
// one case to test.
std::shared_ptr<KZCloudDevice> shareCloudDevice() {
    return std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
}

bool shareItemOnCloud(const std::shared_ptr<KZMediaItem>& item) { return item->deviceTypeMask() & KZDeviceType_Cloud; }

}  // namespace

// The first call builds the manager with the lock held, so nothing in the constructor may call
// sharedInstance again: the mutex is not recursive and the thread would block on itself.
std::shared_ptr<KZShareManager> KZShareManager::sharedInstance() {
    std::lock_guard lock(shareManagerMutex);
    if (!shareManagerInstance) shareManagerInstance = std::make_shared<KZShareManager>();
    return shareManagerInstance;
}

// Passing null drops the held manager; the next sharedInstance call then builds a new one, which
// loads its state from the user defaults.
void KZShareManager::setSharedInstance(std::shared_ptr<KZShareManager> manager) {
    std::lock_guard lock(shareManagerMutex);
    shareManagerInstance = std::move(manager);
}

// Each kind of waiting share has a store with its own storage key, so fetching an item's Twitter
// records leaves its Facebook and public link records alone.
KZShareManager::KZShareManager()
    : pendingFacebookShares_(KZItemDataPersistentStore::initWithStorageKey(KZShareManagerPendingFacebookSharesStorageKey)),
      pendingTwitterShares_(KZItemDataPersistentStore::initWithStorageKey(KZShareManagerPendingTwitterSharesStorageKey)),
      pendingPublicShares_(KZItemDataPersistentStore::initWithStorageKey(KZShareManagerPendingPublicSharesStorageKey)),
      serialShareDispatchQueue_(DispatchQueue::create(KZDispatchQueueNameWithSuffix("share.queue"))) {
    // The table of running batches is stored as property list data, not as a dictionary. Missing
    // or unreadable data leaves sharesInProgress_ empty.
    Value stored = NSUserDefaults::standardUserDefaults()->dataForKey(KZShareManagerSharesInProgressStorageKey);
    if (const auto* data = stored.asData()) {
        Value table = NSPropertyListSerialization::propertyListWithData(*data);
        if (const auto* dictionary = table.asDictionary()) sharesInProgress_ = *dictionary;
    }
}

KZShareManager::~KZShareManager() {
    if (listening_) NSNotificationCenter::defaultCenter().removeObserver(this);
}

// One matching bit is enough: a web copy alone counts, and so does a Facebook copy alone. A null
// item has no presence.
bool KZShareManager::hasMediaItemPublicOnlinePresence(const std::shared_ptr<KZMediaItem>& item) {
    return item && (item->deviceTypeMask() & kSharePublicPresenceMask);
}

// Looks at public presence alone. An item with both a web and a cloud copy gives false here, while
// shareItem still sends it through the cloud. A null item gives true.
bool KZShareManager::shouldBeSharedViaCloud(const std::shared_ptr<KZMediaItem>& item) {
    return !hasMediaItemPublicOnlinePresence(item);
}

bool KZShareManager::isCloudAvailable() { return shareConnected(KZDeviceManager::deviceManager()->cloudDevice()); }

// Sharing can go ahead only with a manager, a login and the default write permissions together; if
// one of them is missing, authorization is needed.
bool KZShareManager::needsAuthorizationForFacebookSharing() const {
    auto manager = KZFacebookManager::sharedManager();
    return !(manager && manager->isLoggedIn() && manager->hasDefaultWritePermissions());
}

// Takes the place of the shared mailer client in shareMediaItemViaMailer; null goes back to the
// shared one.
void KZShareManager::setMailerClient(std::shared_ptr<KZMailerAPIClient> mailer) { mailer_ = std::move(mailer); }

// Errors made here all carry code 0, so only the domain and the message tell a caller what
// happened.
NSErrorPtr KZShareManager::error(const std::string& message) {
    return NSError::errorWithDomain(KZShareManagerErrorDomain, 0, {{NSLocalizedDescriptionKey, message}});
}

// A collection key "K" and destination 2 give "K__2", the same text for every request. No item or
// no collection key gives an empty string, which knownIdentifierFor takes as the sign to look
// among the anonymous items.
std::string KZShareManager::shareIdentifierForItem(const std::shared_ptr<KZMediaItem>& item, unsigned destination) {
    auto key = item ? item->uniqueKeyForCollection() : std::nullopt;
    return key ? *key + "__" + std::to_string(destination) : std::string();
}

// Only looks up and never creates: a collection key comes first, then the anonymous table, and
// nullopt means that the item has not been given an identifier yet.
std::optional<std::string> KZShareManager::knownIdentifierFor(const std::shared_ptr<KZMediaItem>& item,
                                                              unsigned destination) const {
    std::string identifier = shareIdentifierForItem(item, destination);
    if (!identifier.empty()) return identifier;
    std::lock_guard lock(shareAnonymousMutex);
    for (const auto& [known, base] : anonymousIdentifiers_) {
        // Items without a collection key are recognised by object, not by content. Locking the
        // weak pointer first keeps a new item at a reused address from being taken for one that is
        // gone.
        auto held = known.lock();
        if (held && held == item) return base + "__" + std::to_string(destination);
    }
    return std::nullopt;
}

std::string KZShareManager::identifierFor(const std::shared_ptr<KZMediaItem>& item, unsigned destination) {
    // The lookup takes and releases shareAnonymousMutex itself, so it has to be done before the
    // lock below.
    if (auto known = knownIdentifierFor(item, destination)) return *known;
    // An item without a collection key would collide with every other such item: it gets an
    // identifier of its own, which its entries keep.
    std::lock_guard lock(shareAnonymousMutex);
    // Entries of items that no longer exist are dropped whenever a new one is added, which keeps
    // the table from growing with dead items.
    std::erase_if(anonymousIdentifiers_, [](const auto& entry) { return entry.first.expired(); });
    const std::string base = "KZShareManagerItem-" + KZUniqueIdentifier::generateUUID();
    // Only the base is stored. The destination is appended on each call, so one item's identifiers
    // for several destinations share the same base.
    anonymousIdentifiers_.emplace_back(item, base);
    return base + "__" + std::to_string(destination);
}

// ---- Requests ----

void KZShareManager::shareMediaItems(const Items& items, const Recipients& recipients, const std::optional<std::string>& message,
                                     unsigned destinations, unsigned sharePolicy,
                                     const std::optional<std::string>& requestIdentifier, const ValueDictionary& trackingInfo) {
    // The recipients are recorded in the library on the side; the handler ignores an error, so a
    // failure there does not stop the share.
    if (!recipients.empty()) {
        if (auto library = KZMediaLibrary::sharedMediaLibrary())
            library->reconcileShareParticipants(recipients, NSDate::date(), [](const NSErrorPtr&) {});
    }
    auto request = std::make_shared<Request>();
    // Null items are dropped here, so the routes can use an item without testing it.
    for (const auto& item : items) {
        if (item) request->items.push_back(item);
    }
    request->recipients = recipients;
    request->message = message;
    request->destinations = destinations;
    request->sharePolicy = sharePolicy;
    request->requestIdentifier = requestIdentifier;
    request->trackingInfo = trackingInfo;
    // Counts the items that were kept: three items with one null among them give 2, and the group
    // indexes then run from 1 to 2.
    request->groupCount = static_cast<unsigned>(request->items.size());
    // The routes read this map with at(), which throws for a missing entry, so every item and
    // destination that runChannels can reach must be entered here. The raw pointers used as keys
    // stay valid because request->items owns the items.
    for (const auto& item : request->items) {
        for (unsigned destination : kShareDestinationOrder) {
            if (destinations & destination) request->identifiers[{item.get(), destination}] = identifierFor(item, destination);
        }
    }
    // New for each call, even when the caller repeats a requestIdentifier, so two batches of one
    // request never share a table entry.
    const std::string batchIdentifier = KZUniqueIdentifier::generateUUID();
    // The entries are read from the items here, on their store's queue; the share queue gets plain values.
    Value batch = createInitialShareDataForItems(*request);
    auto manager = self();
    serialShareDispatchQueue_->async([manager, request, batchIdentifier, batch = std::move(batch)]() mutable {
        // The batch is recorded and saved before runChannels is queued, so a channel that fails at
        // once already has its entry in the table.
        manager->sharesInProgress_[batchIdentifier] = std::move(batch);
        manager->persistSharesInProgress();
        // Empty when there are no items or when destinations holds no known bit. No channel would
        // ever report a result then, so the batch is removed again and its completion is reported
        // from here.
        if (request->identifiers.empty()) {
            manager->sharesInProgress_.erase(batchIdentifier);
            manager->persistSharesInProgress();
            DispatchQueue::main()->async([manager, request] { manager->completeEmptyBatch(request->requestIdentifier); });
            return;
        }
        // The devices live on the main thread: the channels start there; their results come back here.
        DispatchQueue::main()->async([manager, request, batchIdentifier] { manager->runChannels(request, batchIdentifier); });
    });
}

void KZShareManager::shareMediaItems(const Items& items, const Recipients& recipients, const std::optional<std::string>& message,
                                     unsigned destinations, unsigned sharePolicy, const std::string& requestIdentifier,
                                     const ValueDictionary& trackingInfo, CompletionBlock withCompletionBlock) {
    // Registered before the request starts, so even an empty batch finds its block. A second call
    // with the same identifier replaces the earlier block; a call without a block leaves it in
    // place.
    if (withCompletionBlock) {
        auto found = std::find_if(shareCompletionBlocks_.begin(), shareCompletionBlocks_.end(),
                                  [&](const auto& entry) { return entry.first == requestIdentifier; });
        if (found != shareCompletionBlocks_.end()) {
            found->second = std::move(withCompletionBlock);
        } else {
            shareCompletionBlocks_.emplace_back(requestIdentifier, std::move(withCompletionBlock));
        }
    }
    shareMediaItems(items, recipients, message, destinations, sharePolicy, std::optional<std::string>(requestIdentifier),
                    trackingInfo);
}

// Makes one entry per identifier: two items with two destinations give four entries. Items with
// the same collection key have the same identifier for a destination, so the later one overwrites
// the earlier entry.
Value KZShareManager::createInitialShareDataForItems(const Request& request) {
    ValueDictionary entries;
    for (unsigned destination : kShareDestinationOrder) {
        if (!(request.destinations & destination)) continue;
        for (const auto& item : request.items) {
            // Every entry starts as pending. The ids are copied in as plain strings, with an empty
            // one for a missing device id, so the entry can be saved and read without the item.
            ValueDictionary entry{{KZShareManagerSharingItemShareStateKey, KZShareManagerSharingItemShareStatePending},
                                  {KZShareManagerSharingItemIdentifierKey, item->persistentId().stringValue()},
                                  {KZShareManagerSharingItemDeviceIdKey, item->deviceId().value_or("")},
                                  {KZShareManagerSharingItemDestinationKey, Value(destination)}};
            if (auto title = item->title()) entry[KZShareManagerSharingItemTitleKey] = *title;
            entries[request.identifiers.at({item.get(), destination})] = Value(entry);
        }
    }
    ValueDictionary batch{{KZShareManagerShareStatusDictKey, Value(entries)}};
    // The key is absent, not empty, when the caller gave no identifier.
    if (request.requestIdentifier) batch[KZShareManagerSharingRequestIdentifierKey] = *request.requestIdentifier;
    return Value(std::move(batch));
}

KZShareManager::Items KZShareManager::mediaItemsSortedBySharePriority(const Items& items) {
    // Public items come first, then those in the cloud, then the rest. An item with both a web and
    // a cloud copy ranks as public.
    auto rank = [](const std::shared_ptr<KZMediaItem>& item) {
        if (hasMediaItemPublicOnlinePresence(item)) return 0;
        return shareItemOnCloud(item) ? 1 : 2;
    };
    Items sorted = items;
    // Only items of rank 2 are compared by duration; a stable sort keeps the caller's order among
    // the others. A local item of 60, a cloud item, a local item of 20 and a web item come out as
    // web, cloud, 20, 60.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
        const int rankA = rank(a), rankB = rank(b);
        if (rankA != rankB) return rankA < rankB;
        return rankA == 2 && a->playbackDuration() < b->playbackDuration();
    });
    return sorted;
}

void KZShareManager::runChannels(const std::shared_ptr<Request>& request, const std::string& batchIdentifier) {
    const Items sorted = mediaItemsSortedBySharePriority(request->items);
    // All channels of one item are started before the next item. The group index is the place
    // after sorting, counted from 1, and is the same for each destination of an item.
    for (std::size_t index = 0; index < sorted.size(); ++index) {
        for (unsigned destination : kShareChannelOrder) {
            if (request->destinations & destination)
                shareItem(request, sorted[index], destination, static_cast<unsigned>(index + 1), batchIdentifier);
        }
    }
}

// Chooses the route from two facts: whether the item has a public copy and whether it has a cloud
// copy. Where a cloud copy exists it outweighs the public one, so an item with both does not take
// the plain link route. A destination without a case does nothing.
void KZShareManager::shareItem(const std::shared_ptr<Request>& request, const std::shared_ptr<KZMediaItem>& item,
                               unsigned destination, unsigned groupIndex, const std::string& batchIdentifier) {
    const bool isPublic = hasMediaItemPublicOnlinePresence(item);
    const bool cloud = shareItemOnCloud(item);
    const std::string identifier = request->identifiers.at({item.get(), destination});
    // For failures known before a route starts: the entry gets its final state here and no request
    // is sent.
    auto fail = [&](const char* message) {
        setResultState(KZShareManagerSharingItemShareStateFailed, item, destination, error(message), std::nullopt,
                       batchIdentifier, identifier);
    };
    switch (destination) {
    case KZShareDestinationEmail:
        // Only an item that is public and not in the cloud is mailed by the mailer client as a
        // link. A local item goes to the cloud device as well, which then has to be connected.
        if (!isPublic || cloud) {
            shareMediaItemViaCloud(item, *request, batchIdentifier, groupIndex);
        } else {
            shareMediaItemViaMailer(item, *request, batchIdentifier, groupIndex);
        }
        break;
    case KZShareDestinationFacebook:
        // Three ways: publish the existing link, let the cloud supply a link, or upload the video
        // itself. With the cloud unavailable, an item that has a cloud copy is uploaded like a
        // local one.
        if (isPublic && !cloud) {
            shareMediaItemLinkOnFacebook(item, *request, batchIdentifier);
        } else if (isCloudAvailable()) {
            shareMediaItemOnFacebookViaCloud(item, *request, batchIdentifier, groupIndex);
        } else {
            uploadMediaItemToFacebook(item, *request, batchIdentifier);
        }
        break;
    case KZShareDestinationTwitter: {
        auto twitter = std::dynamic_pointer_cast<KZTwitterDevice>(KZDeviceManager::deviceManager()->twitterDevice());
        // Tested first, since each way below ends in a post through this device. A failed cast
        // gives null and counts as not connected.
        if (!shareConnected(twitter)) {
            fail("Twitter device not connected");
        } else if (isPublic && !cloud) {
            shareMediaItemLinkOnTwitter(item, *request, batchIdentifier, twitter);
        } else if (isCloudAvailable()) {
            shareMediaItemOnTwitterViaCloud(item, *request, batchIdentifier, twitter);
        } else {
            // Twitter has no direct upload to fall back on as Facebook has, so a missing cloud
            // connection ends the share.
            fail("Cloud device not connected");
        }
        break;
    }
    // Both kinds take the same route; the destination is passed along because it selects the table
    // entry and the network named to the cloud.
    case KZShareDestinationPublicLink:
    case KZShareDestinationTextMessageLink:
        shareMediaItemPublicly(item, *request, batchIdentifier, destination);
        break;
    default:
        break;
    }
}

// ---- Routes ----

void KZShareManager::shareMediaItemViaCloud(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                            const std::string& batchIdentifier, unsigned groupIndex) {
    auto cloud = shareCloudDevice();
    if (!shareConnected(cloud)) {
        setResultState(KZShareManagerSharingItemShareStateFailed, item, KZShareDestinationEmail,
                       error("Cloud device not connected"), std::nullopt, batchIdentifier,
                       request.identifiers.at({item.get(), KZShareDestinationEmail}));
        return;
    }
    // A recipient without an email still adds an empty string, and only null recipients are
    // skipped. The list of types is sized from this one, so the two lists match position by
    // position.
    std::vector<std::string> emails;
    for (const auto& recipient : request.recipients) {
        if (recipient) emails.push_back(recipient->email().value_or(""));
    }
    std::vector<std::string> types(emails.size(), KZCloudShareRecipientTypeEmail);
    // The call takes no completion handler, so this method sets a state only for the missing
    // connection. The batch identifier goes along to tie the share to its batch.
    cloud->shareMediaItem(item, emails, types, request.message, batchIdentifier, groupIndex, request.groupCount,
                          request.trackingInfo);
}

void KZShareManager::shareMediaItemViaMailer(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                             const std::string& batchIdentifier, unsigned groupIndex) {
    std::optional<std::string> senderEmail, senderName;
    auto cloud = shareCloudDevice();
    // The sender's details are optional: without a cloud device or a signed-in user the mail
    // request is made with both left unset.
    if (auto user = cloud ? cloud->currentUser() : nullptr) {
        if (!user->email().empty()) senderEmail = user->email();
        // The full name is used only when both parts are there; otherwise the username is cut at
        // its '@'. Without an '@', find returns npos and substr keeps the whole username.
        if (!user->firstName().empty() && !user->lastName().empty()) {
            senderName = user->firstName() + " " + user->lastName();
        } else if (!user->username().empty()) {
            senderName = user->username().substr(0, user->username().find('@'));
        }
    }
    NSURL artwork;
    // Fills artwork as well as returning the link, so it has to run before the mailer request
    // below reads both.
    const NSURL link = shareURLForMediaItem(item, KZShareDestinationEmail, &artwork);
    auto mailer = mailer_ ? mailer_ : KZMailerAPIClient::sharedInstance();
    const std::string identifier = request.identifiers.at({item.get(), KZShareDestinationEmail});
    auto manager = self();
    const ValueDictionary trackingInfo = request.trackingInfo;
    mailer->sendRequestToShareClipWithTitle(
        item->title(), link, artwork, request.recipients, senderEmail, senderName, request.message, false,
        KZLocale::sharedLocale()->languageCode(), true, groupIndex, request.groupCount,
        [manager, item, identifier, batchIdentifier, trackingInfo](const NSErrorPtr& error) {
            // A failed mail is reported with 2, where the Facebook and Twitter link routes report
            // a failure with 3; success is 1 in all of them. The number before it also differs by
            // route.
            reportEndShareOfItem(item, 1, error ? 2 : 1, trackingInfo);
            manager->setResultState(error ? KZShareManagerSharingItemShareStateFailed : KZShareManagerSharingItemShareStateFinished,
                                    item, KZShareDestinationEmail, error, std::nullopt, batchIdentifier, identifier);
        });
}

// Returns the first copy whose device type shares a bit with deviceType. Copies whose device the
// manager does not know are passed over, and an item that is not virtual gives null.
std::shared_ptr<KZMediaItem> KZShareManager::subItemFromVirtualItem(const std::shared_ptr<KZMediaItem>& item,
                                                                   unsigned deviceType) {
    auto virtualItem = std::dynamic_pointer_cast<KZMediaItemVirtual>(item);
    if (!virtualItem) return nullptr;
    for (const auto& copy : virtualItem->items()) {
        auto device = copy ? KZDeviceManager::deviceManager()->deviceForIdentifier(copy->deviceId().value_or("")) : nullptr;
        if (device && (device->type() & deviceType)) return copy;
    }
    return nullptr;
}

NSURL KZShareManager::shareURLForMediaItem(const std::shared_ptr<KZMediaItem>& item, unsigned destination, NSURL* artworkURL) {
    if (!item) return {};
    // A virtual item stands for several copies, so the link is taken from one of them: for
    // Facebook the Facebook copy before the web one, for other destinations the reverse. If
    // neither is found, the virtual item's own addresses are used below.
    if (hasMediaItemPublicOnlinePresence(item) && item->isVirtual()) {
        const unsigned first = destination == KZShareDestinationFacebook ? KZDeviceType_Facebook : KZDeviceType_Web;
        const unsigned second = first == KZDeviceType_Facebook ? KZDeviceType_Web : KZDeviceType_Facebook;
        auto copy = subItemFromVirtualItem(item, first);
        if (!copy) copy = subItemFromVirtualItem(item, second);
        // The artwork pointer is handed on too, so artwork and link come from the same copy.
        if (copy) return shareURLForMediaItem(copy, destination, artworkURL);
    }
    if (artworkURL) *artworkURL = item->artworkURL();
    const std::string shareURL = item->valueForProperty(KZMediaItemPropertyShareURL).stringValue();
    // The share URL wins when it is set; otherwise the address of the asset itself is shared.
    return shareURL.empty() ? item->assetURL() : NSURL::URLWithString(shareURL);
}

// The handler gets a link and never an error: when shortening is not possible it receives the long
// one, so a share does not fail for that reason.
void KZShareManager::requestShortenedURLForMediaItem(const std::shared_ptr<KZMediaItem>& item, unsigned destination,
                                                     LinkHandler handler) {
    const NSURL link = shareURLForMediaItem(item, destination, nullptr);
    auto web = std::dynamic_pointer_cast<KZTessolanWebVideoDevice>(KZDeviceManager::deviceManager()->tessolanWebVideoDevice());
    if (shareConnected(web)) {
        web->shortenURL(link, [link, handler](const NSURL& shortURL, const NSErrorPtr& error) {
            // Both an error and an empty answer fall back to the long link.
            if (handler) handler(error || !shortURL ? link : shortURL);
        });
        return;
    }
    // Even without the web device the handler runs later and not inside this call, on the caller's
    // queue if there is one and otherwise on the main queue.
    auto queue = DispatchQueue::current();
    (queue ? queue : DispatchQueue::main())->async([link, handler] {
        if (handler) handler(link);
    });
}

void KZShareManager::shareMediaItemLinkOnFacebook(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                                  const std::string& batchIdentifier) {
    auto manager = self();
    // Identifier, message, policy and tracking data are copied out of the request, because it is
    // only a reference here and the handlers run after this method has returned.
    const std::string identifier = request.identifiers.at({item.get(), KZShareDestinationFacebook});
    const auto message = request.message;
    const unsigned policy = request.sharePolicy;
    const ValueDictionary trackingInfo = request.trackingInfo;
    requestShortenedURLForMediaItem(item, KZShareDestinationFacebook, [=](const NSURL& link) {
        // The device is looked up when the link arrives, not when the share starts, so a
        // connection lost during shortening is reported as a failure.
        auto facebook = std::dynamic_pointer_cast<KZFacebookDevice>(KZDeviceManager::deviceManager()->facebookDevice());
        if (!shareConnected(facebook)) {
            manager->setResultState(KZShareManagerSharingItemShareStateFailed, item, KZShareDestinationFacebook,
                                    error("Facebook device not connected"), std::nullopt, batchIdentifier, identifier);
            return;
        }
        // The policy goes out as the request's own number; uploadMediaItemToFacebook, by contrast,
        // converts it to a privacy level first. A missing message becomes an empty one.
        facebook->publishURL(link, message.value_or(""), Value(policy), [=](const NSErrorPtr& failure) {
            reportEndShareOfItem(item, 2, failure ? 3 : 1, trackingInfo);
            manager->setResultState(failure ? KZShareManagerSharingItemShareStateFailed : KZShareManagerSharingItemShareStateFinished,
                                    item, KZShareDestinationFacebook, failure, std::nullopt, batchIdentifier, identifier);
        });
    });
}

void KZShareManager::shareMediaItemLinkOnTwitter(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                                 const std::string& batchIdentifier,
                                                 const std::shared_ptr<KZTwitterDevice>& twitter) {
    auto manager = self();
    const std::string identifier = request.identifiers.at({item.get(), KZShareDestinationTwitter});
    const auto message = request.message;
    const ValueDictionary trackingInfo = request.trackingInfo;
    // The device that shareItem found connected is kept by the handler and used once the link
    // arrives, so this route does not look it up again.
    requestShortenedURLForMediaItem(item, KZShareDestinationTwitter, [=](const NSURL& link) {
        twitter->shareURL(link, message.value_or(""), [=](const NSErrorPtr& failure) {
            reportEndShareOfItem(item, 3, failure ? 3 : 1, trackingInfo);
            manager->setResultState(failure ? KZShareManagerSharingItemShareStateFailed : KZShareManagerSharingItemShareStateFinished,
                                    item, KZShareDestinationTwitter, failure, std::nullopt, batchIdentifier, identifier);
        });
    });
}

void KZShareManager::shareMediaItemPublicly(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                            const std::string& batchIdentifier, unsigned destination) {
    auto manager = self();
    const std::string identifier = request.identifiers.at({item.get(), destination});
    const ValueDictionary trackingInfo = request.trackingInfo;
    // An item that is public and not in the cloud needs no new link: its own is shortened and the
    // entry finishes at once, with the link text stored as its result.
    if (hasMediaItemPublicOnlinePresence(item) && !shareItemOnCloud(item)) {
        requestShortenedURLForMediaItem(item, destination, [=](const NSURL& link) {
            reportEndShareOfItem(item, 5, 1, trackingInfo);
            manager->setResultState(KZShareManagerSharingItemShareStateFinished, item, destination, nullptr,
                                    link.absoluteString(), batchIdentifier, identifier);
        });
        return;
    }
    // Only a missing device fails here; the connection state is not tested on this route.
    auto cloud = shareCloudDevice();
    if (!cloud) {
        setResultState(KZShareManagerSharingItemShareStateFailed, item, destination, error("Cloud device not connected"),
                       std::nullopt, batchIdentifier, identifier);
        return;
    }
    ValueDictionary record{{KZShareManagerShareItemIdKey, identifier}};
    if (!trackingInfo.empty()) record[KZShareManagerShareItemTrackingInfoKey] = Value(trackingInfo);
    // Filed before the cloud is asked, so the record is there however soon the answer comes. It
    // carries the identifier because the answer must find the entry of this destination.
    pendingPublicShares_->addData(Value(record), item);
    // Text message and plain link shares differ only in the network named here. The request
    // identifier is passed on, whereas the Facebook and Twitter routes leave that argument unset.
    cloud->resolveShareURL(item, std::nullopt,
                           destination == KZShareDestinationTextMessageLink ? KZCloudShareNetworkSMS : KZCloudShareNetworkLink,
                           batchIdentifier, request.requestIdentifier, trackingInfo);
}

void KZShareManager::shareMediaItemOnFacebookViaCloud(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                                      const std::string& batchIdentifier, unsigned groupIndex) {
    // Holds what is needed to post once the link is known, since the request itself is not saved.
    // Message and tracking data are added only when present, so a reader must expect those keys to
    // be absent.
    ValueDictionary record{{KZShareManagerShareItemIdKey, request.identifiers.at({item.get(), KZShareDestinationFacebook})},
                           {KZShareManagerShareItemGroupIndexKey, Value(groupIndex)},
                           {KZShareManagerShareItemGroupCountKey, Value(request.groupCount)},
                           {KZShareManagerShareItemPolicyKey, Value(request.sharePolicy)}};
    if (request.message) record[KZShareManagerShareItemMessageKey] = *request.message;
    if (!request.trackingInfo.empty()) record[KZShareManagerShareItemTrackingInfoKey] = Value(request.trackingInfo);
    pendingFacebookShares_->addData(Value(record), item);
    auto facebook = KZFacebookManager::sharedManager();
    // Reads the user id afresh on each call: the first call decides whether a reload is needed,
    // and the one inside resolve sees what the reload brought.
    auto facebookUser = [facebook]() -> std::optional<std::string> {
        const std::string uid = facebook ? facebook->me()[KZFacebookManagerKeyUserID].stringValue() : std::string();
        return uid.empty() ? std::nullopt : std::optional<std::string>(uid);
    };
    const ValueDictionary trackingInfo = request.trackingInfo;
    // Captures copies, because after a reload it runs when this method and its request reference
    // are gone.
    auto resolve = [item, batchIdentifier, trackingInfo, facebookUser] {
        // Without the Facebook user's id the cloud device asks for nothing and reports the failure.
        if (auto cloud = shareCloudDevice())
            cloud->resolveShareURL(item, facebookUser(), KZCloudShareNetworkFacebook, batchIdentifier, std::nullopt, trackingInfo);
    };
    // With the id at hand, or with no manager to load it from, there is nothing to wait for.
    if (facebookUser() || !facebook) return resolve();
    // The link is the signed-in Facebook user's: a share made before the user's record came loads it first.
    auto onMain = [resolve] { DispatchQueue::main()->async(resolve); };
    // Success and failure lead to the same step. After a failed reload resolve still runs without
    // an id, so the share is reported as failed and does not stay pending.
    facebook->reloadOtherDataWithCompletionHandler(onMain, [onMain](const NSErrorPtr&) { onMain(); });
}

void KZShareManager::shareMediaItemOnTwitterViaCloud(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                                     const std::string& batchIdentifier,
                                                     const std::shared_ptr<KZTwitterDevice>& twitter) {
    // Unlike the Facebook record, this one has no group index, group count or policy.
    ValueDictionary record{{KZShareManagerShareItemIdKey, request.identifiers.at({item.get(), KZShareDestinationTwitter})}};
    if (request.message) record[KZShareManagerShareItemMessageKey] = *request.message;
    if (!request.trackingInfo.empty()) record[KZShareManagerShareItemTrackingInfoKey] = Value(request.trackingInfo);
    pendingTwitterShares_->addData(Value(record), item);
    std::optional<std::string> twitterUser;
    // An empty username is passed as unset, so the cloud never receives an empty string as the
    // user.
    if (auto user = twitter->currentTwitterUser(); user && !user->username().empty()) twitterUser = user->username();
    // Relies on shareItem, which comes here only after testing isCloudAvailable and a connected
    // Twitter device; neither pointer is tested again.
    shareCloudDevice()->resolveShareURL(item, twitterUser, KZCloudShareNetworkTwitter, batchIdentifier, std::nullopt,
                                   request.trackingInfo);
}

void KZShareManager::uploadMediaItemToFacebook(const std::shared_ptr<KZMediaItem>& item, const Request& request,
                                               const std::string& batchIdentifier) {
    const std::string identifier = request.identifiers.at({item.get(), KZShareDestinationFacebook});
    // The upload takes a Facebook privacy level, so the share policy is converted before it goes
    // into the properties.
    ValueDictionary properties{
        {KZDeviceUploadPropertySharePolicy,
         Value(static_cast<unsigned>(KZFacebookManager::facebookPrivacyLevelFromSharePolicy(request.sharePolicy)))}};
    if (request.message && !request.message->empty()) properties[KZFacebookManagerKeyShareLinkMessage] = *request.message;
    // A transfer of this item to Facebook that already exists is not doubled; the entry ends as
    // skipped, without an error. This comes before the connection test, so such an item is skipped
    // even while Facebook is disconnected.
    for (const auto& transfer : KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item)) {
        if (transfer && transfer->destinationDeviceType() == static_cast<int>(KZDeviceType_Facebook)) {
            setResultState(KZShareManagerSharingItemShareStateSkipped, item, KZShareDestinationFacebook, nullptr, std::nullopt,
                           batchIdentifier, identifier);
            return;
        }
    }
    auto facebook = KZDeviceManager::deviceManager()->facebookDevice();
    if (!shareConnected(facebook)) {
        setResultState(KZShareManagerSharingItemShareStateFailed, item, KZShareDestinationFacebook,
                       error("Facebook device not connected"), std::nullopt, batchIdentifier, identifier);
        return;
    }
    // Only queues the upload. No final state is set here, so the entry is still pending when this
    // method returns.
    facebook->queueTransferForMediaItem(item, properties, KZDeviceMediaTransferPurposeSharing);
}

// Stands outside the batches: no entry is made or saved, and the handler alone learns the result.
// Without a Facebook device it is called before this method returns, so callers must be ready for
// that.
void KZShareManager::shareURLOnFacebook(const NSURL& url, const std::optional<std::string>& message, unsigned sharePolicy,
                                        std::function<void(const NSErrorPtr&)> handler) {
    auto facebook = std::dynamic_pointer_cast<KZFacebookDevice>(KZDeviceManager::deviceManager()->facebookDevice());
    if (!facebook) {
        if (handler) handler(error("Facebook device not connected"));
        return;
    }
    facebook->publishURL(url, message.value_or(""), Value(sharePolicy), std::move(handler));
}

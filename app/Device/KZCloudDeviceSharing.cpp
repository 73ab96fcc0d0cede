// Cloud sharing: shares with recipients (after an upload when the item is only on the phone), share
// links per network, withdrawing shares, copying items shared to the user, and the app's own share
// links. Shares and link requests waiting for an upload are kept in the user defaults.

#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZVideoQualityUtils.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZCloudDeviceSupport.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/FacebookManager/KZItemDataPersistentStore.h"
#include "app/UploadManager/KZZozOzivazBodies.h"
#include "platform/dispatch/queue.h"

using namespace cloud_device_support;

namespace {
// Purposes handed on with a queued transfer. They also select the upload trigger reported to the
// event tracker, in queueTransferConditionallyForMediaItem.
constexpr int kSharePurpose = 4;
constexpr int kCollectionPurpose = 8;

// Reads optional fields back from stored records: a value that is not a string comes back as
// absent, while an empty string stays an empty string.
std::optional<std::string> optionalString(const Value& value) {
    if (const auto* text = value.asString()) return *text;
    return std::nullopt;
}
}  // namespace

// Must run before shares or links can wait for an upload. The methods below test the share and
// link stores for null and keep or run no waiting requests while they are unset.
void KZCloudDevice::setUpPendingStores() {
    pendingCollectionStore_ = KZItemDataPersistentStore::initWithStorageKey(KZCloudDevicePendingCollectionStorageKey);
    pendingShareStore_ = KZItemDataPersistentStore::initWithStorageKey(KZCloudDevicePendingShareStorageKey);
    pendingShareURLStore_ = KZItemDataPersistentStore::initWithStorageKey(KZCloudDevicePendingShareURLResolveStorageKey);
}

// ---- Recipients ----

ValueDictionary KZCloudDevice::safeShareRecipientWithType(const std::optional<std::string>& type,
                                                          const std::optional<std::string>& identifier,
                                                          const std::optional<std::string>& email,
                                                          const std::optional<std::string>& deliveryType) {
    // All four keys are present in the result, with an empty string for each absent argument,
    // unlike the builders below, which leave keys out.
    return {{"type", Value(type.value_or(""))},
            {"email", Value(email.value_or(""))},
            {"id", Value(identifier.value_or(""))},
            {"delivery_type", Value(deliveryType.value_or(""))}};
}

ValueDictionary KZCloudDevice::shareRecipientWithType(const std::string& type, const std::string& identifier,
                                                      const std::string& deliveryType) {
    ValueDictionary recipient{{"type", Value(type)}, {"id", Value(identifier)}};
    // An empty delivery type leaves the key out altogether, which is what happens for Facebook and
    // Twitter recipients in resolveShareURL.
    if (!deliveryType.empty()) recipient["delivery_type"] = Value(deliveryType);
    return recipient;
}

ValueDictionary KZCloudDevice::shareRecipientWithTypeAndEmail(const std::string& type, const std::string& identifier,
                                                              const std::string& email) {
    return {{"type", Value(type)}, {"id", Value(identifier)}, {"email", Value(email)}};
}

ValueDictionary KZCloudDevice::shareRecipientWithEmail(const std::string& email, const std::string& type) {
    return {{"type", Value(type)}, {"email", Value(email)}};
}

ValueArray KZCloudDevice::recipientsArrayFromEmailArray(const std::vector<std::string>& emails,
                                                        const std::vector<std::string>& types) {
    ValueArray recipients;
    // Pairs by position and stops at the shorter list: three emails with two types give two
    // recipients, and the third email is dropped.
    for (std::size_t i = 0; i < emails.size() && i < types.size(); ++i) {
        recipients.emplace_back(shareRecipientWithEmail(emails[i], types[i]));
    }
    return recipients;
}

// Matches on the "id" entry alone. Recipients built by shareRecipientWithEmail carry no such
// entry, so a link request cannot be matched to them by their email.
bool KZCloudDevice::recipientArray(const ValueArray& recipients, const std::string& identifier) {
    for (const auto& recipient : recipients) {
        if (recipient["id"] == Value(identifier)) return true;
    }
    return false;
}

// ---- Cloud copies ----

std::shared_ptr<KZMediaItem> KZCloudDevice::cloudItemFromPotentiallyVirtualItem(const std::shared_ptr<KZMediaItem>& item) const {
    if (!item) return nullptr;
    const std::string own = identifier();
    if (auto merged = std::dynamic_pointer_cast<KZMediaItemVirtual>(item)) {
        // The device mask rules out merged items with no cloud member before the members are
        // searched. The mask alone is not enough, since a member must also carry this device's own
        // identifier.
        if (!(merged->deviceTypeMask() & KZDeviceType_Cloud)) return nullptr;
        for (const auto& member : merged->items()) {
            if (member->deviceId() == own) return member;
        }
        return nullptr;
    }
    // A plain item counts as its own cloud copy only if it belongs to this device.
    return item->deviceId() == own ? item : nullptr;
}

// A missing result covers both an item with no copy on this device and a copy without a usable ID.
// shareMediaItem relies on this to choose between sharing at once and uploading first.
std::optional<std::string> KZCloudDevice::cloudAssetIDForMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    auto copy = cloudItemFromPotentiallyVirtualItem(item);
    return copy ? nonEmptyString(copy->persistentId()) : std::nullopt;
}

// Looks only at bit 4 of the share state and returns the first member that has it, whichever
// device the member belongs to.
std::shared_ptr<KZMediaItem> KZCloudDevice::itemSharedToMeFromVirtualItem(const std::shared_ptr<KZMediaItem>& item) {
    if (auto merged = std::dynamic_pointer_cast<KZMediaItemVirtual>(item)) {
        for (const auto& member : merged->items()) {
            if (member->shareState() & 4) return member;
        }
        return nullptr;
    }
    return item && (item->shareState() & 4) ? item : nullptr;
}

bool KZCloudDevice::canShareMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    if (!item) return false;
    // An item already in the cloud passes by its mask; otherwise it must be one that can be
    // uploaded, because shareMediaItem will upload it first.
    return (item->deviceTypeMask() & KZDeviceType_Cloud) || canTransferMediaItem(item);
}

bool KZCloudDevice::canCopyEntityToMyCloudAccount(const std::shared_ptr<KZMediaEntity>& entity) const {
    auto copy = cloudItemFromPotentiallyVirtualItem(asItem(entity));
    // The copy needs bit 4 set and bit 1 clear: states 4 and 6 pass, 5 does not, since 5 & 1 is 1.
    // The copy setting must be enabled as well.
    return copy && (copy->shareState() & 4) && !(copy->shareState() & 1) && copyToMyCloudEnabled();
}

void KZCloudDevice::copyEntityToMyCloudAccount(const std::shared_ptr<KZMediaEntity>& entity, ErrorHandler handler) {
    auto client = mediaAPIClient();
    auto assetID = cloudAssetIDForMediaItem(asItem(entity));
    // A missing client and an item without a cloud ID give the same error, delivered later on the
    // main queue so the handler does not run inside this call.
    if (!client || !assetID) {
        DispatchQueue::main()->async([handler] {
            if (handler) handler(operationError("Only cloud items can be copied"));
        });
        return;
    }
    client->copyEntityToMyCloudAccount(*assetID, {}, [handler](const NSErrorPtr& error) {
        if (handler) handler(error);
    });
}

// ---- Uploads for sharing and collections ----

void KZCloudDevice::queueTransferConditionallyForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                           const ValueDictionary& additionalProperties, bool makeTopPriority,
                                                           int purpose, const ValueDictionary& trackingInfo) {
    if (!item) return;
    auto manager = KZDeviceMediaTransferManager::sharedManager();
    // A transfer of this item already headed for this device is reused, so sharing twice does not
    // upload twice. It may be raised in priority, but the new additional properties and purpose
    // are not applied to it.
    for (const auto& transfer : manager->transfersForSourceMediaItem(item)) {
        // Compares device objects by address; transfers to other devices do not stand in for this
        // upload.
        if (transfer->destinationDevice().get() != this) continue;
        if (makeTopPriority) manager->makeTransferTopPriority(transfer);
        return;
    }
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    // Queueing is put off to the main queue. When startUploadAndShareForMediaItem is called there,
    // its pending record is therefore stored before the transfer is queued.
    DispatchQueue::main()->async([weakSelf, item, additionalProperties, makeTopPriority, purpose, trackingInfo] {
        auto device = weakSelf.lock();
        if (!device) return;
        // Purpose 8 gives trigger 17, purpose 4 gives 13 and anything else gives 0.
        const unsigned trigger = purpose == kCollectionPurpose ? 17u : purpose == kSharePurpose ? 13u : 0u;
        // The tracker is told of the upload before the transfer is queued, so the start is
        // recorded even if no transfer comes back.
        KZEventTracker::sharedTracker()->beginUploadWithTrigger(trigger, trackingContext(trackingInfo), item, device);
        auto transfer = device->queueTransferForMediaItem(item, additionalProperties, purpose);
        if (transfer && makeTopPriority) KZDeviceMediaTransferManager::sharedManager()->makeTransferTopPriority(transfer);
    });
}

// ---- Sharing ----

void KZCloudDevice::shareMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::vector<std::string>& emails,
                                   const std::vector<std::string>& types, const std::optional<std::string>& note,
                                   const std::optional<std::string>& notificationIdentifier, unsigned groupIndex,
                                   unsigned groupCount, const ValueDictionary& trackingInfo) {
    // No request identifier is passed, so a share made by email is not handled as a text message
    // link if it needs an upload.
    shareMediaItem(item, recipientsArrayFromEmailArray(emails, types), note, notificationIdentifier, std::nullopt, groupIndex,
                   groupCount, trackingInfo);
}

// Takes one of three routes: an item with a cloud ID is shared at once, one that can be uploaded
// is queued with its share kept for later, and any other fails with a notification.
void KZCloudDevice::shareMediaItem(const std::shared_ptr<KZMediaItem>& item, const ValueArray& recipients,
                                   const std::optional<std::string>& note,
                                   const std::optional<std::string>& notificationIdentifier,
                                   const std::optional<std::string>& requestIdentifier, unsigned groupIndex,
                                   unsigned groupCount, const ValueDictionary& trackingInfo) {
    if (auto assetID = cloudAssetIDForMediaItem(item)) {
        // There was no upload, so the same item serves both as the one shared and as the one named
        // in notifications.
        return executeShareWithAssetId(*assetID, item, item, recipients, note, notificationIdentifier, groupIndex, groupCount,
                                       trackingInfo, nullptr);
    }
    if (item && canTransferMediaItem(item)) {
        return startUploadAndShareForMediaItem(item, recipients, note, notificationIdentifier, requestIdentifier, groupIndex,
                                               groupCount, trackingInfo);
    }
    auto error = operationError("Given item does not support cloud upload");
    // Link requests waiting on this share are failed first, each with its own notification. If
    // there were any, the share's notification has its user flag cleared, so the user is not told
    // of one failure twice.
    const bool linkFailed = handleShareURLRequestOnShareFail(item, item, recipients, nullptr);
    sendShareNotification(KZCloudDeviceItemShareFailed, item, !linkFailed, error, notificationIdentifier);
}

// Sends the share and settles everything that hangs on the answer: tracking, waiting link
// requests, the stored share state and the notification. The completion gets the share's error, or
// else the result of saving the library; executeNextPendingShareForItem depends on it to go on to
// the next record.
void KZCloudDevice::executeShareWithAssetId(const std::string& assetID, const std::shared_ptr<KZMediaItem>& mediaItem,
                                            const std::shared_ptr<KZMediaItem>& sourceItem, const ValueArray& recipients,
                                            const std::optional<std::string>& note,
                                            const std::optional<std::string>& notificationIdentifier, unsigned groupIndex,
                                            unsigned groupCount, const ValueDictionary& trackingInfo, ShareHandler completion) {
    auto client = mediaAPIClient();
    auto copy = cloudItemFromPotentiallyVirtualItem(mediaItem);
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    // One closure serves both the client's reply and the case without a client, so a share that
    // could not be sent is tracked and announced like one the server refused.
    auto answer = [weakSelf, mediaItem, sourceItem, copy, recipients, notificationIdentifier, trackingInfo,
                   completion](const Value&, const NSErrorPtr& error) {
        DispatchQueue::main()->async([=] {
            auto device = weakSelf.lock();
            if (!device) return;
            // Reported as every share is: no recipient count, captioned.
            KZEventTracker::sharedTracker()->reportShareOfMediaItem(sourceItem, trackingContext(trackingInfo), 1,
                                                                   trackingTrigger(trackingInfo), error ? 2 : 1, 0, true);
            if (error) {
                // Only link requests whose recipient was part of this share are failed; the others
                // go back into the store.
                const bool linkFailed = device->handleShareURLRequestOnShareFail(mediaItem, sourceItem, recipients, error);
                if (completion) completion(error);
                device->sendShareNotification(KZCloudDeviceItemShareFailed, sourceItem, !linkFailed, error,
                                              notificationIdentifier);
                return;
            }
            // Must run before the finished notification is sent, because its result decides the
            // user flag there: when a link was requested, the link's own notification is the one
            // meant for the user.
            const bool linkRan = device->executePendingShareURLRequestsForMediaItem(mediaItem, sourceItem, recipients);
            auto library = device->mediaLibrary();
            // Sets bit 2 and keeps the rest: 1 becomes 3, and 4 becomes 6. unshareMediaItem
            // refuses a copy without this bit.
            if (copy) copy->setValue(Value(static_cast<long long>(copy->shareState() | 2)), KZMediaItemPropertyShareState);
            if (library) {
                library->saveWithCompletion([completion](const NSErrorPtr& saveError) {
                    if (completion) completion(saveError);
                });
            } else if (completion) {
                // With no library there is nothing to save, but the completion must still be
                // called or the remaining pending shares would not run.
                completion(nullptr);
            }
            device->sendShareNotification(KZCloudDeviceItemShareFinished, sourceItem, !linkRan, nullptr, notificationIdentifier);
        });
    };
    if (!client) return answer(Value(), operationError("No cloud client."));
    // State exactly 1 takes the first-share request. After it succeeds the state is 3, so the next
    // share of the same item adds recipients instead. An item without a copy here also adds
    // recipients.
    if (copy && copy->shareState() == 1) {
        client->sendShareRequestForAssetID(assetID, recipients, note, groupIndex, groupCount, answer);
    } else {
        client->sendAddShareRecipientsRequestForAssetID(assetID, recipients, note, groupIndex, groupCount, answer);
    }
}

// Queues the upload and stores what the share needs. The share itself is sent later by
// executePendingShareForMediaItem, which must be given this same item as the source.
void KZCloudDevice::startUploadAndShareForMediaItem(const std::shared_ptr<KZMediaItem>& item, const ValueArray& recipients,
                                                    const std::optional<std::string>& note,
                                                    const std::optional<std::string>& notificationIdentifier,
                                                    const std::optional<std::string>& requestIdentifier,
                                                    unsigned groupIndex, unsigned groupCount,
                                                    const ValueDictionary& trackingInfo) {
    ValueDictionary properties;
    // Group position is attached only for real groups: a count of 1 adds neither key.
    if (groupCount > 1) {
        properties[KZZozOzivazShareGroupCountKey] = Value(groupCount);
        properties[KZZozOzivazShareGroupIndexKey] = Value(groupIndex);
    }
    // An absent request identifier compares unequal to the constant, so it counts as an ordinary
    // share.
    const bool textMessageLink = requestIdentifier == std::optional<std::string>(KZShareViewControllerPublicShareLinkRequestID_Messages);
    if (textMessageLink) {
        properties[KZDeviceMediaTransferAdditionalPropertyDisablePersisting] = Value(true);
        // The transcode quality is forced only while the quick share setting is on; otherwise the
        // property is left out of the transfer.
        if (KZApplicationSettings::sharedInstance()->smsQuickShareEnabled()) {
            properties[KZUploadTransferAdditionalPropertyForcedTranscodeQualityKey] =
                Value(KZVideoQualityUtils::availableVideoQualityForSMSQuickShare());
        }
    }
    // A text message link is also what asks for top priority; other shares keep their place in the
    // queue.
    queueTransferConditionallyForMediaItem(item, properties, textMessageLink, kSharePurpose, trackingInfo);
    addMediaItemToPendingShareList(item, recipients, note, notificationIdentifier, groupIndex, groupCount, trackingInfo);
}

void KZCloudDevice::addMediaItemToPendingShareList(const std::shared_ptr<KZMediaItem>& item, const ValueArray& recipients,
                                                   const std::optional<std::string>& note,
                                                   const std::optional<std::string>& notificationIdentifier,
                                                   unsigned groupIndex, unsigned groupCount,
                                                   const ValueDictionary& trackingInfo) {
    // Group index and count are stored each time. The other entries are left out when absent or
    // empty, and executeNextPendingShareForItem reads a missing one back as empty or absent.
    ValueDictionary record{{"groupIndex", Value(groupIndex)}, {"groupCount", Value(groupCount)}};
    if (!recipients.empty()) record["recipients"] = Value(recipients);
    if (note) record["note"] = Value(*note);
    if (notificationIdentifier) record["notificationIdentifier"] = Value(*notificationIdentifier);
    if (!trackingInfo.empty()) record["trackingInfo"] = Value(trackingInfo);
    if (pendingShareStore_) pendingShareStore_->addData(Value(record), item);
}

// To be called when an upload has ended, with the uploaded item and the one it came from. Records
// are looked up under the source item, since that is what they were stored under before a cloud
// item existed.
void KZCloudDevice::executePendingShareForMediaItem(const std::shared_ptr<KZMediaItem>& newItem,
                                                    const std::shared_ptr<KZMediaItem>& sourceItem, bool failed,
                                                    const NSErrorPtr& uploadError) {
    if (!sourceItem || !pendingShareStore_) return;
    // The records leave the store before any share is sent. From here they live only in memory,
    // carried from one share to the next.
    const ValueArray records = pendingShareStore_->fetchAndRemoveDataForMediaItem(sourceItem);
    if (records.empty()) return;
    // An upload that reports success without a new item is treated as failed, as there is no asset
    // ID to share.
    if (failed || !newItem) {
        // The upload's own error, when it had one, is kept underneath the share's blank failure.
        ValueDictionary info{{NSLocalizedDescriptionKey, Value(std::string())}};
        if (uploadError) info[NSUnderlyingErrorKey] = Value(uploadError);
        auto error = NSError::errorWithDomain("", 0, std::move(info));
        // Each waiting share gets its own failure notification, because each may have its own
        // identifier.
        for (const auto& record : records) {
            sendShareNotification(KZCloudDeviceItemShareFailed, sourceItem, true, error,
                                  optionalString(record["notificationIdentifier"]));
        }
        // No share of this item will run for the link requests that waited for one.
        handleShareURLRequestOnShareFail(sourceItem, sourceItem, std::nullopt, error);
        return;
    }
    executeNextPendingShareForItem(newItem, sourceItem, records, 0);
}

// Runs the records strictly one after another: each share's completion starts the next index. With
// three records it runs 0, 1 and 2, then stops at 3.
void KZCloudDevice::executeNextPendingShareForItem(const std::shared_ptr<KZMediaItem>& item,
                                                   const std::shared_ptr<KZMediaItem>& sourceItem, const ValueArray& records,
                                                   std::size_t nextIndex) {
    if (nextIndex >= records.size()) return;
    const Value& record = records[nextIndex];
    // A record stored without recipients or tracking information yields empty containers here.
    ValueArray recipients;
    if (const auto* list = record["recipients"].asArray()) recipients = *list;
    ValueDictionary tracking;
    if (const auto* info = record["trackingInfo"].asDictionary()) tracking = *info;
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    // The asset ID comes from the uploaded item, while notifications and tracking keep naming the
    // source item that the user shared. The completion ignores its error, so one failed share does
    // not hold up the rest.
    executeShareWithAssetId(
        item->persistentId().stringValue(), item, sourceItem, recipients, optionalString(record["note"]),
        optionalString(record["notificationIdentifier"]), static_cast<unsigned>(record["groupIndex"].integerValue()),
        static_cast<unsigned>(record["groupCount"].integerValue()), tracking,
        [weakSelf, item, sourceItem, records, nextIndex](const NSErrorPtr&) {
            // The next share is queued rather than called directly, so a long list does not nest
            // one call inside another. The main queue steps in when there is no current queue.
            auto queue = DispatchQueue::current();
            (queue ? queue : DispatchQueue::main())->async([weakSelf, item, sourceItem, records, nextIndex] {
                if (auto device = weakSelf.lock()) device->executeNextPendingShareForItem(item, sourceItem, records, nextIndex + 1);
            });
        });
}

// ---- Share links ----

void KZCloudDevice::resolveShareURL(const std::shared_ptr<KZMediaItem>& item, const std::optional<std::string>& recipientID,
                                    int shareNetwork, const std::optional<std::string>& notificationIdentifier,
                                    const std::optional<std::string>& requestIdentifier, const ValueDictionary& trackingInfo) {
    // Works out the recipient for the network, then picks a route: an item already shared only
    // gains the recipient, while any other is shared first, with the link request kept in the
    // store until that share is answered.
    std::string type;
    std::string delivery;
    std::string identifier = recipientID.value_or("");
    // An unlisted network leaves both type and delivery empty. SMS and plain links share the
    // public recipient type and differ only in how the link is delivered.
    switch (shareNetwork) {
        case KZCloudShareNetworkFacebook: type = KZCloudShareRecipientTypeFacebook; break;
        case KZCloudShareNetworkTwitter: type = KZCloudShareRecipientTypeTwitter; break;
        case KZCloudShareNetworkSMS: type = KZCloudShareRecipientTypePublic; delivery = KZCloudShareRecipientDeliveryTypeSMS; break;
        case KZCloudShareNetworkLink: type = KZCloudShareRecipientTypePublic; delivery = KZCloudShareRecipientDeliveryTypeLink; break;
        default: break;
    }
    // These two networks need no particular person, so an empty recipient becomes "public" and
    // passes the check below.
    if ((shareNetwork == KZCloudShareNetworkSMS || shareNetwork == KZCloudShareNetworkLink) && identifier.empty()) {
        identifier = "public";
    }
    // A Facebook or Twitter link belongs to the network's user: without one nothing is asked (an empty id
    // made a recipient of nobody and a link path with an empty segment).
    if (identifier.empty()) {
        sendShareNotification(KZCloudDeviceItemShareURLRetrievalFailed, item, true, std::nullopt,
                              operationError("No recipient to share the link for"), shareNetwork, notificationIdentifier);
        return;
    }
    ValueDictionary recipient = shareRecipientWithType(type, identifier, delivery);
    if (shareNetwork == KZCloudShareNetworkFacebook && !identifier.empty()) {
        const Value details = KZFacebookManager::sharedManager()->detailsForUserID(identifier);
        // When the Facebook manager knows an email for the user, the recipient is rebuilt to
        // include it; otherwise the one with only type and ID is kept.
        if (auto email = nonEmptyString(details[KZFacebookManagerKeyUserEmail])) {
            recipient = shareRecipientWithTypeAndEmail(KZCloudShareRecipientTypeFacebook, identifier, *email);
        }
    }
    auto copy = cloudItemFromPotentiallyVirtualItem(item);
    auto client = mediaAPIClient();
    // The mask 6 accepts a copy with bit 2 or bit 4 set: states 2, 3 and 4 pass, state 1 does not.
    // Such an item needs no new share, so the pending store is bypassed.
    if (copy && client && (copy->shareState() & 6)) {
        std::weak_ptr<KZCloudDevice> weakSelf = self();
        client->sendAddShareRecipientsRequestForAssetID(
            copy->persistentId().stringValue(), {Value(recipient)}, std::string(), 1, 1,
            [weakSelf, item, identifier, shareNetwork, notificationIdentifier](const Value&, const NSErrorPtr& error) {
                DispatchQueue::main()->async([weakSelf, item, identifier, shareNetwork, notificationIdentifier, error] {
                    auto device = weakSelf.lock();
                    if (!device) return;
                    if (error) {
                        return device->sendShareNotification(KZCloudDeviceItemShareURLRetrievalFailed, item, true, std::nullopt,
                                                             error, shareNetwork, notificationIdentifier);
                    }
                    // The link is requested only after the recipient was added, and for the same
                    // ID, which becomes part of the request.
                    device->executeResolvingShareURL(item, item, identifier, shareNetwork, notificationIdentifier);
                });
            });
        return;
    }
    if (copy || (item && canTransferMediaItem(item))) {
        // Must come before shareMediaItem. That call takes waiting link requests out of the store
        // when the share is answered, or at once if it fails, and a request stored afterwards
        // would be missed.
        addResolveShareURLPendingRequestForItem(item, identifier, shareNetwork, notificationIdentifier);
        // The share gets no notification identifier, since the stored link request already holds
        // it and will report with it.
        shareMediaItem(item, {Value(recipient)}, std::string(), std::nullopt, requestIdentifier, 1, 1, trackingInfo);
        return;
    }
    sendShareNotification(KZCloudDeviceItemShareURLRetrievalFailed, item, true, std::nullopt,
                          operationError("This item cannot be shared via cloud"), shareNetwork, notificationIdentifier);
}

void KZCloudDevice::addResolveShareURLPendingRequestForItem(const std::shared_ptr<KZMediaItem>& item,
                                                            const std::string& recipientID, int shareNetwork,
                                                            const std::optional<std::string>& notificationIdentifier) {
    // Here "recipients" holds a single ID as a string, unlike the pending share records, where the
    // same key holds an array of dictionaries.
    ValueDictionary record{{"recipients", Value(recipientID)}, {"network", Value(shareNetwork)}};
    if (notificationIdentifier) record["notificationIdentifier"] = Value(*notificationIdentifier);
    if (pendingShareURLStore_) pendingShareURLStore_->addData(Value(record), item);
}

namespace {
// The waiting link requests of the item and, when it differs, of the item it was uploaded from.
ValueArray takeLinkRequests(KZItemDataPersistentStore& store, const std::shared_ptr<KZMediaItem>& item,
                            const std::shared_ptr<KZMediaItem>& sourceItem, std::shared_ptr<KZMediaItem>& keyItem) {
    // The source item is preferred as the key because requests are stored before the upload. The
    // key is handed back so that callers can return unmatched requests to the same place.
    keyItem = sourceItem ? sourceItem : item;
    ValueArray requests = store.fetchAndRemoveDataForMediaItem(keyItem);
    // Requests stored under the uploaded item follow those of the source: two there and one here
    // give three. The test avoids fetching twice when both are the same object.
    if (item && item != keyItem) {
        ValueArray more = store.fetchAndRemoveDataForMediaItem(item);
        requests.insert(requests.end(), more.begin(), more.end());
    }
    return requests;
}
}  // namespace

// Runs the waiting link requests whose recipient was in the share that just succeeded. Returns
// true if at least one ran, which the caller uses to clear the user flag on the share's own
// notification.
bool KZCloudDevice::executePendingShareURLRequestsForMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                                               const std::shared_ptr<KZMediaItem>& sourceItem,
                                                               const ValueArray& recipients) {
    if (!pendingShareURLStore_) return false;
    std::shared_ptr<KZMediaItem> keyItem;
    const ValueArray requests = takeLinkRequests(*pendingShareURLStore_, item, sourceItem, keyItem);
    bool ran = false;
    for (const auto& request : requests) {
        const std::string recipientID = request["recipients"].stringValue();
        if (!recipientArray(recipients, recipientID)) {
            // This share did not include the recipient, so the request goes back to wait for
            // another one. It is stored under the key item even if it was found under the uploaded
            // one.
            pendingShareURLStore_->addData(request, keyItem);
            continue;
        }
        ran = true;
        // The link is asked for the uploaded item, which has the asset ID, but announced for the
        // source item, which is the one the requester knows.
        executeResolvingShareURL(item, keyItem, recipientID, static_cast<int>(request["network"].integerValue()),
                                 optionalString(request["notificationIdentifier"]));
    }
    return ran;
}

// The counterpart for a failed share. With recipients given, only matching requests fail and the
// rest are put back; without them every waiting request of the item fails, as happens when its
// upload failed. Returns true if at least one was failed.
bool KZCloudDevice::handleShareURLRequestOnShareFail(const std::shared_ptr<KZMediaItem>& item,
                                                     const std::shared_ptr<KZMediaItem>& sourceItem,
                                                     const std::optional<ValueArray>& recipients, const NSErrorPtr& underlying) {
    if (!pendingShareURLStore_ || !item) return false;
    std::shared_ptr<KZMediaItem> keyItem;
    const ValueArray requests = takeLinkRequests(*pendingShareURLStore_, item, sourceItem, keyItem);
    bool failed = false;
    for (const auto& request : requests) {
        const std::string recipientID = request["recipients"].stringValue();
        if (recipients && !recipientArray(*recipients, recipientID)) {
            pendingShareURLStore_->addData(request, keyItem);
            continue;
        }
        failed = true;
        sendShareNotification(KZCloudDeviceItemShareURLRetrievalFailed, keyItem, true, std::nullopt,
                              operationError("Cloud share failed", underlying),
                              static_cast<int>(request["network"].integerValue()),
                              optionalString(request["notificationIdentifier"]));
    }
    return failed;
}

// The final step of both link routes. It ends in a finished or a failed notification for
// notifiedItem, provided the device still exists when the client answers.
void KZCloudDevice::executeResolvingShareURL(const std::shared_ptr<KZMediaItem>& item,
                                             const std::shared_ptr<KZMediaItem>& notifiedItem, const std::string& recipientID,
                                             int shareNetwork, const std::optional<std::string>& notificationIdentifier) {
    auto client = mediaAPIClient();
    // The ID is looked up again here, as the item may be a merged one whose cloud copy has to be
    // found first.
    auto assetID = cloudAssetIDForMediaItem(item);
    if (!client || !assetID) {
        return sendShareNotification(KZCloudDeviceItemShareURLRetrievalFailed, notifiedItem, true, std::nullopt,
                                     operationError("This item cannot be shared via cloud"), shareNetwork,
                                     notificationIdentifier);
    }
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    client->sendShareURLRequestForAssetID(
        *assetID, recipientID, shareNetwork,
        [weakSelf, notifiedItem, shareNetwork, notificationIdentifier](const Value& answer, const NSErrorPtr& error) {
            // There is no hop to the main queue here, because sendShareNotification makes its own.
            auto device = weakSelf.lock();
            if (!device) return;
            std::optional<NSURL> url;
            if (auto text = nonEmptyString(answer["url"])) {
                std::string fixed;
                // A bar is not allowed unescaped in a URL and could stop the parser, so it is
                // percent-encoded first: "a|b" becomes "a%7Cb". Other characters are left as they
                // came.
                for (char c : *text) fixed += c == '|' ? std::string("%7C") : std::string(1, c);
                if (NSURL parsed = NSURL::URLWithString(fixed)) url = parsed;
            }
            // A usable URL decides success, even if an error came with it. Without one, the
            // client's error is passed on, or a general one when it gave none.
            if (url) {
                return device->sendShareNotification(KZCloudDeviceItemShareURLRetrievalFinished, notifiedItem, true, url,
                                                     nullptr, shareNetwork, notificationIdentifier);
            }
            device->sendShareNotification(KZCloudDeviceItemShareURLRetrievalFailed, notifiedItem, true, std::nullopt,
                                          error ? error : operationError("Share url not provided in server response"),
                                          shareNetwork, notificationIdentifier);
        });
}

// ---- Withdrawing shares ----

void KZCloudDevice::unshareMediaItem(const std::shared_ptr<KZMediaItem>& item, ErrorHandler handler) {
    // With no recipients named and the whole withdrawal allowed, this normally ends in the request
    // that unshares the item entirely.
    unshareMediaItem(item, {}, true, 0, std::move(handler));
}

void KZCloudDevice::unshareMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                     const std::vector<std::shared_ptr<KZMediaShareParticipant>>& recipients,
                                     ErrorHandler handler) {
    unshareMediaItem(item, recipients, true, 0, std::move(handler));
}

void KZCloudDevice::unshareMediaItem(const std::shared_ptr<KZMediaItem>& item, int shareIDType, ErrorHandler handler) {
    // Passing false for canUnshareAll matters: if nobody of the given type is found, the share is
    // left alone instead of being withdrawn from everyone.
    unshareMediaItem(item, {}, false, shareIDType, std::move(handler));
}

// All overloads end here. It builds a list of recipients to remove and sends that; only when the
// list is empty, and canUnshareAll permits it, is the whole share withdrawn.
void KZCloudDevice::unshareMediaItem(const std::shared_ptr<KZMediaItem>& item,
                                     const std::vector<std::shared_ptr<KZMediaShareParticipant>>& recipients,
                                     bool canUnshareAll, int shareIDType, ErrorHandler handler) {
    // Moves each answer to the main queue, so the handler runs there after this method has
    // returned, even for the early refusals below.
    auto reply = [handler](const NSErrorPtr& error) {
        DispatchQueue::main()->async([handler, error] {
            if (handler) handler(error);
        });
    };
    auto copy = cloudItemFromPotentiallyVirtualItem(item);
    // Bit 2 is the one executeShareWithAssetId sets after a successful share: state 3 may be
    // unshared, state 1 may not.
    if (!copy || !(copy->shareState() & 2)) return reply(operationError("Given item is not shared"));
    auto persistentID = nonEmptyString(copy->persistentId());
    if (!persistentID) return reply(operationError("Only cloud items can be unshared"));
    auto participants = recipients;
    // The participants are read from the copy in two cases: none were named and bit 4 is set, as
    // in state 6, or a type filter is given. A filter replaces whatever list the caller passed.
    if ((participants.empty() && (copy->shareState() & 4)) || shareIDType != 0) {
        participants = copy->sharedTo().value_or(std::vector<KZMediaShareParticipantPtr>{});
    }
    ValueArray removals;
    for (const auto& participant : participants) {
        if (!participant) continue;
        auto identifier = participant->shareID();
        const int type = participant->shareIDType();
        std::optional<std::string> typeName = participant->shareIDTypeName();
        // The participant's own type name wins; the client's conversion from the numeric type is
        // only the fallback.
        if (!typeName || typeName->empty()) typeName = KZMediaAPIClient::shareIDTypeToString(type);
        // A removal needs both an ID and a type name, so a participant lacking either is left out
        // of the request.
        if (!identifier || identifier->empty() || !typeName || typeName->empty()) continue;
        if (shareIDType != 0 && type != shareIDType) continue;
        // For filter 6 the ID sent is "public", the same ID that resolveShareURL gives recipients
        // of SMS and plain links, instead of the participant's own.
        ValueDictionary removal{{"id", Value(shareIDType == 6 ? std::string("public") : *identifier)}, {"type", Value(*typeName)}};
        if (auto delivery = KZMediaAPIClient::shareDeliveryTypeToString(type)) removal["delivery_type"] = Value(*delivery);
        // The email is added only if it contains an "@", which keeps out blank or malformed
        // values.
        if (auto email = participant->email(); email && email->find('@') != std::string::npos) removal["email"] = Value(*email);
        removals.emplace_back(std::move(removal));
    }
    auto client = mediaAPIClient();
    if (!client) return reply(operationError("No cloud client."));
    // Removing named recipients leaves the copy's stored share state as it is; only withdrawing
    // the whole share, below, resets it.
    if (!removals.empty()) return client->sendRemoveRecipientRequestForAssetID(*persistentID, removals, std::nullopt, reply);
    // Nothing matched and a full withdrawal is not permitted, so the call ends as a success with
    // no request sent.
    if (!canUnshareAll) return reply(nullptr);
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    client->sendUnshareRequestForAssetID(*persistentID, [weakSelf, copy, handler](const NSErrorPtr& error) {
        DispatchQueue::main()->async([weakSelf, copy, handler, error] {
            auto device = weakSelf.lock();
            auto library = device ? device->mediaLibrary() : nullptr;
            // Without a library there is no state to save, so the request's own result is passed
            // on, which may be a null error.
            if (error || !library) {
                if (handler) handler(error);
                return;
            }
            // Clears every bit, not just bit 2, and only after the server has agreed, so a refused
            // request leaves the local state untouched.
            copy->setValue(Value(0), KZMediaItemPropertyShareState);
            library->saveWithCompletion([handler](const NSErrorPtr& saveError) {
                if (handler) handler(saveError);
            });
        });
    });
}

// ---- The app's own share links ----

void KZCloudDevice::resolveMediaItemForSharedURL(const NSURL& url, SharedItemHandler handler) {
    auto client = mediaAPIClient();
    // A URL with another scheme is answered with neither item nor error, so callers can tell "not
    // one of ours" from a failed lookup. A missing client gets the same answer.
    if (url.scheme() != "kzcloud" || !client) {
        answerOnCallersQueue([handler] {
            if (handler) handler(nullptr, nullptr);
        });
        return;
    }
    // The token is the word "Share", a space and the last part of the path: a URL ending in "abc"
    // gives "Share abc".
    client->resolveMediaItemForSharedURLWithToken(
        "Share " + url.lastPathComponent(), [url, handler](const std::shared_ptr<KZMediaItem>& item, const NSErrorPtr& error) {
            if (!handler) return;
            if (!item) return handler(nullptr, error);
            // The shared URL is written to a copy, so the item object handed over by the client
            // keeps its own asset URL. If no media item comes out of the copying, the handler gets
            // null.
            auto copy = std::dynamic_pointer_cast<KZMediaItem>(item->copy());
            if (!copy) return handler(nullptr, error);
            copy->setValue(Value(url), KZMediaItemPropertyAssetURL);
            handler(copy, error);
        });
}

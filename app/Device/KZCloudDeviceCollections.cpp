// The cloud device's collections: create, add to, rename and delete, with one persistent batch per
// add that completes, and is announced once, when every (entity, collection) pair has its outcome.

#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZCloudDeviceSupport.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/FacebookManager/KZItemDataPersistentStore.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"

using namespace cloud_device_support;

namespace {

// Gives the caller its own copy of the stored batches. When nothing is stored, or the value isn't
// a dictionary, the result is empty, so callers can look up and insert without a separate check.
ValueDictionary storedCollectionBatches() {
    Value stored = NSUserDefaults::standardUserDefaults()->dictionaryForKey(KZCloudDeviceCollectionBatchesStorageKey);
    const auto* batches = stored.asDictionary();
    return batches ? *batches : ValueDictionary{};
}

// Replaces the stored dictionary as a whole, not one batch in it. A caller must start from a fresh
// storedCollectionBatches() and write back on the main thread before anything else changes the
// store, or the entries of other batches are lost.
void storeCollectionBatches(const ValueDictionary& batches) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(batches), KZCloudDeviceCollectionBatchesStorageKey);
    defaults->synchronize();
}

// Both values travel with a queued upload: the title when uploadMediaItem is given one, the
// purpose with each call.
const char* const kUploadCollectionTitleKey = "upload_collection_title";
constexpr int kTransferPurposeAddToCollection = 8;

}  // namespace

// ---- Entity identity and batch entries ----

std::optional<std::string> KZCloudDevice::collectionEntityID(const std::shared_ptr<KZMediaEntity>& entity) {
    if (auto item = asItem(entity)) {
        // Items without a global id (not every listing gives one) fall back to their own id, so that
        // two of them never share one batch entry.
        if (auto global = item->globalPersistentId(); global && !global->empty()) return global;
        // An item with neither id gives nullopt, which the callers below turn into an empty
        // string.
        return nonEmptyString(item->persistentId());
    }
    // Groups have no global id to prefer, so their persistent id is the identity straight away.
    if (auto group = asGroup(entity)) return nonEmptyString(group->persistentId());
    return std::nullopt;
}

// Feeds the title field of a batch entry. An entity that is neither item nor group has no title,
// and the entry then holds an empty string.
std::optional<std::string> KZCloudDevice::collectionEntityTitle(const std::shared_ptr<KZMediaEntity>& entity) {
    if (auto item = asItem(entity)) return item->title();
    if (auto group = asGroup(entity)) return group->name();
    return std::nullopt;
}

// Entity "a" and collection "c1" give "a_c1". The key is computed again for each outcome, so an
// update must pass an entity with the same id as the one the batch was created with. Another id
// would add a second entry and leave the first one pending, and the batch would not complete.
std::string KZCloudDevice::collectionBatchEntryKeyWithEntity(const std::shared_ptr<KZMediaEntity>& entity,
                                                             const std::string& collectionID) {
    return collectionEntityID(entity).value_or("") + "_" + collectionID;
}

// Builds a full entry for one pair. An update replaces the old entry with a new one from here
// instead of changing its status in place, so title, type and ids are read from the entity again
// each time.
ValueDictionary KZCloudDevice::collectionBatchEntryDictionaryWithEntity(const std::shared_ptr<KZMediaEntity>& entity,
                                                                        const std::string& collectionID,
                                                                        const std::string& status) {
    std::string type;
    if (asItem(entity)) {
        type = "KZMediaItem";
    } else if (asGroup(entity)) {
        // An entity of neither kind keeps the empty type string.
        type = "KZMediaItemGroup";
    }
    return {{KZCloudDeviceCollectionNotificationEntityTitleKey, Value(collectionEntityTitle(entity).value_or(""))},
            {KZCloudDeviceCollectionNotificationEntityTypeKey, Value(type)},
            {KZCloudDeviceCollectionNotificationEntityIDKey, Value(collectionEntityID(entity).value_or(""))},
            {KZCloudDeviceCollectionNotificationCollectionIDKey, Value(collectionID)},
            {KZCloudDeviceCollectionNotificationStatusKey, Value(status)}};
}

// The notification name is stored beside the batch under this side key, in the same dictionary.
// Batch "B1" has its entries under "B1" and its notification name under "__B1-type". The side
// value is a string and the batch value a dictionary, which lets a reader tell them apart.
std::string KZCloudDevice::collectionBatchNotificationNameKeyWithBatchID(const std::string& batchID) {
    return "__" + batchID + "-type";
}

// Present just for batches made with a collection name, so a lookup that finds no string here
// means there is no name to announce.
std::string KZCloudDevice::collectionBatchCreatedCollectionNameKeyWithBatchID(const std::string& batchID) {
    return "__" + batchID + "-name";
}

// ---- May an item go into a collection ----

bool KZCloudDevice::canAddMediaItemToCollection(const std::shared_ptr<KZMediaItem>& item) const {
    if (!item) return false;
    // The decision reads the mask and share state of the resolved cloud item when there is one,
    // and of the given item otherwise.
    auto copy = cloudItemFromPotentiallyVirtualItem(item);
    const auto& subject = copy ? copy : item;
    const unsigned mask = subject->deviceTypeMask();
    const std::int64_t share = subject->shareState();
    const bool inCloud = (mask & KZDeviceType_Cloud) != 0;
    const unsigned elsewhere = KZDeviceType_Local | KZDeviceType_PC | KZDeviceType_Mobile | 16u;
    // An item that is in the cloud, in none of the other places and without share bit 1 or 4 is
    // refused. Share state 2 or 0 with just the cloud bit set ends here, since 2 & 1 and 2 & 4 are
    // both zero.
    if (inCloud && !(mask & elsewhere) && !(share & 1) && !(share & 4)) return false;
    // Bit 1 or bit 4 is enough for a cloud item, wherever else it is. Share state 6 passes because
    // 6 & 4 is 4.
    if (inCloud && ((share & 1) || (share & 4))) return true;
    // What remains is either not in the cloud, or in the cloud and elsewhere without bit 1 or 4.
    // It would have to be transferred first, so the transfer check decides, and it gets the
    // original item, not the resolved copy.
    return canTransferMediaItem(item);
}

// ---- Adding ----

void KZCloudDevice::addEntities(const Entities& entities, const std::vector<std::string>& collectionIDs,
                                const std::vector<std::string>& collectionTitles, const ValueDictionary& trackingInfo) {
    // With no entities or no collections, no batch is stored and nothing is posted.
    // createCollection goes straight to performAddEntities and so skips this check.
    if (entities.empty() || collectionIDs.empty()) return;
    performAddEntities(entities, collectionIDs, collectionTitles, trackingInfo);
}

void KZCloudDevice::addEntities(const Entities& entities, const std::vector<std::shared_ptr<KZMediaItemGroup>>& collections,
                                const std::vector<std::string>& collectionTitles, const ValueDictionary& trackingInfo) {
    // Reduces the groups to their ids. A null group or one without an id is left out, and if none
    // remain the overload above returns without doing anything.
    std::vector<std::string> identifiers;
    for (const auto& collection : collections) {
        if (auto identifier = collection ? nonEmptyString(collection->persistentId()) : std::nullopt) {
            identifiers.push_back(*identifier);
        }
    }
    addEntities(entities, identifiers, collectionTitles, trackingInfo);
}

void KZCloudDevice::performAddEntities(const Entities& entities, const std::vector<std::string>& collectionIDs,
                                       const std::vector<std::string>& collectionTitles, const ValueDictionary& trackingInfo) {
    // Trigger and context are read once here and copied into the callbacks, so that each outcome
    // is reported with the values of this call.
    const unsigned trigger = trackingTrigger(trackingInfo);
    const auto context = trackingContext(trackingInfo);
    // Each entity lands in exactly one list, and the list decides its route: direct goes to the
    // collection as it is, upload has to reach the cloud first, copies belong to someone else's
    // share and are copied into the user's cloud, and neither fails at once.
    Entities direct, upload, copies, neither;
    for (const auto& entity : entities) {
        auto item = asItem(entity);
        if (asGroup(entity)) {
            direct.push_back(entity);
        } else if (!item) {
            neither.push_back(entity);
        } else if (!cloudAssetIDForMediaItem(item)) {
            // The check for a cloud asset id comes before the share state, so the items in copies
            // have an id for the copy request to name. Among items with an id, share state 4 or 6
            // means copies, while 1 or 5 means direct, because bit 1 wins over bit 4.
            upload.push_back(entity);
        } else if ((item->shareState() & 4) && !(item->shareState() & 1)) {
            copies.push_back(entity);
        } else {
            direct.push_back(entity);
        }
    }
    const std::string batchID = KZUniqueIdentifier::generateUUID();
    // The pending entries are written before any request goes out. An outcome that finds no stored
    // batch is dropped, so starting a request first could lose its result. Three entities and two
    // collections make six pending entries here. Off the main thread, this call and the updates
    // below are queued on the main queue in the same order.
    createCollectionNotificationDataWithBatchID(batchID, entities, collectionIDs,
                                                KZCloudDeviceCollectionAddFinishedNotification, std::nullopt);
    // Callbacks hold the device weakly, so an open request doesn't keep it alive. If the device is
    // gone when an answer comes, the callback does nothing.
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    auto client = mediaAPIClient();
    // Something that is neither an item nor a group can go nowhere: its entries fail at once, so the
    // batch still completes.
    for (const auto& entity : neither) {
        for (const auto& collectionID : collectionIDs) updateCollectionNotificationDataWithBatchID(batchID, entity, collectionID, true);
    }
    if (!direct.empty()) {
        // One request per collection carries the whole direct list, so its single result is
        // recorded for each entity in the list. Three items and two collections make two requests
        // and six outcomes.
        std::vector<NSObjectPtr> objects(direct.begin(), direct.end());
        for (const auto& collectionID : collectionIDs) {
            auto finish = [weakSelf, direct, collectionID, batchID, trigger, context](const NSErrorPtr& error) {
                // Outcomes are handled on the main queue whatever thread the client answers on,
                // because the bookkeeping reads, changes and rewrites the stored batches without a
                // lock.
                DispatchQueue::main()->async([weakSelf, direct, collectionID, batchID, trigger, context, error] {
                    auto device = weakSelf.lock();
                    if (!device) return;
                    for (const auto& entity : direct) {
                        KZEventTracker::sharedTracker()->reportAddMediaItemToCollection(asItem(entity), trigger,
                                                                                       error ? 2 : 1, context);
                        device->updateCollectionNotificationDataWithBatchID(batchID, entity, collectionID, error != nullptr);
                    }
                    // Reconciling comes after the loop, when the outcomes of this collection are
                    // already recorded, and is skipped when the request failed because nothing was
                    // added.
                    if (!error) device->reconcileHub(false);
                });
            };
            if (client) {
                client->addEntities(objects, collectionID, finish);
            } else {
                // A missing client takes the same path as a refused request. The entries become
                // failed instead of staying pending, and the batch can still complete.
                finish(operationError("No cloud client."));
            }
        }
    }
    // Copying works the other way round from direct adds: one request per item names the full list
    // of collections, so its result is recorded once for each collection.
    if (copyToMyCloudEnabled()) {
        for (const auto& entity : copies) {
            auto item = asItem(entity);
            auto finish = [weakSelf, item, collectionIDs, batchID, trigger, context](const NSErrorPtr& error) {
                DispatchQueue::main()->async([weakSelf, item, collectionIDs, batchID, trigger, context, error] {
                    auto device = weakSelf.lock();
                    if (!device) return;
                    KZEventTracker::sharedTracker()->reportAddMediaItemToCollection(item, trigger, error ? 2 : 1, context);
                    for (const auto& collectionID : collectionIDs) {
                        device->updateCollectionNotificationDataWithBatchID(batchID, item, collectionID, error != nullptr);
                    }
                });
            };
            if (client) {
                client->copyEntityToMyCloudAccount(cloudAssetIDForMediaItem(item).value_or(""), collectionIDs, finish);
            } else {
                finish(operationError("No cloud client."));
            }
        }
    } else {
        // With copying off, these items are uploaded like local ones, after the items already in
        // the list.
        upload.insert(upload.end(), copies.begin(), copies.end());
    }
    // The upload properties have room for one title, so a title is passed on just when there is
    // exactly one. With two titles, as with none, the property is left out.
    const std::optional<std::string> title =
        collectionTitles.size() == 1 ? std::optional<std::string>(collectionTitles.front()) : std::nullopt;
    for (const auto& entity : upload) uploadMediaItem(asItem(entity), collectionIDs, title, batchID, trackingInfo);
}

void KZCloudDevice::uploadMediaItem(const std::shared_ptr<KZMediaItem>& item, const std::vector<std::string>& collectionIDs,
                                    const std::optional<std::string>& collectionTitle, const std::string& batchID,
                                    const ValueDictionary& trackingInfo) {
    ValueDictionary properties;
    if (collectionTitle) properties[kUploadCollectionTitleKey] = Value(*collectionTitle);
    // The upload runs on its own, and the add to the collection has to wait for its result. The
    // records stored below connect the two.
    queueTransferConditionallyForMediaItem(item, properties, false, kTransferPurposeAddToCollection, trackingInfo);
    for (const auto& collectionID : collectionIDs) {
        if (!pendingCollectionStore_) break;
        // One record per collection is kept under the source item. It holds what
        // executePendingCollectionRequestsForItem needs to finish the batch, so a device object
        // created later can do it from the stored data alone.
        pendingCollectionStore_->addData(Value(ValueDictionary{{"batch", Value(batchID)},
                                                               {"collectionId", Value(collectionID)},
                                                               {"trackingInfo", Value(trackingInfo)}}),
                                         item);
    }
}

void KZCloudDevice::executePendingCollectionRequestsForItem(const std::shared_ptr<KZMediaItem>& newItem,
                                                            const std::shared_ptr<KZMediaItem>& sourceItem, bool failed) {
    if (!sourceItem || !pendingCollectionStore_) return;
    // Fetching also removes the records, so a second call for the same item finds nothing and
    // can't send the adds twice.
    const ValueArray requests = pendingCollectionStore_->fetchAndRemoveDataForMediaItem(sourceItem);
    if (requests.empty()) return;
    // Without a new cloud item there is nothing to add. Each waiting collection gets a failed
    // outcome, which lets the batch complete when no other entry is pending.
    if (failed || !newItem) {
        for (const auto& request : requests) {
            updateCollectionNotificationDataWithBatchID(request["batch"].stringValue(), sourceItem,
                                                        request["collectionId"].stringValue(), true);
        }
        return;
    }
    auto client = mediaAPIClient();
    // The callbacks share this counter so that the hub is reconciled once, after the last answer.
    // With two requests it goes 2, 1, 0. It is decremented on the main queue alone, so it needs no
    // lock.
    auto remaining = std::make_shared<std::size_t>(requests.size());
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    for (const auto& request : requests) {
        const std::string batchID = request["batch"].stringValue();
        const std::string collectionID = request["collectionId"].stringValue();
        ValueDictionary tracking;
        if (const auto* info = request["trackingInfo"].asDictionary()) tracking = *info;
        auto finish = [weakSelf, sourceItem, batchID, collectionID, tracking, remaining](const NSErrorPtr& error) {
            DispatchQueue::main()->async([weakSelf, sourceItem, batchID, collectionID, tracking, remaining, error] {
                auto device = weakSelf.lock();
                if (!device) return;
                KZEventTracker::sharedTracker()->reportAddMediaItemToCollection(
                    sourceItem, trackingTrigger(tracking), error ? 2 : 1, trackingContext(tracking));
                // The outcome is recorded for sourceItem because the entry was created under its
                // id. If "p1" became "up-1" in the cloud, the stored key is still "p1_c1".
                device->updateCollectionNotificationDataWithBatchID(batchID, sourceItem, collectionID, error != nullptr);
                if (--*remaining == 0) device->reconcileHub(false);
            });
        };
        if (client) {
            // The request itself names the new cloud item, the one that exists on the server after
            // the upload.
            client->addEntities({newItem}, collectionID, finish);
        } else {
            finish(operationError("No cloud client."));
        }
    }
}

// ---- Creating ----

void KZCloudDevice::createCollection(const std::string& title, const Entities& entities,
                                     const std::shared_ptr<KZMediaItemGroup>& parent, const ValueDictionary& trackingInfo) {
    // A null parent, or one without an id, means that the collection is created without a parent.
    createCollection(title, entities, parent ? nonEmptyString(parent->persistentId()) : std::nullopt, trackingInfo);
}

void KZCloudDevice::createCollection(const std::string& title, const Entities& entities,
                                     const std::optional<std::string>& parentCollectionID,
                                     const ValueDictionary& trackingInfo) {
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    auto answer = [weakSelf, title, entities, trackingInfo](const std::optional<std::string>& identifier,
                                                            const NSErrorPtr& error) {
        DispatchQueue::main()->async([weakSelf, title, entities, trackingInfo, identifier, error] {
            auto device = weakSelf.lock();
            if (!device) return;
            const unsigned trigger = trackingTrigger(trackingInfo);
            // An answer without an error but also without an identifier counts as a failure, since
            // there would be no collection to add to.
            if (error || !identifier) {
                KZEventTracker::sharedTracker()->reportCreateCollectionWithStatus(2, trigger, trackingContext(trackingInfo));
                const std::string batchID = KZUniqueIdentifier::generateUUID();
                // A failed creation is announced through the ordinary batch code, with an empty
                // collection id, so entity "a" gets the key "a_". The updates in the loop then
                // fail the entries, and the last one posts the notification. With no entities this
                // call posts it itself and the loop does nothing.
                device->createCollectionNotificationDataWithBatchID(
                    batchID, entities, {""}, KZCloudDeviceCollectionCreateFailedNotification, title);
                for (const auto& entity : entities) device->updateCollectionNotificationDataWithBatchID(batchID, entity, "", true);
                return;
            }
            KZEventTracker::sharedTracker()->reportCreateCollectionWithStatus(1, trigger, trackingContext(trackingInfo));
            // Calls performAddEntities directly, so a collection created without entities still
            // ends in an add-finished notification with no entries. The new title is the single
            // title, so it also goes along with any uploads.
            device->performAddEntities(entities, {*identifier}, {title}, trackingInfo);
        });
    };
    auto client = mediaAPIClient();
    if (!client) return answer(std::nullopt, operationError("No cloud client."));
    client->createCollectionWithTitle(title, parentCollectionID, answer);
}

// ---- Batch bookkeeping ----

void KZCloudDevice::createCollectionNotificationDataWithBatchID(const std::string& batchID, const Entities& entities,
                                                                const std::vector<std::string>& collectionIDs,
                                                                const std::string& notificationName,
                                                                const std::optional<std::string>& createdCollectionName) {
    // Called off the main thread, it queues itself there with copies of the arguments. Keeping the
    // reads and writes of the store on one thread prevents two updates from overwriting each
    // other.
    if (!DispatchQueue::isMainThread()) {
        std::weak_ptr<KZCloudDevice> weakSelf = self();
        DispatchQueue::main()->async([=] {
            if (auto device = weakSelf.lock()) {
                device->createCollectionNotificationDataWithBatchID(batchID, entities, collectionIDs, notificationName,
                                                                    createdCollectionName);
            }
        });
        return;
    }
    ValueDictionary entries;
    for (const auto& entity : entities) {
        for (const auto& collectionID : collectionIDs) {
            // An entity listed twice gives the same key twice and so one entry, which a single
            // outcome settles.
            entries[collectionBatchEntryKeyWithEntity(entity, collectionID)] = Value(collectionBatchEntryDictionaryWithEntity(
                entity, collectionID, KZCloudDeviceCollectionNotificationStatusPending));
        }
    }
    if (entries.empty()) {
        // Nothing will ever update it: it completes now.
        broadcastCollectionNotification(notificationName, entries, createdCollectionName, nullptr);
        return;
    }
    ValueDictionary batches = storedCollectionBatches();
    batches[batchID] = Value(entries);
    batches[collectionBatchNotificationNameKeyWithBatchID(batchID)] = Value(notificationName);
    if (createdCollectionName) batches[collectionBatchCreatedCollectionNameKeyWithBatchID(batchID)] = Value(*createdCollectionName);
    storeCollectionBatches(batches);
}

void KZCloudDevice::updateCollectionNotificationDataWithBatchID(const std::string& batchID,
                                                                const std::shared_ptr<KZMediaEntity>& entity,
                                                                const std::string& collectionID, bool failed) {
    if (!DispatchQueue::isMainThread()) {
        std::weak_ptr<KZCloudDevice> weakSelf = self();
        DispatchQueue::main()->async([=] {
            if (auto device = weakSelf.lock()) device->updateCollectionNotificationDataWithBatchID(batchID, entity, collectionID, failed);
        });
        return;
    }
    ValueDictionary batches = storedCollectionBatches();
    auto stored = batches.find(batchID);
    // A batch that isn't stored, for instance because it has already completed, is ignored. A late
    // or repeated outcome therefore can't post a second notification.
    if (stored == batches.end() || !stored->second.asDictionary()) return;
    ValueDictionary entries = *stored->second.asDictionary();
    // A null entity changes no entry, but the completion check below still runs.
    if (entity) {
        entries[collectionBatchEntryKeyWithEntity(entity, collectionID)] = Value(collectionBatchEntryDictionaryWithEntity(
            entity, collectionID,
            failed ? KZCloudDeviceCollectionNotificationStatusFailed : KZCloudDeviceCollectionNotificationStatusDone));
    }
    bool pending = false;
    // One pending entry is enough to keep the batch open. Failed entries count as settled, so a
    // batch with three done and three failed is complete.
    for (const auto& [key, entry] : entries) {
        if (entry[KZCloudDeviceCollectionNotificationStatusKey] == Value(KZCloudDeviceCollectionNotificationStatusPending)) {
            pending = true;
            break;
        }
    }
    const std::string typeKey = collectionBatchNotificationNameKeyWithBatchID(batchID);
    const std::string nameKey = collectionBatchCreatedCollectionNameKeyWithBatchID(batchID);
    if (pending) {
        batches[batchID] = Value(entries);
        storeCollectionBatches(batches);
        return;
    }
    const std::string notificationName = batches[typeKey].stringValue();
    std::optional<std::string> createdName;
    if (const auto* name = batches[nameKey].asString()) createdName = *name;
    // The batch and its side keys are removed and saved before the notification is posted.
    // Observers run during the post, and one that starts another add would write to the same
    // store. Saving afterwards would overwrite what it wrote.
    batches.erase(batchID);
    batches.erase(typeKey);
    batches.erase(nameKey);
    storeCollectionBatches(batches);
    broadcastCollectionNotification(notificationName, entries, createdName, nullptr);
}

void KZCloudDevice::broadcastCollectionNotification(const std::string& name, const ValueDictionary& entries,
                                                    const std::optional<std::string>& createCollectionName,
                                                    const NSErrorPtr& createCollectionError) {
    ValueDictionary info;
    // The user info has two shapes. For a finished add the entries are the top level, under keys
    // such as "a_c1". For other names they sit under the details key, which leaves room for the
    // collection name and the error. Observers have to check the name before reading.
    if (name == KZCloudDeviceCollectionAddFinishedNotification) {
        info = entries;
    } else {
        info[KZCloudDeviceCollectionNotificationDetailsKey] = Value(entries);
        if (createCollectionName) info[KZCloudDeviceCollectionNotificationCollectionNameKey] = Value(*createCollectionName);
        if (createCollectionError) info[KZCloudDeviceCollectionNotificationErrorKey] = Value(createCollectionError);
    }
    // The sender is this device, so observers can tell which device object completed the batch.
    NSNotificationCenter::defaultCenter().postNotificationName(name, Value(self()), std::move(info));
}

// ---- Renaming and deleting collections ----

void KZCloudDevice::renameEntity(const std::shared_ptr<KZMediaEntity>& entity, const std::string& title,
                                 ErrorHandler handler) {
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    auto answer = [weakSelf, handler](const NSErrorPtr& error) {
        DispatchQueue::main()->async([weakSelf, handler, error] {
            auto device = weakSelf.lock();
            // The hub is reconciled before the handler runs, and just after a successful rename.
            // The handler is called even when the device is gone, so the caller still gets an
            // answer.
            if (device && !error) device->reconcileHub(true);
            if (handler) handler(error);
        });
    };
    auto client = mediaAPIClient();
    // Without a client the error goes through the same callback, so the handler runs later on the
    // main queue and not inside this call.
    if (!client) return answer(operationError("No cloud client."));
    client->renameEntity(entity, title, answer);
}

void KZCloudDevice::renameCollection(const std::shared_ptr<KZMediaItemGroup>& collection, const std::string& title,
                                     ErrorHandler handler) {
    renameEntity(collection, title, std::move(handler));
}

void KZCloudDevice::deleteCollection(const std::shared_ptr<KZMediaItemGroup>& collection, int options, ErrorHandler handler) {
    std::weak_ptr<KZCloudDevice> weakSelf = self();
    auto answer = [weakSelf, collection, handler](const NSErrorPtr& error) {
        DispatchQueue::main()->async([weakSelf, collection, handler, error] {
            auto device = weakSelf.lock();
            auto library = device ? device->mediaLibrary() : nullptr;
            // The local group is touched only after the server has deleted the collection. If the
            // device or its library is gone by then, the handler gets the server's result as it
            // is, which is null on success.
            if (error || !library) {
                if (handler) handler(error);
                return;
            }
            library->deleteGroup(collection, [weakSelf, library, handler](const NSErrorPtr& deleteError) {
                if (deleteError) {
                    // The server has already deleted the collection at this point, so the hub is
                    // reconciled even though the local delete failed.
                    if (auto cloud = weakSelf.lock()) cloud->reconcileHub(false);
                    if (handler) handler(deleteError);
                    return;
                }
                // Success is reported after the save, not after the delete, so the handler's error
                // also covers a failed write. The captured library stays alive until then.
                library->saveWithCompletion([weakSelf, handler](const NSErrorPtr& saveError) {
                    if (auto cloud = weakSelf.lock()) cloud->reconcileHub(false);
                    if (handler) handler(saveError);
                });
            });
        });
    };
    auto client = mediaAPIClient();
    if (!client) return answer(operationError("No cloud client."));
    client->deleteCollection(collection, options, answer);
}

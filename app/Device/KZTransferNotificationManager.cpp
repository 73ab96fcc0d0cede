/*
 * Keeps one dictionary per batch that maps item keys to a state word, beside the transfer type and
 * an optional group name, and turns it into messages once nothing in it is pending. A transfer
 * notification leads to updateBatchOnTransferFinish, which rewrites the matching entries, hands
 * the batch to the item-set or the collection path, and stores the list again. Batch creation and
 * transfer notifications move to the main queue before they touch pendingBatches_, which has no
 * lock; the mutex guards the shared instance alone. Collection outcomes take a separate path that
 * uses no batch.
 */
#include "app/Device/KZTransferNotificationManager.h"

#include <mutex>
#include <set>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZLocalDevice.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_local_notification.h"

namespace {
// Guards the shared pointer against two first uses at once. The mutex is not recursive and create
// runs while it is held, so nothing that create calls may ask for the shared instance.
std::mutex sharedNotificationManagerMutex;
std::shared_ptr<KZTransferNotificationManager>& sharedNotificationManager() {
    static std::shared_ptr<KZTransferNotificationManager> manager;
    return manager;
}

// Tells item entries from the descriptive ones, which start with a letter. identifierForItem
// writes four underscores, so its keys pass this three-character test.
const char* const kItemKeyPrefix = "___";
const char* const kTransferTypeKey = "transferType";
const char* const kGroupNameKey = "groupName";
const char* const kPending = "pending";
const char* const kCompleted = "completed";
const char* const kFailed = "failed";

struct BatchCounts {
    long pending = 0;
    long completed = 0;
    long failed = 0;
    long total() const { return pending + completed + failed; }
};

// A value that is no dictionary gives all zeros, and a state other than the three words is counted
// nowhere. One completed and one failed entry beside a transferType give pending 0, completed 1,
// failed 1, total 2.
BatchCounts countsOf(const Value& batch) {
    BatchCounts counts;
    const ValueDictionary* entries = batch.asDictionary();
    if (!entries) return counts;
    for (const auto& [key, value] : *entries) {
        if (key.rfind(kItemKeyPrefix, 0) != 0) continue;
        const std::string state = value.stringValue();
        if (state == kPending) ++counts.pending;
        if (state == kCompleted) ++counts.completed;
        if (state == kFailed) ++counts.failed;
    }
    return counts;
}

bool inBackgroundWithNotices() {
    return UIApplication::sharedApplication()->applicationState() == UIApplicationState::Background &&
           KZApplicationSettings::sharedInstance()->notifyWhenTransferInterrupted();
}

void presentTransferNotice(const std::string& body) {
    // A notice without text says nothing.
    if (body.empty()) return;
    auto notice = std::make_shared<UILocalNotification>();
    notice->setAlertBody(body);
    UIApplication::sharedApplication()->presentLocalNotificationNow(notice);
}

void showPlainAlert(const std::string& title, const std::string& message) {
    static auto noDelegate = std::shared_ptr<UIAlertViewDelegate>();
    auto alert = std::make_shared<UIAlertView>(title, message, noDelegate, NSLocalizedString("SH_OK"), std::vector<std::string>{});
    alert->show();
}
}  // namespace

// make_shared comes first because subscribeToNotifications uses shared_from_this, which needs an
// owning shared_ptr and so could not run in the constructor. Loading precedes subscribing, so the
// first transfer notification already meets the stored batches.
std::shared_ptr<KZTransferNotificationManager> KZTransferNotificationManager::create() {
    auto manager = std::make_shared<KZTransferNotificationManager>();
    manager->unpersistPendingBatches();
    manager->subscribeToNotifications();
    return manager;
}

std::shared_ptr<KZTransferNotificationManager> KZTransferNotificationManager::sharedInstance() {
    std::lock_guard lock(sharedNotificationManagerMutex);
    if (!sharedNotificationManager()) sharedNotificationManager() = create();
    return sharedNotificationManager();
}

void KZTransferNotificationManager::setSharedInstance(std::shared_ptr<KZTransferNotificationManager> manager) {
    std::lock_guard lock(sharedNotificationManagerMutex);
    sharedNotificationManager() = std::move(manager);
}

KZTransferNotificationManager::~KZTransferNotificationManager() {
    if (subscribed_) NSNotificationCenter::defaultCenter().removeObserver(this);
}

void KZTransferNotificationManager::subscribeToNotifications() {
    subscribed_ = true;
    // The closures hold the manager weakly; a strong reference would keep it alive while it is
    // subscribed, and the destructor, which ends the subscription, would never run.
    std::weak_ptr<KZTransferNotificationManager> weakSelf =
        std::static_pointer_cast<KZTransferNotificationManager>(shared_from_this());
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, KZDeviceMediaTransferStateDidChangeNotification, Value(), [weakSelf](const NSNotification& notification) {
        auto transfer = notification.object.asObjectOf<KZDeviceMediaTransfer>();
        if (!transfer) return;
        // Holds the transfer strongly, since the update may run after the poster has let go of it.
        // The state is read when the update runs, not when the notification was posted.
        auto update = [weakSelf, transfer] {
            if (auto manager = weakSelf.lock()) manager->updateBatchOnTransferFinish(*transfer);
        };
        if (DispatchQueue::isMainThread()) {
            update();
        } else {
            DispatchQueue::main()->async(update);
        }
    });
    center.addObserver(this, KZCloudDeviceCollectionAddFinishedNotification, Value(), [weakSelf](const NSNotification& notification) {
        if (auto manager = weakSelf.lock()) manager->showCollectionAlertWithBatchDetails(notification.userInfo, std::nullopt);
    });
    // For a creation the entries sit one level down, under the details key, whereas an add passes
    // them as userInfo itself. Missing or malformed details become an empty dictionary, and a
    // missing name becomes nullopt, which selects the wording for adds.
    center.addObserver(this, KZCloudDeviceCollectionCreateFinishedNotification, Value(), [weakSelf](const NSNotification& notification) {
        auto manager = weakSelf.lock();
        if (!manager) return;
        auto details = notification.userInfo.find(KZCloudDeviceCollectionNotificationDetailsKey);
        auto name = notification.userInfo.find(KZCloudDeviceCollectionNotificationCollectionNameKey);
        manager->showCollectionAlertWithBatchDetails(
            details != notification.userInfo.end() && details->second.isDictionary() ? *details->second.asDictionary() : ValueDictionary{},
            name != notification.userInfo.end() ? std::optional<std::string>(name->second.stringValue()) : std::nullopt);
    });
    center.addObserver(this, KZCloudDeviceCollectionCreateFailedNotification, Value(), [](const NSNotification&) {
        showPlainAlert(NSLocalizedString("MI_CREATE_COLLECTION"), NSLocalizedString("MI_CREATE_COLLECTION_FAIL"));
    });
}

void KZTransferNotificationManager::persistPendingBatches() const {
    auto defaults = NSUserDefaults::standardUserDefaults();
    const std::string json = NSJSONSerialization::stringWithJSONObject(Value(pendingBatches_));
    defaults->setObject(Value(NSData(json.begin(), json.end())), KZTransferNotificationManagerStorageKey);
    defaults->synchronize();
}

void KZTransferNotificationManager::unpersistPendingBatches() {
    // Cleared first, so that an absent value, a value of another type or JSON that is no array
    // leaves an empty list.
    pendingBatches_.clear();
    const Value stored = NSUserDefaults::standardUserDefaults()->objectForKey(KZTransferNotificationManagerStorageKey);
    if (!stored.isData()) return;
    const Value batches = NSJSONSerialization::JSONObjectWithData(*stored.asData());
    if (const ValueArray* list = batches.asArray()) pendingBatches_ = *list;
}

// Item abc sent to tablet gives ____abc_tablet. The destination is part of the key, so a transfer
// to another device leaves this entry alone. Batch creation and update both have to build their
// keys here, otherwise a finished transfer would not find its entry.
std::string KZTransferNotificationManager::identifierForItem(const KZMediaItem& item, const std::string& destinationDeviceID) {
    // Items without a global id keep apart by their own library key.
    std::string identity = item.globalPersistentId().value_or("");
    if (identity.empty()) identity = item.uniqueKeyForCollection().value_or("");
    return "____" + identity + "_" + destinationDeviceID;
}

void KZTransferNotificationManager::createBatchWithItems(const std::vector<std::shared_ptr<KZMediaItem>>& items,
                                                         const std::string& destinationDeviceID) {
    createBatchWithItemsGroupName(items, std::nullopt, destinationDeviceID);
}

void KZTransferNotificationManager::createBatchWithGroup(const std::shared_ptr<KZMediaItemGroup>& group,
                                                         const std::string& destinationDeviceID) {
    if (!group) return;
    // A group without a name passes an empty string, not nullopt, because the presence of a name
    // marks the batch as a collection.
    createBatchWithItemsGroupName(group->items(), group->name().value_or(""), destinationDeviceID);
}

void KZTransferNotificationManager::createBatchWithItemsGroupName(const std::vector<std::shared_ptr<KZMediaItem>>& items,
                                                                  const std::optional<std::string>& groupName,
                                                                  const std::string& destinationDeviceID) {
    // Off the main thread the call queues itself again with copies of its arguments and returns,
    // so the batch may not exist yet when the caller goes on. If the manager is gone by then,
    // nothing is created.
    if (!DispatchQueue::isMainThread()) {
        std::weak_ptr<KZTransferNotificationManager> weakSelf =
            std::static_pointer_cast<KZTransferNotificationManager>(shared_from_this());
        DispatchQueue::main()->async([weakSelf, items, groupName, destinationDeviceID] {
            if (auto manager = weakSelf.lock()) manager->createBatchWithItemsGroupName(items, groupName, destinationDeviceID);
        });
        return;
    }
    pendingBatches_.push_back(Value(batchDetailsWithItems(items, groupName, destinationDeviceID)));
    persistPendingBatches();
}

ValueDictionary KZTransferNotificationManager::batchDetailsWithItems(const std::vector<std::shared_ptr<KZMediaItem>>& items,
                                                                     const std::optional<std::string>& groupName,
                                                                     const std::string& destinationDeviceID) const {
    ValueDictionary batch;
    for (const auto& item : items) {
        if (!item) continue;
        bool there = item->deviceId() == destinationDeviceID;
        // For a virtual item, one member on the destination is enough to count as there.
        if (auto combined = std::dynamic_pointer_cast<KZMediaItemVirtual>(item)) {
            for (const auto& member : combined->items()) there = there || member->deviceId() == destinationDeviceID;
        }
        // An item already at the destination starts as completed, so the batch does not wait for
        // it; it still adds to the completed count of the final banner.
        batch[identifierForItem(*item, destinationDeviceID)] = Value(there ? kCompleted : kPending);
    }
    auto device = KZDeviceManager::deviceManager()->deviceForIdentifier(destinationDeviceID);
    // The type follows from the destination: upload for a cloud device, download for the local
    // one, copy for anything else, including an identifier that yields no device.
    std::string type = "copy";
    if (std::dynamic_pointer_cast<KZCloudDevice>(device)) type = "upload";
    if (std::dynamic_pointer_cast<KZLocalDevice>(device)) type = "download";
    batch[kTransferTypeKey] = Value(type);
    if (groupName) batch[kGroupNameKey] = Value(*groupName);
    return batch;
}

void KZTransferNotificationManager::updateBatchOnTransferFinish(const KZDeviceMediaTransfer& transfer) {
    auto item = transfer.sourceMediaItem();
    auto destination = transfer.destinationDevice();
    if (!item || !destination) return;
    // Waiting turns a failed or completed entry back to pending, so the batch stays open until the
    // item ends again. States not listed change nothing and skip the store.
    const char* newState;
    switch (transfer.state()) {
    case KZDeviceMediaTransferStateDone: newState = kCompleted; break;
    case KZDeviceMediaTransferStateFailed:
    case KZDeviceMediaTransferStateCancelled: newState = kFailed; break;
    case KZDeviceMediaTransferStateWaiting: newState = kPending; break;
    default: return;
    }
    const std::string key = identifierForItem(*item, destination->identifier());
    // Updating and processing are two passes because processing may erase from pendingBatches_,
    // which would invalidate the first loop's iterators.
    std::vector<Value> touched;
    for (auto& batch : pendingBatches_) {
        ValueDictionary* entries = batch.asDictionary();
        if (!entries || !entries->count(key)) continue;
        (*entries)[key] = Value(newState);
        // Taken after the new state is written: removeBatch looks for an equal batch, and one with
        // the old state would not match. An item that is in two batches for this destination is
        // updated in both.
        touched.push_back(batch);
    }
    for (const auto& batch : touched) {
        if (batch[kGroupNameKey].isString()) {
            processCollectionPendingBatch(batch, transfer);
        } else {
            processItemSetPendingBatch(batch, transfer);
        }
    }
    persistPendingBatches();
}

// Erases the first equal batch and returns at once, as the iterator is invalid after the erase. Of
// two equal batches, two calls remove both. The argument must not refer into pendingBatches_
// itself, since processItemSetPendingBatch reads it afterwards.
void KZTransferNotificationManager::removeBatch(const Value& batch) {
    for (auto it = pendingBatches_.begin(); it != pendingBatches_.end(); ++it) {
        if (*it == batch) {
            pendingBatches_.erase(it);
            return;
        }
    }
}

void KZTransferNotificationManager::processItemSetPendingBatch(const Value& batch, const KZDeviceMediaTransfer& transfer) {
    const BatchCounts counts = countsOf(batch);
    if (counts.pending != 0) return;
    removeBatch(batch);
    // With more than one item no single title fits, so it stays empty. The states completed,
    // failed, completed give total 3 and a banner for 2.
    const std::string title = counts.total() == 1 && transfer.sourceMediaItem() ? transfer.sourceMediaItem()->title().value_or("") : "";
    const std::string type = batch[kTransferTypeKey].stringValue();
    if (counts.completed > 0) showNotificationWithTransferType(type, title, counts.completed);
    // Failures are told apart from successes, so one batch can give both a banner and a notice; in
    // the foreground they pass without a message.
    if (counts.failed > 0 && inBackgroundWithNotices()) {
        auto destination = transfer.destinationDevice();
        showTransferInterruptedLocalNotification(title, counts.failed, destination ? destination->name() : "", type, transfer.purpose());
    }
}

void KZTransferNotificationManager::processCollectionPendingBatch(const Value& batch, const KZDeviceMediaTransfer& transfer) {
    const BatchCounts counts = countsOf(batch);
    if (counts.pending != 0) return;
    const std::string type = batch[kTransferTypeKey].stringValue();
    const std::string groupName = batch[kGroupNameKey].stringValue();
    // A collection is reported as a whole. In the background a failure gives one notice with the
    // group's name, and completed items go unmentioned; in the foreground the completed items are
    // counted, and if there are none nothing is shown.
    if (counts.failed > 0) {
        if (inBackgroundWithNotices()) {
            auto destination = transfer.destinationDevice();
            showTransferInterruptedLocalNotification(groupName, 1, destination ? destination->name() : "", type, transfer.purpose());
        } else if (counts.completed > 0) {
            const std::string title = counts.total() == 1 && transfer.sourceMediaItem()
                                          ? transfer.sourceMediaItem()->title().value_or(groupName)
                                          : groupName;
            showNotificationWithTransferType(type, title, counts.completed);
        }
    } else if (counts.completed > 0) {
        // The count 1 stands for the collection, not its items: twelve completed items still
        // select the singular text with the group's name.
        showNotificationWithTransferType(type, groupName, 1);
    }
    removeBatch(batch);
}

void KZTransferNotificationManager::showNotificationWithTransferType(const std::string& type, const std::string& title,
                                                                     long count) const {
    std::string key;
    if (type == "upload") key = count == 1 ? "TCT_SINGLE_UPLOAD" : "TCT_MULTI_UPLOAD";
    if (type == "download") key = count == 1 ? "TCT_SINGLE_DOWNLOAD" : "TCT_MULTI_DOWNLOAD";
    if (type == "copy") key = count == 1 ? "TCT_SINGLE_COPY" : "TCT_MULTI_COPY";
    if (key.empty()) return;
    // The singular text takes a name, the plural one a number. One completed item from an item set
    // of several comes without a title, so the text gets 1.
    const Value argument = count == 1 ? Value(title.empty() ? std::string("1") : title) : Value(count);
    KZNotificationManager::showNotificationWithMessage(KZLocalizedFormat(key, {argument}));
}

void KZTransferNotificationManager::showTransferInterruptedLocalNotification(const std::string& title, long failedCount,
                                                                             const std::string& destinationName,
                                                                             const std::string& type, int purpose) const {
    const bool one = failedCount == 1;
    const Value subject = one ? Value(title) : Value(failedCount);
    std::string body;
    // Sharing is checked before the type, so a shared upload gets the share wording. A plain copy
    // matches no branch, its body stays empty and presentTransferNotice drops it. The download
    // texts take no destination name.
    if (purpose == KZDeviceMediaTransferPurposeSharing) {
        body = KZLocalizedFormat(one ? "BT_1SHARE_FAILED_NOTIFICATION" : "BT_SHARES_FAILED_NOTIFICATION", {subject, Value(destinationName)});
    } else if (type == "upload") {
        body = KZLocalizedFormat(one ? "BT_1UPLOAD_FAILED_NOTIFICATION" : "BT_UPLOADS_FAILED_NOTIFICATION", {subject, Value(destinationName)});
    } else if (type == "download") {
        body = KZLocalizedFormat(one ? "BT_1DOWNLOAD_FAILED_NOTIFICATION" : "BT_DOWNLOADS_FAILED_NOTIFICATION", {subject});
    }
    presentTransferNotice(body);
}

void KZTransferNotificationManager::showCollectionAlertWithBatchDetails(const ValueDictionary& details,
                                                                        const std::optional<std::string>& createdCollectionName) {
    // A set, because an item added to several collections has an entry for each but counts once.
    std::set<std::string> entityIDs;
    std::vector<std::string> failedTitles;
    std::vector<std::string> failedCollections;
    std::string lastTitle;
    for (const auto& [key, entry] : details) {
        entityIDs.insert(entry[KZCloudDeviceCollectionNotificationEntityIDKey].stringValue());
        lastTitle = entry[KZCloudDeviceCollectionNotificationEntityTitleKey].stringValue();
        if (entry[KZCloudDeviceCollectionNotificationStatusKey].stringValue() != KZCloudDeviceCollectionNotificationStatusFailed) continue;
        failedTitles.push_back(lastTitle);
        const std::string collection = entry[KZCloudDeviceCollectionNotificationCollectionIDKey].stringValue();
        if (std::find(failedCollections.begin(), failedCollections.end(), collection) == failedCollections.end()) {
            failedCollections.push_back(collection);
        }
    }
    auto joined = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
        return out;
    };
    if (!failedTitles.empty()) {
        const std::string items = joined(failedTitles);
        // Captures the item text by value, as it may run on the main queue after this method has
        // returned. The alert is shown in either application state; the background adds a notice.
        auto report = [items](const std::string& collections) {
            if (inBackgroundWithNotices()) presentTransferNotice(KZLocalizedFormat("BT_ADD_TO_COLLECTION_FAILED_NOTIFICATION", {Value(collections)}));
            showPlainAlert(NSLocalizedString("MI_ADD_TO_COLLECTION_FAIL_TITLE"),
                           KZLocalizedFormat("MI_ADD_TO_COLLECTION_FAIL_MESSAGE", {Value(collections), Value(items)}));
        };
        if (createdCollectionName) {
            report(*createdCollectionName);
            return;
        }
        auto library = KZMediaLibrary::sharedMediaLibrary();
        if (!library) return;
        // The entries carry collection ids, so the library has to supply the names. The report
        // waits for that answer and is not made without results.
        library->executeQuery(KZMediaQuery::queryForGroupsWithPersistentIds(failedCollections, {}, ""),
                              [report, joined](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr&) {
                                  if (!results) return;
                                  std::vector<std::string> names;
                                  for (const auto& entity : *results) {
                                      if (auto group = std::dynamic_pointer_cast<KZMediaItemGroup>(entity)) names.push_back(group->name().value_or(""));
                                  }
                                  DispatchQueue::main()->async([report, text = joined(names)] { report(text); });
                              });
        return;
    }
    // Reached when no entry failed. One item put into two collections leaves one id in the set, so
    // the single text with lastTitle applies; two ids select the text with the number 2.
    if (createdCollectionName) {
        KZNotificationManager::showNotificationWithMessage(KZLocalizedFormat("MI_CREATE_COLLECTION_DONE", {Value(*createdCollectionName)}));
    } else if (entityIDs.size() == 1) {
        KZNotificationManager::showNotificationWithMessage(KZLocalizedFormat("MI_ADD_TO_COLLECTION_DONE_SINGLE", {Value(lastTitle)}));
    } else {
        KZNotificationManager::showNotificationWithMessage(
            KZLocalizedFormat("MI_ADD_TO_COLLECTION_DONE_MULTI_ITEMS", {Value(static_cast<long>(entityIDs.size()))}));
    }
}

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_object.h"

class KZMediaItem;
class KZMediaItemGroup;
class KZDeviceMediaTransfer;

inline constexpr const char* KZTransferNotificationManagerStorageKey = "com.tessolan.mirovo.KZTransferNotificationManager.storage";

// Tells the user once per user action how its transfers ended: a batch holds the state of each item
// sent to one destination; when none is pending any more one banner reports the completed items and,
// in the background, one notice the failures. Batches are stored (compact JSON in the user defaults)
// so that they finish after a restart. Also reports the outcome of collection requests.
//
// A manager made with its constructor alone loads and observes nothing (stand-ins); `create` makes the
// working one.
class KZTransferNotificationManager : public NSObject {
public:
    static std::shared_ptr<KZTransferNotificationManager> create();
    // Created on first use.
    static std::shared_ptr<KZTransferNotificationManager> sharedInstance();
    // Puts another manager in its place (tests); none brings back a working one at the next use.
    static void setSharedInstance(std::shared_ptr<KZTransferNotificationManager> manager);
    ~KZTransferNotificationManager() override;

    // A batch of the items sent to the device, without a group name.
    virtual void createBatchWithItems(const std::vector<std::shared_ptr<KZMediaItem>>& items,
                                      const std::string& destinationDeviceID);
    // A batch of the collection's items under the collection's name.
    virtual void createBatchWithGroup(const std::shared_ptr<KZMediaItemGroup>& group, const std::string& destinationDeviceID);
    void createBatchWithItemsGroupName(const std::vector<std::shared_ptr<KZMediaItem>>& items,
                                       const std::optional<std::string>& groupName, const std::string& destinationDeviceID);

    // The batch key of an item: its global persistent id, or its library key when it has none.
    static std::string identifierForItem(const KZMediaItem& item, const std::string& destinationDeviceID);
    const ValueArray& pendingBatches() const { return pendingBatches_; }
    void updateBatchOnTransferFinish(const KZDeviceMediaTransfer& transfer);
    void showCollectionAlertWithBatchDetails(const ValueDictionary& details, const std::optional<std::string>& createdCollectionName);

private:
    void subscribeToNotifications();
    void persistPendingBatches() const;
    void unpersistPendingBatches();
    ValueDictionary batchDetailsWithItems(const std::vector<std::shared_ptr<KZMediaItem>>& items,
                                          const std::optional<std::string>& groupName, const std::string& destinationDeviceID) const;
    void processCollectionPendingBatch(const Value& batch, const KZDeviceMediaTransfer& transfer);
    void processItemSetPendingBatch(const Value& batch, const KZDeviceMediaTransfer& transfer);
    void showTransferInterruptedLocalNotification(const std::string& title, long failedCount, const std::string& destinationName,
                                                  const std::string& type, int purpose) const;
    void showNotificationWithTransferType(const std::string& type, const std::string& title, long count) const;
    void removeBatch(const Value& batch);

    ValueArray pendingBatches_;
    bool subscribed_ = false;
};

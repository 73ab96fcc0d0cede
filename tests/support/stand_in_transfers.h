#pragma once

// The transfers subsystem played by a test: a transfer factory that makes transfers whose progress,
// rates, purpose and inactive reason the test sets (each change posted as the transfer manager posts
// it), a transfer manager that records queued and cancelled transfers and can be paused, and a
// notification manager that records the batches it is asked to open. All are installed for the life
// of the object.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZTransferNotificationManager.h"
#include "platform/foundation/ns_notification_center.h"

// A transfer whose measures the test drives. Each setter posts the notification the transfer manager
// posts for that change, with the transfer as object, on the calling (main) thread.
class StandInTransfer : public KZDeviceMediaTransfer {
public:
    using KZDeviceMediaTransfer::KZDeviceMediaTransfer;

    double progressValue() const override { return progress_; }
    int purpose() const override { return purpose_; }
    int inactiveReason() const override { return inactiveReason_; }
    double transferRateIn5Seconds() const override { return rate5_; }
    double transferRateIn15Seconds() const override { return rate15_; }
    bool transferRateIn5SecondsAvailable() const override { return rate5Available_; }
    bool transferRateIn15SecondsAvailable() const override { return rate15Available_; }
    double estimatedTimeRemaining() const override { return timeRemaining_; }
    void cancel() override { changeState(KZDeviceMediaTransferStateCancelled); }

    void setPurpose(int purpose) { purpose_ = purpose; }
    void setInactiveReason(int reason) { inactiveReason_ = reason; }
    void changeState(int state) {
        setState(state);
        post(KZDeviceMediaTransferStateDidChangeNotification);
    }
    void changeProgress(double progress) {
        progress_ = progress;
        post(KZDeviceMediaTransferDidProgressNotification);
    }
    // A negative rate is not available.
    void changeRates(double rate5, double rate15, double timeRemaining) {
        rate5Available_ = rate5 >= 0;
        rate15Available_ = rate15 >= 0;
        rate5_ = rate5Available_ ? rate5 : 0;
        rate15_ = rate15Available_ ? rate15 : 0;
        timeRemaining_ = timeRemaining;
        post(KZDeviceMediaTransferRateDidChangeNotification);
    }

private:
    void post(const char* name) {
        NSNotificationCenter::defaultCenter().postNotificationName(name, Value(std::static_pointer_cast<NSObject>(shared())));
    }
    std::shared_ptr<KZDeviceMediaTransfer> shared() {
        return std::static_pointer_cast<KZDeviceMediaTransfer>(shared_from_this());
    }

    double progress_ = 0;
    int purpose_ = KZDeviceMediaTransferPurposeDefault;
    int inactiveReason_ = KZDeviceMediaTransferInactiveReasonNone;
    double rate5_ = 0;
    double rate15_ = 0;
    bool rate5Available_ = false;
    bool rate15Available_ = false;
    double timeRemaining_ = 0;
};

using StandInTransferPtr = std::shared_ptr<StandInTransfer>;

class StandInTransferManager : public KZDeviceMediaTransferManager {
public:
    void queue(const KZDeviceMediaTransferPtr& transfer) override {
        std::lock_guard lock(mutex_);
        queued.push_back(transfer);
        enqueueTransfer(transfer);
    }
    void cancelAllTransfersWithSourceMediaItem(const std::shared_ptr<KZMediaItem>& item) override {
        {
            std::lock_guard lock(mutex_);
            cancelledItems.push_back(item);
        }
        KZDeviceMediaTransferManager::cancelAllTransfersWithSourceMediaItem(item);
    }
    int state() const override { return paused ? StatePaused : StateRunning; }
    // Ends the transfer as the manager does: it leaves the manager, then its state is posted.
    void finish(const StandInTransferPtr& transfer, int state = KZDeviceMediaTransferStateDone) {
        dequeueTransfer(transfer);
        transfer->changeState(state);
    }

    void makeTransferTopPriority(const KZDeviceMediaTransferPtr& transfer) override {
        {
            std::lock_guard lock(mutex_);
            toppedTransfers.push_back(transfer);
        }
        KZDeviceMediaTransferManager::makeTransferTopPriority(transfer);
    }

    std::vector<KZDeviceMediaTransferPtr> queued;
    std::vector<std::shared_ptr<KZMediaItem>> cancelledItems;
    bool paused = false;
    std::vector<KZDeviceMediaTransferPtr> toppedTransfers;

private:
    std::mutex mutex_;
};

// Records every batch: the destination and the titles of the items, or the collection's name.
class StandInTransferNotificationManager : public KZTransferNotificationManager {
public:
    struct Batch {
        std::string destinationDeviceID;
        std::vector<std::shared_ptr<KZMediaItem>> items;
        std::shared_ptr<KZMediaItemGroup> group;
    };
    void createBatchWithItems(const std::vector<std::shared_ptr<KZMediaItem>>& items, const std::string& destination) override {
        batches.push_back({destination, items, nullptr});
    }
    void createBatchWithGroup(const std::shared_ptr<KZMediaItemGroup>& group, const std::string& destination) override {
        batches.push_back({destination, {}, group});
    }
    std::vector<Batch> batches;
};

// An upload the test finishes (with the destination's answer), fails or cancels on cue; each posts the
// state change as the transfers subsystem does.
class StandInUploadTransfer : public StandInTransfer {
public:
    using StandInTransfer::StandInTransfer;
    NSData responseData() const override { return response_; }
    void finishWithResponse(const std::string& body) {
        response_ = NSData(body.begin(), body.end());
        changeState(KZDeviceMediaTransferStateDone);
    }
    // Fails as the transfers do: the error is kept by the transfer before the state change is posted.
    void fail(const NSErrorPtr& error = nullptr) {
        if (error) return transferFailedWithError(error, KZDeviceMediaTransferComponentUpload);
        changeState(KZDeviceMediaTransferStateFailed);
    }

private:
    NSData response_;
};

class StandInTransfers {
public:
    struct Request {
        std::shared_ptr<KZMediaItem> item;
        KZDevicePtr destination;
        ValueDictionary additionalProperties;
        int purpose;
    };

    StandInTransfers()
        : manager(std::make_shared<StandInTransferManager>()),
          notifications(std::make_shared<StandInTransferNotificationManager>()) {
        KZDeviceMediaTransferManager::setSharedManager(manager);
        KZTransferNotificationManager::setSharedInstance(notifications);
        KZDeviceMediaTransfer::setTransferFactory([this](const std::shared_ptr<KZMediaItem>& item, const KZDevicePtr& destination,
                                                         const ValueDictionary& properties, int purpose) {
            requests.push_back({item, destination, properties, purpose});
            auto transfer = std::make_shared<StandInUploadTransfer>(KZDeviceMediaTransferTypeUpload, item, nullptr, destination);
            transfer->setPurpose(purpose);
            made.push_back(transfer);
            return transfer;
        });
    }
    ~StandInTransfers() {
        KZDeviceMediaTransfer::setTransferFactory(nullptr);
        KZTransferNotificationManager::setSharedInstance(nullptr);
        KZDeviceMediaTransferManager::setSharedManager(nullptr);
    }

    // A transfer of the item between the devices, held by the manager, in the state (not posted).
    StandInTransferPtr add(const std::shared_ptr<KZMediaItem>& item, const KZDevicePtr& source, const KZDevicePtr& destination,
                           int purpose, int state = KZDeviceMediaTransferStateWaiting) {
        const int type = destination && (destination->type() & KZDeviceType_Local) ? KZDeviceMediaTransferTypeDownload
                                                                                   : KZDeviceMediaTransferTypeUpload;
        auto transfer = std::make_shared<StandInTransfer>(type, item, source, destination);
        transfer->setPurpose(purpose);
        transfer->setState(state);
        manager->queue(transfer);
        return transfer;
    }

    std::shared_ptr<StandInTransferManager> manager;
    std::shared_ptr<StandInTransferNotificationManager> notifications;
    std::vector<Request> requests;
    // The transfers made, in the order asked for.
    std::vector<std::shared_ptr<StandInUploadTransfer>> made;
};

#pragma once

// The transfers subsystem played by a test: a transfer factory that makes plain transfers and records
// what it was asked, and a transfer manager that records queued and cancelled transfers. Both are
// installed for the life of the object.

#include <memory>
#include <mutex>
#include <vector>

#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZDeviceMediaTransferManager.h"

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

    std::vector<KZDeviceMediaTransferPtr> queued;
    std::vector<std::shared_ptr<KZMediaItem>> cancelledItems;

private:
    std::mutex mutex_;
};

class StandInTransfers {
public:
    struct Request {
        std::shared_ptr<KZMediaItem> item;
        KZDevicePtr destination;
        ValueDictionary additionalProperties;
        int purpose;
    };

    StandInTransfers() : manager(std::make_shared<StandInTransferManager>()) {
        KZDeviceMediaTransferManager::setSharedManager(manager);
        KZDeviceMediaTransfer::setTransferFactory([this](const std::shared_ptr<KZMediaItem>& item, const KZDevicePtr& destination,
                                                         const ValueDictionary& properties, int purpose) {
            requests.push_back({item, destination, properties, purpose});
            return std::make_shared<KZDeviceMediaTransfer>(KZDeviceMediaTransferTypeUpload, item, nullptr, destination);
        });
    }
    ~StandInTransfers() {
        KZDeviceMediaTransfer::setTransferFactory(nullptr);
        KZDeviceMediaTransferManager::setSharedManager(nullptr);
    }

    std::shared_ptr<StandInTransferManager> manager;
    std::vector<Request> requests;
};

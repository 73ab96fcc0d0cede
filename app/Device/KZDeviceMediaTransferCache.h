#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/Device/KZDeviceMediaTransfer.h"

// A thread-safe index from media items to the transfers that concern them. Items match by their device
// and persistent id (two objects of one item share an entry); an item without a persistent id is never
// filed and finds nothing.
class KZDeviceMediaTransferCache {
public:
    static std::shared_ptr<KZDeviceMediaTransferCache> cache() { return std::make_shared<KZDeviceMediaTransferCache>(); }

    // Appends unless the item's list holds the transfer already.
    void addTransfer(const KZDeviceMediaTransferPtr& transfer, const std::shared_ptr<KZMediaItem>& item);
    // The item's list stays, even when empty.
    void removeTransfer(const KZDeviceMediaTransferPtr& transfer, const std::shared_ptr<KZMediaItem>& item);
    void removeAllTransfersForMediaItem(const std::shared_ptr<KZMediaItem>& item);
    void removeAllTransfers();
    std::vector<KZDeviceMediaTransferPtr> transfersForMediaItem(const std::shared_ptr<KZMediaItem>& item) const;
    // Entry after entry; a transfer filed under two items is listed twice.
    std::vector<KZDeviceMediaTransferPtr> allTransfers() const;
    std::size_t transfersCount() const;

private:
    mutable std::recursive_mutex mutex_;
    std::map<std::string, std::vector<KZDeviceMediaTransferPtr>> transferCache_;
};

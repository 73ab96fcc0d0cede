#include "app/Device/KZDeviceMediaTransferManager.h"

#include <algorithm>

#include "app/AssetLibrary/KZMediaItem.h"

namespace {
std::mutex sharedMutex;
std::shared_ptr<KZDeviceMediaTransferManager>& shared() {
    static std::shared_ptr<KZDeviceMediaTransferManager> manager;
    return manager;
}
}  // namespace

std::shared_ptr<KZDeviceMediaTransferManager> KZDeviceMediaTransferManager::sharedManager() {
    std::lock_guard lock(sharedMutex);
    if (!shared()) shared() = std::make_shared<KZDeviceMediaTransferManager>();
    return shared();
}

void KZDeviceMediaTransferManager::setSharedManager(std::shared_ptr<KZDeviceMediaTransferManager> manager) {
    std::lock_guard lock(sharedMutex);
    shared() = std::move(manager);
}

void KZDeviceMediaTransferManager::enqueueTransfer(const KZDeviceMediaTransferPtr& transfer) {
    std::lock_guard lock(mutex_);
    transfers_.push_back(transfer);
}

void KZDeviceMediaTransferManager::dequeueTransfer(const KZDeviceMediaTransferPtr& transfer) {
    std::lock_guard lock(mutex_);
    std::erase(transfers_, transfer);
}

std::vector<KZDeviceMediaTransferPtr> KZDeviceMediaTransferManager::allTransfers() const {
    std::lock_guard lock(mutex_);
    return transfers_;
}

std::vector<KZDeviceMediaTransferPtr> KZDeviceMediaTransferManager::transfersForSourceMediaItem(
    const std::shared_ptr<KZMediaItem>& item) const {
    std::vector<KZDeviceMediaTransferPtr> found;
    if (!item) return found;
    const Value persistentId = item->persistentId();
    const auto deviceId = item->deviceId();
    std::lock_guard lock(mutex_);
    for (const auto& transfer : transfers_) {
        const auto& source = transfer->sourceMediaItem();
        if (source && source->persistentId() == persistentId && source->deviceId() == deviceId) found.push_back(transfer);
    }
    return found;
}

std::vector<KZDeviceMediaTransferPtr> KZDeviceMediaTransferManager::transfersForSourceMediaItem(
    const std::shared_ptr<KZMediaItem>& item, const KZDevicePtr& device, unsigned roleMask) const {
    std::vector<KZDeviceMediaTransferPtr> found;
    if (!device) return found;
    for (auto& transfer : transfersForSourceMediaItem(item)) {
        if (((roleMask & 1) && transfer->sourceDevice() == device) || ((roleMask & 2) && transfer->destinationDevice() == device))
            found.push_back(std::move(transfer));
    }
    return found;
}

void KZDeviceMediaTransferManager::cancelAllTransfersWithSourceMediaItem(const std::shared_ptr<KZMediaItem>& item) {
    for (const auto& transfer : transfersForSourceMediaItem(item)) transfer->setState(KZDeviceMediaTransferStateCancelled);
}

void KZDeviceMediaTransferManager::makeTransferTopPriority(const KZDeviceMediaTransferPtr& transfer) {
    std::lock_guard lock(mutex_);
    auto found = std::find(transfers_.begin(), transfers_.end(), transfer);
    if (found == transfers_.end()) return;
    std::rotate(transfers_.begin(), found, found + 1);
}

unsigned KZDeviceMediaTransferManager::maximumNumberOfActiveDownloadTransfersPerDevice() const {
    std::lock_guard lock(mutex_);
    return maximumDownloadsPerDevice_;
}

void KZDeviceMediaTransferManager::setMaximumNumberOfActiveDownloadTransfersPerDevice(unsigned maximum) {
    std::lock_guard lock(mutex_);
    maximumDownloadsPerDevice_ = maximum;
}

void KZDeviceMediaTransferManager::setMaximumNumberOfActiveDownloadTransfersPerDeviceToDefault() {
    setMaximumNumberOfActiveDownloadTransfersPerDevice(kDefaultMaximumNumberOfActiveTransfersPerDevice);
}

unsigned KZDeviceMediaTransferManager::maximumNumberOfActiveUploadTransfersPerDevice() const {
    std::lock_guard lock(mutex_);
    return maximumUploadsPerDevice_;
}

void KZDeviceMediaTransferManager::setMaximumNumberOfActiveUploadTransfersPerDevice(unsigned maximum) {
    std::lock_guard lock(mutex_);
    maximumUploadsPerDevice_ = maximum;
}

void KZDeviceMediaTransferManager::setMaximumNumberOfActiveUploadTransfersPerDeviceToDefault() {
    setMaximumNumberOfActiveUploadTransfersPerDevice(kDefaultMaximumNumberOfActiveTransfersPerDevice);
}

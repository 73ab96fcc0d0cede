/*
 * Files transfers in lists under a string key taken from their media item, with one mutex guarding
 * the whole map. Calls that take an item first turn it into its key, before locking, and do
 * nothing or return an empty list when there is no key. Queries hand back copies, so a caller can
 * go on iterating while transfers are added or removed.
 */
#include "app/Device/KZDeviceMediaTransferCache.h"

#include <algorithm>

#include "app/AssetLibrary/KZMediaItem.h"

namespace {
// A null item and an item without a key both give an empty optional, so callers test for one case
// only.
std::optional<std::string> cacheKeyOf(const std::shared_ptr<KZMediaItem>& item) {
    return item ? item->uniqueKeyForCollection() : std::nullopt;
}
}  // namespace

void KZDeviceMediaTransferCache::addTransfer(const KZDeviceMediaTransferPtr& transfer, const std::shared_ptr<KZMediaItem>& item) {
    const auto key = cacheKeyOf(item);
    if (!key || !transfer) return;
    std::lock_guard lock(mutex_);
    // operator[] creates the list on the item's first transfer. The search below compares
    // pointers, so two transfer objects for the same work are both kept.
    auto& list = transferCache_[*key];
    if (std::find(list.begin(), list.end(), transfer) == list.end()) list.push_back(transfer);
}

void KZDeviceMediaTransferCache::removeTransfer(const KZDeviceMediaTransferPtr& transfer, const std::shared_ptr<KZMediaItem>& item) {
    const auto key = cacheKeyOf(item);
    if (!key) return;
    std::lock_guard lock(mutex_);
    auto found = transferCache_.find(*key);
    if (found != transferCache_.end()) std::erase(found->second, transfer);
}

void KZDeviceMediaTransferCache::removeAllTransfersForMediaItem(const std::shared_ptr<KZMediaItem>& item) {
    const auto key = cacheKeyOf(item);
    if (!key) return;
    std::lock_guard lock(mutex_);
    transferCache_.erase(*key);
}

void KZDeviceMediaTransferCache::removeAllTransfers() {
    std::lock_guard lock(mutex_);
    transferCache_.clear();
}

std::vector<KZDeviceMediaTransferPtr> KZDeviceMediaTransferCache::transfersForMediaItem(const std::shared_ptr<KZMediaItem>& item) const {
    const auto key = cacheKeyOf(item);
    if (!key) return {};
    std::lock_guard lock(mutex_);
    auto found = transferCache_.find(*key);
    return found == transferCache_.end() ? std::vector<KZDeviceMediaTransferPtr>{} : found->second;
}

std::vector<KZDeviceMediaTransferPtr> KZDeviceMediaTransferCache::allTransfers() const {
    std::lock_guard lock(mutex_);
    std::vector<KZDeviceMediaTransferPtr> all;
    for (const auto& [key, list] : transferCache_) all.insert(all.end(), list.begin(), list.end());
    return all;
}

std::size_t KZDeviceMediaTransferCache::transfersCount() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    // Empty lists left behind by removeTransfer add 0, and a transfer filed under two items counts
    // as 2.
    for (const auto& [key, list] : transferCache_) count += list.size();
    return count;
}

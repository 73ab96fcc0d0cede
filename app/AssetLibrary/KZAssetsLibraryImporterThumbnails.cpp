/*
 * Turns a request for a picture of a camera-roll asset into an operation on the thumbnail queue
 * and delivers the result on the caller's completion queue. Keyed requests are also listed in a
 * map from cancel key to unfinished operations, which completion, cancellation by key and
 * cancellation of all keep up to date under one lock. A request made after a completed check
 * without access gets an error and never reaches the queue.
 */
#include <algorithm>

#include "app/AssetLibrary/KZAssetsLibraryImporter.h"
#include "app/Categories/NSError+KZ.h"

namespace {

NSErrorPtr thumbnailError(long code, const std::string& description) {
    return NSError::errorWithDomain(KZErrorDomain, code, {{NSLocalizedDescriptionKey, Value(description)}});
}

}  // namespace

void KZAssetsLibraryImporter::retrieveThumbnailForAsset(const NSURL& assetURL, CGSize size, const Value& cancelKey,
                                                        DispatchQueuePtr completionQueue, ThumbnailCompletion completion) {
    if (!completionQueue) completionQueue = DispatchQueue::main();
    NSErrorPtr denial;
    bool denied = false;
    {
        // Denial needs a completed check: while none has finished, accessGranted_ is still false
        // but the request goes on to the queue.
        std::lock_guard lock(authorizationStateLock_);
        if (authorizationCheckCompleted_ && !accessGranted_) {
            denied = true;
            denial = authorizationError_ ? authorizationError_ : thumbnailError(-1, "ALAssetsLibrary access denied");
        }
    }
    if (denied) {
        completionQueue->async([completion, denial] {
            if (completion) completion(nullptr, denial);
        });
        return;
    }
    const bool keyed = !cancelKey.isNone() && !cancelKey.isNull();
    std::weak_ptr<KZAssetsLibraryImporter> weak =
        std::static_pointer_cast<KZAssetsLibraryImporter>(shared_from_this());
    // The handler must know its own operation to unlist it, yet is built before that operation
    // exists. The holder is filled in afterwards, and is weak so that the operation does not own
    // itself through its handler.
    auto operationHolder = std::make_shared<std::weak_ptr<KZAssetsLibraryThumbnailOperation>>();
    // Held until the operation is listed and queued, so a keyed completion on another thread
    // cannot search the map before its entry is there.
    std::lock_guard lock(thumbnailOperationLock_);
    auto operation = std::make_shared<KZAssetsLibraryThumbnailOperation>(
        assetsLibrary_, assetURL, size,
        [weak, keyed, cancelKey, operationHolder, completionQueue, completion](const UIImagePtr& image,
                                                                               const NSErrorPtr& error) {
            auto importer = weak.lock();
            if (keyed && importer) {
                std::lock_guard lock(importer->thumbnailOperationLock_);
                auto& map = importer->thumbnailCancelationMap_;
                auto entry = std::find_if(map.begin(), map.end(), [&](const auto& e) { return e.first == cancelKey; });
                if (entry != map.end()) {
                    auto self = operationHolder->lock();
                    auto& list = entry->second;
                    list.erase(std::remove(list.begin(), list.end(), self), list.end());
                    // An emptied list takes its key along, so the key count covers just the keys
                    // with work left.
                    if (list.empty()) map.erase(entry);
                }
            }
            completionQueue->async([completion, image, error] {
                if (completion) completion(image, error);
            });
        });
    *operationHolder = operation;
    if (keyed) {
        auto entry = std::find_if(thumbnailCancelationMap_.begin(), thumbnailCancelationMap_.end(),
                                  [&](const auto& e) { return e.first == cancelKey; });
        if (entry == thumbnailCancelationMap_.end()) {
            thumbnailCancelationMap_.emplace_back(cancelKey, std::vector<KZAssetsLibraryThumbnailOperationPtr>{});
            // emplace_back may reallocate the vector, so the iterator is taken anew.
            entry = std::prev(thumbnailCancelationMap_.end());
        }
        entry->second.push_back(operation);
    }
    thumbnailQueue_->addOperation(operation);
}

void KZAssetsLibraryImporter::cancelRetrievalOfThumbnailForCancelKey(const Value& cancelKey) {
    if (cancelKey.isNone() || cancelKey.isNull()) return;
    std::vector<KZAssetsLibraryThumbnailOperationPtr> operations;
    {
        std::lock_guard lock(thumbnailOperationLock_);
        auto entry = std::find_if(thumbnailCancelationMap_.begin(), thumbnailCancelationMap_.end(),
                                  [&](const auto& e) { return e.first == cancelKey; });
        if (entry == thumbnailCancelationMap_.end()) return;
        // The list is moved out and its key erased before the cancelling, so a completion that
        // follows finds no entry to edit.
        operations = std::move(entry->second);
        thumbnailCancelationMap_.erase(entry);
        for (const auto& operation : operations) {
            if (!operation->isCancelled() && !operation->isFinished()) {
                operation->cancelExtractionWithError(thumbnailError(-5, "Extraction canceled"));
            }
        }
    }
}

void KZAssetsLibraryImporter::cancelAllThumbnailOperationsWithError(const NSErrorPtr& error) {
    // The earlier state is put back at the end: a queue that was already suspended must not start
    // running because of this call.
    const bool suspended = thumbnailQueue_->isSuspended();
    thumbnailQueue_->setSuspended(true);
    {
        std::lock_guard lock(thumbnailOperationLock_);
        // Walks the queue rather than the map, so requests without a cancel key are ended as well.
        for (const auto& operation : thumbnailQueue_->operations()) {
            if (auto thumbnail = std::dynamic_pointer_cast<KZAssetsLibraryThumbnailOperation>(operation)) {
                thumbnail->cancelExtractionWithError(error);
            }
        }
        thumbnailCancelationMap_.clear();
    }
    thumbnailQueue_->setSuspended(suspended);
}

std::size_t KZAssetsLibraryImporter::thumbnailCancelationKeyCount() const {
    std::lock_guard lock(thumbnailOperationLock_);
    return thumbnailCancelationMap_.size();
}

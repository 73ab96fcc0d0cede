#pragma once

// The process-wide queue of simple uploads: at most five run at once, each on a thread of its own.

#include <memory>
#include <mutex>

#include "app/UploadManager/KZUpload.h"
#include "platform/foundation/ns_operation_queue.h"

class KZUploadManager {
public:
    static constexpr long kMaxConcurrentUploads = 5;

    static KZUploadManager& sharedManager();
    KZUploadManager();

    // Queues an active upload once: an upload already queued is left as it is. Always false.
    bool queueUpload(const KZUploadPtr& upload);

    const std::shared_ptr<NSOperationQueue>& uploadOperationQueue() const { return uploadOperationQueue_; }
    void setUploadOperationQueue(std::shared_ptr<NSOperationQueue> queue) { uploadOperationQueue_ = std::move(queue); }

private:
    std::mutex mutex_;
    bool isInGlobalPausedState_ = false;
    std::shared_ptr<NSOperationQueue> uploadOperationQueue_;
};

/*
 * Wraps each upload in an operation and adds it to a queue with limited concurrency, holding a
 * lock so that two threads cannot both queue the same upload.
 */
#include "app/UploadManager/KZUploadManager.h"

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/UploadManager/KZUploadOperation.h"

KZUploadManager& KZUploadManager::sharedManager() {
    // Allocated once and never deleted, so uploads still running at exit do not meet a destroyed
    // manager.
    static KZUploadManager* manager = new KZUploadManager();
    return *manager;
}

KZUploadManager::KZUploadManager() : uploadOperationQueue_(std::make_shared<NSOperationQueue>()) {
    uploadOperationQueue_->setName(KZDispatchQueueNameWithSuffix("KZUploadManager"));
    uploadOperationQueue_->setMaxConcurrentOperationCount(kMaxConcurrentUploads);
}

bool KZUploadManager::queueUpload(const KZUploadPtr& upload) {
    std::lock_guard lock(mutex_);
    if (!upload || !upload->isActive()) return false;
    // An upload that already has an operation is queued or running: a second one would send it twice.
    if (upload->operationDelegate()) return false;
    // Creating the operation also makes it the upload's delegate, which is what the check above
    // finds next time.
    auto operation = KZUploadOperation::initWithUpload(upload, isInGlobalPausedState_);
    if (!operation) return false;
    uploadOperationQueue_->addOperation(operation);
    return false;
}

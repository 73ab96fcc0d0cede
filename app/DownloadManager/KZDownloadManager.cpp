#include "app/DownloadManager/KZDownloadManager.h"

#include <algorithm>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/DownloadManager/KZDownloadOperation.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "platform/foundation/ns_keyed_archiver.h"

namespace {

constexpr const char* kDownloadsKey = "downloadsResumeData";
constexpr const char* kMaximumKey = "maximumNumberActiveDownloads";
constexpr const char* kPausedKey = "globalPausedState";

bool inMask(std::uint32_t mask, int state) { return state >= 0 && state < 32 && (mask & (1u << state)) != 0; }

std::vector<std::shared_ptr<KZDownloadOperation>> downloadOperations(const NSOperationQueuePtr& queue) {
    std::vector<std::shared_ptr<KZDownloadOperation>> operations;
    for (const auto& operation : queue->operations()) {
        if (auto download = std::dynamic_pointer_cast<KZDownloadOperation>(operation)) operations.push_back(download);
    }
    return operations;
}

}  // namespace

std::shared_ptr<KZDownloadManager> KZDownloadManager::sharedManager() {
    // Never released, like every service of the app.
    static const auto* shared = new std::shared_ptr<KZDownloadManager>(std::make_shared<KZDownloadManager>());
    return *shared;
}

KZDownloadManager::KZDownloadManager()
    : downloadOperationQueue_(std::make_shared<NSOperationQueue>()), downloadOperationQueueVideo_(std::make_shared<NSOperationQueue>()) {
    downloadOperationQueue_->setName(KZDispatchQueueNameWithSuffix("KZDownloadManagerCommon"));
    downloadOperationQueue_->setMaxConcurrentOperationCount(maximumNumberActiveDownloads_);
    downloadOperationQueueVideo_->setName(KZDispatchQueueNameWithSuffix("KZDownloadManagerVideo"));
    downloadOperationQueueVideo_->setMaxConcurrentOperationCount(5);
}

KZDownloadManager::~KZDownloadManager() {
    downloadOperationQueue_->cancelAllOperations();
    downloadOperationQueueVideo_->cancelAllOperations();
}

std::shared_ptr<KZDownloadManager> KZDownloadManager::initWithResumeData(const NSData& data) {
    auto manager = std::make_shared<KZDownloadManager>();
    const Value record = NSKeyedUnarchiver::unarchiveObjectWithData(data);
    if (record[kMaximumKey].isNumber())
        manager->setMaximumNumberActiveDownloads(static_cast<std::uint32_t>(record[kMaximumKey].integerValue()));
    manager->isInGlobalPausedState_ = record[kPausedKey].boolValue();
    if (const auto* stored = record[kDownloadsKey].asArray()) {
        for (const Value& entry : *stored) {
            const NSData* bytes = entry.asData();
            if (!bytes) continue;
            if (auto download = KZFileDownload::initWithResumeData(*bytes)) manager->queueDownload(download);
        }
    }
    return manager;
}

const NSOperationQueuePtr& KZDownloadManager::operationQueueForDownload(const KZDownload& download) const {
    int hint = download.contentTypeHint();
    if (hint == KZDownloadContentTypeHintNone) hint = KZDownload::inferredContentTypeHint(download);
    return hint == KZDownloadContentTypeHintVideo ? downloadOperationQueueVideo_ : downloadOperationQueue_;
}

void KZDownloadManager::enqueueDownloadOperation(const NSOperationPtr& operation, const KZDownloadPtr& download) {
    operationQueueForDownload(*download)->addOperation(operation);
}

bool KZDownloadManager::queueDownload(const KZDownloadPtr& download) {
    if (!download) return false;
    std::lock_guard lock(mutex_);
    if (std::find(allDownloads_.begin(), allDownloads_.end(), download) != allDownloads_.end()) return false;
    allDownloads_.push_back(download);
    if (download->isActive()) {
        auto operation = KZDownloadOperation::initWithDownload(download, isInGlobalPausedState_);
        operation->setQueuePriority(download->queuePriority());
        enqueueDownloadOperation(operation, download);
    }
    return true;
}

bool KZDownloadManager::removeDownload(const KZDownloadPtr& download) {
    if (!download) return false;
    std::lock_guard lock(mutex_);
    bool listed = false;
    if (auto found = std::find(allDownloads_.begin(), allDownloads_.end(), download); found != allDownloads_.end()) {
        if (download->isActive()) download->cancel();
        allDownloads_.erase(found);
        listed = true;
    }
    for (const auto& operation : downloadOperations(operationQueueForDownload(*download))) {
        if (operation->download() == download && !download->isActive() && !operation->isCancelled()) operation->cancel();
    }
    return listed;
}

void KZDownloadManager::pauseAllDownloads() {
    isInGlobalPausedState_ = true;
    for (const auto& queue : {downloadOperationQueue_, downloadOperationQueueVideo_}) {
        for (const auto& operation : downloadOperations(queue)) {
            operation->setIsPaused(true);
            if (operation->isExecuting())
                if (auto download = operation->download()) download->pause();
        }
    }
}

void KZDownloadManager::resumeAllDownloads() {
    isInGlobalPausedState_ = false;
    for (const auto& queue : {downloadOperationQueue_, downloadOperationQueueVideo_}) {
        for (const auto& operation : downloadOperations(queue)) {
            operation->setIsPaused(false);
            if (operation->isExecuting())
                if (auto download = operation->download()) download->resume();
        }
    }
}

void KZDownloadManager::cancelAllDownloads() {
    for (const auto& download : downloads()) download->cancel();
    downloadOperationQueue_->cancelAllOperations();
    downloadOperationQueueVideo_->cancelAllOperations();
}

void KZDownloadManager::setMaximumNumberActiveDownloads(std::uint32_t count) {
    {
        std::lock_guard lock(mutex_);
        maximumNumberActiveDownloads_ = count;
    }
    downloadOperationQueue_->setMaxConcurrentOperationCount(static_cast<long>(count));
}

std::uint32_t KZDownloadManager::maximumNumberActiveDownloads() const {
    std::lock_guard lock(mutex_);
    return maximumNumberActiveDownloads_;
}

void KZDownloadManager::prepareForBackgrounding() {
    const bool wasPaused = isInGlobalPausedState_;
    pauseAllDownloads();
    ValueArray records;
    for (const auto& download : downloads()) {
        NSData record = download->resumeData();
        if (!record.empty()) records.push_back(Value(std::move(record)));
    }
    ValueDictionary dictionary{{kDownloadsKey, Value(std::move(records))},
                               {kMaximumKey, Value(maximumNumberActiveDownloads())},
                               {kPausedKey, Value(wasPaused)}};
    NSData archived = NSKeyedArchiver::archivedDataWithRootObject(Value(std::move(dictionary)));
    std::lock_guard lock(mutex_);
    resumeData_ = std::move(archived);
}

NSData KZDownloadManager::resumeData() const {
    std::lock_guard lock(mutex_);
    return resumeData_;
}

std::vector<KZDownloadPtr> KZDownloadManager::downloadsInState(std::uint32_t mask) const {
    std::vector<KZDownloadPtr> found;
    for (const auto& download : downloads())
        if (inMask(mask, download->state())) found.push_back(download);
    return found;
}

bool KZDownloadManager::hasDownloadInState(std::uint32_t mask, const NSURL& url) const {
    if (mask == 0 || !url) return false;
    const auto all = downloads();
    return std::any_of(all.begin(), all.end(), [&](const KZDownloadPtr& download) {
        return inMask(mask, download->state()) && download->downloadURL() == url;
    });
}

std::vector<KZDownloadPtr> KZDownloadManager::downloads() const {
    std::lock_guard lock(mutex_);
    return allDownloads_;
}

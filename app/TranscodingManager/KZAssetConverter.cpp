/*
 * Keeps the state of one conversion behind a single mutex and turns changes of it into callbacks
 * and notifications. A subclass does the actual work and reports through the protected update
 * methods. A status or progress change is stored under the lock; then, with the lock released, the
 * block runs on the calling thread and a notification is queued for the main queue if broadcasting
 * is on. Changes that the rules reject return early and tell nobody.
 */
#include "app/TranscodingManager/KZAssetConverter.h"

#include <algorithm>

#include "app/Categories/NSError+KZ.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"

KZAssetConverter::KZAssetConverter(KZAssetConverterPurpose purpose, const NSURL& sourceURL, bool includeVideo,
                                   bool includeAudio, const NSURL& outputURL, int outputContainerType)
    : purpose_(purpose),
      sourceURL_(sourceURL),
      includeVideo_(includeVideo),
      includeAudio_(includeAudio),
      outputURL_(outputURL),
      outputContainerType_(outputContainerType) {}

// The root is built on the first call and shared by every converter afterwards; C++ makes that
// first construction thread-safe.
const std::shared_ptr<KZLifeSupportRoot>& KZAssetConverter::sharedLifeSupportRoot() {
    static const auto root = std::make_shared<KZLifeSupportRoot>("KZAssetConverter");
    return root;
}

// Returns a copy made under the lock, so the caller can keep reading it while another thread
// replaces the parameters.
ValueDictionary KZAssetConverter::outputParameters() const {
    std::lock_guard lock(mutex_);
    return outputParameters_;
}

KZAssetConverterStatus KZAssetConverter::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

NSErrorPtr KZAssetConverter::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

float KZAssetConverter::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

std::uint64_t KZAssetConverter::estimatedOutputFileSize() const {
    std::lock_guard lock(mutex_);
    return estimatedOutputFileSize_;
}

std::uint64_t KZAssetConverter::estimatedMissingDiskSpace() const {
    std::lock_guard lock(mutex_);
    return estimatedMissingDiskSpace_;
}

double KZAssetConverter::progressUpdateInterval() const {
    std::lock_guard lock(mutex_);
    return progressUpdateInterval_;
}

void KZAssetConverter::setProgressUpdateInterval(double seconds) {
    std::lock_guard lock(mutex_);
    progressUpdateInterval_ = std::max(seconds, 0.1);
}

bool KZAssetConverter::broadcastsNotifications() const {
    std::lock_guard lock(mutex_);
    return broadcastsNotifications_;
}

void KZAssetConverter::setBroadcastsNotifications(bool broadcasts) {
    std::lock_guard lock(mutex_);
    broadcastsNotifications_ = broadcasts;
}

std::string KZAssetConverter::conversionIdentifier() const {
    std::lock_guard lock(mutex_);
    return conversionIdentifier_;
}

void KZAssetConverter::setConversionIdentifier(const std::string& identifier) {
    std::lock_guard lock(mutex_);
    conversionIdentifier_ = identifier;
}

// Works only when a shared_ptr already owns the converter, so it must not be called from a
// constructor or on a stack object.
KZAssetConverterPtr KZAssetConverter::self() {
    return std::static_pointer_cast<KZAssetConverter>(shared_from_this());
}

// Only the completion block is taken from the set. The queued work holds the converter, so it
// stays alive until its completion has run even if the caller drops it.
void KZAssetConverter::startConversion(KZAssetConversionBlocks blocks) {
    DispatchQueue::global()->async([converter = self(), completion = std::move(blocks.completion)] {
        converter->updateStatus(KZAssetConverterStatusFailed,
                                errorWithKZCode(KZAssetConverterErrorNotImplemented,
                                                "Not implemented: startConversionWithPreparationBlock:statusChangeBlock:"
                                                "progressChangeBlock:postprocessingBlock:completionBlock:"),
                                nullptr);
        // Runs after the status is stored, so the block can read the failure from the converter.
        if (completion) completion(converter);
    });
}

void KZAssetConverter::updateOutputParameters(const ValueDictionary& parameters) {
    std::lock_guard lock(mutex_);
    outputParameters_ = parameters;
}

void KZAssetConverter::updateEstimatedOutputFileSize(std::uint64_t size, std::uint64_t missingDiskSpace) {
    std::lock_guard lock(mutex_);
    estimatedOutputFileSize_ = size;
    estimatedMissingDiskSpace_ = missingDiskSpace;
}

void KZAssetConverter::updateStatus(KZAssetConverterStatus status, const NSErrorPtr& error,
                                    const KZAssetConverterBlock& changeBlock) {
    {
        // The lock ends with this scope because the block below usually calls getters such as
        // status(), which take the same non-recursive mutex and would deadlock.
        std::lock_guard lock(mutex_);
        // Completed, failed and cancelled are the highest numbers, so one comparison covers them:
        // a failure (4) reported after completion (3) is dropped, together with its error.
        if (status_ >= KZAssetConverterStatusCompleted || status_ == status) return;
        status_ = status;
        // An error is kept only for these two statuses; one passed along with another status is
        // discarded.
        if (status == KZAssetConverterStatusFailed)
            error_ = error ? error : errorWithKZCode(KZAssetConverterErrorFailed, "Asset conversion failed");
        else if (status == KZAssetConverterStatusCancelled)
            error_ = error ? error : errorWithKZCode(KZAssetConverterErrorCancelled, "Asset conversion canceled");
        else
            error_.reset();
    }
    if (changeBlock) changeBlock(self());
    broadcastNotificationWithName(KZAssetConverterStatusDidChangeNotification);
}

void KZAssetConverter::updateProgress(float progress, const KZAssetConverterBlock& changeBlock) {
    {
        std::lock_guard lock(mutex_);
        // With 0.4 stored, 0.3 gives 0.4 again and is ignored, while 1.2 becomes 1.0.
        const float candidate = std::clamp(std::max(progress, progress_), 0.0f, 1.0f);
        if (candidate == progress_) return;
        progress_ = candidate;
    }
    if (changeBlock) changeBlock(self());
    broadcastNotificationWithName(KZAssetConverterProgressDidChangeNotification);
}

void KZAssetConverter::broadcastNotificationWithName(const char* name) {
    // This getter locks the mutex, so callers must have released it.
    if (!broadcastsNotifications()) return;
    // The name is copied and the converter held until delivery. Observers run later than the
    // change and read whatever state the converter has by then.
    DispatchQueue::main()->async([converter = self(), notificationName = std::string(name)] {
        NSNotificationCenter::defaultCenter().postNotificationName(notificationName, Value(converter));
    });
}

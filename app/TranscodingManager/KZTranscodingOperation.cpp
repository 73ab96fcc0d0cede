/*
 * Runs one media export on a private command queue while main() blocks its own thread on a
 * semaphore. startExportSession queues the setup; the session's completion, a failed setup or a
 * cancel then leads to finishExport, whose signal lets main() return. Status, progress, error and
 * the session pointer are shared between threads under one recursive lock, so a method holding it
 * can call others that take it. Changes reach listeners as notifications posted asynchronously on
 * the main queue.
 */
#include "app/TranscodingManager/KZTranscodingOperation.h"

#include <chrono>
#include <cstdio>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/Categories/NSError+KZ.h"
#include "app/Device/KZMediaAPIHelper.h"
#include "app/TranscodingManager/AVAssetExportSession+Utils.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

// IDs start at 1 and are handed out across the whole process; the mutex keeps two operations built
// on different threads from getting the same one.
std::uint32_t nextTranscodingOperationID() {
    static std::mutex mutex;
    static std::uint32_t last = 0;
    std::lock_guard lock(mutex);
    return ++last;
}

}  // namespace

KZTranscodingOperation::KZTranscodingOperation(const NSURL& sourcePath, const NSURL& destinationPath,
                                               std::vector<std::string> preferredPresets, std::string outputFileType,
                                               double maxDuration, std::int64_t maxFileSize, bool optimizeForNetworkUse)
    : sourcePath_(sourcePath),
      destinationPath_(destinationPath),
      preferredPresets_(std::move(preferredPresets)),
      outputFileType_(std::move(outputFileType)),
      maxDuration_(maxDuration),
      maxFileSize_(maxFileSize),
      optimizeForNetworkUse_(optimizeForNetworkUse),
      operationID_(nextTranscodingOperationID()),
      commandQueue_(DispatchQueue::create(KZDispatchQueueNameWithSuffix("TranscodeCmd"))),
      doneSemaphore_(KZDispatchSemaphore::dispatchSemaphore()) {}

KZTranscodingOperation::~KZTranscodingOperation() {
    if (exportSession_) exportSession_->setStatusObserver(nullptr);
}

// Works only while a shared_ptr owns the operation, so it must not be called from the constructor
// or destructor.
std::shared_ptr<KZTranscodingOperation> KZTranscodingOperation::self() {
    return std::static_pointer_cast<KZTranscodingOperation>(shared_from_this());
}

void KZTranscodingOperation::main() {
    startExportSession();
    doneSemaphore_->waitForever();
}

void KZTranscodingOperation::cancel() {
    // Read before the base call sets the flag; read afterwards it would be true and the export
    // would not be cancelled.
    const bool wasCancelled = isCancelled();
    NSOperation::cancel();
    if (!wasCancelled) cancelExportSession();
}

int KZTranscodingOperation::status() const {
    std::lock_guard lock(exportSessionSetupLock_);
    return status_;
}

float KZTranscodingOperation::progress() const {
    std::lock_guard lock(exportSessionSetupLock_);
    return progress_;
}

NSErrorPtr KZTranscodingOperation::error() const {
    std::lock_guard lock(exportSessionSetupLock_);
    return error_;
}

std::optional<std::string> KZTranscodingOperation::outputMimeType() const {
    if (outputFileType_ == AVFileTypeMPEG4) return KZMediaAPIHelper::hubMimeTypeForKZContainerFileType(KZContainerFileTypeMP4);
    if (outputFileType_ == AVFileTypeQuickTimeMovie)
        return KZMediaAPIHelper::hubMimeTypeForKZContainerFileType(KZContainerFileTypeMOV);
    return std::nullopt;
}

bool KZTranscodingOperation::isExportInProgress() const {
    std::lock_guard lock(exportSessionSetupLock_);
    return exportSession_ && exportSessionStarted_ && !done_;
}

std::string KZTranscodingOperation::description() const {
    std::lock_guard lock(exportSessionSetupLock_);
    char text[2048];
    std::snprintf(text, sizeof text,
                  "<KZTranscodingOperation %p: operationID=%u, source=[%s], destinationPath=[%s], isFinished=%d, "
                  "isExecuting=%d, isCanceled=%d, status=%s, progress=%.2f%%, done=%d, error=%s>",
                  static_cast<const void*>(this), operationID_, sourcePath_.absoluteString().c_str(),
                  destinationPath_.absoluteString().c_str(), isFinished() ? 1 : 0, isExecuting() ? 1 : 0,
                  isCancelled() ? 1 : 0, KZAVAssetExportSessionStatusDescription(status_).value_or("(null)").c_str(),
                  progress_ * 100.0, done_ ? 1 : 0, error_ ? error_->description().c_str() : "(null)");
    return text;
}

void KZTranscodingOperation::startExportSession() {
    commandQueue_->async([operation = self()] {
        // No finishExport on this path: cancel() sets the flag first and then runs cancelStep,
        // which signals the semaphore.
        if (operation->isCancelled()) return;
        // Held through the whole setup. A cancel from another thread meanwhile fails its try_lock
        // and queues its step instead.
        std::lock_guard lock(operation->exportSessionSetupLock_);
        auto session = exportSessionWithSourcePath(operation->sourcePath_, operation->destinationPath_,
                                                   operation->preferredPresets_, operation->outputFileType_,
                                                   operation->maxDuration_, operation->maxFileSize_,
                                                   operation->optimizeForNetworkUse_);
        if (!session) {
            operation->updateStatus(AVAssetExportSessionStatusFailed,
                                    errorWithKZMessage("No compatible export session found"));
            operation->finishExport();
            return;
        }
        operation->exportSession_ = session;
        operation->exportSessionStarted_ = true;
        // Both captures are weak because the operation owns the session and the session holds the
        // observer; strong ones would form a cycle.
        std::weak_ptr<KZTranscodingOperation> weak = operation;
        std::weak_ptr<AVAssetExportSession> weakSession = session;
        session->setStatusObserver([weak, weakSession](AVAssetExportSessionStatus) {
            auto observed = weakSession.lock();
            auto target = weak.lock();
            if (!observed || !target) return;
            const int status = observed->status();
            const auto error = observed->error();
            target->commandQueue_->async([target, status, error] {
                if (target->isExportInProgress()) target->updateStatus(status, error);
            });
        });
        operation->scheduleProgressUpdate();
        session->exportAsynchronouslyWithCompletionHandler([operation, session] {
            operation->commandQueue_->async([operation, session] {
                std::lock_guard lock(operation->exportSessionSetupLock_);
                // After a cancel done_ is set, so the late completion of the same export changes
                // nothing.
                if (!operation->isExportInProgress()) return;
                operation->stopObserving();
                operation->updateStatus(session->status(), session->error());
                operation->finishExport();
            });
        });
    });
}

void KZTranscodingOperation::stopObserving() {
    if (exportSession_) exportSession_->setStatusObserver(nullptr);
}

void KZTranscodingOperation::cancelExportSession() {
    // Waiting for the lock could block the caller of cancel() for as long as the setup takes. If
    // another thread holds it, the step goes to the command queue.
    if (exportSessionSetupLock_.try_lock()) {
        cancelStep();
        exportSessionSetupLock_.unlock();
        return;
    }
    commandQueue_->async([operation = self()] {
        std::lock_guard lock(operation->exportSessionSetupLock_);
        operation->cancelStep();
    });
}

// The caller must hold the setup lock. A running export is stopped and takes the session's error,
// if there is one; an export not yet started gets an error made here. finishExport comes last
// because it drops the session and wakes main().
void KZTranscodingOperation::cancelStep() {
    if (done_) return;
    if (isExportInProgress()) {
        stopObserving();
        exportSession_->cancelExport();
        updateStatus(AVAssetExportSessionStatusCancelled, exportSession_->error());
    } else if (!exportSessionStarted_) {
        updateStatus(AVAssetExportSessionStatusCancelled, errorWithKZMessage("Export session not started"));
    }
    finishExport();
}

// done_ makes this take effect once: when a completion and a cancel both get here, the second
// neither signals again nor touches the session.
void KZTranscodingOperation::finishExport() {
    std::lock_guard lock(exportSessionSetupLock_);
    if (done_) return;
    exportSession_.reset();
    done_ = true;
    doneSemaphore_->signal();
}

void KZTranscodingOperation::updateStatus(int status, const NSErrorPtr& lastError) {
    {
        std::lock_guard lock(exportSessionSetupLock_);
        // The first failure or cancel error stays; later ones don't replace it.
        if (!error_ && lastError &&
            (status == AVAssetExportSessionStatusFailed || status == AVAssetExportSessionStatusCancelled))
            error_ = lastError;
    }
    // Progress goes first, so its notification is queued ahead of the status one and a listener
    // told of completion already reads 1.0.
    if (status == AVAssetExportSessionStatusCompleted) setProgress(1.0f);
    setStatus(status);
}

void KZTranscodingOperation::setStatus(int status) {
    {
        std::lock_guard lock(exportSessionSetupLock_);
        if (status_ == status) return;
        status_ = status;
    }
    broadcastNotification(KZTranscodingStatusDidChangeNotification);
}

void KZTranscodingOperation::setProgress(float progress) {
    {
        std::lock_guard lock(exportSessionSetupLock_);
        // Progress only climbs: after 0.4 a reading of 0.3 or 0.4 is ignored and posts nothing.
        if (progress <= progress_) return;
        progress_ = progress;
    }
    broadcastNotification(KZTranscodingProgressDidChangeNotification);
}

void KZTranscodingOperation::scheduleProgressUpdate() {
    std::weak_ptr<KZTranscodingOperation> weak = self();
    // Each tick queues the next one second later, and the chain ends by itself once the export is
    // no longer in progress. The weak pointer keeps a waiting tick from prolonging the operation's
    // life.
    commandQueue_->after(std::chrono::seconds(1), [weak] {
        auto operation = weak.lock();
        if (!operation || !operation->isExportInProgress()) return;
        AVAssetExportSessionPtr session;
        {
            std::lock_guard lock(operation->exportSessionSetupLock_);
            session = operation->exportSession_;
        }
        if (session) operation->setProgress(session->progress());
        operation->scheduleProgressUpdate();
    });
}

// The block holds the operation and its own copy of the name until the main queue runs it.
// Listeners read the state at that time, which may be newer than the change that caused the post.
void KZTranscodingOperation::broadcastNotification(const char* name) {
    DispatchQueue::main()->async([operation = self(), notificationName = std::string(name)] {
        NSNotificationCenter::defaultCenter().postNotificationName(notificationName, Value(operation));
    });
}

/*
 * Keeps a thread in its run loop while an upload is active, so that the connection's callbacks
 * have somewhere to run. Each change of state wakes the loop, which checks again whether to go on,
 * and completeOperation() then lets go of the upload and reports the end.
 */
#include "app/UploadManager/KZUploadOperation.h"

#include "platform/dispatch/worker_pool.h"
#include "platform/foundation/ns_run_loop.h"

std::shared_ptr<KZUploadOperation> KZUploadOperation::initWithUpload(const KZUploadPtr& upload, bool isPaused) {
    auto operation = std::make_shared<KZUploadOperation>();
    operation->upload_ = upload;
    operation->isPaused_ = isPaused;
    if (upload) upload->setOperationDelegate(operation);
    return operation;
}

KZUploadPtr KZUploadOperation::upload() const {
    std::lock_guard lock(mutex_);
    return upload_;
}

void KZUploadOperation::setExecuting(bool executing) {
    executing_ = executing;
    didChangeValueForKey(NSOperationIsExecutingKey);
}

void KZUploadOperation::setFinished(bool finished) {
    finished_ = finished;
    didChangeValueForKey(NSOperationIsFinishedKey);
}

// Taking upload_ and the run loop pointer away under the lock turns later wake-ups into no-ops.
// Clearing the delegate lets a still active upload be queued again.
void KZUploadOperation::completeOperation() {
    KZUploadPtr upload;
    {
        std::lock_guard lock(mutex_);
        upload = std::move(upload_);
        runLoopThread_ = nullptr;
    }
    if (upload) upload->setOperationDelegate(nullptr);
    setExecuting(false);
    setFinished(true);
}

void KZUploadOperation::start() {
    const KZUploadPtr current = upload();
    if (isCancelled() || !current || !current->isActive()) {
        // An operation that never ran must still report itself finished, or the queue would keep
        // waiting for it.
        completeOperation();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Recorded before main() starts the upload, so that its first changes of state can already
        // reach the loop.
        runLoopThread_ = &NSRunLoop::currentRunLoop();
    }
    setExecuting(true);
    // The thread waits in its run loop for as long as the upload lasts.
    BlockingRegion blocking;
    main();
}

void KZUploadOperation::main() {
    const KZUploadPtr current = upload();
    if (!isCancelled()) {
        current->start();
        if (isPaused_) current->pause();
    }
    NSRunLoop& loop = NSRunLoop::currentRunLoop();
    while (!isCancelled() && current->isActive()) {
        // The 24 hours only bound a single wait; the loop condition decides when the work is over.
        loop.runOnceInMode(NSDefaultRunLoopMode, NSRunLoop::Clock::now() + std::chrono::hours(24));
    }
    completeOperation();
}

void KZUploadOperation::cancel() {
    NSOperation::cancel();
    wakeUpRunLoop();
}

void KZUploadOperation::uploadDidChangeState(KZUpload&, std::int32_t) { wakeUpRunLoop(); }

void KZUploadOperation::wakeUpRunLoop() {
    std::lock_guard lock(mutex_);
    // The empty block does no work itself: it gives the loop something to handle, so main() gets
    // back to its condition.
    if (runLoopThread_ && upload_) runLoopThread_->performBlock([] {});
}

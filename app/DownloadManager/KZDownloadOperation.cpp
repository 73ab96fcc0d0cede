/*
 * Runs one download as an operation. start() either completes at once or notes the current run
 * loop and enters main(), which starts the download and turns the loop until the download is
 * cancelled or inactive. cancel() and the download's state changes wake that loop so its condition
 * is tested again. mutex_ guards download_ and runLoop_, which completeOperation() clears
 * together.
 */
#include "app/DownloadManager/KZDownloadOperation.h"

#include "platform/dispatch/worker_pool.h"
#include "platform/foundation/ns_run_loop.h"

std::shared_ptr<KZDownloadOperation> KZDownloadOperation::initWithDownload(const KZDownloadPtr& download, bool isPaused) {
    auto operation = std::make_shared<KZDownloadOperation>();
    operation->download_ = download;
    operation->isPaused_ = isPaused;
    if (download) download->setOperationDelegate(operation);
    return operation;
}

KZDownloadPtr KZDownloadOperation::download() const {
    std::lock_guard lock(mutex_);
    return download_;
}

void KZDownloadOperation::setExecuting(bool executing) {
    executing_ = executing;
    didChangeValueForKey(NSOperationIsExecutingKey);
}

void KZDownloadOperation::setFinished(bool finished) {
    finished_ = finished;
    didChangeValueForKey(NSOperationIsFinishedKey);
}

void KZDownloadOperation::completeOperation() {
    KZDownloadPtr download;
    {
        std::lock_guard lock(mutex_);
        // Moved out under the lock and used after it, so setOperationDelegate() is not called with
        // mutex_ held.
        download = std::move(download_);
        runLoop_ = nullptr;
    }
    if (download) download->setOperationDelegate(nullptr);
    setExecuting(false);
    setFinished(true);
}

void KZDownloadOperation::start() {
    const KZDownloadPtr current = download();
    if (isCancelled() || !current || !current->isActive()) {
        completeOperation();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        runLoop_ = &NSRunLoop::currentRunLoop();
    }
    setExecuting(true);
    // The thread waits in its run loop for as long as the download lasts.
    BlockingRegion blocking;
    main();
}

void KZDownloadOperation::main() {
    const KZDownloadPtr current = download();
    if (!isCancelled()) {
        current->start();
        if (isPaused_) current->pause();
    }
    NSRunLoop& loop = NSRunLoop::currentRunLoop();
    while (!isCancelled() && current->isActive()) {
        loop.runOnceInMode(NSDefaultRunLoopMode, NSRunLoop::Clock::now() + std::chrono::hours(24));
    }
    completeOperation();
}

void KZDownloadOperation::cancel() {
    NSOperation::cancel();
    wakeUpRunLoop();
}

void KZDownloadOperation::downloadDidChangeState(KZDownload&, int) { wakeUpRunLoop(); }

void KZDownloadOperation::wakeUpRunLoop() {
    std::lock_guard lock(mutex_);
    // The empty block does no work; it only ends the current wait, which could otherwise last 24
    // hours. After completeOperation() both pointers are null and nothing is posted to a loop that
    // may be gone.
    if (runLoop_ && download_) runLoop_->performBlock([] {});
}

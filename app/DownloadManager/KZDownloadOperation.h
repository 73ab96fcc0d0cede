#pragma once

// Runs one download: on the thread its operation queue gives it, starts the download and turns that
// thread's run loop, so that the download's callbacks arrive there, until the download is no longer
// active or the operation is cancelled.

#include <atomic>
#include <memory>
#include <mutex>

#include "app/DownloadManager/KZDownload.h"
#include "platform/foundation/ns_operation.h"

class NSRunLoop;

class KZDownloadOperation : public NSOperation, public KZDownloadOperationDelegate {
public:
    static std::shared_ptr<KZDownloadOperation> initWithDownload(const KZDownloadPtr& download, bool isPaused);

    void start() override;
    void main() override;
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_; }
    bool isFinished() const override { return finished_; }
    void cancel() override;

    KZDownloadPtr download() const;
    bool isPaused() const { return isPaused_; }
    void setIsPaused(bool paused) { isPaused_ = paused; }

    void downloadDidChangeState(KZDownload& download, int state) override;

private:
    void setExecuting(bool executing);
    void setFinished(bool finished);
    void completeOperation();
    void wakeUpRunLoop();

    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> isPaused_{false};
    mutable std::mutex mutex_;
    NSRunLoop* runLoop_ = nullptr;
    KZDownloadPtr download_;
};

using KZDownloadOperationPtr = std::shared_ptr<KZDownloadOperation>;

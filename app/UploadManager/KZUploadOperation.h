#pragma once

// Runs one simple upload: on the thread its operation queue gives it, starts the upload and turns
// that thread's run loop, where the upload's connection reports, until the upload is no longer active
// or the operation is cancelled.

#include <atomic>
#include <memory>
#include <mutex>

#include "app/UploadManager/KZUpload.h"
#include "platform/foundation/ns_operation.h"

class NSRunLoop;

class KZUploadOperation : public NSOperation, public KZUploadOperationDelegate {
public:
    static std::shared_ptr<KZUploadOperation> initWithUpload(const KZUploadPtr& upload, bool isPaused);

    void start() override;
    void main() override;
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_; }
    bool isFinished() const override { return finished_; }
    void cancel() override;
    bool isPaused() const { return isPaused_; }
    void setIsPaused(bool paused) { isPaused_ = paused; }

    void uploadDidChangeState(KZUpload& upload, std::int32_t state) override;

private:
    void setExecuting(bool executing);
    void setFinished(bool finished);
    void completeOperation();
    void wakeUpRunLoop();
    KZUploadPtr upload() const;

    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> isPaused_{false};
    mutable std::mutex mutex_;
    NSRunLoop* runLoopThread_ = nullptr;
    KZUploadPtr upload_;
};

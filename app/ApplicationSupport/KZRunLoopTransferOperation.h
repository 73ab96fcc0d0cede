#pragma once

// Runs one transfer (a download or an upload): on the thread its operation queue gives it, starts the
// transfer and turns that thread's run loop, where the transfer's connection reports, until the transfer
// is no longer active or the operation is cancelled. The transfer tells its operation of each state
// change through Delegate, whose handler in the derived operation calls wakeUpRunLoop().

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/dispatch/worker_pool.h"
#include "platform/foundation/ns_operation.h"
#include "platform/foundation/ns_run_loop.h"

template <class Transfer, class Delegate>
class KZRunLoopTransferOperation : public NSOperation, public Delegate {
public:
    void start() override {
        const std::shared_ptr<Transfer> current = transfer();
        if (isCancelled() || !current || !current->isActive()) {
            completeOperation();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            runLoop_ = &NSRunLoop::currentRunLoop();
        }
        setExecuting(true);
        // The thread waits in its run loop for as long as the transfer lasts.
        BlockingRegion blocking;
        main();
    }

    void main() override {
        const std::shared_ptr<Transfer> current = transfer();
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

    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_; }
    bool isFinished() const override { return finished_; }

    void cancel() override {
        NSOperation::cancel();
        wakeUpRunLoop();
    }

    bool isPaused() const { return isPaused_; }
    void setIsPaused(bool paused) { isPaused_ = paused; }

protected:
    // Makes the operation of a transfer and becomes the transfer's operation delegate.
    template <class Operation>
    static std::shared_ptr<Operation> makeForTransfer(const std::shared_ptr<Transfer>& transfer, bool isPaused) {
        auto operation = std::make_shared<Operation>();
        operation->transfer_ = transfer;
        operation->isPaused_ = isPaused;
        if (transfer) transfer->setOperationDelegate(operation);
        return operation;
    }

    std::shared_ptr<Transfer> transfer() const {
        std::lock_guard lock(mutex_);
        return transfer_;
    }

    void wakeUpRunLoop() {
        std::lock_guard lock(mutex_);
        if (runLoop_ && transfer_) runLoop_->performBlock([] {});
    }

private:
    void setExecuting(bool executing) {
        executing_ = executing;
        didChangeValueForKey(NSOperationIsExecutingKey);
    }

    void setFinished(bool finished) {
        finished_ = finished;
        didChangeValueForKey(NSOperationIsFinishedKey);
    }

    void completeOperation() {
        std::shared_ptr<Transfer> transfer;
        {
            std::lock_guard lock(mutex_);
            transfer = std::move(transfer_);
            runLoop_ = nullptr;
        }
        if (transfer) transfer->setOperationDelegate(nullptr);
        setExecuting(false);
        setFinished(true);
    }

    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> isPaused_{false};
    mutable std::mutex mutex_;
    NSRunLoop* runLoop_ = nullptr;
    std::shared_ptr<Transfer> transfer_;
};

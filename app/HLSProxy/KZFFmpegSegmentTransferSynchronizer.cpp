/*
 * Lets a producer block until its consumer asks for more or the transfer ends. Requests travel
 * through a counting semaphore, so one made before the wait is not lost, while the reasons to stop
 * are flags under the mutex. The flags are never cleared, so an ended transfer stays ended.
 */
#include "app/HLSProxy/KZFFmpegSegmentTransferSynchronizer.h"

#include <algorithm>

#include "app/HLSProxy/KZFFmpegSegmenterError.h"

std::shared_ptr<KZFFmpegSegmentTransferSynchronizer> KZFFmpegSegmentTransferSynchronizer::initWithTransferID(
    std::uint64_t transferID, std::uint32_t segmentIndex, NSErrorPtr* error, std::chrono::milliseconds wait,
    std::chrono::milliseconds slice) {
    // Starting at zero makes the first wait block until somebody signals.
    DispatchSemaphorePtr semaphore = DispatchSemaphore::create(0);
    if (!semaphore) {
        KZEmitError(error, KZFFmpegSegmenterErrorInternal, "dispatch_semaphore_create failed", 0);
        return nullptr;
    }
    return std::make_shared<KZFFmpegSegmentTransferSynchronizer>(transferID, segmentIndex, std::move(semaphore), wait, slice);
}

KZFFmpegSegmentTransferSynchronizer::KZFFmpegSegmentTransferSynchronizer(std::uint64_t transferID, std::uint32_t segmentIndex,
                                                                         DispatchSemaphorePtr semaphore,
                                                                         std::chrono::milliseconds wait,
                                                                         std::chrono::milliseconds slice)
    : transferID_(transferID), segmentIndex_(segmentIndex), semaphore_(std::move(semaphore)), wait_(wait), slice_(slice) {}

// Do not call this holding lock(): complete() and cancel() on other threads could then not set
// their flags.
void KZFFmpegSegmentTransferSynchronizer::wait() {
    if (!shouldContinueTransfer()) return;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::chrono::milliseconds slice = slice_;
        if (wait_.count() > 0) {
            const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            if (used >= wait_) {
                std::lock_guard lock(mutex_);
                timeoutExpired_ = true;
                return;
            }
            // The last slice is shortened to what remains: a wait of 1200 ms with slices of 500
            // runs 500, 500, then about 200.
            slice = std::min(slice_, wait_ - used);
        }
        // A signal ends the wait whatever the flags say, so the caller has to check them itself.
        if (semaphore_->wait(slice)) return;
        if (!shouldContinueTransfer()) return;
    }
}

void KZFFmpegSegmentTransferSynchronizer::signal() { semaphore_->signal(); }

void KZFFmpegSegmentTransferSynchronizer::complete() {
    {
        // The flag is set before the signal, so the woken producer already sees it.
        std::lock_guard lock(mutex_);
        completed_ = true;
    }
    signal();
}

void KZFFmpegSegmentTransferSynchronizer::cancel() {
    {
        std::lock_guard lock(mutex_);
        canceled_ = true;
    }
    signal();
}

bool KZFFmpegSegmentTransferSynchronizer::isCanceled() const {
    std::lock_guard lock(mutex_);
    return canceled_;
}

bool KZFFmpegSegmentTransferSynchronizer::timeoutExpired() const {
    std::lock_guard lock(mutex_);
    return timeoutExpired_;
}

// Completion does not count as an interruption, unlike in shouldContinueTransfer().
bool KZFFmpegSegmentTransferSynchronizer::interrupted() const {
    std::lock_guard lock(mutex_);
    return canceled_ || timeoutExpired_;
}

bool KZFFmpegSegmentTransferSynchronizer::shouldContinueTransfer() const {
    std::lock_guard lock(mutex_);
    return !(completed_ || canceled_ || timeoutExpired_);
}

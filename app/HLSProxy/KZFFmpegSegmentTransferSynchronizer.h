#pragma once

// The hand-shake between one segment transfer's producer (the transmuxing queue) and its consumer (an
// HTTP response): after each chunk the producer waits until the consumer asks for the next one, at most
// the whole wait (2 s) in slices (500 ms), and gives up the segment when nobody asks. The flags are
// guarded by the synchronizer's lock, which callers may also hold around their own decisions.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/dispatch/semaphore.h"
#include "platform/foundation/ns_error.h"

class KZFFmpegSegmentTransferSynchronizer {
public:
    static constexpr std::chrono::milliseconds kDefaultWait{2000};
    static constexpr std::chrono::milliseconds kDefaultWaitSlice{500};

    // No object (and error 190) when the semaphore cannot be made.
    static std::shared_ptr<KZFFmpegSegmentTransferSynchronizer> initWithTransferID(
        std::uint64_t transferID, std::uint32_t segmentIndex, NSErrorPtr* error,
        std::chrono::milliseconds wait = kDefaultWait, std::chrono::milliseconds slice = kDefaultWaitSlice);

    KZFFmpegSegmentTransferSynchronizer(std::uint64_t transferID, std::uint32_t segmentIndex, DispatchSemaphorePtr semaphore,
                                        std::chrono::milliseconds wait, std::chrono::milliseconds slice);

    // Waits for a signal; returns at once when the transfer should not continue. Sets timeoutExpired
    // when the whole wait passes without one.
    void wait();
    void signal();
    void complete();
    void cancel();

    bool isCanceled() const;
    bool timeoutExpired() const;
    bool interrupted() const;
    bool shouldContinueTransfer() const;

    std::uint64_t transferID() const { return transferID_; }
    std::uint32_t segmentIndex() const { return segmentIndex_; }
    std::recursive_mutex& lock() const { return mutex_; }

private:
    const std::uint64_t transferID_;
    const std::uint32_t segmentIndex_;
    const DispatchSemaphorePtr semaphore_;
    const std::chrono::milliseconds wait_;
    const std::chrono::milliseconds slice_;
    mutable std::recursive_mutex mutex_;
    bool completed_ = false;
    bool canceled_ = false;
    bool timeoutExpired_ = false;
};

using KZFFmpegSegmentTransferSynchronizerPtr = std::shared_ptr<KZFFmpegSegmentTransferSynchronizer>;

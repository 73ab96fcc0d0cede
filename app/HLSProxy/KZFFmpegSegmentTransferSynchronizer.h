#pragma once

// The hand-shake between one segment transfer's producer (the transmuxing queue) and its consumer (an
// HTTP response): after each chunk the producer waits until the consumer asks for the next one, in
// slices (500 ms). By default it waits for as long as the transfer goes on: a player that pauses or
// reads slowly keeps its connection open and must not lose the rest of the segment, and the consumer
// cancels the transfer when its connection closes. With a whole wait given, the producer gives up the
// segment when nobody asks within it. The flags are guarded by the synchronizer's lock, which callers
// may also hold around their own decisions.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/dispatch/semaphore.h"
#include "platform/foundation/ns_error.h"

class KZFFmpegSegmentTransferSynchronizer {
public:
    // No limit: the wait ends with the consumer's request, completion or cancellation.
    static constexpr std::chrono::milliseconds kDefaultWait{0};
    static constexpr std::chrono::milliseconds kDefaultWaitSlice{500};

    // No object (and error 190) when the semaphore cannot be made.
    static std::shared_ptr<KZFFmpegSegmentTransferSynchronizer> initWithTransferID(
        std::uint64_t transferID, std::uint32_t segmentIndex, NSErrorPtr* error,
        std::chrono::milliseconds wait = kDefaultWait, std::chrono::milliseconds slice = kDefaultWaitSlice);

    KZFFmpegSegmentTransferSynchronizer(std::uint64_t transferID, std::uint32_t segmentIndex, DispatchSemaphorePtr semaphore,
                                        std::chrono::milliseconds wait, std::chrono::milliseconds slice);

    // Waits for a signal; returns at once when the transfer should not continue. With a whole wait
    // (not 0), sets timeoutExpired when it passes without one.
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

#pragma once

// The memory output of one segment. Bytes collect in a buffer; with a chunk handler, a buffer that
// would reach 512 KiB is handed over as a finished chunk (on the completion queue) and the producer
// waits on the transfer synchronizer until the consumer asks for the next one. With output disabled
// every write is accepted and dropped. Writes never fail towards the muxer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/HLSProxy/KZFFmpegSegmentTransferSynchronizer.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

// (transfer ID, URL, final flag, data, chunk index, error)
using KZFFmpegChunkHandler = std::function<void(std::uint64_t transferID, const std::optional<NSURL>& url, bool final,
                                                const std::optional<NSData>& data, std::uint32_t chunkIndex,
                                                const NSErrorPtr& error)>;

class KZFFmpegRAMTransferOutputContext {
public:
    static constexpr std::size_t kChunkLimit = 524288;

    KZFFmpegRAMTransferOutputContext(KZFFmpegChunkHandler completionHandler, DispatchQueuePtr completionQueue,
                                     KZFFmpegSegmentTransferSynchronizerPtr transferSynchronizer, bool outputEnabled,
                                     std::size_t byteCapacity);

    // Returns the size.
    int writeBuffer(const std::uint8_t* bytes, std::size_t size);
    void close();

    std::uint32_t chunkIndex() const { return chunkIndex_; }
    NSData& data() { return data_; }

private:
    bool outputEnabled_;
    DispatchQueuePtr completionQueue_;
    KZFFmpegChunkHandler completionHandler_;
    KZFFmpegSegmentTransferSynchronizerPtr transferSynchronizer_;
    std::uint32_t chunkIndex_ = 0;
    NSData data_;
};

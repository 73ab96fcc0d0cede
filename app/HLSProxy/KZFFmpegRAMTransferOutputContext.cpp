/*
 * Collects muxer output in memory and, given a handler, passes it on chunk by chunk. A write that
 * would fill the buffer swaps in a new one, queues the old one for delivery and blocks on the
 * synchronizer until the consumer responds. The bytes after the last chunk are not delivered here;
 * they stay in the buffer for the owner to take.
 */
#include "app/HLSProxy/KZFFmpegRAMTransferOutputContext.h"

KZFFmpegRAMTransferOutputContext::KZFFmpegRAMTransferOutputContext(KZFFmpegChunkHandler completionHandler,
                                                                   DispatchQueuePtr completionQueue,
                                                                   KZFFmpegSegmentTransferSynchronizerPtr transferSynchronizer,
                                                                   bool outputEnabled, std::size_t byteCapacity)
    : outputEnabled_(outputEnabled), completionQueue_(std::move(completionQueue)),
      completionHandler_(std::move(completionHandler)), transferSynchronizer_(std::move(transferSynchronizer)) {
    if (outputEnabled_) data_.reserve(completionHandler_ || byteCapacity == 0 ? kChunkLimit : byteCapacity);
}

int KZFFmpegRAMTransferOutputContext::writeBuffer(const std::uint8_t* bytes, std::size_t size) {
    if (!outputEnabled_ || size == 0) return static_cast<int>(size);
    std::optional<NSData> chunk;
    // The check comes before the append: with 524000 bytes held, a write of 1000 sends the 524000
    // and starts the next chunk. An empty buffer takes a larger write whole.
    if (completionHandler_ && !data_.empty() && data_.size() + size >= kChunkLimit) {
        chunk = std::move(data_);
        data_ = NSData();
        data_.reserve(kChunkLimit);
    }
    data_.insert(data_.end(), bytes, bytes + size);
    if (chunk) {
        // Once the transfer has ended the chunk is discarded, yet the write still reports its full
        // size.
        if (transferSynchronizer_ && transferSynchronizer_->shouldContinueTransfer()) {
            const std::uint64_t transferID = transferSynchronizer_->transferID();
            const std::uint32_t index = chunkIndex_;
            // The delivery holds its own copy of the handler, so close() may clear the member
            // while it is pending.
            auto handler = completionHandler_;
            auto deliver = [handler, transferID, index, chunk = std::move(*chunk)] {
                handler(transferID, std::nullopt, false, chunk, index, nullptr);
            };
            if (completionQueue_)
                completionQueue_->async(std::move(deliver));
            else
                DispatchQueue::global()->async(std::move(deliver));
            transferSynchronizer_->wait();
            ++chunkIndex_;
        }
    }
    return static_cast<int>(size);
}

void KZFFmpegRAMTransferOutputContext::close() {
    completionHandler_ = nullptr;
    transferSynchronizer_.reset();
    completionQueue_.reset();
}

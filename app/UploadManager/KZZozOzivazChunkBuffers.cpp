/*
 * Lends out byte buffers and gets them back through the deleter of each shared chunk, which may
 * run on any thread. One mutex guards the kept buffers, the count of chunks still out and the
 * return handler.
 */
#include "app/UploadManager/KZZozOzivazChunkBuffers.h"

NSData KZZozOzivazChunkBuffers::take(std::size_t capacity) {
    NSData buffer;
    {
        std::lock_guard lock(mutex_);
        if (!kept_.empty()) {
            buffer = std::move(kept_.back());
            kept_.pop_back();
        }
    }
    buffer.reserve(capacity);
    return buffer;
}

std::shared_ptr<const NSData> KZZozOzivazChunkBuffers::share(NSData buffer) {
    {
        std::lock_guard lock(mutex_);
        ++shared_;
    }
    std::weak_ptr<KZZozOzivazChunkBuffers> owner = weak_from_this();
    return std::shared_ptr<const NSData>(new NSData(std::move(buffer)), [owner](const NSData* chunk) {
        std::unique_ptr<NSData> released(const_cast<NSData*>(chunk));
        if (auto buffers = owner.lock()) buffers->giveBack(std::move(*released));
    });
}

bool KZZozOzivazChunkBuffers::isBufferComingBack(std::size_t pooled) const {
    std::lock_guard lock(mutex_);
    return kept_.empty() && shared_ > pooled;
}

void KZZozOzivazChunkBuffers::setReturnHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    returnHandler_ = std::move(handler);
}

void KZZozOzivazChunkBuffers::giveBack(NSData buffer) {
    // Clearing drops the bytes but keeps the capacity, which is what makes the buffer worth
    // keeping.
    buffer.clear();
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        --shared_;
        if (kept_.size() < kKeptBuffers) kept_.push_back(std::move(buffer));
        handler = returnHandler_;
    }
    // Called after the lock is released, so the handler may call take or isBufferComingBack, which
    // lock the same mutex.
    if (handler) handler();
}

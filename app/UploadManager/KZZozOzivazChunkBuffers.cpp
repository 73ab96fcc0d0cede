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
    std::weak_ptr<KZZozOzivazChunkBuffers> owner = weak_from_this();
    return std::shared_ptr<const NSData>(new NSData(std::move(buffer)), [owner](const NSData* chunk) {
        std::unique_ptr<NSData> released(const_cast<NSData*>(chunk));
        if (auto buffers = owner.lock()) buffers->giveBack(std::move(*released));
    });
}

void KZZozOzivazChunkBuffers::giveBack(NSData buffer) {
    buffer.clear();
    std::lock_guard lock(mutex_);
    if (kept_.size() < kKeptBuffers) kept_.push_back(std::move(buffer));
}

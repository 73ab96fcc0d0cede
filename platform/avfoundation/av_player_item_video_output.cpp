/*
 * Keeps the newest picture handed over and gives out scaled copies of it, so the owner pulls at
 * its own pace. A request arms one notice, which the next picture sends to the delegate on its
 * queue. The mutex is released before a picture is scaled or a notice queued.
 */
#include "platform/avfoundation/av_player_item_video_output.h"

#include <algorithm>
#include <utility>

namespace {

// A copy of the buffer at the size (zero: its own), nearest source pixel for each; a buffer without pixels
// stays without.
CVPixelBufferRef scaledCopy(const CVPixelBuffer& source, std::size_t wantedWidth, std::size_t wantedHeight) {
    const bool empty = source.width() == 0 || source.height() == 0;
    // Width and height fall back separately: a 4 by 2 source with 2 and 0 wanted becomes 2 by 2.
    const std::size_t width = empty ? 0 : wantedWidth > 0 ? wantedWidth : source.width();
    const std::size_t height = empty ? 0 : wantedHeight > 0 ? wantedHeight : source.height();
    auto copy = std::make_shared<CVPixelBuffer>(width, height);
    copy->setPresentationTime(source.presentationTime());
    for (std::size_t y = 0; y < height; ++y) {
        // Integer division keeps the index below the source's size: 4 columns scaled to 2 read
        // columns 0 and 2.
        const std::size_t sourceY = y * source.height() / height;
        std::uint8_t* row = copy->baseAddress() + y * copy->bytesPerRow();
        for (std::size_t x = 0; x < width; ++x) {
            std::copy_n(source.pixelAt(x * source.width() / width, sourceY), 4, row + x * 4);
        }
    }
    return copy;
}

}  // namespace

AVPlayerItemVideoOutput::AVPlayerItemVideoOutput(std::size_t width, std::size_t height)
    : width_(width), height_(height) {}

void AVPlayerItemVideoOutput::setDelegate(const std::shared_ptr<AVPlayerItemOutputPullDelegate>& delegate,
                                          DispatchQueuePtr queue) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
    delegateQueue_ = std::move(queue);
}

void AVPlayerItemVideoOutput::requestNotificationOfMediaDataChangeWithAdvanceInterval(double) {
    std::lock_guard lock(mutex_);
    notificationRequested_ = true;
}

// The requested time is not used; the last picture to arrive is copied, whatever its time.
CVPixelBufferRef AVPlayerItemVideoOutput::copyPixelBufferForItemTime(CMTime, CMTime* itemTimeForDisplay) {
    CVPixelBufferRef picture;
    {
        std::lock_guard lock(mutex_);
        picture = picture_;
    }
    if (!picture) return nullptr;
    if (itemTimeForDisplay != nullptr) *itemTimeForDisplay = picture->presentationTime();
    return scaledCopy(*picture, width_, height_);
}

void AVPlayerItemVideoOutput::pictureDidArrive(const CVPixelBufferRef& picture) {
    if (!picture) return;
    std::shared_ptr<AVPlayerItemOutputPullDelegate> delegate;
    DispatchQueuePtr queue;
    {
        std::lock_guard lock(mutex_);
        picture_ = picture;
        // The picture is stored first, so it can be pulled without any request.
        if (!notificationRequested_) return;
        delegate = delegate_.lock();
        queue = delegateQueue_;
        // Leaves the request armed, so it is answered by the first picture after both are set.
        if (!delegate || !queue) return;
        notificationRequested_ = false;
    }
    auto self = std::static_pointer_cast<AVPlayerItemOutput>(shared_from_this());
    // The block keeps the output alive until it runs, but not the delegate, which may be gone by
    // then.
    queue->async([delegate = std::weak_ptr(delegate), self] {
        if (const auto listener = delegate.lock()) listener->outputMediaDataWillChange(self);
    });
}

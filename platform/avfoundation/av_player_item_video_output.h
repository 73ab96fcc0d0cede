#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/avfoundation/av_player_item.h"
#include "platform/avfoundation/cm_time.h"
#include "platform/avfoundation/cv_pixel_buffer.h"
#include "platform/dispatch/queue.h"

// Told by an output, on the queue given with it, that the output's pictures are about to change.
class AVPlayerItemOutputPullDelegate {
public:
    virtual ~AVPlayerItemOutputPullDelegate() = default;
    virtual void outputMediaDataWillChange(const std::shared_ptr<AVPlayerItemOutput>& sender) = 0;
};

// An output whose owner pulls the item's pictures out: 32-bit BGRA buffers, usable as pictures as they are,
// scaled to the width and height it was made with (zero: the item's own size of each).
class AVPlayerItemVideoOutput : public AVPlayerItemOutput {
public:
    AVPlayerItemVideoOutput(std::size_t width, std::size_t height);

    // The delegate is held weakly; a null delegate or queue stops the notifications.
    void setDelegate(const std::shared_ptr<AVPlayerItemOutputPullDelegate>& delegate, DispatchQueuePtr queue);
    // The delegate hears once, at the next picture the item hands over; only an interval of 0 (at once) is
    // supported, as the item hands pictures over when they fall due.
    void requestNotificationOfMediaDataChangeWithAdvanceInterval(double interval);
    // A new buffer of the picture shown at the item time (the newest the item handed over since the output
    // was added), its time in `itemTimeForDisplay` when given; null while there is none.
    CVPixelBufferRef copyPixelBufferForItemTime(CMTime itemTime, CMTime* itemTimeForDisplay);

    void pictureDidArrive(const CVPixelBufferRef& picture) override;

private:
    const std::size_t width_;
    const std::size_t height_;
    std::mutex mutex_;
    std::weak_ptr<AVPlayerItemOutputPullDelegate> delegate_;
    DispatchQueuePtr delegateQueue_;
    bool notificationRequested_ = false;
    CVPixelBufferRef picture_;
};

using AVPlayerItemVideoOutputPtr = std::shared_ptr<AVPlayerItemVideoOutput>;

#include "platform/avfoundation/av_player_item_video_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Records each notice: the sender and whether it came on the queue the delegate was given with.
class Listener : public AVPlayerItemOutputPullDelegate {
public:
    explicit Listener(DispatchQueuePtr queue) : queue_(std::move(queue)) {}
    void outputMediaDataWillChange(const std::shared_ptr<AVPlayerItemOutput>& sender) override {
        senders.push_back(sender);
        onQueue.push_back(queue_->isCurrent());
    }
    std::vector<std::shared_ptr<AVPlayerItemOutput>> senders;  // read after the queue is drained
    std::vector<bool> onQueue;

private:
    DispatchQueuePtr queue_;
};

// A 4 by 2 picture: left half blue, right half red, at the time.
CVPixelBufferRef halvesPicture(double seconds) {
    auto picture = std::make_shared<CVPixelBuffer>(4, 2);
    for (std::size_t y = 0; y < 2; ++y) {
        for (std::size_t x = 0; x < 4; ++x) {
            std::uint8_t* p = picture->baseAddress() + y * picture->bytesPerRow() + x * 4;
            p[0] = x < 2 ? 255 : 0;
            p[2] = x < 2 ? 0 : 255;
            p[3] = 255;
        }
    }
    picture->setPresentationTime(CMTimeMakeWithSeconds(seconds, 1000));
    return picture;
}

void drain(const DispatchQueuePtr& queue) { queue->sync([] {}); }

}  // namespace

// One notice a request, on the delegate's queue, naming the output; the owner then pulls the newest picture
// at the output's size with its time.
TEST(AVPlayerItemVideoOutput, TellsItsDelegateOnceAndHandsOutTheNewestPicture) {
    const auto queue = DispatchQueue::create("output.test");
    const auto listener = std::make_shared<Listener>(queue);
    const auto output = std::make_shared<AVPlayerItemVideoOutput>(2, 1);
    output->setDelegate(listener, queue);
    EXPECT_FALSE(output->copyPixelBufferForItemTime(kCMTimeZero, nullptr));

    output->pictureDidArrive(halvesPicture(0.1));
    drain(queue);
    EXPECT_TRUE(listener->senders.empty());

    output->requestNotificationOfMediaDataChangeWithAdvanceInterval(0);
    output->pictureDidArrive(halvesPicture(0.2));
    output->pictureDidArrive(halvesPicture(0.3));
    drain(queue);
    ASSERT_EQ(listener->senders.size(), 1u);
    EXPECT_EQ(listener->senders[0], output);
    EXPECT_TRUE(listener->onQueue[0]);

    CMTime shown = kCMTimeInvalid;
    const CVPixelBufferRef buffer = output->copyPixelBufferForItemTime(CMTimeMakeWithSeconds(0.3, 1000), &shown);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->width(), 2u);
    EXPECT_EQ(buffer->height(), 1u);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(shown), 0.3);
    EXPECT_EQ(buffer->pixelAt(0, 0)[0], 255);
    EXPECT_EQ(buffer->pixelAt(1, 0)[2], 255);
    EXPECT_EQ(CVPixelBufferLockBaseAddress(buffer), kCVReturnSuccess);

    // A cleared delegate hears nothing more, even when a notice was asked for.
    output->requestNotificationOfMediaDataChangeWithAdvanceInterval(0);
    output->setDelegate(nullptr, nullptr);
    output->pictureDidArrive(halvesPicture(0.4));
    drain(queue);
    EXPECT_EQ(listener->senders.size(), 1u);
}

// A picture without pixels gives a buffer whose memory cannot be locked; a missing buffer likewise.
TEST(AVPlayerItemVideoOutput, PictureWithoutPixelsCannotBeLocked) {
    const auto output = std::make_shared<AVPlayerItemVideoOutput>(8, 8);
    output->pictureDidArrive(std::make_shared<CVPixelBuffer>(0, 0));
    const CVPixelBufferRef buffer = output->copyPixelBufferForItemTime(kCMTimeZero, nullptr);
    ASSERT_TRUE(buffer);
    EXPECT_NE(CVPixelBufferLockBaseAddress(buffer), kCVReturnSuccess);
    EXPECT_NE(CVPixelBufferLockBaseAddress(nullptr), kCVReturnSuccess);
}

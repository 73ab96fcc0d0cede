#include "platform/avfoundation/av_picture_converter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/foundation/ns_run_loop.h"

namespace {

// Studio-range BT.601 Y, U, V of a pure colour, and the colour's B, G, R.
struct FlatColour {
    std::uint8_t y, u, v;
    std::uint8_t bgr[3];
};
constexpr FlatColour kRed{81, 90, 240, {0, 0, 255}};
constexpr FlatColour kGreen{145, 54, 34, {0, 255, 0}};
constexpr FlatColour kBlue{41, 240, 110, {255, 0, 0}};

AVFrame* flatFrame(int width, int height, const FlatColour& colour) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    for (int row = 0; row < height; ++row) std::memset(frame->data[0] + row * frame->linesize[0], colour.y, width);
    for (int row = 0; row < (height + 1) / 2; ++row) {
        std::memset(frame->data[1] + row * frame->linesize[1], colour.u, (width + 1) / 2);
        std::memset(frame->data[2] + row * frame->linesize[2], colour.v, (width + 1) / 2);
    }
    return frame;
}

bool near(const CVPixelBuffer& picture, std::size_t x, std::size_t y, const FlatColour& colour) {
    const std::uint8_t* bgra = picture.pixelAt(x, y);
    for (int i = 0; i < 3; ++i)
        if (std::abs(bgra[i] - colour.bgr[i]) > 3) return false;
    return true;
}

struct Delivered {
    std::mutex mutex;
    std::vector<std::pair<CVPixelBufferRef, std::uint64_t>> pictures;
    std::size_t count() {
        std::lock_guard lock(mutex);
        return pictures.size();
    }
};

// The pictures come back in the order they went in, each with its tag, its colour and the size that covers
// the largest size asked for; the frame each was handed in with is freed by the caller at once (the
// converter holds its own reference to the data).
TEST(AVPictureConverter, PicturesComeBackInOrderWithTheirTagsAtTheSizeThatCoversTheLayer) {
    struct Case {
        int width, height;
        std::size_t largestWidth, largestHeight;
        std::size_t expectedWidth, expectedHeight;
        FlatColour colour;
    };
    const std::vector<Case> cases = {
        {1920, 1080, 640, 360, 640, 360, kRed},    // shown smaller: scaled to the layer
        {1920, 1080, 360, 640, 1138, 640, kGreen},  // covering a portrait layer
        {360, 640, 640, 360, 360, 640, kBlue},     // no larger than needed: its own size
        {200, 112, 0, 0, 200, 112, kRed},          // no layer size: its own size
        {1080, 1920, 360, 640, 360, 640, kGreen},
    };
    Delivered delivered;
    {
        AVPictureConverter converter([&delivered](const CVPixelBufferRef& picture, std::uint64_t tag) {
            std::lock_guard lock(delivered.mutex);
            delivered.pictures.emplace_back(picture, tag);
        });
        for (std::size_t i = 0; i < cases.size(); ++i) {
            AVFrame* frame = flatFrame(cases[i].width, cases[i].height, cases[i].colour);
            ASSERT_TRUE(frame);
            converter.convert(frame, 0.5 * static_cast<double>(i), cases[i].largestWidth, cases[i].largestHeight, 100 + i);
            av_frame_free(&frame);
        }
        ASSERT_TRUE(runMainRunLoopUntil([&] { return delivered.count() == cases.size(); }));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        const auto& [picture, tag] = delivered.pictures[i];
        EXPECT_EQ(tag, 100 + i);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->width(), cases[i].expectedWidth);
        ASSERT_EQ(picture->height(), cases[i].expectedHeight);
        EXPECT_DOUBLE_EQ(CMTimeGetSeconds(picture->presentationTime()), 0.5 * static_cast<double>(i));
        EXPECT_TRUE(near(*picture, 0, 0, cases[i].colour));
        EXPECT_TRUE(near(*picture, picture->width() - 1, picture->height() - 1, cases[i].colour));
    }
}

// Pictures dropped before their conversion begins never come back; every other one does.
TEST(AVPictureConverter, DroppedPicturesNeverComeBack) {
    Delivered delivered;
    std::size_t dropped = 0;
    constexpr std::size_t kHandedIn = 12;
    {
        AVPictureConverter converter([&delivered](const CVPixelBufferRef& picture, std::uint64_t tag) {
            std::lock_guard lock(delivered.mutex);
            delivered.pictures.emplace_back(picture, tag);
        });
        AVFrame* frame = flatFrame(1280, 720, kBlue);
        ASSERT_TRUE(frame);
        for (std::size_t i = 0; i < kHandedIn; ++i) converter.convert(frame, 0, 0, 0, i);
        dropped = converter.dropWaiting();
        converter.convert(frame, 0, 0, 0, kHandedIn);
        av_frame_free(&frame);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return delivered.count() == kHandedIn + 1 - dropped; }));
    }
    ASSERT_EQ(delivered.count(), kHandedIn + 1 - dropped);
    for (std::size_t i = 0; i + 1 < delivered.pictures.size(); ++i) EXPECT_EQ(delivered.pictures[i].second, i);
    EXPECT_EQ(delivered.pictures.back().second, kHandedIn);
}

}  // namespace

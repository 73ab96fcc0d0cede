/*
 * Checks both ways of making a frame against layouts worked out by hand. The first two tests use
 * the allocating constructor, with sizes it can and cannot lay out. The last builds decoded
 * pictures with chosen line sizes and checks which are shared, that sharing copies nothing, and
 * that the planes outlive the picture.
 */
#include "app/MediaPlayer/KZFMVideoFrame.h"

#include <gtest/gtest.h>

#include <utility>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {

TEST(KZFMVideoFrameTest, LaysThePlanesOverOnePackedAllocation) {
    const struct {
        AVPixelFormat format;
        int width, height;
        int planes;
        int lineSizes[3];
        int planeRows[3];
    } cases[] = {
        {AV_PIX_FMT_YUV420P, 160, 120, 3, {160, 80, 80}, {120, 60, 60}},
        // Odd sizes: the chroma planes round up, so that the last column and row have their samples.
        {AV_PIX_FMT_YUV420P, 321, 241, 3, {321, 161, 161}, {241, 121, 121}},
        {AV_PIX_FMT_BGRA, 3, 2, 1, {12, 0, 0}, {2, 0, 0}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.width);
        const KZFMVideoFrame frame(row.format, row.width, row.height);
        ASSERT_TRUE(frame.isValid());
        EXPECT_EQ(row.planes, frame.numberOfPlanes());
        EXPECT_EQ(row.lineSizes[0], frame.bytesPerRow());
        // Runs along the block as the planes are passed: for 160x120 the planes start at 0, 19200
        // and 24000, and the final 28800 must equal bufferSize.
        int offset = 0;
        for (int plane = 0; plane < row.planes; ++plane) {
            EXPECT_EQ(row.lineSizes[plane], frame.picture().linesize[plane]);
            EXPECT_EQ(frame.bitmapPlanes()[0] + offset, frame.bitmapPlanes()[plane]);
            offset += row.lineSizes[plane] * row.planeRows[plane];
        }
        EXPECT_EQ(offset, frame.bufferSize());
        EXPECT_EQ(row.width, frame.pixelsWide());
        EXPECT_EQ(row.height, frame.pixelsHigh());
        EXPECT_EQ(row.format, frame.pixelFormat());
    }
}

// A zero width and a negative height both end the constructor before it allocates, so every plane
// pointer stays null.
TEST(KZFMVideoFrameTest, ASizeTheLibraryCannotLayOutHoldsNoBuffer) {
    for (const auto& size : {std::pair{0, 120}, std::pair{160, -1}}) {
        const KZFMVideoFrame frame(AV_PIX_FMT_YUV420P, size.first, size.second);
        EXPECT_FALSE(frame.isValid());
        EXPECT_EQ(0, frame.numberOfPlanes());
    }
}

// The 4:2:2 case has the same line sizes as the first 4:2:0 one, so only the format check can turn
// it down.
TEST(KZFMVideoFrameTest, ADecodedPictureLaidOutAsAFrameIsSharedAsItStands) {
    const struct {
        AVPixelFormat format;
        int width;
        int lineSizes[3];
        bool shared;
    } cases[] = {
        {AV_PIX_FMT_YUV420P, 128, {128, 64, 64}, true},
        {AV_PIX_FMT_YUV420P, 129, {129, 65, 65}, true},
        // Padded lines, in luma or in chroma only, and another format are copied by the caller.
        {AV_PIX_FMT_YUV420P, 128, {160, 64, 64}, false},
        {AV_PIX_FMT_YUV420P, 128, {128, 96, 96}, false},
        {AV_PIX_FMT_YUV422P, 128, {128, 64, 64}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.width << " wide, lines of " << row.lineSizes[0] << " and "
                                        << row.lineSizes[1]);
        AVFrame* picture = av_frame_alloc();
        picture->format = row.format;
        picture->width = row.width;
        picture->height = 6;
        // Set before the buffer is requested, because av_frame_get_buffer picks its own line sizes
        // when the first one is zero.
        for (int plane = 0; plane < 3; ++plane) picture->linesize[plane] = row.lineSizes[plane];
        ASSERT_EQ(av_frame_get_buffer(picture, 0), 0);
        // Kept to compare addresses later: equal pointers prove that the planes were shared and
        // not copied.
        std::uint8_t* planes[3] = {picture->data[0], picture->data[1], picture->data[2]};
        // Marks the last luma byte of a packed picture, index 767 for 128x6. With padded lines the
        // index still falls inside the larger plane.
        picture->data[0][row.width * 6 - 1] = 77;
        const auto frame = KZFMVideoFrame::sharingPackedPicture(picture);
        ASSERT_EQ(frame != nullptr, row.shared);
        if (frame) {
            EXPECT_TRUE(frame->isValid());
            EXPECT_FALSE(frame->ownsPlanes());
            EXPECT_EQ(frame->numberOfPlanes(), 3);
            for (int plane = 0; plane < 3; ++plane) {
                EXPECT_EQ(frame->bitmapPlanes()[plane], planes[plane]);
                EXPECT_EQ(frame->picture().linesize[plane], row.lineSizes[plane]);
            }
            // Bytes of one chroma plane, 3 rows for a height of 6: width 129 gives 65*3 = 195, so
            // the total is 774 + 2*195 = 1164.
            const int chroma = (row.width + 1) / 2 * 3;
            EXPECT_EQ(frame->bufferSize(), row.width * 6 + 2 * chroma);
            EXPECT_EQ(frame->pixelsWide(), row.width);
            EXPECT_EQ(frame->pixelsHigh(), 6);
            EXPECT_EQ(frame->pixelFormat(), AV_PIX_FMT_YUV420P);
        }
        // The frame keeps the planes past the picture's end.
        av_frame_free(&picture);
        if (frame) {
            // The caller's reference is gone by now, so the marker is read through the frame's
            // own.
            EXPECT_EQ(frame->bitmapPlanes()[0][row.width * 6 - 1], 77);
        }
    }
}

}  // namespace

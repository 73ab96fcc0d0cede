#include "app/MediaPlayer/KZFMVideoFrame.h"

#include <gtest/gtest.h>

#include <utility>

extern "C" {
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

TEST(KZFMVideoFrameTest, ASizeTheLibraryCannotLayOutHoldsNoBuffer) {
    for (const auto& size : {std::pair{0, 120}, std::pair{160, -1}}) {
        const KZFMVideoFrame frame(AV_PIX_FMT_YUV420P, size.first, size.second);
        EXPECT_FALSE(frame.isValid());
        EXPECT_EQ(0, frame.numberOfPlanes());
    }
}

}  // namespace

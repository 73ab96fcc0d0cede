/*
 * Generates short single-colour H.264 clips with the ffmpeg command line, plays each through
 * AVPlaybackPipeline and checks the BGRA pixels that come out. In each pass the pictureDue
 * callback stores the first picture under a mutex and playedToEnd sets an atomic flag, while the
 * test runs the main run loop until that flag is set. The pipeline is then destroyed before the
 * stored picture is examined. One test varies the picture width, the other the colour matrix and
 * range.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/avfoundation/av_playback_pipeline.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/process_temporary_paths.h"

namespace {

namespace fs = std::filesystem;

// The BGRA bytes the converter gives for the flat colour below (limited-range BT.601 of #3C96C8).
bool nearColour(const std::uint8_t* bgra) {
    // Blue, green, red: the order of the bytes in memory, so #3C96C8 reads backwards. With a
    // tolerance of 3, blue passes from 197 to 203. The fourth byte is not checked.
    const int expected[3] = {0xC8, 0x96, 0x3C};
    for (int i = 0; i < 3; ++i)
        if (std::abs(bgra[i] - expected[i]) > 3) return false;
    return true;
}

// Every width class of 4:2:0 pictures (even widths, each residue of 16): the converter writes whole blocks of
// pixels, so rows whose width is no multiple of its block must still fit their buffer, and every pixel of
// every row is the picture's.
TEST(AVPlaybackPipelinePictures, EveryWidthClassConvertsWholeRowsIntoItsBuffer) {
    for (int width = 352; width < 368; width += 2) {
        SCOPED_TRACE("width " + std::to_string(width));
        const fs::path path = processTemporaryPath("pipeline_width_" + std::to_string(width), ".mp4");
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=0x3C96C8:s=" +
                                    std::to_string(width) +
                                    "x64:d=0.12:r=25 -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + path.string() + "'";
        // A failed encode ends the whole test here, not just this width.
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The callbacks capture these shared pointers by value, so the state they write to lives
        // as long as they do.
        auto mutex = std::make_shared<std::mutex>();
        auto first = std::make_shared<CVPixelBufferRef>();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        AVPlaybackPipelineEvents events;
        events.pictureDue = [mutex, first](const CVPixelBufferRef& picture) {
            std::lock_guard lock(*mutex);
            if (!*first) *first = picture;
        };
        events.playedToEnd = [ended] { *ended = true; };
        NSErrorPtr error;
        auto pipeline = AVPlaybackPipeline::open(NSURL::fileURLWithPath(path.string()), events, &error);
        ASSERT_TRUE(pipeline) << (error ? error->localizedDescription() : "");
        pipeline->setRate(1);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return ended->load(); }));
        // Destroyed before the lock is taken, so the destructor never runs while this thread holds
        // the mutex that pictureDue needs.
        pipeline.reset();
        std::lock_guard lock(*mutex);
        const CVPixelBufferRef& picture = *first;
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->width(), static_cast<std::size_t>(width));
        ASSERT_EQ(picture->height(), 64u);
        // Rows must have room for the width rounded up to 16 pixels: width 354 gives 369 / 16 * 16
        // = 368 pixels, or 1472 bytes, where the picture itself needs 1416.
        EXPECT_GE(picture->bytesPerRow(), (picture->width() + 15) / 16 * 16 * 4);
        for (std::size_t y = 0; y < picture->height(); ++y) {
            ASSERT_TRUE(nearColour(picture->pixelAt(0, y))) << "row " << y;
            // The last pixel falls in the partly filled block whenever the width is no multiple of
            // 16.
            ASSERT_TRUE(nearColour(picture->pixelAt(picture->width() - 1, y))) << "row " << y;
        }
    }
}

// The stream's declared matrix and range decide the conversion: pure red comes out red from studio-range
// BT.601 and BT.709 streams and from a full-range one.
TEST(AVPlaybackPipelinePictures, TheDeclaredMatrixAndRangeConvertPureRedToRed) {
    for (const char* flags : {"-colorspace bt470bg -color_primaries bt470bg -color_trc gamma28 -color_range tv",
                              "-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv",
                              "-colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range pc"}) {
        SCOPED_TRACE(flags);
        const fs::path path = processTemporaryPath("pipeline_matrix", ".mp4");
        // The same flags tag the stream and, through the searches below, pick the scale filter's
        // matrix and range, so tags and samples agree. A set without "bt709" gets bt601, and one
        // without "pc" gets tv.
        const std::string command = std::string("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                                "color=c=red:s=64x32:d=0.12:r=25 -vf scale=out_color_matrix=") +
                                    (std::string(flags).find("bt709") != std::string::npos ? "bt709" : "bt601") +
                                    ":out_range=" + (std::string(flags).find("pc") != std::string::npos ? "pc" : "tv") +
                                    " -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p " + flags + " '" + path.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        auto mutex = std::make_shared<std::mutex>();
        auto first = std::make_shared<CVPixelBufferRef>();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        AVPlaybackPipelineEvents events;
        events.pictureDue = [mutex, first](const CVPixelBufferRef& picture) {
            std::lock_guard lock(*mutex);
            if (!*first) *first = picture;
        };
        events.playedToEnd = [ended] { *ended = true; };
        NSErrorPtr error;
        auto pipeline = AVPlaybackPipeline::open(NSURL::fileURLWithPath(path.string()), events, &error);
        ASSERT_TRUE(pipeline) << (error ? error->localizedDescription() : "");
        pipeline->setRate(1);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return ended->load(); }));
        pipeline.reset();
        std::lock_guard lock(*mutex);
        ASSERT_TRUE(*first);
        // The centre of the 64x32 picture.
        const std::uint8_t* bgra = (*first)->pixelAt(32, 16);
        EXPECT_LE(bgra[0], 5) << "blue";
        EXPECT_LE(bgra[1], 5) << "green";
        EXPECT_GE(bgra[2], 250) << "red";
    }
}

}  // namespace

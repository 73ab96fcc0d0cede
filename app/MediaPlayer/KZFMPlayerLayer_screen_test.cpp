/*
 * Plays frames of the numbered test video through the layer and checks the pixels that come out.
 * The ffmpeg command line decodes a frame to raw planes, which are drawn and read back. The first
 * test compares them with ffmpeg's own RGB conversion, then at half and double size; the second
 * looks for the picture at the layer's place within a rendered view. Both are skipped where there
 * is no EGL display.
 */
#include "app/MediaPlayer/KZFMPlayerLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics/egl_display.h"
#include "platform/uikit/ui_view.h"
#include "tests/support/numbered_video.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/ui_snapshot.h"

namespace {

// Frame `number` of the numbered video as raw pixels of the format (yuv420p, rgb24), decoded and converted
// by the ffmpeg command line.
std::vector<std::uint8_t> videoLayerScreenFrame(int number, const std::string& pixelFormat = "yuv420p") {
    const std::string output =
        processTemporaryPath("video_layer_screen_frame_" + std::to_string(number), ".yuv").string();
    // The backslash keeps the comma inside the select expression, as a bare comma would start the
    // next filter. Single quotes carry it through the shell untouched.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + numberedVideoPath() +
                                "' -vf 'select=eq(n\\," + std::to_string(number) +
                                ")' -frames:v 1 -f rawvideo -pix_fmt " + pixelFormat + " '" + output + "'";
    // A failed command yields an empty vector, which the callers' size assertions turn into a test
    // failure.
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(output, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(output);
    return bytes;
}

// The picture only points into the frame, which must outlive it. The offsets hold for even sizes:
// at 160 x 120, U starts at byte 19200 and V at 24000, of 28800.
KZFMPlayerLayerPicture yuvPicture(const std::vector<std::uint8_t>& frame, int width, int height) {
    KZFMPlayerLayerPicture picture;
    picture.pixelFormat = kKZFMPixelFormatYUV420P;
    picture.pixelsWide = width;
    picture.pixelsHigh = height;
    picture.planes[0] = frame.data();
    picture.planes[1] = frame.data() + width * height;
    picture.planes[2] = frame.data() + width * height * 5 / 4;
    return picture;
}

TEST(KZFMPlayerLayerScreen, ANumberedFrameReadsBackAtItsPlaceInTheCommandLinesColours) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) GTEST_SKIP() << "no EGL display: " << eglSharedDisplay().error;
    constexpr int kWidth = 160, kHeight = 120, kFrame = 5;
    const std::vector<std::uint8_t> frame = videoLayerScreenFrame(kFrame);
    const std::vector<std::uint8_t> rgb = videoLayerScreenFrame(kFrame, "rgb24");
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kWidth * kHeight * 3 / 2));
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth * kHeight * 3));
    auto layer = std::make_shared<KZFMPlayerLayer>();
    // Asked for before drawing, since the presented pixels are read back below.
    layer->setKeepsPresentedPicture(true);

    // Shown 1:1, every pixel has the colour the command line converts it to.
    layer->setBounds(CGRectMake(0, 0, kWidth, kHeight));
    // The layout makes the framebuffer and viewport, so it has to precede the draw.
    layer->layoutIfNeeded();
    layer->drawVideoFrame(yuvPicture(frame, kWidth, kHeight));
    const GLLayerPicture& shown = layer->presentedPicture();
    ASSERT_EQ(shown.width, static_cast<std::size_t>(kWidth));
    ASSERT_EQ(shown.height, static_cast<std::size_t>(kHeight));
    // The largest error over the whole picture is gathered first, so one expectation reports it
    // instead of thousands.
    int worst = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = shown.pixelAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
            const std::uint8_t* want = &rgb[static_cast<std::size_t>((y * kWidth + x) * 3)];
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - want[c]));
            ASSERT_EQ(p[3], 255) << x << ", " << y;
        }
    }
    // Two steps of 255 leave room for the shader and ffmpeg rounding differently.
    EXPECT_LE(worst, 2);

    // Shrunk to half and stretched to twice the size, the white 40x30 square keeps its corner and the grey
    // its colour.
    const int grey = rgb[static_cast<std::size_t>((80 * kWidth + 100) * 3)];
    // The same 160 x 120 frame is drawn on layers of 80 x 60 and 320 x 240.
    for (const double scale : {0.5, 2.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        layer->setBounds(CGRectMake(0, 0, kWidth * scale, kHeight * scale));
        layer->layoutIfNeeded();
        layer->drawVideoFrame(yuvPicture(frame, kWidth, kHeight));
        const GLLayerPicture& scaled = layer->presentedPicture();
        ASSERT_EQ(scaled.width, static_cast<std::size_t>(kWidth * scale));
        // Takes a position in the video and finds it on the scaled layer: (34, 24) is read at (17,
        // 12) at half size and at (68, 48) at double.
        auto at = [&](double x, double y) {
            return scaled.pixelAt(static_cast<std::size_t>(x * scale), static_cast<std::size_t>(y * scale));
        };
        // Both points lie within the 40 x 30 square but clear of its edges, where scaling blends
        // white into grey.
        for (const auto& [x, y] : {std::pair{10.0, 10.0}, {34.0, 24.0}}) EXPECT_GT(at(x, y)[0], 250) << x << ", " << y;
        // The first two points lie just past the square's right and lower edges, so a shifted,
        // flipped or wrongly scaled picture would fail here.
        for (const auto& [x, y] : {std::pair{46.0, 10.0}, {10.0, 36.0}, {100.0, 80.0}, {150.0, 110.0}}) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(x, y)[c], grey, 2) << x << ", " << y;
        }
    }
}

TEST(KZFMPlayerLayerScreen, AFrameOfTheVideoShowsAtTheLayersPlaceInTheScreensPicture) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) GTEST_SKIP() << "no EGL display: " << eglSharedDisplay().error;
    constexpr int kWidth = 160, kHeight = 120, kFrame = 3;
    const std::vector<std::uint8_t> frame = videoLayerScreenFrame(kFrame);
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kWidth * kHeight * 3 / 2));

    auto canvas = std::make_shared<UIView>(CGRectMake(0, 0, 320, 240));
    canvas->setBackgroundColor(UIColor::whiteColor());
    auto video = std::make_shared<KZFMPlayerLayer>();
    // The layer sits off the canvas's origin, so a picture drawn at the wrong place shows up in
    // the checks below.
    video->setFrame(CGRectMake(40, 60, kWidth, kHeight));
    video->layoutIfNeeded();
    canvas->layer()->addSublayer(video);
    // The screen's renderer asks the layer to keep what it presents before the first frame comes.
    UIRenderView(*canvas, 1);
    KZFMPlayerLayerPicture picture;
    picture.pixelFormat = kKZFMPixelFormatYUV420P;
    picture.pixelsWide = kWidth;
    picture.pixelsHigh = kHeight;
    picture.planes[0] = frame.data();
    picture.planes[1] = frame.data() + kWidth * kHeight;
    picture.planes[2] = frame.data() + kWidth * kHeight * 5 / 4;
    video->drawVideoFrame(picture);
    // drawVideoFrame leaves the layer's context current; it is released before the canvas is
    // rendered.
    EAGLContext::setCurrentContext(nullptr);

    const UIRenderedPicture shown = UISnapshotView(*canvas, 2, "video-frame");
    // Frame N is grey of luma 20 + 20 N, shown in full range.
    const int grey = static_cast<int>(std::lround((20 + 20 * kFrame - 16) * 255.0 / 219.0));
    // For frame 3 the luma is 80, so the grey is 64 * 255 / 219, rounded to 75. Points are the
    // layer's origin plus a position in the video: (100, 80) there is plain background.
    const auto middle = shown.pixelAtPoint(40 + 100, 60 + 80);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(middle[c], grey, 8) << c;
    // Video position (10, 10) lies inside the white square.
    const auto square = shown.pixelAtPoint(40 + 10, 60 + 10);
    EXPECT_GT(square[0], 235);
    // Left of and above the layer, so the canvas's own white must be untouched.
    const auto outside = shown.pixelAtPoint(20, 30);
    EXPECT_EQ(outside[0], 255);
    EXPECT_EQ(outside[1], 255);
}

}  // namespace

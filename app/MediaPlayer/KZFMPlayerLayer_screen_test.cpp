#include "app/MediaPlayer/KZFMPlayerLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics/egl_display.h"
#include "platform/uikit/ui_view.h"
#include "tests/support/numbered_video.h"
#include "tests/support/ui_snapshot.h"

namespace {

// Frame `number` of the numbered video as raw YUV 4:2:0, decoded by the ffmpeg command line.
std::vector<std::uint8_t> videoLayerScreenFrame(int number) {
    const std::string output = testing::TempDir() + "/video_layer_screen_frame_" + std::to_string(number) + "_" +
                               std::to_string(::getpid()) + ".yuv";
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + numberedVideoPath() +
                                "' -vf 'select=eq(n\\," + std::to_string(number) +
                                ")' -frames:v 1 -f rawvideo -pix_fmt yuv420p '" + output + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(output, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(output);
    return bytes;
}

TEST(KZFMPlayerLayerScreen, AFrameOfTheVideoShowsAtTheLayersPlaceInTheScreensPicture) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) GTEST_SKIP() << "no EGL display: " << eglSharedDisplay().error;
    constexpr int kWidth = 160, kHeight = 120, kFrame = 3;
    const std::vector<std::uint8_t> frame = videoLayerScreenFrame(kFrame);
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kWidth * kHeight * 3 / 2));

    auto canvas = std::make_shared<UIView>(CGRectMake(0, 0, 320, 240));
    canvas->setBackgroundColor(UIColor::whiteColor());
    auto video = std::make_shared<KZFMPlayerLayer>();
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
    EAGLContext::setCurrentContext(nullptr);

    const UIRenderedPicture shown = UISnapshotView(*canvas, 2, "video-frame");
    // Frame N is grey of luma 20 + 20 N, shown in full range.
    const int grey = static_cast<int>(std::lround((20 + 20 * kFrame - 16) * 255.0 / 219.0));
    const auto middle = shown.pixelAtPoint(40 + 100, 60 + 80);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(middle[c], grey, 8) << c;
    const auto square = shown.pixelAtPoint(40 + 10, 60 + 10);
    EXPECT_GT(square[0], 235);
    const auto outside = shown.pixelAtPoint(20, 30);
    EXPECT_EQ(outside[0], 255);
    EXPECT_EQ(outside[1], 255);
}

}  // namespace

#include "platform/avfoundation/av_player_layer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/ns_run_loop.h"
#include "platform/graphics/egl_display.h"
#include "tests/support/process_temporary_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 64;

// A lossless H.264 movie of the lavfi graph.
std::string lavfiMovie(const std::string& name, const std::string& graph) {
    const fs::path path = processTemporaryPath("player_layer_" + name, ".mp4");
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i '" + graph +
                                "' -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path.string();
}

// A still H.264 movie of the lavfi source at kWidth x kHeight.
std::string stillMovie(const std::string& name, const std::string& source) {
    return lavfiMovie(name, source + (source.find('=') == std::string::npos ? "=s=" : ":s=") + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + ":d=0.5:r=10");
}

class AVPlayerLayerTest : public testing::Test {
protected:
    void SetUp() override {
        if (eglSharedDisplay().display == EGL_NO_DISPLAY)
            GTEST_SKIP() << "no EGL display on Mesa's surfaceless platform: " << eglSharedDisplay().error;
        player = std::make_shared<AVQueuePlayer>();
        layer = AVPlayerLayer::playerLayerWithPlayer(player);
        layer->setKeepsPresentedPicture(true);
        root->addSublayer(layer);
    }
    void TearDown() override {
        if (player) player->replaceCurrentItemWithPlayerItem(nullptr);
    }

    // Sizes the layer as a container's layout does: its frame set through the tree, then a layout pass.
    void layOut(double width, double height) {
        const CALayerPtr content = layer;
        content->setFrame(CGRectMake(0, 0, width, height));
        root->layoutIfNeeded();
    }

    // Plays the movie until the layer has presented one of its pictures.
    // Plays the movie until the layer has presented one of its pictures (after black, so that no picture of
    // an earlier movie counts).
    void playUntilShown(const std::string& path) {
        player->replaceCurrentItemWithPlayerItem(nullptr);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !layer->drawnPixelBuffer(); }));
        player->replaceCurrentItemWithPlayerItem(AVPlayerItem::playerItemWithURL(NSURL::fileURLWithPath(path)));
        player->play();
        ASSERT_TRUE(runMainRunLoopUntil([&] { return layer->drawnPixelBuffer() != nullptr; }));
        ASSERT_EQ(layer->copyPresentedPicture().width, layer->drawableWidth());
    }

    CALayerPtr root = std::make_shared<CALayer>();
    AVQueuePlayerPtr player;
    AVPlayerLayerPtr layer;
};

// Drawn 1:1, each bar's middle and a flat colour show the decoder's converted pixels within one unit.
TEST_F(AVPlayerLayerTest, ColourBarsAndAFlatColourShowTheConvertedPicture) {
    for (const char* source : {"pal100bars", "color=c=red", "color=c=0x3C96C8"}) {
        SCOPED_TRACE(source);
        layOut(kWidth, kHeight);
        EXPECT_EQ(layer->drawableWidth(), static_cast<std::size_t>(kWidth));
        EXPECT_EQ(layer->drawableHeight(), static_cast<std::size_t>(kHeight));
        layer->setVideoGravity(AVLayerVideoGravityResize);
        playUntilShown(stillMovie(std::string(source).substr(0, 5) + std::to_string(std::string(source).size()), source));
        const CVPixelBufferRef picture = layer->drawnPixelBuffer();
        const GLLayerPicture shown = layer->copyPresentedPicture();
        for (int x = kWidth / 16; x < kWidth; x += kWidth / 8) {
            const std::uint8_t* bgra = picture->pixelAt(static_cast<std::size_t>(x), kHeight / 2);
            const std::uint8_t* rgba = shown.pixelAt(static_cast<std::size_t>(x), kHeight / 2);
            ASSERT_NE(rgba, nullptr);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_LE(std::abs(rgba[channel] - bgra[2 - channel]), 1) << "x " << x << " channel " << channel;
            EXPECT_EQ(rgba[3], 255);
        }
    }
}

// The picture's top row is the layer's top row, whether the picture goes into the layer's storage as it
// stands (its own size over the whole layer) or is drawn (letterboxed in a taller layer).
TEST_F(AVPlayerLayerTest, ThePictureIsUprightUploadedOrDrawn) {
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight / 2);
    const std::string movie = lavfiMovie("halves", "color=c=red:s=" + size + ":d=0.5:r=10[top];color=c=blue:s=" + size +
                                                       ":d=0.5:r=10[bottom];[top][bottom]vstack");
    layer->setVideoGravity(AVLayerVideoGravityResizeAspect);
    for (const double height : {static_cast<double>(kHeight), kHeight * 2.0}) {
        SCOPED_TRACE(height);
        layOut(kWidth, height);
        playUntilShown(movie);
        const GLLayerPicture shown = layer->copyPresentedPicture();
        const std::size_t top = static_cast<std::size_t>(height / 2 - kHeight / 4);
        const std::size_t bottom = static_cast<std::size_t>(height / 2 + kHeight / 4);
        const std::uint8_t* red = shown.pixelAt(kWidth / 2, top);
        const std::uint8_t* blue = shown.pixelAt(kWidth / 2, bottom);
        ASSERT_NE(red, nullptr);
        ASSERT_NE(blue, nullptr);
        EXPECT_GT(red[0], 200);
        EXPECT_LT(red[2], 40);
        EXPECT_LT(blue[0], 40);
        EXPECT_GT(blue[2], 200);
    }
}

// The aspect gravities keep the picture's shape, black around it; resize stretches it over the layer.
TEST_F(AVPlayerLayerTest, TheGravityPlacesThePicture) {
    struct Case {
        const char* gravity;
        double width, height;
        std::array<GLint, 4> viewport;
    };
    const Case cases[] = {
        {AVLayerVideoGravityResizeAspect, 320, 160, {0, 48, 320, 64}},       // letterboxed
        {AVLayerVideoGravityResizeAspect, 640, 64, {160, 0, 320, 64}},       // pillarboxed
        {AVLayerVideoGravityResizeAspectFill, 320, 160, {-240, 0, 800, 160}},  // cropped at the sides
        {AVLayerVideoGravityResize, 320, 160, {0, 0, 320, 160}},
    };
    const std::string movie = stillMovie("red", "color=c=red");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gravity);
        layer->setVideoGravity(c.gravity);
        layOut(c.width, c.height);
        playUntilShown(movie);
        EXPECT_EQ(layer->pictureViewport(), c.viewport);
        const GLLayerPicture shown = layer->copyPresentedPicture();
        const std::uint8_t* middle = shown.pixelAt(shown.width / 2, shown.height / 2);
        EXPECT_GT(middle[0], 200);
        EXPECT_LT(middle[1], 40);
        if (c.viewport[1] > 0) {
            const std::uint8_t* band = shown.pixelAt(shown.width / 2, 2);
            EXPECT_LT(band[0] + band[1] + band[2], 10) << "the letterbox is black";
        }
        if (c.viewport[0] > 0) {
            const std::uint8_t* band = shown.pixelAt(2, shown.height / 2);
            EXPECT_LT(band[0] + band[1] + band[2], 10) << "the pillarbox is black";
        }
    }
}

// A picture larger than the layer is converted at the smaller size that still covers the layer, its shape kept.
TEST_F(AVPlayerLayerTest, APictureLargerThanTheLayerIsConvertedAtTheSizeThatCoversIt) {
    layOut(160, 16);
    playUntilShown(stillMovie("red", "color=c=red"));
    ASSERT_EQ(layer->drawnPixelBuffer()->width(), 160u);
    EXPECT_EQ(layer->drawnPixelBuffer()->height(), 32u);
    EXPECT_EQ(layer->pictureViewport(), (std::array<GLint, 4>{40, 0, 80, 16}));
}

}  // namespace

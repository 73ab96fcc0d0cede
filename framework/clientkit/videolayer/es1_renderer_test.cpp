// The ES 1.1 fallback: the CPU's 5-6-5 conversion against the shader's colour model, and the picture
// drawn offscreen on Mesa's surfaceless platform and read back against that conversion, on its own and
// as the renderer a video layer falls back to when no ES 2.0 context can be made.
#include "framework/clientkit/videolayer/es1_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/clientkit/videolayer/video_frame_layout.h"
#include "framework/clientkit/videolayer/video_frame_rgb565.h"
#include "framework/clientkit/videolayer/video_layer.h"
#include "framework/clientkit/videolayer/video_layer_test_frames.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/graphics/egl_display.h"
#include "tests/support/main_queue_pump.h"

namespace {

// The 8-bit red, green and blue of a 5-6-5 pixel.
std::array<int, 3> Expand565(uint16_t pixel)
{
    const int r = pixel >> 11, g = (pixel >> 5) & 63, b = pixel & 31;
    return {r * 255 / 31, g * 255 / 63, b * 255 / 31};
}

// A frame in the handed layout whose every Y, U and V sample differs from its neighbours.
std::vector<uint8_t> GradientFrame(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> frame(HandedVideoFrameSize(width, height));
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 37 + i / 7);
    return frame;
}

TEST(VideoFrameRGB565Test, PixelsFollowTheShadersColoursWithinOneStepOfEachChannel)
{
    const Quadrant cases[] = {{0, 0, 0},       {255, 255, 255}, {16, 128, 128}, {235, 128, 128}, {200, 90, 160},
                              {80, 200, 100},  {150, 60, 60},   {40, 128, 128}, {128, 0, 255},   {128, 255, 0},
                              {255, 0, 128},   {1, 254, 2}};
    for (const Quadrant& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.y) << " " << int(c.u) << " " << int(c.v));
        const std::array<int, 3> expected = ExpectedRGB(c);
        const uint16_t pixel = RGB565FromYUV(c.y, c.u, c.v);
        const int channels[3] = {pixel >> 11, (pixel >> 5) & 63, pixel & 31};
        const int steps[3] = {31, 63, 31};
        for (int i = 0; i < 3; ++i)
            EXPECT_LE(std::abs(channels[i] - expected[i] * steps[i] / 255.0), 1.0) << "channel " << i;
    }
}

TEST(VideoFrameRGB565Test, EachPixelTakesTheChromaOfItsBlockFromTheQueuedLayoutAndShortFramesAreRefused)
{
    struct Case {
        uint32_t width, height;
    };
    // Widths of 8 as handed; others repacked; odd sizes whose last column and row share the last chroma
    // sample; no chroma at all below 2 pixels.
    const Case cases[] = {{16, 4}, {100, 6}, {9, 5}, {31, 3}, {1, 1}, {7, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::vector<uint8_t> handed = GradientFrame(c.width, c.height);
        const NSData queued = QueueVideoFrame(handed.data(), c.width, c.height);
        std::vector<uint16_t> pixels;
        ASSERT_TRUE(ConvertQueuedFrameToRGB565(queued, c.width, c.height, pixels));
        ASSERT_EQ(pixels.size(), size_t(c.width) * c.height);
        const size_t cw = c.width / 2, ch = c.height / 2;
        const uint8_t* u = handed.data() + c.width * c.height;
        const uint8_t* v = u + (c.width * c.height) / 4;
        for (size_t row = 0; row < c.height; ++row)
            for (size_t col = 0; col < c.width; ++col) {
                const size_t at = cw && ch ? std::min(row / 2, ch - 1) * cw + std::min(col / 2, cw - 1) : 0;
                const uint8_t uu = cw && ch ? u[at] : 128, vv = cw && ch ? v[at] : 128;
                ASSERT_EQ(pixels[row * c.width + col], RGB565FromYUV(handed[row * c.width + col], uu, vv))
                    << col << "," << row;
            }
        // One byte short of the layout: nothing is read or written.
        const NSData shortFrame(queued.begin(), queued.end() - 1);
        std::vector<uint16_t> untouched{7};
        EXPECT_FALSE(ConvertQueuedFrameToRGB565(shortFrame, c.width, c.height, untouched));
        EXPECT_EQ(untouched, std::vector<uint16_t>{7});
    }
}

// Skips without an ES 1.1 context on the surfaceless platform.
class ES1RendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NSRunLoop::mainRunLoop();
        if (eglSharedDisplay().display == EGL_NO_DISPLAY)
            GTEST_SKIP() << "no EGL display on Mesa's surfaceless platform: " << eglSharedDisplay().error;
        if (!EAGLContext::initWithAPI(EAGLRenderingAPI::OpenGLES1))
            GTEST_SKIP() << "Mesa gives no OpenGL ES 1.1 context here; the 5-6-5 conversion is tested on the CPU";
    }

    // A renderer drawing into a layer of the size, prepared for the frame size.
    void Prepare(double layerWidth, double layerHeight, uint32_t frameWidth, uint32_t frameHeight)
    {
        renderer = ES1Renderer::init();
        ASSERT_NE(renderer, nullptr);
        layer = std::make_shared<CAEAGLLayer>();
        layer->setBounds(CGRectMake(0, 0, layerWidth, layerHeight));
        layer->setKeepsPresentedPicture(true);
        ASSERT_TRUE(renderer->resizeFromLayer(layer.get()));
        renderer->prepareTexture(frameWidth, frameHeight, frameWidth, frameHeight);
        ASSERT_TRUE(DrainMainQueueUntil([&] { return renderer->isPrepared(); }));
    }

    std::shared_ptr<ES1Renderer> renderer;
    std::shared_ptr<CAEAGLLayer> layer;
};

TEST_F(ES1RendererTest, AFrameOfTheLayersSizeIsDrawnPixelForPixelAsTheCpuConvertsIt)
{
    struct Case {
        uint32_t width, height;
    };
    // A width of 8 as queued, and a repacked one.
    const Case cases[] = {{32, 16}, {30, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Prepare(c.width, c.height, c.width, c.height);
        const std::vector<uint8_t> handed = QuadrantFrame(static_cast<int>(c.width), static_cast<int>(c.height));
        const NSData queued = QueueVideoFrame(handed.data(), c.width, c.height);
        std::vector<uint16_t> expected;
        ASSERT_TRUE(ConvertQueuedFrameToRGB565(queued, c.width, c.height, expected));
        renderer->render(queued);
        ASSERT_EQ(layer->presentCount(), 1u);
        const GLLayerPicture& picture = layer->presentedPicture();
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        WriteVideoLayerPng(picture, "es1_renderer_" + std::to_string(c.width) + "x" + std::to_string(c.height));
        int worst = 0;
        for (uint32_t row = 0; row < c.height; ++row)
            for (uint32_t col = 0; col < c.width; ++col) {
                const uint8_t* pixel = picture.pixelAt(col, row);
                const std::array<int, 3> rgb = Expand565(expected[row * c.width + col]);
                for (int i = 0; i < 3; ++i)
                    worst = std::max(worst, std::abs(pixel[i] - rgb[i]));
            }
        EXPECT_LE(worst, 2);
    }
}

TEST_F(ES1RendererTest, ALargerLayerIsFilledUprightAndAShortFrameIsNotDrawn)
{
    Prepare(64, 48, 32, 16);
    const std::vector<uint8_t> handed = QuadrantFrame(32, 16);
    const NSData queued = QueueVideoFrame(handed.data(), 32, 16);
    renderer->render(queued);
    ASSERT_EQ(layer->presentCount(), 1u);
    const GLLayerPicture& picture = layer->presentedPicture();
    WriteVideoLayerPng(picture, "es1_renderer_stretched");
    // The centre of each quadrant, the frame's first rows at the top, its first columns at the left.
    for (int q = 0; q < 4; ++q) {
        const uint8_t* pixel = picture.pixelAt(16 + (q % 2) * 32, 12 + (q / 2) * 24);
        const std::array<int, 3> rgb =
            Expand565(RGB565FromYUV(kQuadrants[q].y, kQuadrants[q].u, kQuadrants[q].v));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pixel[i], rgb[i], 2) << "quadrant " << q << " channel " << i;
    }

    const NSData shortFrame(queued.begin(), queued.end() - 1);
    renderer->render(shortFrame);
    EXPECT_EQ(layer->presentCount(), 1u);
}

TEST_F(ES1RendererTest, AVideoLayerWithoutES2FallsBackToItAndDrawsItsTicks)
{
    EAGLRenderingAPIRefusedScope noES2(EAGLRenderingAPI::OpenGLES2);
    auto videoLayer = VideoLayer::init();
    ASSERT_NE(videoLayer, nullptr);
    EXPECT_TRUE(videoLayer->useES1());
    auto* es1 = dynamic_cast<ES1Renderer*>(videoLayer->renderer());
    ASSERT_NE(es1, nullptr);
    videoLayer->setKeepsPresentedPicture(true);
    videoLayer->setFrame(CGRectMake(0, 0, 30, 10));
    videoLayer->layoutIfNeeded();
    videoLayer->setFrameWith(30, 10);
    ASSERT_TRUE(DrainMainQueueUntil([&] { return es1->isPrepared(); }));
    const std::vector<uint8_t> handed = QuadrantFrame(30, 10);
    videoLayer->setData(handed.data());
    videoLayer->display();
    ASSERT_TRUE(DrainMainQueueUntil([&] { return videoLayer->presentCount() > 0; }));
    const GLLayerPicture picture = videoLayer->copyPresentedPicture();
    const uint8_t* pixel = picture.pixelAt(22, 7);
    ASSERT_NE(pixel, nullptr);
    const std::array<int, 3> rgb = Expand565(RGB565FromYUV(kQuadrants[3].y, kQuadrants[3].u, kQuadrants[3].v));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(pixel[i], rgb[i], 2) << "channel " << i;

    // Without a fallback the layer has no renderer, and queueing and ticks draw nothing.
    VideoLayer::setFallbackRendererMaker(nullptr);
    auto bare = VideoLayer::init();
    VideoLayer::setFallbackRendererMaker([] { return std::shared_ptr<ESRenderer>(ES1Renderer::init()); });
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->renderer(), nullptr);
    EXPECT_FALSE(bare->useES1());
    bare->setFrameWith(30, 10);
    bare->setData(handed.data());
    bare->display();
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(bare->presentCount(), 0u);
}

}  // namespace

// The video layer drawn offscreen on Mesa's surfaceless platform and read back: queued layouts,
// BT.601 colours by scaling mode, the storage, the tick and its pause, the queue's cap and the stop.
#include "framework/clientkit/videolayer/video_layer.h"

#include <GLES2/gl2.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/clientkit/videolayer/es2_renderer.h"
#include "framework/clientkit/videolayer/video_frame_layout.h"
#include "framework/clientkit/videolayer/video_layer_test_frames.h"
#include "framework/clientkit/videolayer/video_layer_wrapper.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/graphics/ca_renderer.h"
#include "platform/graphics/egl_display.h"
#include "platform/uikit/ui_gl_compositor.h"
#include "tests/support/main_queue_pump.h"

namespace {

// Compares red, green and blue within one unit each, which allows for rounding in the shader;
// alpha is left out. The pixel must not be null.
bool Near(const uint8_t* pixel, const std::array<int, 3>& rgb)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(pixel[i] - rgb[i]) > 1)
            return false;
    return true;
}

// Gives each test a fresh layer on the ES 2.0 renderer. The tests drive it by hand: Prepare sets
// the sizes, setData queues a frame, and TickAndDraw carries it through both queues to a present.
class VideoLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NSRunLoop::mainRunLoop();
        // The skip leaves SetUp before a layer is made, so a machine without such a display
        // reports skipped tests and not failed ones.
        if (eglSharedDisplay().display == EGL_NO_DISPLAY)
            GTEST_SKIP() << "no EGL display on Mesa's surfaceless platform: " << eglSharedDisplay().error;
        layer = VideoLayer::init();
        ASSERT_NE(layer, nullptr);
        // The fallback renderer would fail the cast below; this check tells that case apart first.
        ASSERT_FALSE(layer->useES1());
        renderer = dynamic_cast<ES2Renderer*>(layer->renderer());
        ASSERT_NE(renderer, nullptr);
        layer->setKeepsPresentedPicture(true);
    }

    // Pumps the main queue until the condition holds (10 s guard).
    bool PumpUntil(const std::function<bool()>& condition) { return DrainMainQueueUntil(condition); }
    // Sets the sizes and waits for the textures.
    void Prepare(double layerWidth, double layerHeight, int frameWidth, int frameHeight)
    {
        // As a container's layout sizes its content layer: through the layer tree, then a layout pass.
        const CALayerPtr content = layer;
        content->setFrame(CGRectMake(0, 0, layerWidth, layerHeight));
        content->layoutIfNeeded();
        layer->setFrameWith(frameWidth, frameHeight);
        // The textures are made on the main queue after setFrameWith returns, so a tick sent
        // before this wait could find nothing to draw with. A failure here ends only Prepare, and
        // the calling test goes on.
        ASSERT_TRUE(PumpUntil([&] { return renderer->isInitialized(); }));
    }
    // One tick, and the present it leads to.
    bool TickAndDraw()
    {
        // Read before the tick, so that the present it causes is counted as new however early it
        // comes. With no frame queued nothing is presented and the wait ends in false.
        const uint64_t before = layer->presentCount();
        layer->display();
        return PumpUntil([&] { return layer->presentCount() > before; });
    }

    std::shared_ptr<VideoLayer> layer;
    // Borrowed from the layer, which owns it; valid only while the layer lives.
    ES2Renderer* renderer = nullptr;
};

// Rows are padded up to a multiple of four bytes, luma and chroma each on its own. Width 102 gives
// luma rows of 104, and chroma rows of 51 become 52; width 64 needs no padding in either plane.
TEST(VideoFrameLayoutTest, WidthsOfEightQueueAsTheyStandAndOthersRepackToFourByteRows)
{
    struct Case {
        uint32_t width, height;
        size_t lumaPitch, chromaPitch, vOffset, size;
    };
    // Chroma planes have half the rows, so for 100 x 40 one plane takes 52 * 20 = 1040 bytes: V
    // starts at 4000 + 1040 = 5040 and the whole frame takes 6080.
    const Case cases[] = {
        {64, 48, 64, 32, 64 * 48 + 64 * 48 / 4, 64 * 48 * 3 / 2},
        {100, 40, 100, 52, 100 * 40 + 52 * 40 / 2, 100 * 40 + 52 * 40},
        {1278, 720, 1280, 640, 1280 * 720 + 640 * 360, 1280 * 720 + 640 * 720},
        {102, 10, 104, 52, 104 * 10 + 52 * 5, 104 * 10 + 52 * 10},
    };
    for (const Case& c : cases) {
        const VideoFrameLayout layout = QueuedVideoFrameLayout(c.width, c.height);
        EXPECT_EQ(layout.lumaPitch, c.lumaPitch) << c.width;
        EXPECT_EQ(layout.chromaPitch, c.chromaPitch) << c.width;
        EXPECT_EQ(layout.vOffset, c.vOffset) << c.width;
        EXPECT_EQ(layout.size, c.size) << c.width;
    }
    // Width 100: each chroma row of 50 bytes at a pitch of 52, the padding zero.
    const std::vector<uint8_t> frame = QuadrantFrame(100, 40);
    // The handed frame has tight chroma rows of 50 bytes, 1000 bytes a plane, so its V plane
    // starts 1000 bytes after U while the queued one starts 1040 after.
    const NSData queued = QueueVideoFrame(frame.data(), 100, 40);
    ASSERT_EQ(queued.size(), 100u * 40 + 52 * 40);
    const VideoFrameLayout layout = QueuedVideoFrameLayout(100, 40);
    for (size_t row = 0; row < 20; ++row) {
        for (size_t col = 0; col < 50; ++col) {
            ASSERT_EQ(queued[layout.uOffset + row * 52 + col], frame[100 * 40 + row * 50 + col]);
            ASSERT_EQ(queued[layout.vOffset + row * 52 + col], frame[100 * 40 + 1000 + row * 50 + col]);
        }
        // Bytes 50 and 51 of a row are padding; the first is checked in U and the second in V.
        EXPECT_EQ(queued[layout.uOffset + row * 52 + 50], 0);
        EXPECT_EQ(queued[layout.vOffset + row * 52 + 51], 0);
    }
    // 100 is already a multiple of four, so the luma row carries over unchanged.
    EXPECT_EQ(std::vector<uint8_t>(queued.begin(), queued.begin() + 100), std::vector<uint8_t>(frame.begin(), frame.begin() + 100));
}

TEST_F(VideoLayerTest, AFrameIsDrawnInBt601ColoursByEveryScalingMode)
{
    // The frame can grow 2 times to the layer's width or 3 times to its height. Fit takes 2: 64 x
    // 32, with (48 - 32) / 2 = 8 rows left below. Fill takes 3: 96 x 48, which runs 32 columns
    // past the right edge. Native size leaves (64 - 32) / 2 = 16 columns and (48 - 16) / 2 = 16
    // rows on each side.
    struct Case {
        int mode;
        std::array<GLint, 4> viewport;
    };
    // A 64 x 48 layer; a 32 x 16 frame (wider than the layer).
    const Case cases[] = {
        {0, {16, 16, 32, 16}},  // native size, centred
        {1, {0, 8, 64, 32}},    // fit
        {2, {0, 0, 96, 48}},    // fill from the lower left
        {3, {0, 0, 64, 48}},    // stretch
        {7, {0, 0, 64, 48}},    // unknown: stretch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Prepare(64, 48, 32, 16);
        layer->setScalingMode(c.mode);
        // The viewport is read before any tick: a change of mode takes effect at once and does not
        // wait for a frame.
        EXPECT_EQ(renderer->viewport(), c.viewport);
        const std::vector<uint8_t> frame = QuadrantFrame(32, 16);
        layer->setData(frame.data());
        ASSERT_TRUE(TickAndDraw());
        const GLLayerPicture picture = layer->copyPresentedPicture();
        ASSERT_EQ(picture.width, 64u);
        ASSERT_EQ(picture.height, 48u);
        WriteVideoLayerPng(picture, "video_layer_mode_" + std::to_string(c.mode));
        // The centre of each quadrant of the viewport; the picture's rows run from the top, GL's from
        // the bottom, and the frame's first row is drawn at the viewport's top.
        const auto [x, y, w, h] = c.viewport;
        for (int q = 0; q < 4; ++q) {
            // For fit and q = 3: px = 0 + 16 + 32 = 48, glY = 8 + 32 - 1 - (8 + 16) = 15 and row =
            // 47 - 15 = 32, the centre of the lower right quadrant counted from the top.
            const int px = x + w / 4 + (q % 2) * w / 2;
            const int glY = y + h - 1 - (h / 4 + (q / 2) * h / 2);
            const int row = 47 - glY;
            // In fill mode the right quadrants have their centres at px = 24 + 48 = 72, outside
            // the 64 columns, so only the left two are compared.
            if (px >= 64 || row < 0 || row >= 48)
                continue;
            const uint8_t* pixel = picture.pixelAt(static_cast<size_t>(px), static_cast<size_t>(row));
            ASSERT_NE(pixel, nullptr);
            EXPECT_TRUE(Near(pixel, ExpectedRGB(kQuadrants[q])))
                << "quadrant " << q << " at " << px << "," << row << ": " << int(pixel[0]) << " " << int(pixel[1])
                << " " << int(pixel[2]);
        }
        if (c.mode == 0) {
            // Outside the native-size picture the layer stays black.
            const uint8_t* corner = picture.pixelAt(2, 2);
            EXPECT_TRUE(Near(corner, {0, 0, 0}));
        }
    }
}

// Colour bars and the flat pure colours come out as the studio-range BT.601 conversion of the decoded values,
// within one unit, at the centre of each bar; the layer is sized as a container's layout sizes it.
TEST_F(VideoLayerTest, ColourBarsAndFlatColoursShowTheirStudioRangeColours)
{
    struct Case {
        const char* name;
        std::vector<Quadrant> bars;
    };
    const Case cases[] = {{"bars", kColourBars},
                          {"red", {kColourBars[5]}},
                          {"green", {kColourBars[3]}},
                          {"blue", {kColourBars[6]}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Layer and frame have the same size, so each bar keeps its own columns and no scaling
        // mixes neighbours.
        Prepare(128, 32, 128, 32);
        layer->setScalingMode(3);
        const std::vector<uint8_t> frame = BarsFrame(128, 32, c.bars);
        layer->setData(frame.data());
        ASSERT_TRUE(TickAndDraw());
        const GLLayerPicture picture = layer->copyPresentedPicture();
        ASSERT_EQ(picture.width, 128u);
        WriteVideoLayerPng(picture, std::string("video_layer_colours_") + c.name);
        // Eight bars are 16 pixels wide and sampled at 8, 24, 40 and so on; a flat picture is one
        // bar of 128 sampled at 64. The centres keep clear of the edges, where chroma of half the
        // width may blend.
        const size_t barWidth = 128 / c.bars.size();
        for (size_t bar = 0; bar < c.bars.size(); ++bar) {
            const uint8_t* pixel = picture.pixelAt(bar * barWidth + barWidth / 2, 16);
            const std::array<int, 3> expected = ExpectedRGB(c.bars[bar]);
            EXPECT_TRUE(Near(pixel, expected)) << "bar " << bar << ": " << int(pixel[0]) << " " << int(pixel[1]) << " "
                                               << int(pixel[2]) << " against " << expected[0] << " " << expected[1]
                                               << " " << expected[2];
        }
    }
}

// Chroma rows of 50 bytes are queued at a pitch of 52. Reading them at 50 would shift each row two
// bytes further than the one before and give wrong colours in the picture, most plainly in the
// lower quadrants.
TEST_F(VideoLayerTest, ARepackedWidthDrawsTheSameColours)
{
    Prepare(100, 40, 100, 40);
    layer->setScalingMode(3);
    const std::vector<uint8_t> frame = QuadrantFrame(100, 40);
    layer->setData(frame.data());
    ASSERT_TRUE(TickAndDraw());
    const GLLayerPicture picture = layer->copyPresentedPicture();
    WriteVideoLayerPng(picture, "video_layer_width_100");
    // The layer is as large as the frame, so the quadrants are 50 x 20 pixels and these points are
    // their centres.
    EXPECT_TRUE(Near(picture.pixelAt(25, 10), ExpectedRGB(kQuadrants[0])));
    EXPECT_TRUE(Near(picture.pixelAt(75, 10), ExpectedRGB(kQuadrants[1])));
    EXPECT_TRUE(Near(picture.pixelAt(25, 30), ExpectedRGB(kQuadrants[2])));
    EXPECT_TRUE(Near(picture.pixelAt(75, 30), ExpectedRGB(kQuadrants[3])));
}

// The renderbuffer holds its pictures in the window's byte order, with alpha (a BGRA texture's storage, not
// the RGB storage an opaque layer gets otherwise), so that the window copies them instead of drawing them; a
// layer laid out at a new size gets such storage of that size, and the window shows its pictures with their
// colours, upright and in place.
TEST_F(VideoLayerTest, TheWindowCopiesTheStorageInItsByteOrderAtEachSize)
{
    std::string reason;
    // Wide and tall enough for both layer sizes below, so neither picture is cut.
    auto window = UIGLCompositor::createOffscreen(128, 64, &reason);
    ASSERT_NE(window, nullptr) << reason;
    // A new cairo image surface starts out fully transparent, so the colours read back below come
    // from the layer alone.
    cairo_surface_t* clear = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 128, 64);
    UIGLCompositorPlacement placement;
    // With the identity, a layer's corners are given directly in target pixels.
    cairo_matrix_init_identity(&placement.pictureToTarget);
    placement.targetWidth = 128;
    placement.targetHeight = 64;
    // Set before the first Prepare, because the layout in there makes the storage this choice
    // affects.
    layer->setCompositedOnGPU(true);
    // The second size is wider but less tall, so storage kept from the first round would fail both
    // size checks.
    for (const auto& [width, height] : {std::pair{64, 48}, std::pair{96, 40}}) {
        SCOPED_TRACE(width);
        Prepare(width, height, 32, 16);
        layer->setScalingMode(3);
        const std::vector<uint8_t> frame = QuadrantFrame(32, 16);
        layer->setData(frame.data());
        ASSERT_TRUE(TickAndDraw());
        ASSERT_TRUE(renderer->shareContext());
        glBindRenderbuffer(GL_RENDERBUFFER, layer->storage().renderbuffer);
        GLint alphaBits = 0, storedWidth = 0, storedHeight = 0;
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_ALPHA_SIZE, &alphaBits);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &storedWidth);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &storedHeight);
        EXPECT_EQ(alphaBits, 8);
        EXPECT_EQ(storedWidth, width);
        EXPECT_EQ(storedHeight, height);

        CARendererGLLayerPlace place;
        place.layer = layer;
        // The corners go along the top edge first, then along the bottom: origin, end of the
        // width, end of the height, far corner.
        place.corners[0] = {0, 0};
        place.corners[1] = {double(width), 0};
        place.corners[2] = {0, double(height)};
        place.corners[3] = {double(width), double(height)};
        place.visible = CGRectMake(0, 0, width, height);
        // The window serves both rounds, so the copies are compared with the count before this
        // composite; one more means that the picture was copied and not drawn.
        const uint64_t copies = window->layerCopies();
        ASSERT_TRUE(window->composite(clear, CGRectNull, {place}, placement));
        EXPECT_EQ(window->layerCopies(), copies + 1);
        const std::vector<uint8_t> target = window->readTarget();
        ASSERT_EQ(target.size(), 128u * 64 * 4);
        for (int q = 0; q < 4; ++q) {
            const int x = width / 4 + (q % 2) * width / 2;
            const int y = height / 4 + (q / 2) * height / 2;
            // The target's rows are 128 pixels long whatever the layer's width. For the 64 x 48
            // layer and q = 3, x = 48 and y = 36, which is byte (36 * 128 + 48) * 4 = 18624.
            const uint8_t* pixel = &target[(static_cast<size_t>(y) * 128 + static_cast<size_t>(x)) * 4];
            EXPECT_TRUE(Near(pixel, ExpectedRGB(kQuadrants[q])))
                << "quadrant " << q << ": " << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
            EXPECT_EQ(pixel[3], 255) << "quadrant " << q;
        }
    }
    cairo_surface_destroy(clear);
}

TEST_F(VideoLayerTest, PausedFramesWaitCappedAtThreeAndAreDrawnOnePerTickAfterResume)
{
    Prepare(32, 16, 32, 16);
    layer->pauseAnimation();
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back(QuadrantFrame(32, 16));
        // Overwrites only the luma plane, with 40, 80, 120, 160 or 200, so that each frame can be
        // told from the others once drawn.
        std::fill(frames.back().begin(), frames.back().begin() + 32 * 16, static_cast<uint8_t>(40 * (i + 1)));
        layer->setData(frames.back().data());
    }
    const uint64_t before = layer->presentCount();
    layer->display();
    // Runs whatever the main queue holds, so a tick that got past the pause would show in the
    // count below.
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(layer->presentCount(), before);
    // The count waits for the data queue, so all five setData blocks have run and trimmed the list
    // by then.
    EXPECT_EQ(layer->queuedFrameCount(), VideoLayer::kMaxQueuedFrames);

    layer->resumeAnimation();
    // The oldest two were dropped: frames 2, 3 and 4 come, one per tick, in order.
    for (int i = 2; i < 5; ++i) {
        ASSERT_TRUE(TickAndDraw());
        const GLLayerPicture picture = layer->copyPresentedPicture();
        // This point lies in the lower right quadrant, whose U and V are 128, so its green depends
        // on luma alone. The three frames give about 121, 168 and 214, far enough apart that a
        // tolerance of 3 cannot mix them up.
        const uint8_t* pixel = picture.pixelAt(27, 14);
        ASSERT_NE(pixel, nullptr);
        const Quadrant grey{static_cast<uint8_t>(40 * (i + 1)), 128, 128};
        Quadrant q = kQuadrants[3];
        q.y = grey.y;
        EXPECT_NEAR(pixel[1], ExpectedRGB(q)[1], 3) << i;
    }
    EXPECT_EQ(layer->queuedFrameCount(), 0u);
}

TEST_F(VideoLayerTest, TheDisplayLinkDrawsUntilStopAndAStoppedLayerDrawsNothingUntilResized)
{
    auto clock = std::make_shared<CADisplayLinkTestClock>();
    // The link takes its clock when startAnimation makes it, so the clock has to be set before
    // that.
    layer->setDisplayLinkClock(clock);
    Prepare(32, 16, 32, 16);
    // An interval below 1 is ignored and the default of 1 stays.
    layer->setAnimationFrameInterval(0);
    EXPECT_EQ(layer->animationFrameInterval(), 1);
    layer->startAnimation();
    EXPECT_TRUE(layer->isAnimating());
    const std::vector<uint8_t> frame = QuadrantFrame(32, 16);
    layer->setData(frame.data());
    const uint64_t before = layer->presentCount();
    // Each pass moves the test clock by one 60th of a second and runs the run loop once, so ticks
    // do not depend on real time. Several passes may be needed, as the frame goes through the data
    // queue and then the main queue.
    ASSERT_TRUE(PumpUntil([&] {
        clock->advance(1.0 / 60);
        NSRunLoop::mainRunLoop().runOnce(NSRunLoop::now());
        return layer->presentCount() > before;
    }));

    layer->stopAnimation();
    EXPECT_FALSE(layer->isAnimating());
    EXPECT_FALSE(renderer->isInitialized());
    const uint64_t afterStop = layer->presentCount();
    layer->setData(frame.data());
    // A stop also clears the pause, so this tick does take the frame; the reset renderer is what
    // keeps it off the screen.
    layer->display();
    DispatchQueue::drainMainQueue();
    // A second drain also runs a block that the data queue posted to the main queue during the
    // first.
    DispatchQueue::drainMainQueue();
    EXPECT_EQ(layer->presentCount(), afterStop);

    // The same size as before is enough to make the textures again.
    layer->setFrameWith(32, 16);
    ASSERT_TRUE(PumpUntil([&] { return renderer->isInitialized(); }));
    layer->setData(frame.data());
    EXPECT_TRUE(TickAndDraw());
}

TEST_F(VideoLayerTest, FramesHandedToTheWrapperFromAnotherThreadAreDrawn)
{
    VideoLayerWrapper wrapper;
    wrapper.initLayer();
    auto shown = wrapper.getLayer();
    ASSERT_NE(shown, nullptr);
    // The wrapper makes a layer of its own, so what SetUp did for the fixture's layer has to be
    // repeated here.
    shown->setKeepsPresentedPicture(true);
    shown->setFrame(CGRectMake(0, 0, 32, 16));
    shown->layoutIfNeeded();
    const std::vector<uint8_t> frame = QuadrantFrame(32, 16);
    std::thread producer([&] {
        // The size goes first: without one the layer would drop the frame.
        wrapper.setFrameSize(32, 16);
        wrapper.display(frame.data());
    });
    producer.join();
    auto* es2 = dynamic_cast<ES2Renderer*>(shown->renderer());
    // The textures come on the main queue and the frame on the data queue, in no fixed order. Both
    // must be there, because the single tick below is not repeated if it finds nothing to draw.
    ASSERT_TRUE(PumpUntil([&] { return es2->isInitialized() && shown->queuedFrameCount() == 1; }));
    shown->display();
    ASSERT_TRUE(PumpUntil([&] { return shown->presentCount() > 0; }));
    EXPECT_TRUE(Near(shown->copyPresentedPicture().pixelAt(8, 4), ExpectedRGB(kQuadrants[0])));
}

}  // namespace

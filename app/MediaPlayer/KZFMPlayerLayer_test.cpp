/*
 * Checks the layer's drawing by reading back what it presents. Pictures are built in memory from a
 * function that gives a colour for a column and row, as planar YUV or BGRA. The fixture makes a
 * layer that keeps its presented picture; a test sizes it, draws, and compares pixels with colours
 * worked out on the CPU. Between them the tests cover the upload paths, scaling, changes of format
 * and size, odd sizes, fractional bounds and the handling of the current context.
 */
#include "app/MediaPlayer/KZFMPlayerLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/graphics/egl_display.h"
#include "platform/graphics/egl_gl_extensions.h"

namespace {

// Plain ints, so that differences and out-of-range values can be computed without wrapping at 8
// bits.
struct YUV {
    int y, u, v;
};
struct RGB {
    int r, g, b;
};

// Studio-range BT.601 (luma 16-235, chroma 16-240 about 128) as 8-bit full-range RGB.
RGB studioColour(double luma, double cb, double cr) {
    // Luma spans 219 steps and chroma 224, each stretched to 255. Red (81, 90, 240) gives y =
    // 75.7, u = -43.3 and v = 127.5, hence (254, 0, 0) after clamping: one step off pure red,
    // within the tolerance used below.
    const double y = (luma - 16) * 255.0 / 219.0;
    const double u = (cb - 128) * 255.0 / 224.0;
    const double v = (cr - 128) * 255.0 / 224.0;
    auto to8 = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 255.0))); };
    return {to8(y + 1.402 * v), to8(y - 0.344136 * u - 0.714136 * v), to8(y + 1.772 * u)};
}
RGB studioColour(const YUV& c) { return studioColour(c.y, c.u, c.v); }

// Colour bars (white, yellow, cyan, green, magenta, red, blue, black) in video-range YUV, and the same bars
// as the BGRA pictures give them.
const std::array<YUV, 8> kBarsYUV = {{
    {235, 128, 128},
    {210, 16, 146},
    {170, 166, 16},
    {145, 54, 34},
    {106, 202, 222},
    {81, 90, 240},
    {41, 240, 110},
    {16, 128, 128},
}};
// Entry i is the colour of entry i in kBarsYUV. The tests index both tables by bar number, so the
// orders must match.
const std::array<RGB, 8> kBarsRGB = {{
    {255, 255, 255},
    {255, 255, 0},
    {0, 255, 255},
    {0, 255, 0},
    {255, 0, 255},
    {255, 0, 0},
    {0, 0, 255},
    {0, 0, 0},
}};

// A packed YUV 4:2:0 picture whose columns take the colour bar colourAt(column, row) names.
struct YUVPicture {
    int width, height;
    std::vector<std::uint8_t> y, u, v;

    // Luma asks colourAt for each pixel. Chroma takes the colour at the top left pixel of each 2 x
    // 2 block, without averaging, so edges at even columns stay sharp in the planes.
    template <class ColourAt>
    YUVPicture(int w, int h, ColourAt colourAt) : width(w), height(h) {
        // Rounded up, so an odd last column or row gets a chroma sample of its own. With a width
        // of 321 there are 161 samples, and the last is taken at column 320, still inside the
        // picture.
        const int cw = (w + 1) / 2;
        const int ch = (h + 1) / 2;
        y.resize(static_cast<std::size_t>(w * h));
        u.resize(static_cast<std::size_t>(cw * ch));
        v.resize(u.size());
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col) y[static_cast<std::size_t>(row * w + col)] = colourAt(col, row).y;
        }
        for (int row = 0; row < ch; ++row) {
            for (int col = 0; col < cw; ++col) {
                const YUV c = colourAt(col * 2, row * 2);
                u[static_cast<std::size_t>(row * cw + col)] = static_cast<std::uint8_t>(c.u);
                v[static_cast<std::size_t>(row * cw + col)] = static_cast<std::uint8_t>(c.v);
            }
        }
    }
    // The result points into this object's vectors, so the object has to live until the draw is
    // done. A temporary lasts to the end of the full expression, which is long enough for a direct
    // drawVideoFrame call.
    KZFMPlayerLayerPicture picture() const {
        KZFMPlayerLayerPicture p;
        p.pixelFormat = kKZFMPixelFormatYUV420P;
        p.pixelsWide = width;
        p.pixelsHigh = height;
        p.planes[0] = y.data();
        p.planes[1] = u.data();
        p.planes[2] = v.data();
        return p;
    }
};

struct BGRAPicture {
    int width, height;
    std::vector<std::uint8_t> bgra;

    template <class ColourAt>
    BGRAPicture(int w, int h, ColourAt colourAt) : width(w), height(h), bgra(static_cast<std::size_t>(w * h * 4)) {
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col) {
                const RGB c = colourAt(col, row);
                std::uint8_t* p = &bgra[static_cast<std::size_t>((row * w + col) * 4)];
                // Bytes go blue, green, red, alpha in memory. Alpha is opaque because the shader
                // passes it through and colourNear requires 255.
                p[0] = static_cast<std::uint8_t>(c.b);
                p[1] = static_cast<std::uint8_t>(c.g);
                p[2] = static_cast<std::uint8_t>(c.r);
                p[3] = 255;
            }
        }
    }
    // Borrows the pixels just as YUVPicture's does; the other plane pointers stay null.
    KZFMPlayerLayerPicture picture() const {
        KZFMPlayerLayerPicture p;
        p.pixelFormat = kKZFMPixelFormatBGRA;
        p.pixelsWide = width;
        p.pixelsHigh = height;
        p.planes[0] = bgra.data();
        return p;
    }
};

constexpr int kBarWidth = 8;
// Bars repeat after the eighth: column 20 falls in bar 2, cyan, and column 64 starts again with
// white. The row is ignored.
YUV yuvBarAt(int col, int) { return kBarsYUV[static_cast<std::size_t>(col / kBarWidth) % kBarsYUV.size()]; }
RGB rgbBarAt(int col, int) { return kBarsRGB[static_cast<std::size_t>(col / kBarWidth) % kBarsRGB.size()]; }

::testing::AssertionResult colourNear(const GLLayerPicture& picture, std::size_t x, std::size_t y, const RGB& want,
                                      int tolerance = 2) {
    // Compares red, green and blue each within the tolerance, but alpha exactly. A position for
    // which there is no pixel is a failure, not a crash.
    const std::uint8_t* p = picture.pixelAt(x, y);
    if (p == nullptr) return ::testing::AssertionFailure() << "no pixel at " << x << ", " << y;
    if (std::abs(p[0] - want.r) <= tolerance && std::abs(p[1] - want.g) <= tolerance &&
        std::abs(p[2] - want.b) <= tolerance && p[3] == 255) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " is " << int(p[0]) << " " << int(p[1])
                                         << " " << int(p[2]) << " " << int(p[3]) << ", expected " << want.r << " "
                                         << want.g << " " << want.b;
}

class KZFMPlayerLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (eglSharedDisplay().display == EGL_NO_DISPLAY) {
            // Skipping returns from SetUp with the layer still null. The test body does not run
            // then, and TearDown copes with the null pointer.
            GTEST_SKIP() << "no EGL display on Mesa's surfaceless platform: " << eglSharedDisplay().error;
        }
        layer = std::make_shared<KZFMPlayerLayer>();
        ASSERT_NE(layer->graphicsContext(), nullptr);
        layer->setKeepsPresentedPicture(true);
    }
    void TearDown() override {
        // The layer goes first, since its destructor needs its context for a moment. Then the
        // context that drawing left current is released, so the next test starts with none.
        layer.reset();
        EAGLContext::setCurrentContext(nullptr);
    }

    // The layout is forced at once, because the framebuffer must have the new size before the next
    // draw.
    void resize(double width, double height) {
        layer->setBounds(CGRectMake(0, 0, width, height));
        layer->layoutIfNeeded();
    }

    // Checks the middle of every bar of a bar picture drawn 1:1.
    void expectBars(int width, int row, const std::function<RGB(int)>& barColour) {
        const GLLayerPicture& shown = layer->presentedPicture();
        // Columns 4, 12, 20 and so on are the middles of the 8-pixel bars, away from the edges
        // where linear filtering blends the chroma of neighbours.
        for (int col = kBarWidth / 2; col < width; col += kBarWidth) {
            EXPECT_TRUE(colourNear(shown, static_cast<std::size_t>(col), static_cast<std::size_t>(row),
                                   barColour(col)));
        }
    }

    KZFMPlayerLayerPtr layer;
};

// Hides GL extensions one at a time, so that the fallbacks for uploading, discarding and sharing
// storage must give the same colours as the direct ways.
TEST_F(KZFMPlayerLayerTest, ColourBarsReadBackThroughEveryUploadPath) {
    struct Case {
        const char* hiddenExtension;
    };
    // Without EGL images the renderbuffer keeps storage of its own.
    const Case cases[] = {{""},
                          {"GL_EXT_texture_rg"},
                          {"GL_EXT_texture_format_BGRA8888"},
                          {"GL_EXT_discard_framebuffer"},
                          {"GL_OES_EGL_image"}};
    const int width = 64;
    const int height = 16;
    const YUVPicture yuv(width, height, yuvBarAt);
    const BGRAPicture bgra(width, height, rgbBarAt);
    resize(width, height);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("hidden: ") + c.hiddenExtension);
        // Hidden for one pass of the loop, until the scope ends. YUV and BGRA take turns, so every
        // draw changes the format and makes new textures while the extension is hidden.
        GLExtensionHiddenScope hide(c.hiddenExtension);
        // The renderbuffer's storage is chosen at layout.
        layer->setNeedsLayout();
        layer->layoutIfNeeded();

        layer->drawVideoFrame(yuv.picture());
        EXPECT_EQ(layer->pixelFormat(), kKZFMPixelFormatYUV420P);
        ASSERT_EQ(layer->presentedPicture().width, static_cast<std::size_t>(width));
        // The first, middle and last rows together catch a picture that is shifted or cut off
        // vertically.
        for (int row : {0, height / 2, height - 1}) {
            // Studio-range bars read back as the pure colours.
            expectBars(width, row, [](int col) { return rgbBarAt(col, 0); });
            // The same pixels against the formula, which checks the bar table and studioColour
            // against each other as well.
            expectBars(width, row, [](int col) { return studioColour(yuvBarAt(col, 0)); });
        }

        layer->drawVideoFrame(bgra.picture());
        EXPECT_EQ(layer->pixelFormat(), kKZFMPixelFormatBGRA);
        for (int row : {0, height - 1}) {
            expectBars(width, row, [](int col) { return rgbBarAt(col, 0); });
        }
    }
}

TEST_F(KZFMPlayerLayerTest, UnscaledRandomPictureShowsTheStudioColourOfEveryPixel) {
    // Random pictures, two of an odd height, values outside the studio range among them; read back 1:1,
    // every pixel is the studio-range colour of its luma and of its chroma as the planes' linear filter
    // gives it (samples between chroma texels are blended), clipped to the full range.
    std::mt19937 random(37);
    // The seed is fixed, so the pictures are the same on each run. The sizes go from narrow to
    // wide, and 283 and 1101 are the odd heights.
    for (const auto& size : {std::pair{256, 200}, std::pair{96, 283}, std::pair{640, 480}, std::pair{256, 1101}}) {
        const int width = size.first, height = size.second;
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const YUVPicture yuv(width, height, [&](int, int) {
            // Braced values are evaluated left to right, so luma, Cb and Cr draw their numbers in
            // a fixed order.
            return YUV{static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                       static_cast<int>(random() % 256)};
        });
        resize(width, height);
        layer->drawVideoFrame(yuv.picture());
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        // The chroma plane's value where the pixel's centre falls, filtered between the nearest four texels.
        const auto chromaAt = [&](const std::vector<std::uint8_t>& plane, int x, int y) {
            // Maps the pixel's centre into the chroma plane, whose texel centres lie at halves.
            // With a width of 256, pixel 1 gives 1.5 / 256 * 128 - 0.5 = 0.25: three quarters of
            // texel 0 and one quarter of texel 1.
            const double s = (x + 0.5) / width * chromaWidth - 0.5;
            const double t = (y + 0.5) / height * chromaHeight - 0.5;
            // Floor, not a cast alone: pixel 0 gives -0.25, which must fall to texel -1 and not to
            // 0.
            const int s0 = static_cast<int>(std::floor(s));
            const int t0 = static_cast<int>(std::floor(t));
            const auto texel = [&](int col, int row) {
                // Positions past the border take the nearest edge texel, as the layer's textures
                // do with their clamped wrapping.
                col = std::clamp(col, 0, chromaWidth - 1);
                row = std::clamp(row, 0, chromaHeight - 1);
                return double(plane[static_cast<std::size_t>(row * chromaWidth + col)]);
            };
            const double fs = s - s0, ft = t - t0;
            return (texel(s0, t0) * (1 - fs) + texel(s0 + 1, t0) * fs) * (1 - ft) +
                   (texel(s0, t0 + 1) * (1 - fs) + texel(s0 + 1, t0 + 1) * fs) * ft;
        };
        const GLLayerPicture& shown = layer->presentedPicture();
        ASSERT_EQ(shown.width, static_cast<std::size_t>(width));
        ASSERT_EQ(shown.height, static_cast<std::size_t>(height));
        std::size_t differing = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const RGB want = studioColour(yuv.y[static_cast<std::size_t>(y * width + x)], chromaAt(yuv.u, x, y),
                                              chromaAt(yuv.v, x, y));
                const auto near = colourNear(shown, static_cast<std::size_t>(x), static_cast<std::size_t>(y), want, 3);
                // The first wrong pixel is reported in full and the rest are merely counted, so a
                // broken picture does not flood the log.
                if (!near && differing++ == 0) ADD_FAILURE() << near.message();
            }
        }
        EXPECT_EQ(differing, 0u);
    }
}

TEST_F(KZFMPlayerLayerTest, APictureLargerThanTheLayerIsScaledDownUprightInItsColours) {
    // Bars whose order reverses in the picture's lower half, on layers whose rows are and are not a whole
    // number of 16 pixels wide; the middle of each bar and each half reads back as the studio colour.
    for (const auto& [layerWidth, layerHeight, scale] : {std::tuple{64, 16, 2}, std::tuple{60, 16, 3}, std::tuple{200, 24, 2}}) {
        SCOPED_TRACE(testing::Message() << layerWidth << " x " << layerHeight << " shown from " << scale << " times that");
        // Bars are made wider by the scale, so each is 8 pixels wide once shown. In the lower half
        // bar 0 takes the colour of bar 7 and so on, which makes an upside-down picture visible.
        // The structured bindings are captured by initialisers because C++17 lambdas cannot
        // capture them directly.
        const auto barAt = [scale = scale, layerHeight = layerHeight](int col, int row) {
            const int bar = col / (kBarWidth * scale);
            return row < layerHeight * scale / 2 ? yuvBarAt(bar * kBarWidth, 0) : yuvBarAt((7 - bar % 8) * kBarWidth, 0);
        };
        const YUVPicture yuv(layerWidth * scale, layerHeight * scale, barAt);
        resize(layerWidth, layerHeight);
        layer->drawVideoFrame(yuv.picture());
        const GLLayerPicture& shown = layer->presentedPicture();
        ASSERT_EQ(shown.width, static_cast<std::size_t>(layerWidth));
        // The middles of the upper and lower halves: rows 4 and 12 on a layer 16 high.
        for (const int row : {layerHeight / 4, layerHeight * 3 / 4}) {
            // Stops short of the right edge: at a width of 60 the last column checked is 52, so
            // the bar cut off at the edge is left out.
            for (int col = kBarWidth / 2; col < layerWidth - kBarWidth / 2; col += kBarWidth)
                EXPECT_TRUE(colourNear(shown, static_cast<std::size_t>(col), static_cast<std::size_t>(row),
                                       studioColour(barAt(col * scale, row * scale)), 3))
                    << "column " << col << ", row " << row;
        }
    }
}

TEST_F(KZFMPlayerLayerTest, RendererFollowsThePictureFormatAndSize) {
    // Pictures whose left and right halves differ, changing format and size from one to the next: each
    // shows its own halves over the whole layer, so no texture of an earlier format or size shows through.
    const YUV red = kBarsYUV[5], blue = kBarsYUV[6];
    const RGB green{0, 255, 0}, white{255, 255, 255};
    const auto yuvHalves = [&](int w, int h) { return YUVPicture(w, h, [&, w](int col, int) { return col < w / 2 ? red : blue; }); };
    const auto bgraHalves = [&](int w, int h) { return BGRAPicture(w, h, [&, w](int col, int) { return col < w / 2 ? green : white; }); };
    const YUVPicture yuvSmall = yuvHalves(16, 8), yuvLarge = yuvHalves(40, 20), yuvTiny = yuvHalves(8, 4);
    const BGRAPicture bgraSmall = bgraHalves(16, 8), bgraLarge = bgraHalves(40, 20);
    resize(16, 8);
    EXPECT_EQ(layer->pixelFormat(), kKZFMPixelFormatNone);
    // The pictures point into the YUV and BGRA objects above, which outlive the steps.
    struct Step {
        const KZFMPlayerLayerPicture picture;
        int format;
        RGB left, right;
    };
    // The order matters. After the first come a change of format alone, no change, a change of
    // size alone, a change of format back at the large size, then a shrink and a growth within
    // YUV.
    const Step steps[] = {
        {yuvSmall.picture(), kKZFMPixelFormatYUV420P, studioColour(red), studioColour(blue)},
        {bgraSmall.picture(), kKZFMPixelFormatBGRA, green, white},
        {bgraSmall.picture(), kKZFMPixelFormatBGRA, green, white},
        {bgraLarge.picture(), kKZFMPixelFormatBGRA, green, white},
        {yuvLarge.picture(), kKZFMPixelFormatYUV420P, studioColour(red), studioColour(blue)},
        {yuvTiny.picture(), kKZFMPixelFormatYUV420P, studioColour(red), studioColour(blue)},
        {yuvSmall.picture(), kKZFMPixelFormatYUV420P, studioColour(red), studioColour(blue)},
    };
    std::uint64_t presents = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(testing::Message() << "picture " << i);
        const Step& step = steps[i];
        layer->drawVideoFrame(step.picture);
        EXPECT_EQ(layer->pixelFormat(), step.format);
        // A draw presents exactly once, also when it has to rebuild the renderer.
        EXPECT_EQ(layer->presentCount(), ++presents);
        // Columns 1 and 14 are well away from the seam at 8, where scaled pictures blend the
        // halves.
        for (std::size_t row : {0u, 7u}) {
            EXPECT_TRUE(colourNear(layer->presentedPicture(), 1, row, step.left));
            EXPECT_TRUE(colourNear(layer->presentedPicture(), 14, row, step.right));
        }
    }

    // A format the layer has no renderer for tears the current one down and draws nothing.
    KZFMPlayerLayerPicture other = yuvSmall.picture();
    // 2 is neither of the two formats the layer draws. It is still remembered as the current one,
    // while the present count must stand still.
    other.pixelFormat = 2;
    layer->drawVideoFrame(other);
    EXPECT_EQ(layer->pixelFormat(), 2);
    EXPECT_EQ(layer->presentCount(), presents);
    // Drawing must recover from the unknown format: the next BGRA picture begins a new renderer.
    layer->drawVideoFrame(bgraSmall.picture());
    EXPECT_TRUE(colourNear(layer->presentedPicture(), 14, 3, white));
}

TEST_F(KZFMPlayerLayerTest, BoundsChangeRemakesTheRenderbufferRoundedUp) {
    // Left half red, right half blue; the picture stretches over whatever the bounds are.
    const BGRAPicture bgra(8, 4, [](int col, int) { return col < 4 ? RGB{255, 0, 0} : RGB{0, 0, 255}; });
    struct Case {
        double width, height;
        std::size_t pixelsWide, pixelsHigh;
    };
    // The fractional case rounds up, 33.5 x 17.2 to 34 x 18. The whole sizes before and after it
    // must stay as they are.
    const Case cases[] = {{64, 32, 64, 32}, {33.5, 17.2, 34, 18}, {200, 100, 200, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        resize(c.width, c.height);
        // The drawable's size has to agree with the viewport that the layer computes for itself,
        // or the quad would not fill the renderbuffer.
        EXPECT_EQ(layer->drawableWidth(), c.pixelsWide);
        EXPECT_EQ(layer->drawableHeight(), c.pixelsHigh);
        layer->drawVideoFrame(bgra.picture());
        const GLLayerPicture& shown = layer->presentedPicture();
        ASSERT_EQ(shown.width, c.pixelsWide);
        ASSERT_EQ(shown.height, c.pixelsHigh);
        // The four corners show that the picture reaches the edges, with no strip of the black
        // clear colour at the rounded-up column or row.
        EXPECT_TRUE(colourNear(shown, 0, 0, {255, 0, 0}));
        EXPECT_TRUE(colourNear(shown, 0, c.pixelsHigh - 1, {255, 0, 0}));
        EXPECT_TRUE(colourNear(shown, c.pixelsWide - 1, 0, {0, 0, 255}));
        EXPECT_TRUE(colourNear(shown, c.pixelsWide - 1, c.pixelsHigh - 1, {0, 0, 255}));
    }
}

TEST_F(KZFMPlayerLayerTest, OddSizedPictureUploadsItsWholeChromaPlanes) {
    // 321 x 241: chroma planes of 161 x 121. The left half is red and the right half blue in chroma too,
    // so a chroma plane read with rows one byte short drifts the edge sideways row by row.
    const int width = 321;
    const int height = 241;
    const YUV red = kBarsYUV[5];
    const YUV blue = kBarsYUV[6];
    // The seam is at an even column, so chroma sample 80, taken at column 160, is the first blue
    // one, and luma and chroma change together.
    const YUVPicture yuv(width, height, [&](int col, int) { return col < 160 ? red : blue; });
    resize(width, height);
    // A smaller picture first: the textures then get new storage of the new size.
    layer->drawVideoFrame(YUVPicture(16, 8, [](int, int) { return YUV{81, 90, 240}; }).picture());
    layer->drawVideoFrame(yuv.picture());
    const GLLayerPicture& shown = layer->presentedPicture();
    ASSERT_EQ(shown.width, static_cast<std::size_t>(width));
    // A drift grows by the row, so the last row, 240, would show it most strongly; row 0 would
    // look right even then.
    for (std::size_t row : {0u, 120u, 200u, 240u}) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        for (std::size_t col : {0u, 60u, 140u}) EXPECT_TRUE(colourNear(shown, col, row, studioColour(red)));
        // Column 320 is the odd last one, whose chroma sample is shared with no other column.
        for (std::size_t col : {180u, 260u, 320u}) EXPECT_TRUE(colourNear(shown, col, row, studioColour(blue)));
    }
}

TEST_F(KZFMPlayerLayerTest, ContentGravityLeavesThePictureCoveringTheLayer) {
    // A wide picture on a square layer: every gravity still stretches it over the whole layer.
    const BGRAPicture bgra(32, 8, [](int col, int row) {
        // Red tells left from right and green top from bottom, so the four quarters have different
        // colours.
        return RGB{col < 16 ? 255 : 0, row < 4 ? 255 : 0, 128};
    });
    resize(40, 40);
    std::vector<std::uint8_t> reference;
    // Fitting 32 x 8 into 40 x 40 with its aspect kept would give a band 10 rows high and leave
    // the corners black; filling would crop the sides. Neither may happen here.
    for (const char* gravity : {kCAGravityResize, kCAGravityResizeAspect, kCAGravityResizeAspectFill}) {
        SCOPED_TRACE(gravity);
        layer->setContentsGravity(gravity);
        layer->drawVideoFrame(bgra.picture());
        const GLLayerPicture& shown = layer->presentedPicture();
        EXPECT_TRUE(colourNear(shown, 0, 0, {255, 255, 128}));
        EXPECT_TRUE(colourNear(shown, 39, 39, {0, 0, 128}));
        // The first gravity's picture is the reference, and the later ones must equal it byte for
        // byte.
        if (reference.empty()) {
            reference = shown.rgba;
        } else {
            EXPECT_EQ(shown.rgba, reference);
        }
    }
}

TEST_F(KZFMPlayerLayerTest, LayerIsOpaqueAndRestoresTheCallersContextOnLayout) {
    EXPECT_TRUE(layer->isOpaque());
    auto callers = EAGLContext::initWithAPI(EAGLRenderingAPI::OpenGLES2);
    // Another context is made current, standing for a caller in the middle of its own GL work.
    ASSERT_TRUE(EAGLContext::setCurrentContext(callers));
    // The layout switches to the layer's context and has to switch back. Constructing a layer,
    // below, must do the same. Drawing is not tested for this, since it leaves the layer's context
    // current on purpose.
    resize(10, 10);
    EXPECT_EQ(EAGLContext::currentContext(), callers);
    auto another = std::make_shared<KZFMPlayerLayer>();
    EXPECT_EQ(EAGLContext::currentContext(), callers);
}

}  // namespace

#include "platform/uikit/ui_gl_compositor.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/foundation/ns_run_loop.h"
#include "platform/graphics/egl_context.h"
#include "platform/graphics/egl_display.h"
#include "platform/graphics/egl_gl_extensions.h"
#include "platform/graphics/gl_layer.h"
#include "platform/uikit/ui_display.h"
#include "platform/uikit/ui_window.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

namespace {

using CompositorTestColour = std::array<std::uint8_t, 3>;

// How a test layer's renderbuffer gets its storage: from the layer (the context's own format), or, as the
// video engines' layers do, from a BGRA texture in the window's byte order.
enum class CompositorTestStorage { renderbuffer, bgraTexture };

// A GL layer drawn as a video engine draws it: a renderbuffer of the layer's bounds in a framebuffer of
// its own, filled with one colour in its top half and another in its bottom half, then presented.
struct CompositorTestVideo {
    EAGLContextPtr context = EAGLContext::initWithAPI(EAGLRenderingAPI::OpenGLES2);
    std::shared_ptr<CAEAGLLayer> layer = std::make_shared<CAEAGLLayer>();
    CompositorTestStorage kind;
    GLuint renderbuffer = 0;
    GLuint framebuffer = 0;
    GLuint texture = 0;

    explicit CompositorTestVideo(const CGRect& bounds, CompositorTestStorage storage = CompositorTestStorage::renderbuffer)
        : kind(storage) {
        EAGLContext::setCurrentContext(context);
        glGenRenderbuffers(1, &renderbuffer);
        glGenFramebuffers(1, &framebuffer);
        resize(bounds);
    }
    ~CompositorTestVideo() {
        EAGLContext::setCurrentContext(context);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &renderbuffer);
        glDeleteTextures(1, &texture);
        EAGLContext::setCurrentContext(nullptr);
    }
    void resize(const CGRect& bounds) {
        EAGLContext::setCurrentContext(context);
        layer->setBounds(bounds);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, layer.get()));
        if (kind == CompositorTestStorage::bgraTexture) {
            ASSERT_TRUE(glExtensionSupported("GL_EXT_texture_format_BGRA8888"));
            glDeleteTextures(1, &texture);
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, static_cast<GLsizei>(layer->drawableWidth()),
                         static_cast<GLsizei>(layer->drawableHeight()), 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
            ASSERT_TRUE(glRenderbufferStorageFromTexture(texture));
        }
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    }
    void show(const CompositorTestColour& top, const CompositorTestColour& bottom) {
        fill(top, bottom);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    }
    // Draws without presenting, so the compositor is not told, and waits for the drawing.
    void drawUnannounced(const CompositorTestColour& top, const CompositorTestColour& bottom) {
        fill(top, bottom);
        glFinish();
    }
    void fill(const CompositorTestColour& top, const CompositorTestColour& bottom) {
        EAGLContext::setCurrentContext(context);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        const auto width = static_cast<GLsizei>(layer->drawableWidth()), height = static_cast<GLsizei>(layer->drawableHeight());
        glEnable(GL_SCISSOR_TEST);
        // GL's rows count from the bottom.
        glScissor(0, height / 2, width, height - height / 2);
        glClearColor(top[0] / 255.f, top[1] / 255.f, top[2] / 255.f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(0, 0, width, height / 2);
        glClearColor(bottom[0] / 255.f, bottom[1] / 255.f, bottom[2] / 255.f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
};

// An offscreen target's pixels, as a picture the snapshot helper writes.
UIRenderedPicture compositorTestPicture(UIGLCompositor& compositor, int width, int height) {
    UIRenderedPicture picture;
    picture.width = static_cast<std::size_t>(width);
    picture.height = static_cast<std::size_t>(height);
    picture.rgba = compositor.readTarget();
    return picture;
}

CompositorTestColour compositorTestAt(const UIRenderedPicture& picture, std::size_t x, std::size_t y) {
    const auto pixel = picture.pixelAt(x, y);
    return {pixel[0], pixel[1], pixel[2]};
}

void compositorTestFill(cairo_t* cr, double x, double y, double width, double height, double r, double g, double b, double a) {
    cairo_rectangle(cr, x, y, width, height);
    cairo_set_source_rgba(cr, r, g, b, a);
    cairo_fill(cr);
}

// A screen's picture: white, cleared where the video goes (20,10 60x40), and an opaque blue rectangle
// over it where one is given.
CGCairoSurfacePtr compositorTestScreen(int width, int height, const CGRect& blue = CGRectNull) {
    auto surface = CGCairoCreateSurface(width, height);
    cairo_t* cr = cairo_create(surface.get());
    compositorTestFill(cr, 0, 0, width, height, 1, 1, 1, 1);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    compositorTestFill(cr, 20, 10, 60, 40, 0, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (!CGRectIsNull(blue)) compositorTestFill(cr, blue.origin.x, blue.origin.y, blue.size.width, blue.size.height, 0, 0, 1, 1);
    cairo_destroy(cr);
    return surface;
}

// The video's place in a target of the given size: its corners on the rectangle, all of the target visible.
CARendererGLLayerPlace compositorTestPlace(const CompositorTestVideo& video, const CGRect& rect, int targetWidth,
                                           int targetHeight, double opacity = 1) {
    CARendererGLLayerPlace place;
    place.layer = video.layer;
    const double x = rect.origin.x, y = rect.origin.y, right = x + rect.size.width, bottom = y + rect.size.height;
    const CGPoint corners[4] = {{x, y}, {right, y}, {x, bottom}, {right, bottom}};
    std::copy(std::begin(corners), std::end(corners), place.corners);
    place.visible = CGRectMake(0, 0, targetWidth, targetHeight);
    place.opacity = opacity;
    return place;
}

// The picture drawn into a target of the given size as it stands.
UIGLCompositorPlacement compositorTestPlacement(int targetWidth, int targetHeight) {
    UIGLCompositorPlacement placement;
    cairo_matrix_init_identity(&placement.pictureToTarget);
    placement.targetWidth = targetWidth;
    placement.targetHeight = targetHeight;
    return placement;
}

constexpr CompositorTestColour kCompositorRed{255, 0, 0}, kCompositorGreen{0, 255, 0}, kCompositorBlue{0, 0, 255},
    kCompositorWhite{255, 255, 255}, kCompositorBlack{0, 0, 0}, kCompositorYellow{255, 255, 0};

TEST(UIGLCompositor, GLLayersShowUnderThePictureWhoseChangedRowsAloneAreUploaded) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) GTEST_SKIP() << "no EGL display: " << eglSharedDisplay().error;
    std::string reason;
    auto compositor = UIGLCompositor::createOffscreen(100, 80, &reason);
    ASSERT_NE(compositor, nullptr) << reason;
    // The screen's picture: white, cleared where the video goes, a translucent bar over the video's
    // lower part and an opaque blue strip under it.
    auto surface = compositorTestScreen(100, 80, CGRectMake(20, 44, 60, 6));

    CompositorTestVideo video(CGRectMake(0, 0, 60, 40));
    video.show(kCompositorRed, kCompositorGreen);
    CARendererGLLayerPlace place = compositorTestPlace(video, CGRectMake(20, 10, 60, 40), 100, 80);
    UIGLCompositorPlacement placement = compositorTestPlacement(100, 80);

    ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, {place}, placement));
    UIRenderedPicture shown = compositorTestPicture(*compositor, 100, 80);
    UISnapshotWritePNG(shown, "first");
    EXPECT_EQ(compositorTestAt(shown, 5, 5), kCompositorWhite);
    EXPECT_EQ(compositorTestAt(shown, 50, 15), kCompositorRed) << "the video's top row comes first";
    EXPECT_EQ(compositorTestAt(shown, 50, 38), kCompositorGreen);
    EXPECT_EQ(compositorTestAt(shown, 50, 47), kCompositorBlue) << "the picture lies over the video";
    EXPECT_EQ(compositorTestAt(shown, 50, 60), kCompositorWhite);
    EXPECT_EQ(compositor->pictureRowsUploaded(), 80u);
    EXPECT_EQ(compositor->layerImagesMade(), 1u);

    // A new video picture shows without uploading the picture or making a new image.
    video.show(kCompositorYellow, kCompositorBlue);
    ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, {place}, placement));
    shown = compositorTestPicture(*compositor, 100, 80);
    EXPECT_EQ(compositorTestAt(shown, 50, 15), kCompositorYellow);
    EXPECT_EQ(compositorTestAt(shown, 50, 38), kCompositorBlue);
    EXPECT_EQ(compositor->pictureRowsUploaded(), 80u);
    EXPECT_EQ(compositor->layerImagesMade(), 1u);

    // A change of the picture uploads the rows it touches.
    cairo_t* cr = cairo_create(surface.get());
    compositorTestFill(cr, 0, 0, 100, 5, 0, 0, 0, 1);
    cairo_destroy(cr);
    ASSERT_TRUE(compositor->composite(surface.get(), CGRectMake(0, 0, 40, 5), {place}, placement));
    shown = compositorTestPicture(*compositor, 100, 80);
    EXPECT_EQ(compositorTestAt(shown, 90, 2), kCompositorBlack);
    EXPECT_EQ(compositor->pictureRowsUploaded(), 85u);

    // A masking ancestor's visible part cuts the video; new storage makes a new image.
    video.resize(CGRectMake(0, 0, 30, 20));
    video.show(kCompositorGreen, kCompositorGreen);
    place.visible = CGRectMake(20, 10, 30, 40);
    ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, {place}, placement));
    shown = compositorTestPicture(*compositor, 100, 80);
    UISnapshotWritePNG(shown, "clipped");
    EXPECT_EQ(compositorTestAt(shown, 30, 20), kCompositorGreen);
    EXPECT_EQ(compositorTestAt(shown, 70, 20), kCompositorBlack) << "outside the visible part the cleared picture shows black";
    EXPECT_EQ(compositor->layerImagesMade(), 2u);
    EXPECT_EQ(compositor->layerTexturesHeld(), 1u);

    // A layer no longer on screen gives its texture back.
    ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, {}, placement));
    EXPECT_EQ(compositor->layerTexturesHeld(), 0u);
    EXPECT_EQ(compositorTestAt(compositorTestPicture(*compositor, 100, 80), 50, 15), kCompositorBlack);
}

// A new video picture redraws the target only where the video shows: pixels elsewhere are not drawn
// again (a picture changed there without damage stays unseen), and the controls over the video still
// lie over it. Anything else that changes draws its own area, a new placement everything.
TEST(UIGLCompositor, AVideoPictureRedrawsOnlyItsAreaWithTheControlsOverIt) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) GTEST_SKIP() << "no EGL display: " << eglSharedDisplay().error;
    std::string reason;
    auto compositor = UIGLCompositor::createOffscreen(100, 120, &reason);
    ASSERT_NE(compositor, nullptr) << reason;
    EXPECT_TRUE(compositor->keepsTargetPixels());
    // White, cleared where the video goes (20,10 60x40), an opaque blue button over the video's middle.
    auto surface = compositorTestScreen(100, 120, CGRectMake(40, 25, 20, 10));

    CompositorTestVideo video(CGRectMake(0, 0, 60, 40));
    video.show(kCompositorRed, kCompositorRed);
    CARendererGLLayerPlace place = compositorTestPlace(video, CGRectMake(20, 10, 60, 40), 100, 120);
    UIGLCompositorPlacement placement = compositorTestPlacement(100, 120);
    ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, {place}, placement));
    EXPECT_EQ(compositor->lastDrawnArea(), CGRectMake(0, 0, 100, 120)) << "the first frame draws everything";
    const UIRenderedPicture first = compositorTestPicture(*compositor, 100, 120);

    // Nothing changed: nothing is drawn.
    ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, {place}, placement));
    EXPECT_TRUE(CGRectIsNull(compositor->lastDrawnArea()));

    // The picture below the video turns black unannounced, then the video presents: only the video's
    // area is drawn, so the target outside it keeps its pixels, the white one among them.
    cairo_t* cr = cairo_create(surface.get());
    compositorTestFill(cr, 0, 60, 100, 60, 0, 0, 0, 1);
    cairo_destroy(cr);
    video.show(kCompositorGreen, kCompositorYellow);
    ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, {place}, placement));
    EXPECT_EQ(compositor->lastDrawnArea(), CGRectMake(20, 10, 60, 40));
    UIRenderedPicture shown = compositorTestPicture(*compositor, 100, 120);
    UISnapshotWritePNG(shown, "video-area");
    EXPECT_EQ(compositorTestAt(shown, 25, 15), kCompositorGreen);
    EXPECT_EQ(compositorTestAt(shown, 75, 45), kCompositorYellow);
    EXPECT_EQ(compositorTestAt(shown, 50, 30), kCompositorBlue) << "the button stays over the new picture";
    EXPECT_EQ(compositorTestAt(shown, 50, 90), kCompositorWhite) << "outside the video nothing was drawn";
    for (std::size_t y = 0; y < 120; ++y)
        for (std::size_t x = 0; x < 100; ++x) {
            if (x >= 20 && x < 80 && y >= 10 && y < 50) continue;
            ASSERT_EQ(shown.pixelAt(x, y), first.pixelAt(x, y)) << "at " << x << "," << y;
        }

    // A change the screen reports draws its rows, widened by the filter's reach, and shows.
    ASSERT_TRUE(compositor->composite(surface.get(), CGRectMake(10, 60, 30, 60), {place}, placement));
    EXPECT_EQ(compositor->lastDrawnArea(), CGRectMake(0, 58, 100, 62));
    shown = compositorTestPicture(*compositor, 100, 120);
    EXPECT_EQ(compositorTestAt(shown, 50, 90), kCompositorBlack);
    EXPECT_EQ(compositorTestAt(shown, 25, 15), kCompositorGreen);

    // The video moves: where it was and where it is now.
    const CGPoint moved[4] = {{20, 20}, {80, 20}, {20, 60}, {80, 60}};
    std::copy(std::begin(moved), std::end(moved), place.corners);
    ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, {place}, placement));
    EXPECT_EQ(compositor->lastDrawnArea(), CGRectMake(20, 10, 60, 50));
    shown = compositorTestPicture(*compositor, 100, 120);
    EXPECT_EQ(compositorTestAt(shown, 25, 35), kCompositorGreen);
    EXPECT_EQ(compositorTestAt(shown, 25, 15), kCompositorBlack) << "where the video was, the cleared picture shows";

    // A new placement draws everything.
    cairo_matrix_init_translate(&placement.pictureToTarget, 0, 1);
    ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, {place}, placement));
    EXPECT_EQ(compositor->lastDrawnArea(), CGRectMake(0, 0, 100, 120));
}

// What a frame drew is read into the same place of a window-sized image in the window's byte order,
// upright, leaving the rest of the image as it was; a new size draws all of the next frame.
TEST(UIGLCompositor, TheDrawnAreaIsReadIntoAWindowImageAndANewSizeDrawsAll) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) GTEST_SKIP() << "no EGL display: " << eglSharedDisplay().error;
    std::string reason;
    auto compositor = UIGLCompositor::createOffscreen(100, 120, &reason);
    ASSERT_NE(compositor, nullptr) << reason;
    auto surface = compositorTestScreen(100, 120);
    CompositorTestVideo video(CGRectMake(0, 0, 60, 40), CompositorTestStorage::bgraTexture);
    video.show(kCompositorGreen, kCompositorYellow);
    CARendererGLLayerPlace place = compositorTestPlace(video, CGRectMake(20, 10, 60, 40), 100, 120);
    UIGLCompositorPlacement placement = compositorTestPlacement(100, 120);
    ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, {place}, placement));

    // Rows padded past the target's width, as a window system's image may be.
    const std::size_t pitch = 100 * 4 + 16;
    std::vector<std::uint8_t> image(pitch * 120, 0xEE);
    const auto bgrAt = [&](std::size_t x, std::size_t y) {
        const std::uint8_t* pixel = &image[y * pitch + x * 4];
        return CompositorTestColour{pixel[2], pixel[1], pixel[0]};
    };
    const CompositorTestColour untouched{0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(compositor->readTargetArea(CGRectMake(20, 10, 60, 40), image.data(), pitch));
    EXPECT_EQ(bgrAt(25, 15), kCompositorGreen) << "the layer's top half at the top";
    EXPECT_EQ(bgrAt(75, 45), kCompositorYellow);
    EXPECT_EQ(bgrAt(19, 15), untouched);
    EXPECT_EQ(bgrAt(80, 49), untouched);
    EXPECT_EQ(bgrAt(25, 9), untouched);
    EXPECT_EQ(bgrAt(25, 50), untouched);
    EXPECT_EQ(image[15 * pitch + 100 * 4], 0xEE) << "the padding stays";

    // The whole target reads as readTarget gives it.
    ASSERT_TRUE(compositor->readTargetArea(CGRectMake(0, 0, 100, 120), image.data(), pitch));
    const UIRenderedPicture whole = compositorTestPicture(*compositor, 100, 120);
    for (std::size_t y = 0; y < 120; y += 7)
        for (std::size_t x = 0; x < 100; x += 3)
            ASSERT_EQ(bgrAt(x, y), compositorTestAt(whole, x, y)) << "at " << x << "," << y;
    EXPECT_FALSE(compositor->readTargetArea(CGRectMake(100, 0, 10, 10), image.data(), pitch)) << "outside the target";

    ASSERT_TRUE(compositor->resizeOffscreen(130, 70));
    EXPECT_EQ(compositor->offscreenWidth(), 130);
    EXPECT_EQ(compositor->offscreenHeight(), 70);
    placement.targetWidth = 130;
    placement.targetHeight = 70;
    ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, {place}, placement));
    EXPECT_EQ(compositor->lastDrawnArea(), CGRectMake(0, 0, 130, 70));
    const UIRenderedPicture resized = compositorTestPicture(*compositor, 130, 70);
    ASSERT_EQ(resized.rgba.size(), 130u * 70 * 4);
    EXPECT_EQ(compositorTestAt(resized, 25, 15), kCompositorGreen);
    EXPECT_EQ(compositorTestAt(resized, 90, 60), kCompositorWhite);
    EXPECT_EQ(compositorTestAt(resized, 120, 60), kCompositorBlack) << "beside the picture";
}

// An opaque layer shown whole at its own size replaces the target's pixels under it by its own, upright;
// at part opacity, or with a picture that is not its own size, it is blended over the cleared target.
TEST(UIGLCompositor, AnOpaqueLayerAtItsOwnSizeReplacesThePixelsUnderIt) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) GTEST_SKIP() << "no EGL display: " << eglSharedDisplay().error;
    struct Case {
        const char* name;
        double opacity;
        double right;  // the right edge of the place: 80 is the layer's own width
        CompositorTestColour top, bottom;
    };
    const Case cases[] = {
        {"own size", 1, 80, kCompositorRed, kCompositorGreen},
        {"half opacity", 0.5, 80, {128, 0, 0}, {0, 128, 0}},
        {"stretched", 1, 90, kCompositorRed, kCompositorGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        auto compositor = UIGLCompositor::createOffscreen(100, 60, &reason);
        ASSERT_NE(compositor, nullptr) << reason;
        auto surface = CGCairoCreateSurface(100, 60);
        CompositorTestVideo video(CGRectMake(0, 0, 60, 40));
        video.layer->setOpaque(true);
        video.resize(CGRectMake(0, 0, 60, 40));
        video.show(kCompositorBlue, kCompositorWhite);
        const CARendererGLLayerPlace place =
            compositorTestPlace(video, CGRectMake(20, 10, c.right - 20, 40), 100, 60, c.opacity);
        const UIGLCompositorPlacement placement = compositorTestPlacement(100, 60);
        ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, {place}, placement));
        // The next picture draws only the video's area, over what the first left there.
        video.show(kCompositorRed, kCompositorGreen);
        ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, {place}, placement));
        const UIRenderedPicture shown = compositorTestPicture(*compositor, 100, 60);
        for (const auto& [x, y, colour] : {std::tuple{21, 11, c.top}, {50, 25, c.top}, {50, 35, c.bottom}, {78, 48, c.bottom}})
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(compositorTestAt(shown, x, y)[channel], colour[channel], 1) << "at " << x << "," << y;
        EXPECT_EQ(compositorTestAt(shown, 10, 30), kCompositorBlack);
    }
}

// Opaque layers shown whole at their own size are copied into the target, in the layers' order and within
// the damage alone, under a translucent layer and the controls that lie over them, whatever storage they have.
TEST(UIGLCompositor, OpaqueLayersCopiedAtTheirOwnSizeKeepTheLayersOrderAndTheDamage) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) GTEST_SKIP() << "no EGL display: " << eglSharedDisplay().error;
    for (const CompositorTestStorage storage : {CompositorTestStorage::renderbuffer, CompositorTestStorage::bgraTexture}) {
        SCOPED_TRACE(storage == CompositorTestStorage::renderbuffer ? "renderbuffer storage" : "BGRA texture storage");
        std::string reason;
        auto compositor = UIGLCompositor::createOffscreen(120, 80, &reason);
        ASSERT_NE(compositor, nullptr) << reason;
        // White, cleared where the layers go, a black button over the lower layer.
        auto surface = CGCairoCreateSurface(120, 80);
        cairo_t* cr = cairo_create(surface.get());
        compositorTestFill(cr, 0, 0, 120, 80, 1, 1, 1, 1);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        compositorTestFill(cr, 10, 10, 60, 40, 0, 0, 0, 0);
        compositorTestFill(cr, 50, 40, 40, 20, 0, 0, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        compositorTestFill(cr, 30, 35, 10, 10, 0, 0, 0, 1);
        cairo_destroy(cr);

        // Lower: 60x40 at (10,10); upper: 40x20 at (50,40), over the lower's bottom right corner and beyond
        // it; a translucent white 20x10 at (15,15) over the lower.
        CompositorTestVideo lower(CGRectMake(0, 0, 60, 40), storage), upper(CGRectMake(0, 0, 40, 20), storage),
            veil(CGRectMake(0, 0, 20, 10), storage);
        for (CompositorTestVideo* video : {&lower, &upper, &veil}) {
            video->layer->setOpaque(true);
            video->resize(video->layer->bounds());
        }
        lower.show(kCompositorRed, kCompositorGreen);
        upper.show(kCompositorYellow, kCompositorYellow);
        veil.show(kCompositorWhite, kCompositorWhite);
        const auto placeAt = [](CompositorTestVideo& video, double x, double y, double opacity) {
            const CGSize size = video.layer->bounds().size;
            return compositorTestPlace(video, CGRectMake(x, y, size.width, size.height), 120, 80, opacity);
        };
        const std::vector<CARendererGLLayerPlace> places = {placeAt(lower, 10, 10, 1), placeAt(upper, 50, 40, 1),
                                                            placeAt(veil, 15, 15, 0.5)};
        const UIGLCompositorPlacement placement = compositorTestPlacement(120, 80);
        const auto expectAt = [&](const UIRenderedPicture& shown, std::size_t x, std::size_t y, const CompositorTestColour& colour) {
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(compositorTestAt(shown, x, y)[channel], colour[channel], 1) << "at " << x << "," << y;
            EXPECT_EQ(shown.pixelAt(x, y)[3], 255) << "at " << x << "," << y;
        };

        ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, places, placement));
        UIRenderedPicture shown = compositorTestPicture(*compositor, 120, 80);
        EXPECT_EQ(compositor->layerCopies(), 2u) << "the translucent layer is drawn, not copied";
        expectAt(shown, 11, 11, kCompositorRed);
        expectAt(shown, 45, 45, kCompositorGreen);
        expectAt(shown, 60, 45, kCompositorYellow);
        expectAt(shown, 88, 58, kCompositorYellow);
        expectAt(shown, 25, 20, {255, 128, 128});
        expectAt(shown, 35, 40, kCompositorBlack);
        expectAt(shown, 100, 20, kCompositorWhite);

        // The upper layer changes unannounced and the lower presents: the lower's area alone is drawn, the
        // upper's new picture shows where it lies over the lower and its old one beyond.
        upper.drawUnannounced(kCompositorBlue, kCompositorWhite);
        lower.show(kCompositorBlue, kCompositorWhite);
        ASSERT_TRUE(compositor->composite(surface.get(), CGRectNull, places, placement));
        EXPECT_EQ(compositor->lastDrawnArea(), CGRectMake(10, 10, 60, 40));
        shown = compositorTestPicture(*compositor, 120, 80);
        UISnapshotWritePNG(shown, storage == CompositorTestStorage::renderbuffer ? "copied-renderbuffer" : "copied-bgra");
        EXPECT_EQ(compositor->layerCopies(), 4u);
        expectAt(shown, 11, 11, kCompositorBlue);
        expectAt(shown, 45, 45, kCompositorWhite);
        expectAt(shown, 60, 45, kCompositorBlue);
        expectAt(shown, 69, 49, kCompositorBlue);
        expectAt(shown, 70, 49, kCompositorYellow);
        expectAt(shown, 60, 50, kCompositorYellow);
        expectAt(shown, 25, 20, {128, 128, 255});
        expectAt(shown, 35, 40, kCompositorBlack);
    }
}

// A display on SDL's offscreen driver that composites into an offscreen target of its window's size.
TEST(UIGLCompositorDisplay, VideoPresentsCompositeAgainWithoutCairoWhileChangesAboveUploadTheirRows) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) GTEST_SKIP() << "no EGL display: " << eglSharedDisplay().error;
    UITestEnvironment environment{"uikit-gl-compositor"};
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string reason;
    auto display = UIDisplay::open(&reason);
    unsetenv("SDL_VIDEODRIVER");
    if (!display) GTEST_SKIP() << "no offscreen SDL display: " << reason;
    int width = 0, height = 0;
    SDL_GetWindowSize(display->window(), &width, &height);
    auto compositor = UIGLCompositor::createOffscreen(width, height, &reason);
    ASSERT_NE(compositor, nullptr) << reason;
    UIGLCompositor* target = compositor.get();
    display->useCompositor(std::move(compositor));
    const double scale = display->windowScale();

    auto screen = std::make_shared<UIView>(CGRectMake(0, 0, 320, 400));
    screen->setBackgroundColor(UIColor::whiteColor());
    CompositorTestVideo video(CGRectMake(0, 0, 320, 180));
    video.layer->setPosition({160, 190});
    screen->layer()->addSublayer(video.layer);
    auto bar = std::make_shared<UIView>(CGRectMake(0, 240, 320, 40));
    bar->setBackgroundColor(UIColor::redColor());
    screen->addSubview(bar);
    auto window = UITestEnvironment::showInWindow(screen);
    video.show(kCompositorBlue, kCompositorBlue);
    NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now());

    ASSERT_TRUE(display->presentFrame());
    auto at = [&](double x, double y) {
        const UIRenderedPicture shown = compositorTestPicture(*target, width, height);
        return compositorTestAt(shown, static_cast<std::size_t>(x * scale), static_cast<std::size_t>(y * scale));
    };
    UISnapshotWritePNG(compositorTestPicture(*target, width, height), "window");
    EXPECT_EQ(at(160, 150), kCompositorBlue);
    EXPECT_EQ(at(160, 260), kCompositorRed);
    EXPECT_EQ(at(160, 350), kCompositorWhite);
    EXPECT_TRUE(video.layer->isCompositedOnGPU());
    const std::uint64_t cairoFrames = display->renderer().framesDrawn();
    const std::uint64_t rows = target->pictureRowsUploaded();

    // A present neither marks the layer changed nor draws with Cairo; the display composites again when told.
    video.show(kCompositorGreen, kCompositorGreen);
    for (int pass = 0; pass < 5; ++pass) NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now());
    EXPECT_FALSE(display->presentFrame());
    display->noteGLLayerPresented();
    ASSERT_TRUE(display->presentFrame());
    EXPECT_EQ(at(160, 150), kCompositorGreen);
    EXPECT_EQ(at(160, 260), kCompositorRed);
    EXPECT_EQ(display->renderer().framesDrawn(), cairoFrames);
    EXPECT_EQ(target->pictureRowsUploaded(), rows);

    // The bar above the video changes: its rows are drawn and uploaded, the video stays.
    bar->setBackgroundColor(UIColor::yellowColor());
    ASSERT_TRUE(display->presentFrame());
    EXPECT_EQ(at(160, 260), kCompositorYellow);
    EXPECT_EQ(at(160, 150), kCompositorGreen);
    EXPECT_GT(target->pictureRowsUploaded(), rows);
    EXPECT_LE(target->pictureRowsUploaded() - rows, static_cast<std::uint64_t>(std::ceil(44 * scale)));
}

}  // namespace

/*
 * Runs EAGL contexts, layer-backed renderbuffers and BGRA uploads against a real EGL driver and
 * checks the results by reading pixels and GL state back. The fixture creates a GLES2 context and
 * makes it current before the body of a test, since the GL calls act on whatever context the
 * thread has. Drawing tests then follow one order: bind a renderbuffer and a framebuffer, take
 * storage from a layer, attach the renderbuffer, clear, present. Without a shared EGL display the
 * tests are skipped instead of failing.
 */
#include "platform/graphics/egl_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/egl_display.h"
#include "platform/graphics/egl_gl_extensions.h"
#include "platform/graphics/gl_layer.h"

namespace {

class EGLContextTest : public ::testing::Test {
protected:
    // The display is checked first because a machine without one is a reason to skip, while a
    // refused context on a working display is a failure. Both GTEST_SKIP and a failed ASSERT
    // return from here and keep the test body from running; TearDown still runs.
    void SetUp() override {
        if (eglSharedDisplay().display == EGL_NO_DISPLAY) {
            GTEST_SKIP() << "no EGL display on Mesa's surfaceless platform: " << eglSharedDisplay().error;
        }
        context = EAGLContext::initWithAPI(EAGLRenderingAPI::OpenGLES2);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(EAGLContext::setCurrentContext(context));
    }
    // Leaves the thread without a current context, so the next test can't draw into this one's by
    // accident.
    void TearDown() override { EAGLContext::setCurrentContext(nullptr); }

    // A renderbuffer bound to a framebuffer, as a layer's drawer sets them up.
    void bindRenderbufferAndFramebuffer() {
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }

    // The caller must hold the returned pointer for as long as it presents: the context is handed
    // only the raw pointer, and the layer detaches when it is destroyed.
    std::shared_ptr<CAEAGLLayer> layerOfSize(double width, double height) {
        auto layer = std::make_shared<CAEAGLLayer>();
        layer->setBounds(CGRectMake(0, 0, width, height));
        return layer;
    }

    EAGLContextPtr context;
    GLuint renderbuffer = 0;
    GLuint framebuffer = 0;
};

TEST_F(EGLContextTest, CurrentContextIsPerThread) {
    EXPECT_EQ(EAGLContext::currentContext(), context);
    EXPECT_EQ(context->API(), EAGLRenderingAPI::OpenGLES2);
    // Starts out non-null so that the null expected below can only come from the other thread's
    // own query.
    EAGLContextPtr seenOnOtherThread = context;
    bool otherMadeItsOwnCurrent = false;
    std::thread other([&] {
        seenOnOtherThread = EAGLContext::currentContext();
        auto own = EAGLContext::initWithAPI(EAGLRenderingAPI::OpenGLES2);
        otherMadeItsOwnCurrent = own && EAGLContext::setCurrentContext(own) && EAGLContext::currentContext() == own &&
                                 glGetString(GL_VERSION) != nullptr;
        // Takes the thread's context off before the thread ends, so it isn't left current on a
        // thread that is gone.
        EAGLContext::setCurrentContext(nullptr);
    });
    // The thread writes the captured locals by reference; they may be read only after the join.
    other.join();
    EXPECT_EQ(seenOnOtherThread, nullptr);
    EXPECT_TRUE(otherMadeItsOwnCurrent);
    EXPECT_EQ(EAGLContext::currentContext(), context);
}

TEST_F(EGLContextTest, ScopeRestoresThePreviousContext) {
    auto other = EAGLContext::initWithAPI(EAGLRenderingAPI::OpenGLES2);
    {
        EAGLCurrentContextScope scope(other);
        EXPECT_EQ(EAGLContext::currentContext(), other);
    }
    EXPECT_EQ(EAGLContext::currentContext(), context);
}

TEST_F(EGLContextTest, EachAPIGivesItsVersionDrawsIntoALayerAndCanBeRefused) {
    struct Case {
        EAGLRenderingAPI api;
        const char* versionPrefix;
    };
    // The trailing space in the second prefix matters: "OpenGL ES 3.2" starts with it, while
    // "OpenGL ES-CM 1.1" does not, so the two cases can't pass for each other.
    const Case cases[] = {{EAGLRenderingAPI::OpenGLES1, "OpenGL ES-CM 1.1"}, {EAGLRenderingAPI::OpenGLES2, "OpenGL ES "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.versionPrefix);
        auto own = EAGLContext::initWithAPI(c.api);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->API(), c.api);
        // Declared after the context it makes current, so it is destroyed first and the fixture's
        // context is current again before the next case.
        EAGLCurrentContextScope current(own);
        const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // rfind with position 0 looks only at the start of the string, so a result of 0 means that
        // the version begins with the prefix.
        EXPECT_EQ(version.rfind(c.versionPrefix, 0), 0u) << version;
        // Both versions take layer storage and read it back through the same entry points.
        GLuint ownRenderbuffer = 0;
        GLuint ownFramebuffer = 0;
        glGenRenderbuffers(1, &ownRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, ownRenderbuffer);
        glGenFramebuffers(1, &ownFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, ownFramebuffer);
        auto layer = layerOfSize(2, 2);
        // Set before presenting, because a present reads the pixels back only for a layer that
        // keeps its picture.
        layer->setKeepsPresentedPicture(true);
        ASSERT_TRUE(own->renderbufferStorage(GL_RENDERBUFFER, layer.get()));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ownRenderbuffer);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, 2, 2);
        glClearColor(1, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(own->presentRenderbuffer(GL_RENDERBUFFER));
        const std::uint8_t* pixel = layer->presentedPicture().pixelAt(1, 1);
        ASSERT_NE(pixel, nullptr);
        // Yellow is uneven across the channels: with red and blue swapped the pixel would read 0,
        // 255, 255.
        EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}), (std::vector<int>{255, 255, 0}));
        glDeleteFramebuffers(1, &ownFramebuffer);
        glDeleteRenderbuffers(1, &ownRenderbuffer);

        {
            // The refusal applies to new contexts; the one already current is untouched. The
            // creation after this block shows that the refusal ends with the scope.
            EAGLRenderingAPIRefusedScope refused(c.api);
            EXPECT_EQ(EAGLContext::initWithAPI(c.api), nullptr);
        }
        EXPECT_NE(EAGLContext::initWithAPI(c.api), nullptr);
    }
}

TEST_F(EGLContextTest, StorageFollowsTheLayerBoundsRoundedUp) {
    struct Case {
        double width, height;
        bool accepted;
        std::size_t pixelsWide, pixelsHigh;
    };
    // Each side is rounded up by itself: 10.2 x 19.5 gives 11 x 20. A zero on either side means no
    // area, so the storage is refused and the layer's drawable size stays 0 x 0.
    const Case cases[] = {
        {320, 240, true, 320, 240},
        {10.2, 19.5, true, 11, 20},
        {1, 1, true, 1, 1},
        {0, 240, false, 0, 0},
        {320, 0.0, false, 0, 0},
    };
    bindRenderbufferAndFramebuffer();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // A new layer for each case takes over the same renderbuffer, and goes away at the end of
        // the iteration while still attached if it was accepted.
        auto layer = layerOfSize(c.width, c.height);
        EXPECT_EQ(context->renderbufferStorage(GL_RENDERBUFFER, layer.get()), c.accepted);
        EXPECT_EQ(layer->drawableWidth(), c.pixelsWide);
        EXPECT_EQ(layer->drawableHeight(), c.pixelsHigh);
        // A refused layer gave the renderbuffer no new storage, so its size would say nothing
        // about this case.
        if (!c.accepted) continue;
        GLint width = 0;
        GLint height = 0;
        // Asks GL as well as the layer, so the size the layer reports is compared with what the
        // driver allocated.
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
        EXPECT_EQ(static_cast<std::size_t>(width), c.pixelsWide);
        EXPECT_EQ(static_cast<std::size_t>(height), c.pixelsHigh);
    }
}

// A new context has renderbuffer 0 bound, which can't take storage, so both calls must answer
// false although the layer itself has an area.
TEST_F(EGLContextTest, StorageNeedsABoundRenderbuffer) {
    auto layer = layerOfSize(8, 8);
    EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER, layer.get()));
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));
}

TEST_F(EGLContextTest, PresentedPictureIsReadBackOnlyWhenKept) {
    bindRenderbufferAndFramebuffer();
    auto layer = layerOfSize(4, 3);
    ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, layer.get()));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 4, 3);

    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(layer->presentCount(), 1u);
    // The present is counted, but the picture stays empty since nobody asked for it to be kept.
    EXPECT_TRUE(layer->presentedPicture().rgba.empty());

    layer->setKeepsPresentedPicture(true);
    // The bottom row green, the rest blue: the picture's last row is GL's first.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom, so this limits the next clear to the lowest of the three
    // rows. In the picture, which counts from the top, that is row 2.
    glScissor(0, 0, 4, 1);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(layer->presentCount(), 2u);
    const GLLayerPicture& picture = layer->presentedPicture();
    ASSERT_EQ(picture.width, 4u);
    ASSERT_EQ(picture.height, 3u);
    const std::uint8_t* top = picture.pixelAt(3, 0);
    const std::uint8_t* bottom = picture.pixelAt(0, 2);
    EXPECT_EQ((std::vector<int>{top[0], top[1], top[2], top[3]}), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ((std::vector<int>{bottom[0], bottom[1], bottom[2], bottom[3]}), (std::vector<int>{0, 255, 0, 255}));
    // The width is 4, so the valid columns are 0 to 3 and column 4 answers null.
    EXPECT_EQ(picture.pixelAt(4, 0), nullptr);
    // The caller's framebuffer stays bound.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), framebuffer);
}

TEST_F(EGLContextTest, DetachedOrDestroyedLayerIsNotPresented) {
    bindRenderbufferAndFramebuffer();
    auto layer = layerOfSize(4, 4);
    ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, layer.get()));
    // Detaching counts as success and takes the drawable size back to zero; the present that
    // follows has no layer to show on.
    EXPECT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, nullptr));
    EXPECT_EQ(layer->drawableWidth(), 0u);
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));

    ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, layer.get()));
    // Drops the only reference while the layer is attached. The context holds a raw pointer to it,
    // so the layer's end must remove that entry before the next present looks it up.
    layer.reset();
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));
}

TEST_F(EGLContextTest, ContextGoingFirstLeavesItsLayersDetached) {
    bindRenderbufferAndFramebuffer();
    auto layer = layerOfSize(4, 4);
    ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, layer.get()));
    // The context is taken off the thread before the fixture's reference goes, so that being
    // current can't keep it alive. The layer outlives it and must come out detached, with a
    // drawable width of 0.
    EAGLContext::setCurrentContext(nullptr);
    context.reset();
    EXPECT_EQ(layer->drawableWidth(), 0u);
}

TEST_F(EGLContextTest, BGRAUploadReadsAsRGBAWithAndWithoutTheExtension) {
    const std::uint8_t bgra[] = {10, 20, 30, 255, 200, 150, 100, 128};
    const std::uint8_t nextBGRA[] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "swizzled fallback" : "driver BGRA");
        // Held by pointer so that hiding is optional yet lasts to the end of the iteration,
        // covering both uploads.
        std::unique_ptr<GLExtensionHiddenScope> hide;
        if (hidden) hide = std::make_unique<GLExtensionHiddenScope>("GL_EXT_texture_format_BGRA8888");
        if (hidden) {
            EXPECT_FALSE(glExtensionSupported("GL_EXT_texture_format_BGRA8888"));
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Fresh in each pass, so the first upload has to allocate and the second finds matching
        // storage.
        GLTextureStorage storage;
        glTexImageBGRA(storage, 2, 1, bgra);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(storage.width, 2);
        EXPECT_EQ(storage.height, 1);
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        std::uint8_t rgba[8] = {};
        glReadPixels(0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // Bytes 0 and 2 of each pixel change places: 10, 20, 30, 255 reads as 30, 20, 10, 255.
        // Alpha stays put, which the 128 of the second pixel shows.
        EXPECT_EQ((std::vector<int>(rgba, rgba + 8)), (std::vector<int>{30, 20, 10, 255, 100, 150, 200, 128}));
        // A picture of the same size fills the storage in place.
        glTexImageBGRA(storage, 2, 1, nextBGRA);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glReadPixels(0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // No value matches the first picture's at the same place, so leftover contents would be
        // noticed.
        EXPECT_EQ((std::vector<int>(rgba, rgba + 8)), (std::vector<int>{3, 2, 1, 4, 7, 6, 5, 8}));
        glDeleteFramebuffers(1, &fb);
        glDeleteTextures(1, &texture);
    }
}

}  // namespace

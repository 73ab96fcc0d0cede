/*
 * Draws I420 frames into a layer's renderbuffer through a GL program that samples one texture per
 * plane. init makes the context, framebuffer objects, program and quad buffers, but render drops
 * frames until prepareTexture has made the textures on the main queue and set initialized.
 * resizeFromLayer with a layer obtains the storage to draw into; with null it rebinds the targets
 * and recomputes the viewport from the frame size, layer size and scaling mode. render,
 * clearScreen and resizeFromLayer make mainContext current before touching GL, as the object names
 * they use belong to it.
 */
#include "framework/clientkit/videolayer/es2_renderer.h"

#include <cmath>

#include "framework/clientkit/videolayer/es_render_targets.h"
#include "framework/clientkit/videolayer/video_frame_layout.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_log.h"
#include "platform/graphics/egl_gl_extensions.h"
#include "platform/graphics/gl_layer.h"

namespace {

// Position x, y and texture s, t of each corner; the first texture row is drawn at the top.
const GLfloat kVertices[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
// Strip order is top left, top right, bottom left, bottom right, giving two triangles that share
// the diagonal from top right to bottom left.
const GLushort kIndices[] = {0, 1, 2, 3};

}  // namespace

std::shared_ptr<ES2Renderer> ES2Renderer::init()
{
    std::shared_ptr<ES2Renderer> renderer(new ES2Renderer);
    renderer->mainContext = EAGLContext::initWithAPI(EAGLRenderingAPI::OpenGLES2);
    // The GL calls below need a current context. On failure the shared pointer drops the
    // half-built renderer, and the destructor deletes just the objects whose names are not 0.
    if (!renderer->mainContext || !EAGLContext::setCurrentContext(renderer->mainContext)) {
        NSLog("could not create EAGLContext");
        return nullptr;
    }
    glClearColor(0, 0, 0, 1);
    glGenFramebuffers(1, &renderer->defaultFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->defaultFramebuffer);
    glGenRenderbuffers(1, &renderer->colorRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderer->colorRenderbuffer);
    // With no file name the built-in sources are used. The attribute numbers are the ones
    // setupShader enables; the uniform numbers are placeholders that linking replaces with real
    // locations.
    renderer->shader = GLShader::initWithFileName(std::nullopt, {{"position", 0}, {"texCoords", 1}},
                                                  {{"g_sYTexture", 0}, {"g_sUTexture", 1}, {"g_sVTexture", 2}});
    if (!renderer->shader)
        return nullptr;
    renderer->setupVertexPositionAndTexCord();
    renderer->reset();
    return renderer;
}

ES2Renderer::~ES2Renderer()
{
    if (!mainContext)
        return;
    // GL names can be deleted only while their context is current, so the clean-up below has to
    // stay inside this scope.
    EAGLCurrentContextScope scope(mainContext);
    if (frameTexture[0])
        glDeleteTextures(3, frameTexture.data());
    if (g_vboIds[0])
        glDeleteBuffers(2, g_vboIds.data());
    // Released here by hand because its destructor calls glDeleteProgram; as a plain member it
    // would be destroyed after the scope had ended.
    shader.reset();
    if (defaultFramebuffer)
        glDeleteFramebuffers(1, &defaultFramebuffer);
    if (colorRenderbuffer) {
        glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
        // A null layer detaches the renderbuffer from the layer's storage before the renderbuffer
        // itself goes.
        mainContext->renderbufferStorage(GL_RENDERBUFFER, nullptr);
        glDeleteRenderbuffers(1, &colorRenderbuffer);
    }
    if (storageTexture)
        glDeleteTextures(1, &storageTexture);
}

bool ES2Renderer::setContext(const EAGLContextPtr& context)
{
    if (!context || !EAGLContext::setCurrentContext(context)) {
        NSLog("Could not set EAGLContext");
        return false;
    }
    return true;
}

// Tests whichever framebuffer is bound at the moment, so defaultFramebuffer must be bound first.
bool ES2Renderer::glCheck() const
{
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void ES2Renderer::setupVertexPositionAndTexCord()
{
    if (g_vboIds[0])
        glDeleteBuffers(2, g_vboIds.data());
    glGenBuffers(2, g_vboIds.data());
    glBindBuffer(GL_ARRAY_BUFFER, g_vboIds[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g_vboIds[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    // Must follow the buffer binding: glVertexAttribPointer records the array buffer bound when it
    // is called.
    setupShader();
}

void ES2Renderer::setupShader()
{
    // The program stays in use in this context. _prepareTexture relies on that, since glUniform1i
    // writes to the program in use.
    glUseProgram(shader->program());
    const GLsizei stride = 4 * sizeof(GLfloat);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    // Each vertex is four floats, 16 bytes; the texture coordinates start after x and y, at byte
    // 8. The pointer argument is an offset into the bound buffer.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
}

// Clearing initialized makes render ignore frames until textures are prepared again. The textures
// stay allocated until then, and the scaling mode falls back to 0, so a caller wanting another has
// to set it again.
void ES2Renderer::reset()
{
    mFrameW = 0;
    mFrameH = 0;
    initialized = false;
    scaleMode = 0;
}

void ES2Renderer::prepareTexture(uint32_t, uint32_t, uint32_t frameWidth, uint32_t frameHeight)
{
    // The job holds a weak pointer so that it neither prolongs the renderer's life nor runs on a
    // destroyed one; the lock keeps the renderer alive while the job works.
    std::weak_ptr<ES2Renderer> weak = weak_from_this();
    DispatchQueue::main()->async([weak, frameWidth, frameHeight] {
        if (auto renderer = weak.lock())
            renderer->_prepareTexture(frameWidth, frameHeight);
    });
}

void ES2Renderer::_prepareTexture(uint32_t frameWidth, uint32_t frameHeight)
{
    if (!shareContext())
        return;
    mFrameW = frameWidth;
    mFrameH = frameHeight;
    if (frameTexture[0])
        glDeleteTextures(3, frameTexture.data());
    glGenTextures(3, frameTexture.data());
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes have half the size, rounded down: a 176 x 144 frame gets 88 x 72. render
        // uploads with the same arithmetic, and the two must agree.
        const GLsizei width = static_cast<GLsizei>(plane == 0 ? frameWidth : frameWidth / 2);
        const GLsizei height = static_cast<GLsizei>(plane == 0 ? frameHeight : frameHeight / 2);
        glActiveTexture(GL_TEXTURE0 + plane);
        glBindTexture(GL_TEXTURE_2D, frameTexture[plane]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, width, height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps, and none are made here. ES 2.0 also
        // requires clamping for textures whose sides are not powers of two; without either setting
        // they would sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // The samplers belong to this renderer's program, so each renderer sets them.
    glUniform1i(shader->getUniform("g_sYTexture"), 0);
    glUniform1i(shader->getUniform("g_sUTexture"), 1);
    glUniform1i(shader->getUniform("g_sVTexture"), 2);
    // The frame size has changed, so the viewport is computed afresh; the null layer leaves the
    // storage alone.
    resizeFromLayer(nullptr);
    initialized = true;
    glFlush();
    glCheck();
}

bool ES2Renderer::resizeFromLayer(CAEAGLLayer* layer)
{
    if (!shareContext())
        return false;
    BindRenderTargets(*mainContext, defaultFramebuffer, colorRenderbuffer, layer, backingWidth, backingHeight);
    if (layer && layer->drawableWidth() > 0)
        shareStorageWithTexture();
    // Either size may still be unknown, as layer and frame arrive independently. The viewport is
    // then left as it is, and the later of the two calls computes it.
    if (mFrameW != 0 && mFrameH != 0 && backingWidth > 0 && backingHeight > 0) {
        const double bw = backingWidth;
        const double bh = backingHeight;
        const double fw = mFrameW;
        const double fh = mFrameH;
        // True when the layer is wider in proportion than the frame, so that height limits a fit
        // and width limits a fill.
        const bool wide = bw / bh > fw / fh;
        double x = 0, y = 0, w = bw, h = bh;
        int mode = scaleMode;
        if (mode < 0 || mode > 3) {
            NSLog("scaling mode is wrong?");
            mode = 3;
        }
        if (mode == 0) {
            // Both sides must be smaller. A 640 x 480 frame in a 1000 x 800 layer lands at 180,
            // 160; if either side reaches the layer's, the picture is stretched over the whole
            // layer.
            if (fw < bw && fh < bh) {
                x = std::floor((bw - fw) / 2);
                y = std::floor((bh - fh) / 2);
                w = fw;
                h = fh;
            }
        } else if (mode == 1) {
            // For a 640 x 480 frame in a 1000 x 500 layer, the height is 500 and the width 640 *
            // 500 / 480 = 666.7, so x is 166.7; the cast below cuts these to 666 and 166.
            if (wide) {
                h = bh;
                w = fw * bh / fh;
            } else {
                w = bw;
                h = fh * bw / fw;
            }
            x = (bw - w) / 2;
            y = (bh - h) / 2;
        } else if (mode == 2) {
            // The same frame and layer give 1000 x 750 here. As y stays 0 and GL counts from the
            // bottom, the upper 250 rows fall outside the layer.
            if (wide) {
                w = bw;
                h = fh * bw / fw;
            } else {
                h = bh;
                w = fw * bh / fh;
            }
        }
        const std::array<GLint, 4> viewport{static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLint>(w),
                                            static_cast<GLint>(h)};
        // lastViewport mirrors the context's state, so any other glViewport call on this context
        // would have to update it too. Its initial -1 values match no computed viewport, which
        // makes the first one take effect.
        if (viewport != lastViewport) {
            glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
            lastViewport = viewport;
        }
    }
    glFlush();
    glCheck();
    return true;
}

// The layer's storage gives way to a BGRA texture's of its size, the window's byte order, so that the window
// copies the pictures instead of drawing them. New storage shows opaque black until the first frame.
void ES2Renderer::shareStorageWithTexture()
{
    // The texture of the previous layer size is dropped first, so at most one is held.
    if (storageTexture)
        glDeleteTextures(1, &storageTexture);
    storageTexture = glRenderbufferStorageFromNewTextureBGRA(backingWidth, backingHeight);
    if (storageTexture)
        glClear(GL_COLOR_BUFFER_BIT);
}

void ES2Renderer::setScalingMode(int mode)
{
    scaleMode = mode;
    resizeFromLayer(nullptr);
}

void ES2Renderer::render(const NSData& frame)
{
    if (!initialized || mFrameW == 0 || mFrameH == 0)
        return;
    // The offsets must come from the same function that laid out the queued frame, or the chroma
    // planes would be read from the wrong place.
    const VideoFrameLayout layout = QueuedVideoFrameLayout(mFrameW, mFrameH);
    // A frame queued at another size than the textures' is not drawn: it would be read past its end.
    if (frame.size() < layout.size)
        return;
    if (!shareContext())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    glUseProgram(shader->program());
    const uint8_t* planes[3] = {frame.data(), frame.data() + layout.uOffset, frame.data() + layout.vOffset};
    for (int plane = 0; plane < 3; ++plane) {
        const GLsizei width = static_cast<GLsizei>(plane == 0 ? mFrameW : mFrameW / 2);
        const GLsizei height = static_cast<GLsizei>(plane == 0 ? mFrameH : mFrameH / 2);
        glActiveTexture(GL_TEXTURE0 + plane);
        glBindTexture(GL_TEXTURE_2D, frameTexture[plane]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[plane]);
    }
    // glClear ignores the viewport, so it also blackens the bars that a fitted or centred picture
    // leaves around itself.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, g_vboIds[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g_vboIds[1]);
    glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, nullptr);
    glCheck();
    // presentRenderbuffer shows the renderbuffer bound at this point.
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    mainContext->presentRenderbuffer(GL_RENDERBUFFER);
}

void ES2Renderer::clearScreen()
{
    if (!shareContext())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    mainContext->presentRenderbuffer(GL_RENDERBUFFER);
    glFlush();
}

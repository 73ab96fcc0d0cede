#include "framework/clientkit/videolayer/es1_renderer.h"

#include <GLES/glext.h>
#include <GLES2/gl2.h>

#include "framework/clientkit/videolayer/es_render_targets.h"
#include "framework/clientkit/videolayer/video_frame_rgb565.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_log.h"
#include "platform/graphics/gl_layer.h"

std::shared_ptr<ES1Renderer> ES1Renderer::init()
{
    std::shared_ptr<ES1Renderer> renderer(new ES1Renderer);
    renderer->context = EAGLContext::initWithAPI(EAGLRenderingAPI::OpenGLES1);
    if (!renderer->context || !EAGLContext::setCurrentContext(renderer->context))
        return nullptr;
    NSLog("ES1Renderer");
    glGenFramebuffers(1, &renderer->defaultFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->defaultFramebuffer);
    glGenRenderbuffers(1, &renderer->colorRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderer->colorRenderbuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderer->colorRenderbuffer);
    return renderer;
}

ES1Renderer::~ES1Renderer()
{
    if (!context)
        return;
    EAGLCurrentContextScope scope(context);
    if (frameTexture)
        glDeleteTextures(1, &frameTexture);
    if (defaultFramebuffer)
        glDeleteFramebuffers(1, &defaultFramebuffer);
    if (colorRenderbuffer) {
        glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
        context->renderbufferStorage(GL_RENDERBUFFER, nullptr);
        glDeleteRenderbuffers(1, &colorRenderbuffer);
    }
}

bool ES1Renderer::makeCurrent()
{
    if (!EAGLContext::setCurrentContext(context)) {
        NSLog("Could not set EAGLContext");
        return false;
    }
    return true;
}

void ES1Renderer::prepareTexture(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                                 uint32_t frameHeight)
{
    std::weak_ptr<ES1Renderer> weak = weak_from_this();
    DispatchQueue::main()->async([weak, textureWidth, textureHeight, frameWidth, frameHeight] {
        if (auto renderer = weak.lock())
            renderer->_prepareTexture(textureWidth, textureHeight, frameWidth, frameHeight);
    });
}

void ES1Renderer::_prepareTexture(uint32_t textureWidth, uint32_t textureHeight, uint32_t frameWidth,
                                  uint32_t frameHeight)
{
    if (!makeCurrent())
        return;
    // A frame larger than its texture could not be uploaded into it: nothing is drawn at that size.
    const bool fits = frameWidth <= textureWidth && frameHeight <= textureHeight;
    mTexW = textureWidth;
    mTexH = textureHeight;
    mFrameW = fits ? frameWidth : 0;
    mFrameH = fits ? frameHeight : 0;
    if (frameTexture)
        glDeleteTextures(1, &frameTexture);
    glGenTextures(1, &frameTexture);
    glBindTexture(GL_TEXTURE_2D, frameTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(mTexW), static_cast<GLsizei>(mTexH), 0, GL_RGB,
                 GL_UNSIGNED_SHORT_5_6_5, nullptr);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    buildGeometry();
}

// The model view turns x into the layer's downward direction and y into its rightward one, so the quad
// spans the backing height along x and its width along y; the frame's first row is drawn at the top.
void ES1Renderer::buildGeometry()
{
    const GLfloat down = static_cast<GLfloat>(backingHeight);
    const GLfloat right = static_cast<GLfloat>(backingWidth);
    agVert = {0, 0, 0, right, down, 0, down, right};
    const GLfloat s = mTexW ? static_cast<GLfloat>(mFrameW) / static_cast<GLfloat>(mTexW) : 0;
    const GLfloat t = mTexH ? static_cast<GLfloat>(mFrameH) / static_cast<GLfloat>(mTexH) : 0;
    agCoord = {0, 0, s, 0, 0, t, s, t};
}

bool ES1Renderer::resizeFromLayer(CAEAGLLayer* layer)
{
    if (!makeCurrent())
        return false;
    BindRenderTargets(*context, defaultFramebuffer, colorRenderbuffer, layer, backingWidth, backingHeight);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        NSLog("Failed to make complete framebuffer object %x", status);
        return false;
    }
    glViewport(0, 0, backingWidth, backingHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, static_cast<GLfloat>(backingWidth), 0, static_cast<GLfloat>(backingHeight), -1, 1);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90, 0, 0, 1);
    glTranslatef(-static_cast<GLfloat>(backingHeight), 0, 0);
    buildGeometry();
    return true;
}

void ES1Renderer::render(const NSData& frame)
{
    if (!isPrepared() || backingWidth <= 0 || backingHeight <= 0)
        return;
    // Reads only what the frame holds: one shorter than the prepared size's layout is not drawn.
    if (!ConvertQueuedFrameToRGB565(frame, mFrameW, mFrameH, pixels))
        return;
    if (!makeCurrent())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, frameTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(mFrameW), static_cast<GLsizei>(mFrameH), GL_RGB,
                    GL_UNSIGNED_SHORT_5_6_5, pixels.data());
    glClear(GL_COLOR_BUFFER_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, agVert.data());
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, agCoord.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    context->presentRenderbuffer(GL_RENDERBUFFER);
}

void ES1Renderer::clearScreen()
{
    if (!makeCurrent())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer);
    context->presentRenderbuffer(GL_RENDERBUFFER);
    glFlush();
}

#include "platform/graphics/gl_layer.h"

#include <cstring>

#include "platform/foundation/ns_run_loop.h"
#include "platform/graphics/egl_context.h"

namespace {

std::function<void(CAEAGLLayer&)>& glLayerPresentObserver() {
    static std::function<void(CAEAGLLayer&)> observer;
    return observer;
}

}  // namespace

void CAEAGLLayerSetPresentObserver(std::function<void(CAEAGLLayer& layer)> observer) {
    glLayerPresentObserver() = std::move(observer);
}

const std::uint8_t* GLLayerPicture::pixelAt(std::size_t x, std::size_t y) const {
    if (x >= width || y >= height) return nullptr;
    return rgba.data() + (y * width + x) * 4;
}

CAEAGLLayer::~CAEAGLLayer() {
    if (context_ != nullptr) context_->layerWillBeDestroyed(this);
}

void CAEAGLLayer::attach(EAGLContext* context, GLuint renderbuffer, std::size_t width, std::size_t height) {
    context_ = context;
    renderbuffer_ = renderbuffer;
    drawableWidth_ = width;
    drawableHeight_ = height;
    std::lock_guard lock(pictureMutex_);
    storage_ = {context->eglContext(), renderbuffer, width, height, storage_.generation + 1};
}

void CAEAGLLayer::detach() {
    context_ = nullptr;
    renderbuffer_ = 0;
    drawableWidth_ = 0;
    drawableHeight_ = 0;
    std::lock_guard lock(pictureMutex_);
    storage_ = {EGL_NO_CONTEXT, 0, 0, 0, storage_.generation + 1};
}

void CAEAGLLayer::didPresent(GLuint renderbuffer) {
    const bool onGPU = compositedOnGPU_;
    // Another context samples the renderbuffer: the drawing must be done before it does.
    if (onGPU) glFinish();
    ++presentCount_;
    // The tree is drawn again on the main thread, where the layer tree lives.
    NSRunLoop::mainRunLoop().performBlock([weak = std::weak_ptr<CALayer>(std::static_pointer_cast<CALayer>(shared_from_this())),
                                           onGPU, keeps = keepsPresentedPicture_.load()] {
        auto layer = weak.lock();
        if (!layer) return;
        if (!onGPU || keeps) layer->markChanged();
        if (onGPU && glLayerPresentObserver()) glLayerPresentObserver()(static_cast<CAEAGLLayer&>(*layer));
    });
    if (!keepsPresentedPicture_) {
        if (!onGPU) glFlush();
        return;
    }
    // Reads through a framebuffer of its own so the caller's bindings stay as they were.
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    GLLayerPicture picture;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        picture.width = drawableWidth_;
        picture.height = drawableHeight_;
        std::vector<std::uint8_t> bottomUp(picture.width * picture.height * 4);
        GLint previousPack = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &previousPack);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, static_cast<GLsizei>(picture.width), static_cast<GLsizei>(picture.height), GL_RGBA,
                     GL_UNSIGNED_BYTE, bottomUp.data());
        glPixelStorei(GL_PACK_ALIGNMENT, previousPack);
        // GL's first row is the bottom one; the picture's is the top.
        picture.rgba.resize(bottomUp.size());
        const std::size_t row = picture.width * 4;
        for (std::size_t y = 0; y < picture.height; ++y) {
            std::memcpy(picture.rgba.data() + y * row, bottomUp.data() + (picture.height - 1 - y) * row, row);
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glDeleteFramebuffers(1, &framebuffer);
    std::lock_guard lock(pictureMutex_);
    presentedPicture_ = std::move(picture);
}

/*
 * Manages OpenGL ES contexts on the shared EGL display and ties their renderbuffers to the layers
 * that show them. A context is created, made current on a thread, and given storage sized from a
 * layer; presenting then tells that layer its renderbuffer is ready. The storage, present and
 * extension calls act on whatever context GL has current, so this one must be current first.
 * Layers are held as raw pointers, so a context and a layer each have to announce their end to the
 * other.
 */
#include "platform/graphics/egl_context.h"

#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>

#include <atomic>
#include <cmath>
#include <sstream>

#include "platform/graphics/egl_display.h"
#include "platform/graphics/gl_layer.h"

namespace {

// A strong reference: a context stays alive for as long as it is current on a thread.
thread_local EAGLContextPtr currentOnThisThread;

// How many refusal scopes each API has open, indexed by its version.
std::atomic<int> refusedAPIs[3];

GLuint boundRenderbuffer() {
    GLint name = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &name);
    return static_cast<GLuint>(name);
}

}  // namespace

EAGLContext::EAGLContext(EAGLRenderingAPI api, EGLContext context) : api_(api), context_(context) {}

std::shared_ptr<EAGLContext> EAGLContext::initWithAPI(EAGLRenderingAPI api) {
    const EGLSharedDisplay& shared = eglSharedDisplay();
    // A refused API looks to the caller just like one that EGL cannot create: the result is null.
    if (shared.display == EGL_NO_DISPLAY || refusedAPIs[static_cast<int>(api)] > 0) return nullptr;
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, static_cast<EGLint>(api), EGL_NONE};
    EGLContext context = eglCreateContext(shared.display, shared.config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) return nullptr;
    return std::make_shared<EAGLContext>(api, context);
}

EAGLRenderingAPIRefusedScope::EAGLRenderingAPIRefusedScope(EAGLRenderingAPI api) : api_(api) {
    // A count instead of a flag, so with nested scopes the API stays refused until the last one
    // ends.
    ++refusedAPIs[static_cast<int>(api_)];
}

EAGLRenderingAPIRefusedScope::~EAGLRenderingAPIRefusedScope() { --refusedAPIs[static_cast<int>(api_)]; }

EAGLContext::~EAGLContext() {
    // The layers were given a pointer to this context and must let go of it before it disappears.
    for (auto& [renderbuffer, layer] : attachedLayers_) layer->detach();
    // A context still current somewhere (a thread ending) is freed by EGL once it is released there.
    eglDestroyContext(eglSharedDisplay().display, context_);
}

bool EAGLContext::setCurrentContext(const EAGLContextPtr& context) {
    EGLDisplay display = eglSharedDisplay().display;
    // Without a display nothing can be made current, so only clearing the current context
    // succeeds.
    if (display == EGL_NO_DISPLAY) return context == nullptr;
    EGLContext egl = context ? context->context_ : EGL_NO_CONTEXT;
    // No surface is bound, so drawing has to go to framebuffer objects.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl)) return false;
    // Replaced only after EGL has switched, because this may drop the last reference to the
    // previous context and destroy it.
    currentOnThisThread = context;
    return true;
}

EAGLContextPtr EAGLContext::currentContext() { return currentOnThisThread; }

bool EAGLContext::renderbufferStorage(GLenum target, CAEAGLLayer* drawable) {
    if (target != GL_RENDERBUFFER) return false;
    GLuint renderbuffer = boundRenderbuffer();
    if (renderbuffer == 0) return false;
    // The old layer is let go before the new one is examined, so it stays detached even if the
    // rest fails. A null drawable asks for just this.
    if (auto old = attachedLayers_.find(renderbuffer); old != attachedLayers_.end()) {
        old->second->detach();
        attachedLayers_.erase(old);
    }
    if (drawable == nullptr) return true;
    const CGSize& size = drawable->bounds().size;
    const double width = std::ceil(size.width);
    const double height = std::ceil(size.height);
    // Sizes are rounded up, so 100.2 x 50 gives 101 x 50 pixels. The negated test also refuses
    // NaN.
    if (!(width >= 1 && height >= 1)) return false;
    // One layer shows one renderbuffer: a layer given new storage leaves its old renderbuffer.
    for (auto it = attachedLayers_.begin(); it != attachedLayers_.end(); ++it) {
        if (it->second == drawable) {
            attachedLayers_.erase(it);
            break;
        }
    }
    // Clears errors left by earlier calls, so the check below speaks only for the storage request.
    while (glGetError() != GL_NO_ERROR) {
    }
    // An opaque layer has no alpha to keep, so RGBA pixels can be copied into its storage as they are.
    const GLenum format = drawable->isOpaque() ? GL_RGB8_OES : GL_RGBA8_OES;
    glRenderbufferStorage(GL_RENDERBUFFER, format, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    if (glGetError() != GL_NO_ERROR) {
        // The map no longer lists this layer, so the layer is told too and both sides agree that
        // it has no renderbuffer.
        drawable->detach();
        return false;
    }
    drawable->attach(this, renderbuffer, static_cast<std::size_t>(width), static_cast<std::size_t>(height));
    attachedLayers_[renderbuffer] = drawable;
    return true;
}

bool EAGLContext::presentRenderbuffer(GLenum target) {
    if (target != GL_RENDERBUFFER) return false;
    // What gets presented is the renderbuffer bound now, not the one last given storage; one
    // without a layer yields false.
    auto it = attachedLayers_.find(boundRenderbuffer());
    if (it == attachedLayers_.end()) return false;
    it->second->didPresent(it->first);
    return true;
}

void EAGLContext::layerWillBeDestroyed(CAEAGLLayer* layer) {
    // Removes the raw pointer, which presenting or destroying the context would otherwise still
    // follow.
    std::erase_if(attachedLayers_, [layer](const auto& entry) { return entry.second == layer; });
}

bool EAGLContext::hasExtension(const std::string& name) {
    if (!extensionsRead_) {
        const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // Not remembered as read, so a call made before any context is current can be repeated
        // later with success.
        if (list == nullptr) return false;
        std::istringstream words(list);
        std::string word;
        while (words >> word) extensions_.insert(word);
        extensionsRead_ = true;
    }
    return extensions_.count(name) > 0;
}

#pragma once

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/foundation/ns_object.h"

class CAEAGLLayer;

// The GLES version of a context. A GLES 1.1 context draws into framebuffer objects through
// GL_OES_framebuffer_object, which the driver serves at the core GLES2 entry points as well, so the
// renderbuffer storage and presenting below work for both.
enum class EAGLRenderingAPI { OpenGLES1 = 1, OpenGLES2 = 2 };

// A GLES rendering context on the shared surfaceless display. Each thread has its own current context;
// a context is current on at most one thread at a time. Drawing goes into renderbuffers whose storage
// comes from a GL layer and is shown by presenting them.
class EAGLContext : public NSObject {
public:
    // A new context of the API; null when no EGL display can be made, the context is refused or a test
    // refuses the API.
    static std::shared_ptr<EAGLContext> initWithAPI(EAGLRenderingAPI api);
    ~EAGLContext() override;
    EAGLContext(const EAGLContext&) = delete;
    EAGLContext& operator=(const EAGLContext&) = delete;

    // Makes the context current on the calling thread (null: none). Answers whether EGL accepted it.
    static bool setCurrentContext(const std::shared_ptr<EAGLContext>& context);
    static std::shared_ptr<EAGLContext> currentContext();

    EAGLRenderingAPI API() const { return api_; }
    EGLContext eglContext() const { return context_; }

    // With this context current: gives the bound renderbuffer (target GL_RENDERBUFFER) RGBA storage (RGB
    // for an opaque layer, which reads back with full alpha) of the layer's bounds, rounded up to whole pixels, and attaches the layer to it. A null layer detaches
    // the bound renderbuffer from its layer. Answers false without a bound renderbuffer or when the
    // layer has no area.
    bool renderbufferStorage(GLenum target, CAEAGLLayer* drawable);
    // Shows what the bound renderbuffer holds on its layer. Answers false when no layer is attached.
    bool presentRenderbuffer(GLenum target);

    // Whether the driver offers the GL extension; with this context current (the list is read once).
    bool hasExtension(const std::string& name);

    // Called by a layer that goes away while attached.
    void layerWillBeDestroyed(CAEAGLLayer* layer);

    EAGLContext(EAGLRenderingAPI api, EGLContext context);

private:
    EAGLRenderingAPI api_;
    EGLContext context_;
    std::map<GLuint, CAEAGLLayer*> attachedLayers_;
    bool extensionsRead_ = false;
    std::set<std::string> extensions_;
};

using EAGLContextPtr = std::shared_ptr<EAGLContext>;

// Refuses new contexts of the API for the scope's lifetime (any thread), so tests run the fallbacks of
// drawers that need it.
class EAGLRenderingAPIRefusedScope {
public:
    explicit EAGLRenderingAPIRefusedScope(EAGLRenderingAPI api);
    ~EAGLRenderingAPIRefusedScope();
    EAGLRenderingAPIRefusedScope(const EAGLRenderingAPIRefusedScope&) = delete;
    EAGLRenderingAPIRefusedScope& operator=(const EAGLRenderingAPIRefusedScope&) = delete;

private:
    EAGLRenderingAPI api_;
};

// Makes a context current for its lifetime and restores the one that was current before.
class EAGLCurrentContextScope {
public:
    explicit EAGLCurrentContextScope(const EAGLContextPtr& context)
        : previous_(EAGLContext::currentContext()) {
        EAGLContext::setCurrentContext(context);
    }
    ~EAGLCurrentContextScope() { EAGLContext::setCurrentContext(previous_); }
    EAGLCurrentContextScope(const EAGLCurrentContextScope&) = delete;
    EAGLCurrentContextScope& operator=(const EAGLCurrentContextScope&) = delete;

private:
    EAGLContextPtr previous_;
};

/*
 * Chooses and initialises the one EGL display of the process. A window may record its native
 * display first; the first use of the shared display then tries that one and falls back to Mesa's
 * surfaceless platform. The outcome is kept in a static, a failure included, so later requests
 * can't change it.
 */
#include "platform/graphics/egl_display.h"

#include <EGL/eglext.h>

#include <cstdio>

namespace {

// eglGetError reports the calling thread's latest EGL call and resets the error, so this must run
// straight after the call that failed.
std::string eglErrorText(const char* what) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", what, static_cast<unsigned>(eglGetError()));
    return text;
}

struct EGLWindowSystemRequest {
    EGLenum platform = 0;
    void* nativeDisplay = nullptr;
    // Set once the display has been chosen; from then on the request is no longer changed.
    bool made = false;
};

EGLWindowSystemRequest& eglWindowSystemRequest() {
    static EGLWindowSystemRequest request;
    return request;
}

// The window system's display with a config of GLES2 window surfaces; no display when either fails.
EGLSharedDisplay makeWindowSystemDisplay(EGLenum platform, void* nativeDisplay) {
    EGLSharedDisplay shared;
    EGLDisplay display = eglGetPlatformDisplay(platform, nativeDisplay, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) return shared;
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_WINDOW_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglBindAPI(EGL_OPENGL_ES_API) || !eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
        // The display was initialised but is of no use without a config, so it is shut down before
        // the caller falls back.
        eglTerminate(display);
        return shared;
    }
    shared.display = display;
    shared.config = config;
    shared.windowSurfaces = true;
    return shared;
}

EGLSharedDisplay makeDisplay() {
    EGLWindowSystemRequest& request = eglWindowSystemRequest();
    request.made = true;
    // A null native display counts as no request, whatever the platform says.
    if (request.nativeDisplay != nullptr) {
        EGLSharedDisplay shared = makeWindowSystemDisplay(request.platform, request.nativeDisplay);
        if (shared.display != EGL_NO_DISPLAY) return shared;
    }
    EGLSharedDisplay shared;
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        shared.error = eglErrorText("eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA)");
        return shared;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        shared.error = eglErrorText("eglInitialize on the surfaceless platform");
        return shared;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        shared.error = eglErrorText("eglBindAPI(EGL_OPENGL_ES_API)");
        return shared;
    }
    // A surface type of 0 asks for no kind of surface. Left out, it would default to
    // EGL_WINDOW_BIT and rule out configs that can't draw to windows.
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Finding no config isn't an error here: contexts are then to be made without one.
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) config = EGL_NO_CONFIG_KHR;
    shared.display = display;
    shared.config = config;
    return shared;
}

}  // namespace

const EGLSharedDisplay& eglSharedDisplay() {
    static const EGLSharedDisplay shared = makeDisplay();
    return shared;
}

bool eglUseWindowSystemDisplay(EGLenum platform, void* nativeDisplay) {
    EGLWindowSystemRequest& request = eglWindowSystemRequest();
    // Too late a request is ignored, yet the answer still holds: it tells whether the display
    // already chosen makes window surfaces.
    if (!request.made) {
        request.platform = platform;
        request.nativeDisplay = nativeDisplay;
    }
    return eglSharedDisplay().windowSurfaces;
}

#pragma once

#include <EGL/egl.h>

#include <string>

// The process's EGL display on Mesa's surfaceless platform, initialised on first use and kept for the
// life of the process. Rendering goes to framebuffer objects only; there are no window surfaces.
struct EGLSharedDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    // A config of GLES2 rendering, or EGL_NO_CONFIG_KHR when the display offers contexts without one.
    EGLConfig config = nullptr;
    // Why there is no display (empty when there is one).
    std::string error;
};

const EGLSharedDisplay& eglSharedDisplay();

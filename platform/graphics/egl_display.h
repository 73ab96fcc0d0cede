#pragma once

#include <EGL/egl.h>

#include <string>

// The process's EGL display, initialised on first use and kept for the life of the process: Mesa's
// surfaceless platform (rendering goes to framebuffer objects only), or the window system's display when
// a window asked for it first, so that a window surface can show what GL layers draw.
struct EGLSharedDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    // A config of GLES2 rendering, or EGL_NO_CONFIG_KHR when the display offers contexts without one.
    EGLConfig config = nullptr;
    // Why there is no display (empty when there is one).
    std::string error;
    // Whether the config makes window surfaces (the window system's display).
    bool windowSurfaces = false;
};

const EGLSharedDisplay& eglSharedDisplay();
// Asks for the window system's display (an EGL platform and its native display) before the first use;
// without one, or when it cannot be initialised, the surfaceless platform serves. Answers whether the
// shared display is that window system's display.
bool eglUseWindowSystemDisplay(EGLenum platform, void* nativeDisplay);

#include "platform/uikit/ui_display_connection.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "platform/graphics/egl_display.h"
#include "platform/uikit/ui_gl_compositor.h"

int displayConnectionDescriptor(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
}

std::unique_ptr<UIGLCompositor> displayConnectionCompositor(SDL_Window* window, std::string* reason) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        // Never closed: the EGL display stays on it until the process ends.
        static Display* const connection = XOpenDisplay(nullptr);
        if (connection == nullptr) {
            if (reason) *reason = "no X connection of its own";
            return nullptr;
        }
        eglUseWindowSystemDisplay(EGL_PLATFORM_X11_KHR, connection);
        return UIGLCompositor::createForWindow(static_cast<EGLNativeWindowType>(info.info.x11.window), reason);
    }
#endif
    return nullptr;
}

/*
 * Reaches beneath SDL to the X connection and window it opened: gives out the connection's
 * descriptor, installs the process-wide X error handlers, and builds the GPU compositor and the
 * shared-memory presenter. Those two share one further X connection, opened by whichever is asked
 * for first. The functions that take a window first ask SDL for its system info, and give -1, null
 * or no effect when SDL has none or the window is not an X11 one. The presenter swaps the X error
 * handler during one attach and then puts back whichever it found, so the window-loss handler
 * survives a resize.
 */
#include "platform/uikit/ui_display_connection.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include "platform/graphics/egl_display.h"
#include "platform/uikit/ui_gl_compositor.h"
#include "platform/uikit/ui_window_presenter.h"

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The display's X connection of its own, beside SDL's; never closed: the EGL display stays on it until the
// process ends.
Display* ownConnection() {
    // Opened once, on the first call; a failed open is kept as null and not tried again.
    static Display* const connection = XOpenDisplay(nullptr);
    return connection;
}

// Set by the error handler while a shared segment is attached: a server on another machine refuses it
// with an error instead of a reply.
bool sharedMemoryRefused = false;

int noteSharedMemoryRefused(Display*, XErrorEvent*) {
    sharedMemoryRefused = true;
    return 0;
}

// A null image_ means there is no frame: the sizes and pitch are 0 and pixels() is null. resize()
// replaces the image, so pointers taken from pixels() before it are no longer valid.
class SharedMemoryPresenter final : public UIWindowPresenter {
public:
    SharedMemoryPresenter(Display* connection, ::Window window, Visual* visual, int depth)
        : connection_(connection), window_(window), visual_(visual), depth_(depth),
          gc_(XCreateGC(connection, window, 0, nullptr)) {}
    ~SharedMemoryPresenter() override {
        release();
        XFreeGC(connection_, gc_);
    }

    int width() const override { return image_ ? image_->width : 0; }
    int height() const override { return image_ ? image_->height : 0; }
    std::uint8_t* pixels() override { return image_ ? reinterpret_cast<std::uint8_t*>(image_->data) : nullptr; }
    std::size_t pitch() const override { return image_ ? static_cast<std::size_t>(image_->bytes_per_line) : 0; }

    bool resize(int width, int height) override {
        release();
        if (width <= 0 || height <= 0) return false;
        // The null data makes this a description only: the memory is sized afterwards, from the
        // row length Xlib works out.
        XImage* image = XShmCreateImage(connection_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &segment_,
                                        static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image == nullptr) return false;
        if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst) {
            XDestroyImage(image);
            return false;
        }
        segment_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height),
                                IPC_CREAT | 0600);
        if (segment_.shmid < 0) {
            XDestroyImage(image);
            return false;
        }
        void* memory = shmat(segment_.shmid, nullptr, 0);
        // shmat reports failure as -1, not null. The segment is marked for removal here because
        // System V segments outlive the process.
        if (memory == reinterpret_cast<void*>(-1)) {
            shmctl(segment_.shmid, IPC_RMID, nullptr);
            XDestroyImage(image);
            return false;
        }
        segment_.shmaddr = image->data = static_cast<char*>(memory);
        segment_.readOnly = False;
        // Errors of earlier requests reach the handler still in place, so they are not mistaken
        // for a refusal of the attach.
        XSync(connection_, False);
        sharedMemoryRefused = false;
        const auto previous = XSetErrorHandler(noteSharedMemoryRefused);
        // XShmAttach only sends the request. The sync waits until the server has answered it, so
        // the flag has to be read last.
        const bool attached = XShmAttach(connection_, &segment_) != 0 && XSync(connection_, False) != 0 && !sharedMemoryRefused;
        XSetErrorHandler(previous);
        // Freed once this process and the server have both let go of it.
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        // Stored even when the attach failed, so that release() unmaps the memory and frees the
        // image; attached_ then keeps it from detaching.
        image_ = image;
        attached_ = attached;
        if (!attached) release();
        return attached;
    }

    void present(int x, int y, int width, int height) override {
        if (!image_) return;
        // Clips to the image: x -10 with width 50 becomes columns 0 to 40.
        const int x0 = std::max(0, x), y0 = std::max(0, y);
        const int x1 = std::min(image_->width, x + width), y1 = std::min(image_->height, y + height);
        if (x1 <= x0 || y1 <= y0) return;
        XShmPutImage(connection_, window_, gc_, image_, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
                     static_cast<unsigned>(y1 - y0), False);
        // Waits until the server has copied the pixels; otherwise the next frame could be drawn
        // into memory it is still reading.
        XSync(connection_, False);
    }

private:
    void release() {
        if (!image_) return;
        if (attached_) {
            XShmDetach(connection_, &segment_);
            XSync(connection_, False);
        }
        shmdt(segment_.shmaddr);
        // The data is the segment's, not the heap's.
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
        attached_ = false;
    }

    Display* connection_;
    ::Window window_;
    Visual* visual_;
    int depth_;
    GC gc_;
    // The image keeps a pointer to this member, so it must stay in place while the image lives.
    XShmSegmentInfo segment_{};
    XImage* image_ = nullptr;
    bool attached_ = false;
};

}  // namespace
#endif

int displayConnectionDescriptor(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL fills the info only for a caller that states the version it was built with.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

void (*connectionLost)() = nullptr;

int callConnectionLost(Display*) {
    // Xlib ends the process if this handler returns, hence the rule that the callback does not.
    connectionLost();
    return 0;
}

}  // namespace

void displayConnectionCallOnLoss(void (*lost)()) {
    connectionLost = lost;
    XSetIOErrorHandler(callConnectionLost);
}

namespace {

// Atomic because Xlib runs the handler on the thread whose request met the error.
std::atomic<::Window> watchedWindow{0};
void (*windowLost)() = nullptr;
std::atomic<bool> windowLossNoted{false};

int noteError(Display*, XErrorEvent* error) {
    const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    // Window ids are the server's, so this also matches errors met on the presenter's and
    // compositor's connection.
    if (gone && error->resourceid != 0 && error->resourceid == watchedWindow.load()) {
        if (!windowLossNoted.exchange(true)) std::fprintf(stderr, "mirovo: the window was destroyed\n");
        windowLost();
        return 0;
    }
    std::fprintf(stderr, "mirovo: X error %d on request %d.%d (resource 0x%lx)\n", error->error_code,
                 error->request_code, error->minor_code, error->resourceid);
    return 0;
}

}  // namespace

void displayConnectionCallOnWindowLoss(SDL_Window* window, void (*lost)()) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // Set before the id and the handler, so that a match finds a function to call.
    windowLost = lost;
    watchedWindow = info.info.x11.window;
    XSetErrorHandler(noteError);
}
#else
void displayConnectionCallOnLoss(void (*)()) {}
void displayConnectionCallOnWindowLoss(SDL_Window*, void (*)()) {}
#endif

std::unique_ptr<UIGLCompositor> displayConnectionCompositor(SDL_Window* window, std::string* reason) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        Display* const connection = ownConnection();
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

std::unique_ptr<UIWindowPresenter> displayConnectionPresenter(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem != SDL_SYSWM_X11) return nullptr;
    Display* const connection = ownConnection();
    if (connection == nullptr || !XShmQueryExtension(connection)) return nullptr;
    XWindowAttributes attributes;
    // Asked on the connection of its own because a Visual belongs to the connection it came from.
    if (!XGetWindowAttributes(connection, info.info.x11.window, &attributes) || attributes.visual == nullptr) return nullptr;
    const Visual* visual = attributes.visual;
    // With the 32-bit, low-byte-first image that resize() insists on, these masks put blue in byte
    // 0, green in 1 and red in 2.
    if (visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) return nullptr;
    auto presenter = std::make_unique<SharedMemoryPresenter>(connection, info.info.x11.window, attributes.visual, attributes.depth);
    // Also the trial of the sharing itself: a server that has the extension but cannot attach the
    // segment fails here.
    if (!presenter->resize(attributes.width, attributes.height)) return nullptr;
    return presenter;
#else
    return nullptr;
#endif
}

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/UI/Application/mirovo_test_executable.h"
#include "platform/graphics/cg_rgba_pixels.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/ui_snapshot.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Waits up to the timeout for the process behind the descriptor to exit; true when it did.
bool windowTestWaitForExit(int pidfd, std::chrono::milliseconds timeout) {
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

// An X server of its own for the test (Xvfb), on the display number it chose; ended with the test.
class WindowTestXServer {
public:
    WindowTestXServer() {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipeEnds[0]);
            const std::string fd = std::to_string(pipeEnds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x1280x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        // Xvfb writes its display number once it takes connections.
        std::string number;
        pollfd p{pipeEnds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 10000) == 1 && ::read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(pipeEnds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~WindowTestXServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// The mapped top-level windows of the X server with an area.
std::vector<Window> windowTestShownWindows(Display* display) {
    std::vector<Window> shown;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return shown;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.width > 1 && attributes.height > 1)
            shown.push_back(children[i]);
    }
    if (children) XFree(children);
    return shown;
}

// The root window's picture, as the screen shows it.
UIRenderedPicture windowTestScreenshot(Display* display) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    UIRenderedPicture picture;
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return picture;
    picture.width = static_cast<std::size_t>(attributes.width);
    picture.height = static_cast<std::size_t>(attributes.height);
    picture.rgba.resize(picture.width * picture.height * 4);
    for (std::size_t y = 0; y < picture.height; ++y)
        for (std::size_t x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            std::uint8_t* out = picture.rgba.data() + (y * picture.width + x) * 4;
            out[0] = static_cast<std::uint8_t>(pixel >> 16);
            out[1] = static_cast<std::uint8_t>(pixel >> 8);
            out[2] = static_cast<std::uint8_t>(pixel);
            out[3] = 255;
        }
    XDestroyImage(image);
    return picture;
}

// Asks the window to close, as a window manager's close button does.
void windowTestClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

TEST(MirovoWindow, OpensItsWindowOnTheDisplayAndEndsWithStatusZeroWhenItIsClosed) {
    WindowTestXServer server;
    if (server.name().empty()) GTEST_SKIP() << "Xvfb could not be started";
    Display* display = XOpenDisplay(server.name().c_str());
    if (!display) GTEST_SKIP() << "the test's X server " << server.name() << " cannot be reached";

    const std::string home = processTemporaryPath("mirovo-window-home").string();
    std::filesystem::remove_all(home);
    const std::string exe = mirovoTestExecutable();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("DISPLAY", server.name().c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("SDL_VIDEODRIVER");
        ::execl(exe.c_str(), exe.c_str(), "--home", home.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(pidfd, 0);

    // The window shows, and the launch's screen is drawn into it.
    std::vector<Window> shown;
    UIRenderedPicture screenshot;
    std::size_t lit = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && !windowTestWaitForExit(pidfd, std::chrono::milliseconds(50))) {
        shown = windowTestShownWindows(display);
        if (shown.empty()) continue;
        screenshot = windowTestScreenshot(display);
        lit = 0;
        for (std::size_t i = 0; i < screenshot.rgba.size(); i += 4)
            if (screenshot.rgba[i] > 16 || screenshot.rgba[i + 1] > 16 || screenshot.rgba[i + 2] > 16) ++lit;
        if (lit > 1000) break;
    }
    UISnapshotWritePNG(screenshot, "root");
    ASSERT_EQ(shown.size(), 1u) << "mirovo showed no window";
    EXPECT_GT(lit, 1000u) << "the window stayed blank";

    windowTestClose(display, shown.front());
    ASSERT_TRUE(windowTestWaitForExit(pidfd, std::chrono::seconds(20))) << "mirovo did not end when its window closed";
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(pidfd);
    XCloseDisplay(display);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::filesystem::remove_all(home);
}

}  // namespace

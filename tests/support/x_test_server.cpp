/*
 * Runs a private Xvfb process for a test and inspects or closes windows through Xlib. The
 * constructor makes a socket folder, forks, and in the child mounts that folder over the shared
 * one before starting Xvfb; the parent learns the display number through a pipe. The name and
 * folder are set only from what the server reports and leaves on disk, and the destructor ends the
 * process before it removes the folder. The window functions work on a display connection that the
 * caller has opened.
 */
#include "tests/support/x_test_server.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <X11/Xutil.h>

namespace {

constexpr const char* kXSocketFolder = "/tmp/.X11-unix";

// A fresh folder for one server's socket file, open to all as the shared one is; empty when it cannot be made.
std::string xTestSocketFolder() {
    // mkdtemp replaces the X's inside the string itself and creates the folder for its owner
    // alone, so the permissions are widened afterwards.
    std::error_code error;
    std::string folder = (std::filesystem::temp_directory_path(error) / "mirovo-x-server-XXXXXX").string();
    if (error || !::mkdtemp(folder.data())) return {};
    std::filesystem::permissions(folder, std::filesystem::perms::all | std::filesystem::perms::sticky_bit, error);
    // The bind mount needs an existing folder to cover, so without one the new folder is removed
    // again.
    std::filesystem::create_directories(kXSocketFolder, error);
    if (std::filesystem::is_directory(kXSocketFolder)) return folder;
    std::filesystem::remove(folder, error);
    return {};
}

}  // namespace

// The order matters: the namespace is split off first, then its mounts are made private so that
// the bind mount does not spread back to the parent namespace. A failed step skips the later ones.
// The calling process itself is moved, hence the use in a child.
bool XTestMountSocketFolder(const std::string& folder) {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(folder.c_str(), kXSocketFolder, nullptr, MS_BIND, nullptr) == 0;
}

// On failure the object still exists, with an empty name.
XTestServer::XTestServer(const std::string& screenSize) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return;
    // Made before the fork, so that both processes know the path.
    const std::string socketFolder = xTestSocketFolder();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(pipeEnds[0]);
        // Where no mount namespace is granted, the server makes its socket file in the shared folder.
        if (!socketFolder.empty()) XTestMountSocketFolder(socketFolder);
        // The pipe's write end stays open across exec, and Xvfb is given its number as text.
        const std::string fd = std::to_string(pipeEnds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screenSize.c_str(), "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // Xvfb writes its display number once it takes connections.
    std::string number;
    // With the parent's copy of the write end closed, a child that exits early ends the input, and
    // the loop stops without waiting out the limit.
    pollfd p{pipeEnds[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 10000) == 1 && ::read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipeEnds[0]);
    std::error_code error;
    if (!number.empty()) name_ = ":" + number;
    // The socket file in the private folder proves that the mount worked: for display 5 that is
    // "X5". Otherwise the folder is of no use and is removed now.
    if (!number.empty() && !socketFolder.empty() && std::filesystem::exists(socketFolder + "/X" + number, error))
        socketFolder_ = socketFolder;
    else if (!socketFolder.empty())
        std::filesystem::remove_all(socketFolder, error);
}

XTestServer::~XTestServer() {
    // After kill() the pid is -1, so a process already waited for is not signalled again.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!socketFolder_.empty()) std::filesystem::remove_all(socketFolder_, ignored);
}

// The socket folder stays until the destructor runs; a second call does nothing.
void XTestServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Keeps the order of XQueryTree, bottom window first.
std::vector<Window> XTestShownWindows(Display* display) {
    std::vector<Window> shown;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return shown;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Windows only one pixel wide or high are left out: 300x1 is skipped, 2x2 is listed.
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.width > 1 && attributes.height > 1)
            shown.push_back(children[i]);
    }
    if (children) XFree(children);
    return shown;
}

UIRenderedPicture XTestWindowPicture(Display* display, Window window) {
    UIRenderedPicture picture;
    XWindowAttributes attributes;
    // XGetImage raises an X error for a window that is not viewable, so this is checked first.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return picture;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return picture;
    picture.width = static_cast<std::size_t>(attributes.width);
    picture.height = static_cast<std::size_t>(attributes.height);
    picture.rgba.resize(picture.width * picture.height * 4);
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                        image->blue_mask == 0xff;
    for (std::size_t y = 0; y < picture.height; ++y)
        for (std::size_t x = 0; x < picture.width; ++x) {
            // The usual 24-bit TrueColor layout is read straight from the rows, others pixel by pixel.
            const unsigned long pixel =
                direct ? *reinterpret_cast<const std::uint32_t*>(image->data + y * static_cast<std::size_t>(image->bytes_per_line) + x * 4)
                       : XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            // Rows are packed without padding, unlike the image's: in a picture 100 wide, x 3, y 2
            // starts at byte 812. Pixel 0x336699 is stored as 33 66 99 FF.
            std::uint8_t* out = picture.rgba.data() + (y * picture.width + x) * 4;
            out[0] = static_cast<std::uint8_t>(pixel >> 16);
            out[1] = static_cast<std::uint8_t>(pixel >> 8);
            out[2] = static_cast<std::uint8_t>(pixel);
            out[3] = 255;
        }
    XDestroyImage(image);
    return picture;
}

// This only sends a request, so the window may still be there on return.
void XTestCloseWindow(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSendEvent only queues the request; without the flush it could stay in the buffer.
    XFlush(display);
}

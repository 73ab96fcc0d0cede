#pragma once

// An X server of a test's own (Xvfb on the display number it picks), and what a test reads of the
// windows on it: the shown top-level windows, a window's picture, and a close request as a window
// manager's close button sends it. Link x_test_support.

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/uikit/ui_screen_renderer.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in other headers.
#include <X11/Xlib.h>

class XTestServer {
public:
    // Starts Xvfb with one screen of this size and waits up to 10 s for it to take connections.
    explicit XTestServer(const std::string& screenSize = "1024x1280x24");
    ~XTestServer();
    XTestServer(const XTestServer&) = delete;
    XTestServer& operator=(const XTestServer&) = delete;

    // ":<number>", or empty when the server did not start.
    const std::string& name() const { return name_; }
    // The folder that holds the server's socket file ("X<number>"), made for this server alone and seen by
    // the server as /tmp/.X11-unix; empty where no mount namespace could be made for it (its socket file is
    // then the shared one). A client in a network namespace of its own reaches the server only through that
    // file: X servers of other network namespaces take the same display number, as each namespace has its
    // own abstract sockets, and replace or remove the shared file.
    const std::string& socketFolder() const { return socketFolder_; }
    pid_t pid() const { return pid_; }
    // Ends the server at once (SIGKILL), as a desktop session's server that crashes ends, and waits for it.
    void kill();

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string socketFolder_;
};

// In a child process: a mount namespace of its own where the folder stands for /tmp/.X11-unix, so that the
// X server whose socket folder it is can be reached by its display name from any network namespace.
bool XTestMountSocketFolder(const std::string& folder);

// The mapped top-level windows of the server with an area.
std::vector<Window> XTestShownWindows(Display* display);
// The window's picture as the screen shows it, opaque RGBA; empty when it cannot be read.
UIRenderedPicture XTestWindowPicture(Display* display, Window window);
// Asks the window to close, as a window manager's close button does.
void XTestCloseWindow(Display* display, Window window);

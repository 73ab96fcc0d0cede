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
// Last: it includes Xlib, whose macros (None, Bool, Status) clash with names in the headers above.
#include "tests/support/x_test_server.h"

namespace {

// Waits up to the timeout for the process behind the descriptor to exit; true when it did.
bool windowTestWaitForExit(int pidfd, std::chrono::milliseconds timeout) {
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

TEST(MirovoWindow, OpensItsWindowOnTheDisplayAndEndsWithStatusZeroWhenItIsClosed) {
    XTestServer server;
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
    // A step that fails leaves no program behind: one left running would hold the test's output open, and
    // the test would end only at its runner's time limit.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid <= 0) return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(pidfd, 0);

    // The window shows, and the launch's screen is drawn into it.
    std::vector<Window> shown;
    UIRenderedPicture screenshot;
    std::size_t lit = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && !windowTestWaitForExit(pidfd, std::chrono::milliseconds(50))) {
        shown = XTestShownWindows(display);
        if (shown.empty()) continue;
        screenshot = XTestWindowPicture(display, shown.front());
        lit = 0;
        for (std::size_t i = 0; i < screenshot.rgba.size(); i += 4)
            if (screenshot.rgba[i] > 16 || screenshot.rgba[i + 1] > 16 || screenshot.rgba[i + 2] > 16) ++lit;
        if (lit > 1000) break;
    }
    UISnapshotWritePNG(screenshot, "window");
    ASSERT_EQ(shown.size(), 1u) << "mirovo showed no window";
    EXPECT_GT(lit, 1000u) << "the window stayed blank";

    XTestCloseWindow(display, shown.front());
    ASSERT_TRUE(windowTestWaitForExit(pidfd, std::chrono::seconds(20))) << "mirovo did not end when its window closed";
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    reaper.pid = -1;
    ::close(pidfd);
    XCloseDisplay(display);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::filesystem::remove_all(home);
}

}  // namespace

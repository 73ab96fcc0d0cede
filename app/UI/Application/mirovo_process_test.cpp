#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/UI/Application/mirovo_test_executable.h"
#include "platform/foundation/property_list.h"
#include "tests/support/process_temporary_paths.h"

namespace {

// Whether the process has SIGTERM blocked on its main thread: it then waits for the signal to end
// through its termination steps.
bool blocksTermination(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigBlk:", 0) == 0) {
            unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return mask & (1ull << (SIGTERM - 1));
        }
    }
    return false;
}

// Waits up to the timeout for the process to exit; true when it did.
bool waitForExit(int pidfd, std::chrono::milliseconds timeout) {
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

TEST(MirovoProcess, StartsStaysUpAndEndsCleanlyOnSigterm) {
    std::string home = processTemporaryPath("mirovo-process-home").string();
    std::filesystem::remove_all(home);
    const std::string exe = mirovoTestExecutable();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl(exe.c_str(), exe.c_str(), "--home", home.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(pidfd, 0);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() < deadline) {
        if (waitForExit(pidfd, std::chrono::milliseconds(10))) break;
        ready = blocksTermination(pid);
    }
    ASSERT_TRUE(ready) << "mirovo did not start";
    EXPECT_FALSE(waitForExit(pidfd, std::chrono::milliseconds(50))) << "mirovo did not stay up";
    EXPECT_TRUE(std::filesystem::is_directory(home + "/Documents"));
    EXPECT_TRUE(std::filesystem::is_directory(home + "/Library/Caches"));

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(waitForExit(pidfd, std::chrono::seconds(20))) << "mirovo did not end on SIGTERM";
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(pidfd);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    Value defaults = readPropertyListFile(home + "/Library/Preferences/com.tessolan.mirovo.plist");
    EXPECT_EQ(defaults["versionValue"].stringValue(), "1");
    std::filesystem::remove_all(home);
}

}  // namespace

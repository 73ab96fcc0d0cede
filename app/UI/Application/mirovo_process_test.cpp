/*
 * Launches the mirovo executable as a child process and judges it from outside, by its exit
 * status, its output and the files it leaves. One test starts it on an emptied home, waits until
 * it has SIGTERM blocked, sends that signal and then reads the preferences written. The other
 * passes usage arguments through runMirovo and checks which stream carries the text. Both tests
 * remove their home directory first, so what is found there afterwards comes from the run.
 */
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
#include <vector>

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
            // The mask is hexadecimal with signal n at bit n - 1, so SIGTERM, 15 on Linux, is bit
            // 14 and a mask of 4000 gives true. Dropping 7 characters removes the label, and
            // stoull skips the blank space after it.
            unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return mask & (1ull << (SIGTERM - 1));
        }
    }
    // Also the answer when the status file cannot be opened, so the caller simply polls again.
    return false;
}

// Waits up to the timeout for the process to exit; true when it did.
bool waitForExit(int pidfd, std::chrono::milliseconds timeout) {
    // A pidfd turns readable when its process exits, so poll gives 1 then and 0 at the timeout.
    // Nothing is reaped here, which leaves the exit status for waitpid.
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
        // The wait doubles as the 10 ms pause between two looks at the mask. An early exit leaves
        // the loop with ready still false instead of using up the 20 seconds.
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

struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs mirovo with the arguments (its default home the one given), its standard output and error read to
// their end.
ProcessResult runMirovo(const std::vector<std::string>& arguments, const std::string& home) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const std::string exe = mirovoTestExecutable();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::setenv("MIROVO_HOME", home.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    // Both pipes are polled together: reading one to its end first could leave the child stuck on
    // writing to the other once that is full.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    // A program that starts in place of answering is ended at the deadline.
    while (open > 0 && ::poll(fds, 2, 5000) > 0) {
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[k].fd);
                // poll ignores entries with a negative descriptor, so a finished pipe no longer
                // wakes the loop.
                fds[k].fd = -1;
                --open;
            } else {
                (k == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    // A pipe is still open here when 5 seconds passed with no output and no end of file. The kill
    // keeps the waitpid below from waiting on a program that runs on.
    if (open > 0) ::kill(pid, SIGKILL);
    for (auto& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal, the kill above included, gives -1, which matches no expected
    // status in the cases below.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(MirovoProcess, HelpAndUnknownOptionsPrintTheUsageWithoutStarting) {
    std::string home = processTemporaryPath("mirovo-usage-home").string();
    std::filesystem::remove_all(home);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        bool onStandardOutput;
    };
    // The second case has help recognised after a complete option, and the last has an option
    // without its value, which counts as a usage error with status 2.
    const Case cases[] = {
        {{"--help"}, 0, true},
        {{"--home", home, "--help"}, 0, true},
        {{"--verbose"}, 2, false},
        {{"--home", home, "-x"}, 2, false},
        {{"--home"}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        ProcessResult result = runMirovo(c.arguments, home);
        EXPECT_EQ(result.status, c.status);
        const std::string& usage = c.onStandardOutput ? result.out : result.err;
        EXPECT_NE(usage.find("usage: mirovo"), std::string::npos) << result.out << result.err;
        EXPECT_NE(usage.find("--home"), std::string::npos);
        EXPECT_NE(usage.find("--headless"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(home)) << "a usage run made the home";
}

}  // namespace

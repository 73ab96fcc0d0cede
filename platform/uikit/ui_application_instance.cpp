#include "platform/uikit/ui_application_instance.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/dispatch/queue.h"

namespace {

// Both files lie in the home itself, beside the sandbox folders, where the user's files never go.
std::string lockPath(const std::string& home) { return home + "/.mirovo.lock"; }
std::string pipePath(const std::string& home) { return home + "/.mirovo.handover"; }

// Held open (and locked) for the process's life; close-on-exec, so that programs it starts do not keep
// the lock after it ends.
int lockFile = -1;
int handOverPipe = -1;

std::string errorText() { return std::strerror(errno); }

// A named pipe that is this user's own: anything else at its place (a file, a link, another user's pipe) is
// replaced.
bool isOwnPipe(const struct stat& status) { return S_ISFIFO(status.st_mode) && status.st_uid == ::getuid(); }

// The owner's end of the pipe, opened for reading and writing so that it never reads an end of file when a
// sender closes.
int openOwnerPipe(const std::string& path, std::string& message) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && !isOwnPipe(status)) ::unlink(path.c_str());
    if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
        message = "cannot make " + path + ": " + errorText();
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        message = "cannot open " + path + ": " + errorText();
        return -1;
    }
    if (::fstat(fd, &status) != 0 || !isOwnPipe(status)) {
        ::close(fd);
        message = path + " is not this user's pipe";
        return -1;
    }
    return fd;
}

// The sender's end: the owner may still be making its pipe when it already holds the lock.
int openSenderPipe(const std::string& path, std::string& message) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            struct stat status {};
            if (::fstat(fd, &status) == 0 && isOwnPipe(status)) return fd;
            ::close(fd);
            message = path + " is not this user's pipe";
            return -1;
        }
        if ((errno != ENOENT && errno != ENXIO) || std::chrono::steady_clock::now() >= deadline) {
            message = "cannot reach it through " + path + ": " + errorText();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// One hand-over is one line: each argument ends with a zero byte.
std::vector<std::string> decodeHandOver(const std::string& line) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end; (end = line.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(line.substr(start, end - start));
    return arguments;
}

}  // namespace

UIApplicationInstance::Claim UIApplicationInstance::claimHome(const std::string& home, const std::vector<std::string>& arguments,
                                                              std::string& message) {
    const std::string lock = lockPath(home);
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        message = "cannot open " + lock + ": " + errorText();
        return Claim::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFile = fd;
        handOverPipe = openOwnerPipe(pipePath(home), message);
        if (handOverPipe < 0) message = "later starts on this home cannot hand their URLs over: " + message;
        return Claim::Owner;
    }
    const int lockError = errno;
    ::close(fd);
    if (lockError != EWOULDBLOCK) {
        errno = lockError;
        message = "cannot lock " + lock + ": " + errorText();
        return Claim::Failed;
    }

    std::string line;
    for (const auto& argument : arguments) {
        if (argument.find('\n') != std::string::npos) {
            message = "mirovo already runs on " + home + "; an argument with a line break cannot be handed to it";
            return Claim::Failed;
        }
        line += argument;
        line.push_back('\0');
    }
    line.push_back('\n');
    if (line.size() > kMaximumHandOverBytes) {
        message = "mirovo already runs on " + home + "; the arguments are too long to hand to it";
        return Claim::Failed;
    }
    std::string reason;
    const int pipe = openSenderPipe(pipePath(home), reason);
    if (pipe < 0) {
        message = "mirovo already runs on " + home + " but " + reason;
        return Claim::Failed;
    }
    const ssize_t written = ::write(pipe, line.data(), line.size());
    const int writeError = errno;
    ::close(pipe);
    if (written != static_cast<ssize_t>(line.size())) {
        errno = writeError;
        message = "mirovo already runs on " + home + " but the hand-over failed: " + errorText();
        return Claim::Failed;
    }
    // The URL itself is not repeated: a sign-in's redirect carries its token.
    message = "mirovo already runs on " + home + "; " +
              (arguments.empty() ? "its window was asked to come forward" : "handed the URL to it");
    return Claim::HandedOver;
}

void UIApplicationInstance::receiveHandOvers(std::function<void(const std::vector<std::string>& arguments)> handler) {
    if (handOverPipe < 0 || !handler) return;
    // The reader takes no signals: the application waits for its termination signals on a thread of its
    // own, which a reader started before it would otherwise take by default and die of.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread([fd = handOverPipe, handler = std::move(handler)] {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return;
            pending.append(buffer, static_cast<std::size_t>(count));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                auto arguments = decodeHandOver(pending.substr(0, end));
                DispatchQueue::main()->async([handler, arguments = std::move(arguments)] { handler(arguments); });
            }
            // A sender writes whole lines; anything longer than one is not a hand-over.
            if (pending.size() > UIApplicationInstance::kMaximumHandOverBytes) pending.clear();
        }
    }).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

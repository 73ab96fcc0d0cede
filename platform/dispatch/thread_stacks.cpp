/*
 * Captures another thread's call stack by sending it a signal whose handler records the frames,
 * and turns such frames into text. The capturing thread and the handler share one static buffer, a
 * depth and a semaphore, so captures take turns under a mutex. The handler writes the depth before
 * it posts, and the caller reads the frames only after that post.
 */
#include "platform/dispatch/thread_stacks.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <semaphore.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

constexpr int kMaxFrames = 64;
// The handler's own frame and the signal's return trampoline come first in what it records.
constexpr int kHandlerFrames = 2;

// One capture at a time, into storage that outlives a thread that answers after its limit.
std::mutex captureMutex;
void* captured[kMaxFrames];
volatile sig_atomic_t capturedDepth = 0;
sem_t answered;

// A function and not a constant, because SIGRTMAX is known only at run time with glibc.
int stackSignal() { return SIGRTMAX - 3; }

void recordStack(int) {
    // The signal can land between a failed call and the interrupted code's look at errno, so the
    // handler must leave errno as it was.
    const int saved = errno;
    capturedDepth = backtrace(captured, kMaxFrames);
    sem_post(&answered);
    errno = saved;
}

void installHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        sem_init(&answered, 0, 0);
        // The first backtrace loads the unwinder, which allocates: done here, not in the handler.
        void* warm[1];
        backtrace(warm, 1);
        struct sigaction action = {};
        action.sa_handler = recordStack;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(stackSignal(), &action, nullptr);
    });
}

}  // namespace

std::vector<void*> threadStack(pthread_t thread, std::chrono::milliseconds limit) {
    installHandler();
    std::lock_guard lock(captureMutex);
    // Takes off posts left by threads that answered after an earlier capture had given up.
    while (sem_trywait(&answered) == 0) {
    }
    capturedDepth = 0;
    if (pthread_kill(thread, stackSignal()) != 0) return {};
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    // sem_timedwait needs an absolute time with tv_nsec below one second, hence the carry:
    // 900,000,000 ns plus 250 ms is 1,150,000,000, which becomes one more second and 150,000,000
    // ns.
    const auto nanoseconds = until.tv_nsec + std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
    until.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
    until.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    while (sem_timedwait(&answered, &until) != 0) {
        // Another signal only interrupts the wait. The deadline is absolute, so trying again does
        // not extend it.
        if (errno != EINTR) return {};
    }
    const int depth = capturedDepth;
    if (depth <= kHandlerFrames) return {};
    // With a depth of 12, entries 2 to 11 are returned, ten frames.
    return std::vector<void*>(captured + kHandlerFrames, captured + depth);
}

std::string describeStack(const std::vector<void*>& frames) {
    std::string text;
    char line[64];
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::snprintf(line, sizeof line, "  #%-2zu %p", i, frames[i]);
        text += line;
        Dl_info info{};
        if (dladdr(frames[i], &info) != 0) {
            if (info.dli_sname) {
                int status = 0;
                char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                text += " ";
                // Plain C names such as main do not demangle and are shown as they are.
                text += status == 0 && demangled ? demangled : info.dli_sname;
                std::free(demangled);
            }
            if (info.dli_fname) {
                // Measured from where the module is loaded, so it stays the same when the module
                // is loaded at another address.
                const auto offset = static_cast<const char*>(frames[i]) - static_cast<const char*>(info.dli_fbase);
                std::snprintf(line, sizeof line, "+0x%tx)", offset);
                text += " (";
                text += info.dli_fname;
                text += line;
            }
        }
        text += "\n";
    }
    return text;
}

/*
 * Polls the pool from a detached thread of its own, which still runs when all the workers are
 * held. When the pool reports starvation, the thread formats the counts and stacks, writes them to
 * standard error, and then aborts or ends. Mode and limit are atomics, so they can be changed
 * while it runs.
 */
#include "platform/dispatch/worker_watch.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "platform/dispatch/thread_stacks.h"
#include "platform/dispatch/worker_pool.h"

namespace {

WorkerWatchMode initialMode() {
    // Any other value, or none, falls through to the default of the build.
    const char* chosen = std::getenv("MIROVO_WORKER_WATCH");
    if (chosen && std::string_view(chosen) == "fail") return WorkerWatchMode::Fail;
    if (chosen && std::string_view(chosen) == "log") return WorkerWatchMode::LogOnce;
#if defined(__SANITIZE_ADDRESS__)
    return WorkerWatchMode::Fail;
#else
    return WorkerWatchMode::LogOnce;
#endif
}

std::atomic<WorkerWatchMode>& watchMode() {
    // The environment is read at first use; setWorkerWatchMode() triggers that read and then
    // overwrites it, so an explicit choice wins.
    static std::atomic<WorkerWatchMode> chosen{initialMode()};
    return chosen;
}

std::atomic<std::chrono::milliseconds::rep> limitMilliseconds{5000};

double inSeconds(WorkerPool::Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

std::string reportOf(const WorkerPool::Starvation& starved) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "dispatch: worker watch: all %zu workers of the shared pool have been on their blocks for %.1f s or more "
                  "while %zu blocks wait (the oldest for %.1f s)\n",
                  starved.workers.size(), inSeconds(std::chrono::milliseconds(limitMilliseconds.load())), starved.waiting,
                  inSeconds(starved.oldestWait));
    std::string text = line;
    for (std::size_t i = 0; i < starved.workers.size(); ++i) {
        const auto& worker = starved.workers[i];
        std::snprintf(line, sizeof line, "worker %zu of %zu (thread %d), on its block for %.1f s:\n", i + 1,
                      starved.workers.size(), static_cast<int>(worker.thread), inSeconds(worker.onItsBlock));
        text += line;
        text += worker.stack.empty() ? "  (its stack did not come)\n" : describeStack(worker.stack);
    }
    return text;
}

void watchWorkers(WorkerPool& pool) {
    pthread_setname_np(pthread_self(), "dispatch-watch");
    for (;;) {
        // Read anew each round, so a changed limit takes effect after the current sleep.
        const std::chrono::milliseconds limit(limitMilliseconds.load());
        // A tenth of the limit, kept between 20 and 500 ms: 5000 ms gives 500, 300 ms gives 30,
        // and 100 ms gives 20.
        std::this_thread::sleep_for(std::clamp(limit / 10, std::chrono::milliseconds(20), std::chrono::milliseconds(500)));
        const auto starved = pool.starvation(limit);
        if (!starved) continue;
        const std::string report = reportOf(*starved);
        std::fwrite(report.data(), 1, report.size(), stderr);
        // abort() need not flush streams, so the report is pushed out first.
        std::fflush(stderr);
        if (watchMode() == WorkerWatchMode::Fail) std::abort();
        // Ends the watch thread, so a later stall is not reported.
        return;
    }
}

}  // namespace

void setWorkerWatchMode(WorkerWatchMode chosen) { watchMode() = chosen; }

WorkerWatchMode workerWatchMode() { return watchMode(); }

void setWorkerWatchLimit(std::chrono::milliseconds limit) { limitMilliseconds = limit.count(); }

// The thread keeps a reference to the pool and has no way to be stopped, so the pool must live as
// long as the process.
void startWorkerWatch(WorkerPool& pool) { std::thread([&pool] { watchWorkers(pool); }).detach(); }

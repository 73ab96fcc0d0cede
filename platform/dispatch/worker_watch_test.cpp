#include "platform/dispatch/worker_watch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <future>
#include <string>
#include <thread>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/test_support.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kWatchLimit = 300ms;

// More blocks than the pool has workers, each holding its worker on a wait the pool does not know of
// (as a block waiting on a peer does), until the gate opens.
void holdEveryWorker(const std::shared_future<void>& gate) {
    const unsigned blocks = std::thread::hardware_concurrency() * 2 + 4;
    for (unsigned i = 0; i < blocks; ++i) DispatchQueue::global()->async([gate] { gate.wait(); });
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Exit codes of the child that holds the pool twice.
enum HoldResult { LoggedOnce = 0, NotLogged = 1, PoolStuck = 2, LoggedAgain = 3 };

bool releaseAndRunABlock(std::promise<void>& gate) {
    gate.set_value();
    auto ran = DispatchSemaphore::create();
    DispatchQueue::global()->async([ran] { ran->signal(); });
    return waitFor(ran);
}

// In a child, its standard error in a file: the pool held until the report comes, released, then held
// again for several limits and released.
int holdTwiceAndRelease() {
    const std::string log = testing::TempDir() + "worker-watch-" + std::to_string(::getpid()) + ".log";
    if (!std::freopen(log.c_str(), "w+", stderr)) return NotLogged;
    const auto reports = [&] {
        std::ifstream in(log);
        return countOf(std::string(std::istreambuf_iterator<char>(in), {}), "dispatch: worker watch:");
    };
    setWorkerWatchMode(WorkerWatchMode::LogOnce);
    setWorkerWatchLimit(kWatchLimit);
    std::promise<void> first;
    holdEveryWorker(first.get_future().share());
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (reports() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    if (reports() == 0) return NotLogged;
    if (!releaseAndRunABlock(first)) return PoolStuck;
    std::promise<void> second;
    holdEveryWorker(second.get_future().share());
    // A report that is not to come can only be waited for.
    std::this_thread::sleep_for(kWatchLimit * 4);
    if (!releaseAndRunABlock(second)) return PoolStuck;
    return reports() == 1 ? LoggedOnce : LoggedAgain;
}

}  // namespace

TEST(DispatchWorkerWatch, FailsAProcessWhosePoolIsHeldWithEveryWorkersStack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            setWorkerWatchMode(WorkerWatchMode::Fail);
            setWorkerWatchLimit(kWatchLimit);
            std::promise<void> never;
            holdEveryWorker(never.get_future().share());
            std::this_thread::sleep_for(kDeadline);
        },
        testing::AllOf(testing::ContainsRegex("dispatch: worker watch: all [0-9]+ workers of the shared pool have been on their "
                                              "blocks for 0.3 s or more while [0-9]+ blocks wait"),
                       testing::ContainsRegex("worker 1 of [0-9]+ \\(thread [0-9]+\\), on its block for [0-9.]+ s:\n  #0 "),
                       testing::Not(testing::HasSubstr("its stack did not come"))));
}

TEST(DispatchWorkerWatch, LogsTheFirstHoldOnceAndThePoolGoesOnAfterIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(holdTwiceAndRelease()), testing::ExitedWithCode(LoggedOnce), "");
}

TEST(DispatchWorkerWatch, StaysQuietWhileBlocksKeepStarting) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setWorkerWatchMode(WorkerWatchMode::Fail);
            setWorkerWatchLimit(kWatchLimit);
            // Every worker busy for four limits, but with blocks far shorter than the limit.
            const auto until = std::chrono::steady_clock::now() + kWatchLimit * 4;
            while (std::chrono::steady_clock::now() < until) {
                for (unsigned i = 0; i < std::thread::hardware_concurrency() * 2; ++i)
                    DispatchQueue::global()->async([] { std::this_thread::sleep_for(20ms); });
                std::this_thread::sleep_for(50ms);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("dispatch: worker watch:")));
}

// The main of every test executable. The tests run servers and loopback peers in their own process, and a
// client that leaves mid-answer must end only that connection: the signal is ignored before any thread
// starts, as the program does. After the tests the process's dispatch work ends, so that no block a test
// left behind runs on a worker while the static objects are destroyed. A pool whose workers are all held
// fails the test run (the worker watch).

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "platform/dispatch/process_end.h"
#include "platform/dispatch/worker_watch.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    setWorkerWatchMode(WorkerWatchMode::Fail);
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // A test that left a block waiting at the end fails the run.
    dispatchFinishProcessWork(std::chrono::seconds(10), 1);
    return status;
}

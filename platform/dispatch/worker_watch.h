#pragma once

// A watch over the shared workers: when every worker has been on its block for 5 s while blocks wait
// for one, it writes a report to standard error whose first line starts with "dispatch: worker watch:",
// followed by every worker's stack. Reporting logs the first such stall of the process and goes on;
// failing writes the report and aborts, so that a test or a run under test fails on it. The test
// executables and the sanitizer build fail; the environment variable MIROVO_WORKER_WATCH chooses
// otherwise ("fail" or "log").

#include <chrono>

class WorkerPool;

enum class WorkerWatchMode { LogOnce, Fail };

void setWorkerWatchMode(WorkerWatchMode mode);
WorkerWatchMode workerWatchMode();
// How long every worker must be held (5 s; tests shorten it).
void setWorkerWatchLimit(std::chrono::milliseconds limit);

// Started once, with the pool.
void startWorkerWatch(WorkerPool& pool);

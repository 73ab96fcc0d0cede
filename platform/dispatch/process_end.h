#pragma once

// The end of the process's dispatch work, for the end of main once its watchers, servers and timers
// are stopped and before its static objects are destroyed: no delayed block or timer fires any more,
// no worker starts a block (those queued, and those submitted later, are kept unrun; a sync waits for
// none of them), and the call returns once the blocks running on the workers have finished (on the
// main thread the main queue's blocks run meanwhile, as a worker may wait for one), so that nothing
// runs on a worker while the process's objects go. False, with a line on standard error, when blocks
// still ran at the limit (those run on). The limit holds whatever the blocks do: when a main-queue
// block run meanwhile still waits at the limit, the process ends there with `heldStatus`, after a line
// on standard error.

#include <chrono>

bool dispatchFinishProcessWork(std::chrono::milliseconds limit, int heldStatus);

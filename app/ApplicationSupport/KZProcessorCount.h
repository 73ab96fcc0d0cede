#pragma once

// The number of processors, at least 1; the first successful read is kept for the process.
int KZGetCPUCoreCount();
// An operation-queue width for a concurrency mode: mode times the processors for modes 1 to 4,
// -1 (the queue's own default) for mode -1, 1 for any other mode.
int KZMaximumConcurrentOperationCountForMode(int mode);

/*
 * Counts the processors and scales queue widths by them: mode 3 on four processors gives 12.
 */
#include "app/ApplicationSupport/KZProcessorCount.h"

#include <unistd.h>

#include <atomic>

namespace {
std::atomic<int> cachedCount{-1};
}

int KZGetCPUCoreCount() {
    int cached = cachedCount;
    if (cached > 0) return cached;
    long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // The fallback is not cached, so a later call asks the system again.
    if (count < 1) return 1;
    cachedCount = static_cast<int>(count);
    return static_cast<int>(count);
}

int KZMaximumConcurrentOperationCountForMode(int mode) {
    if (mode >= 1 && mode <= 4) return mode * KZGetCPUCoreCount();
    if (mode == -1) return -1;
    return 1;
}

/*
 * Tells the main thread from others by comparing kernel thread ids.
 */
#include "app/ApplicationSupport/KZMainThread.h"

#include <unistd.h>

#include <atomic>

namespace {
std::atomic<pid_t> mainThreadId{0};
}

void KZStoreMainThreadInfo() {
    mainThreadId = ::gettid();
}

bool KZOnMainThread() {
    pid_t id = mainThreadId;
    // Until an id has been recorded it is 0, and the answer is false on every thread.
    return id != 0 && id == ::gettid();
}

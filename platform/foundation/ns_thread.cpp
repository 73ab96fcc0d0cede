#include "platform/foundation/ns_thread.h"

#include <pthread.h>

#include <thread>

#include "platform/dispatch/queue.h"

namespace {
thread_local std::shared_ptr<NSThread> current;
}

std::shared_ptr<NSThread> NSThread::detachNewThreadWithBlock(std::function<void()> block, std::string name) {
    auto thread = std::make_shared<NSThread>(std::move(name));
    std::thread([thread, block = std::move(block)] {
        current = thread;
        if (!thread->name().empty()) pthread_setname_np(pthread_self(), thread->name().substr(0, 15).c_str());
        block();
        thread->finished_ = true;
        current.reset();
    }).detach();
    return thread;
}

std::shared_ptr<NSThread> NSThread::currentThread() {
    if (!current) current = std::make_shared<NSThread>(isMainThread() ? "main" : "");
    return current;
}

bool NSThread::isMainThread() {
    return DispatchQueue::isMainThread();
}

/*
 * Turns write events on a folder into delegate calls on the event queue. startMonitoring() creates
 * and resumes one file system source, and stopMonitoring(), which the destructor also calls, takes
 * it away and cancels it. Whether a source is held is the whole monitoring state, guarded by the
 * mutex.
 */
#include "app/AssetLibrary/KZDirectoryMonitor.h"

KZDirectoryMonitor::KZDirectoryMonitor(NSURL directoryURL, DispatchQueuePtr eventQueue,
                                       std::weak_ptr<KZDirectoryMonitorDelegate> delegate)
    : directoryURL_(std::move(directoryURL)), eventQueue_(std::move(eventQueue)), delegate_(std::move(delegate)) {}

KZDirectoryMonitor::~KZDirectoryMonitor() {
    stopMonitoring();
}

bool KZDirectoryMonitor::startMonitoring() {
    std::lock_guard lock(mutex_);
    if (dispatchSource_) return true;
    auto source = DispatchFileSystemSource::create(directoryURL_.path(), DispatchFileSystemSource::Write, eventQueue_);
    if (!source) return false;
    // The handler holds weak references only, so a running source keeps neither monitor nor
    // delegate alive. The monitor must be owned by a shared_ptr, or this reference is empty and no
    // event is delivered.
    std::weak_ptr<KZDirectoryMonitor> weakSelf = weak_from_this();
    std::weak_ptr<KZDirectoryMonitorDelegate> weakDelegate = delegate_;
    const NSURL url = directoryURL_;
    // Every reported write reaches the delegate; coalescing is the delegate's business.
    source->setEventHandler([weakSelf, weakDelegate, url](unsigned long) {
        auto self = weakSelf.lock();
        auto delegate = weakDelegate.lock();
        if (self && delegate) delegate->directoryMonitor(self, url);
    });
    source->resume();
    dispatchSource_ = std::move(source);
    return true;
}

void KZDirectoryMonitor::stopMonitoring() {
    DispatchFileSystemSourcePtr source;
    {
        std::lock_guard lock(mutex_);
        // Moving the source out under the lock lets only one caller cancel it, and the cancelling
        // happens after the lock is released.
        source = std::move(dispatchSource_);
    }
    if (source) source->cancel();
}

bool KZDirectoryMonitor::isMonitoring() const {
    std::lock_guard lock(mutex_);
    return dispatchSource_ != nullptr;
}

#pragma once

// Watches one folder and tells its delegate, on the event queue, each time the folder is
// written to (an entry created, deleted or moved, or a file in it rewritten).

#include <memory>
#include <mutex>

#include "platform/dispatch/file_system_source.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_url.h"

class KZDirectoryMonitor;

class KZDirectoryMonitorDelegate {
public:
    virtual ~KZDirectoryMonitorDelegate() = default;
    virtual void directoryMonitor(const std::shared_ptr<KZDirectoryMonitor>& monitor, const NSURL& directoryURL) = 0;
};

class KZDirectoryMonitor : public std::enable_shared_from_this<KZDirectoryMonitor> {
public:
    // Keeps the three values; monitoring starts with startMonitoring().
    KZDirectoryMonitor(NSURL directoryURL, DispatchQueuePtr eventQueue, std::weak_ptr<KZDirectoryMonitorDelegate> delegate);
    ~KZDirectoryMonitor();
    KZDirectoryMonitor(const KZDirectoryMonitor&) = delete;
    KZDirectoryMonitor& operator=(const KZDirectoryMonitor&) = delete;

    // True when monitoring runs (also when it already ran); false when the folder cannot be watched.
    bool startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const;

    const NSURL& directoryURL() const { return directoryURL_; }
    const DispatchQueuePtr& eventQueue() const { return eventQueue_; }
    std::shared_ptr<KZDirectoryMonitorDelegate> delegate() const { return delegate_.lock(); }

private:
    const NSURL directoryURL_;
    const DispatchQueuePtr eventQueue_;
    const std::weak_ptr<KZDirectoryMonitorDelegate> delegate_;
    mutable std::mutex mutex_;
    DispatchFileSystemSourcePtr dispatchSource_;
};

using KZDirectoryMonitorPtr = std::shared_ptr<KZDirectoryMonitor>;

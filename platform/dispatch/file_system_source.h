#pragma once

// A source that runs an event handler on a queue when a watched folder or file changes, over
// inotify. It starts suspended, like the other sources.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/read_source.h"

class DispatchFileSystemSource : public std::enable_shared_from_this<DispatchFileSystemSource> {
    class Token {
        friend class DispatchFileSystemSource;
        Token() = default;
    };

public:
    // Event bits of the mask and of the handler's argument.
    enum Event : unsigned long {
        // The item was deleted.
        Delete = 0x1,
        // A folder: an entry was created, deleted, moved in or out, or a file in it was closed
        // after writing. A file: its contents were written.
        Write = 0x2,
        // Metadata changed.
        Attrib = 0x8,
        // The item was renamed or moved.
        Rename = 0x20,
        // The file system holding the item went away.
        Revoke = 0x40,
    };

    // Null when the path cannot be watched (missing, unreadable, no inotify) or the mask is empty.
    static std::shared_ptr<DispatchFileSystemSource> create(const std::string& path, unsigned long mask,
                                                            DispatchQueuePtr queue);
    DispatchFileSystemSource(Token, int inotifyFd, unsigned long mask, DispatchQueuePtr queue);
    ~DispatchFileSystemSource();
    DispatchFileSystemSource(const DispatchFileSystemSource&) = delete;
    DispatchFileSystemSource& operator=(const DispatchFileSystemSource&) = delete;

    // Called on the queue with the masked events read together, never with 0.
    void setEventHandler(std::function<void(unsigned long events)> handler);
    // Runs once on the queue after cancel().
    void setCancelHandler(std::function<void()> handler);
    // Counted; a new source needs one resume().
    void resume();
    void suspend();
    // After cancel() returns no event handler runs or starts and the item is no longer watched;
    // called from inside the handler, the handler itself finishes after the return. Dropping the
    // last reference also stops the source.
    void cancel();
    bool isCancelled() const;
    unsigned long mask() const { return mask_; }

private:
    void readEvents();

    const unsigned long mask_;
    const DispatchQueuePtr queue_;
    mutable std::mutex mutex_;
    int fd_;
    DispatchReadSourcePtr reader_;
    std::function<void(unsigned long)> handler_;
    std::function<void()> cancelHandler_;
    bool cancelled_ = false;
};

using DispatchFileSystemSourcePtr = std::shared_ptr<DispatchFileSystemSource>;

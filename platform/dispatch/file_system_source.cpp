/*
 * Translates between the source's event bits and inotify's, and delivers changes of one watched
 * path to a handler on a queue. create() opens an inotify descriptor and wraps it in a read
 * source; when that fires, readEvents() drains the descriptor, merges what it finds into one set
 * of bits and calls the handler. One mutex guards the descriptor, the reader and the handlers, and
 * cancel() takes them apart in a fixed order.
 */
#include "platform/dispatch/file_system_source.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// Returns 0 when the mask holds none of the known bits, which create() treats as nothing to watch.
std::uint32_t inotifyMaskFor(unsigned long mask, bool isDirectory) {
    std::uint32_t watched = 0;
    if (mask & DispatchFileSystemSource::Delete) watched |= IN_DELETE_SELF;
    if (mask & DispatchFileSystemSource::Write) {
        // A folder counts as written when its entries change or a file in it is rewritten in
        // place (a copy onto an existing name changes no entry).
        watched |= isDirectory ? (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE)
                               : (IN_MODIFY | IN_CLOSE_WRITE);
    }
    if (mask & DispatchFileSystemSource::Attrib) watched |= IN_ATTRIB;
    if (mask & DispatchFileSystemSource::Rename) watched |= IN_MOVE_SELF;
    if (mask & DispatchFileSystemSource::Revoke) watched |= IN_UNMOUNT;
    return watched;
}

// Several inotify bits fold into Write. Bits that inotify sends unasked, such as IN_IGNORED after
// a watch ends, map to nothing.
unsigned long eventsOf(std::uint32_t inotifyMask) {
    unsigned long events = 0;
    if (inotifyMask & IN_DELETE_SELF) events |= DispatchFileSystemSource::Delete;
    if (inotifyMask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY))
        events |= DispatchFileSystemSource::Write;
    if (inotifyMask & IN_ATTRIB) events |= DispatchFileSystemSource::Attrib;
    if (inotifyMask & IN_MOVE_SELF) events |= DispatchFileSystemSource::Rename;
    if (inotifyMask & IN_UNMOUNT) events |= DispatchFileSystemSource::Revoke;
    return events;
}

}  // namespace

std::shared_ptr<DispatchFileSystemSource> DispatchFileSystemSource::create(const std::string& path,
                                                                           unsigned long mask,
                                                                           DispatchQueuePtr queue) {
    if (!queue || path.empty()) return nullptr;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return nullptr;
    const std::uint32_t watched = inotifyMaskFor(mask, S_ISDIR(info.st_mode));
    if (watched == 0) return nullptr;
    // Watching needs read access, as opening the item for events would.
    if (access(path.c_str(), R_OK) != 0) return nullptr;
    // Non-blocking is required: readEvents() reads until nothing is left, and a blocking
    // descriptor would hang there with the mutex held.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    if (inotify_add_watch(fd, path.c_str(), watched) < 0) {
        close(fd);
        return nullptr;
    }
    auto source = std::make_shared<DispatchFileSystemSource>(Token{}, fd, mask, std::move(queue));
    // The source owns the reader, which holds this handler. A strong reference here would form a
    // cycle, and dropping the last outside reference would never reach the destructor.
    std::weak_ptr<DispatchFileSystemSource> weak = source;
    source->reader_->setEventHandler([weak] {
        if (auto self = weak.lock()) self->readEvents();
    });
    return source;
}

// The reader is created from the member queue_, since the parameter has been moved from by then.
// This relies on queue_ being declared before reader_.
DispatchFileSystemSource::DispatchFileSystemSource(Token, int inotifyFd, unsigned long mask, DispatchQueuePtr queue)
    : mask_(mask), queue_(std::move(queue)), fd_(inotifyFd), reader_(DispatchReadSource::create(inotifyFd, queue_)) {}

DispatchFileSystemSource::~DispatchFileSystemSource() {
    cancel();
}

void DispatchFileSystemSource::setEventHandler(std::function<void(unsigned long events)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void DispatchFileSystemSource::setCancelHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    cancelHandler_ = std::move(handler);
}

void DispatchFileSystemSource::resume() {
    // After cancel() the reader is gone, so resume() and suspend() do nothing.
    std::lock_guard lock(mutex_);
    if (reader_) reader_->resume();
}

void DispatchFileSystemSource::suspend() {
    std::lock_guard lock(mutex_);
    if (reader_) reader_->suspend();
}

// The first caller sets the flag and moves the reader and cancel handler out under the lock; later
// calls return at once, so the cancel handler is queued at most once.
void DispatchFileSystemSource::cancel() {
    DispatchReadSourcePtr reader;
    std::function<void()> cancelHandler;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        reader = std::move(reader_);
        cancelHandler = std::move(cancelHandler_);
        handler_ = nullptr;
    }
    // Called without the lock, because the reader's handler takes the same mutex in readEvents()
    // and waiting for it here would deadlock. The descriptor is closed only afterwards, so the
    // reader never watches a number that the system may have reused.
    if (reader) reader->cancel();
    {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    if (cancelHandler) queue_->async(std::move(cancelHandler));
}

bool DispatchFileSystemSource::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void DispatchFileSystemSource::readEvents() {
    unsigned long events = 0;
    std::function<void(unsigned long)> handler;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || fd_ < 0) return;
        // The alignment lets the bytes be read as inotify_event, and the size holds at least one
        // event with the longest file name.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = read(fd_, buffer, sizeof buffer);
            if (length <= 0) break;
            // Events vary in length: a header is followed by len bytes of padded name. With a
            // 16-byte header and len 16, the next event starts 32 bytes on.
            for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                events |= eventsOf(event->mask);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        // Creating and closing a new file in a watched folder can put IN_CREATE and IN_CLOSE_WRITE
        // in one batch; both become Write, so the handler gets a single call with 0x2.
        events &= mask_;
        handler = handler_;
    }
    // Runs on a copy with the lock released, so the handler may itself call cancel() or
    // setEventHandler().
    if (events != 0 && handler) handler(events);
}

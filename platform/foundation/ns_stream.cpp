/*
 * Implements the shared stream state machine and the concrete streams over memory and files. A
 * subclass's open, read or write changes the status and posts an event, and postEvent queues a
 * block on the scheduled run loop, which calls the delegate in a later pass. Events are chained: a
 * successful read or write usually posts the next one, so a delegate that neither reads nor writes
 * in its handler is not called again for the same bytes or space. Status, error, delegate and run
 * loop are guarded by streamMutex_, which is not recursive, so it must be released before calling
 * a method that takes it. An unscheduled stream posts nothing, so schedule it before open to
 * receive the first event.
 */
#include "platform/foundation/ns_stream.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/foundation/ns_run_loop.h"

namespace {

class DataInputStream : public NSInputStream {
public:
    explicit DataInputStream(NSData data) : data_(std::move(data)) {}

    void open() override {
        NSStream::open();
        // Empty data goes straight to the end, so the first read returns 0 and the end event is
        // posted here instead of by read.
        if (data_.empty()) setStreamStatus(NSStreamStatusAtEnd);
        postEvent(data_.empty() ? NSStreamEventEndEncountered : NSStreamEventHasBytesAvailable);
    }
    // Reaching the last byte moves the status to at-end in the same call. With 10 bytes and reads
    // of 4, the calls return 4, 4 and 2; the third posts the end event, and a fourth returns 0
    // without posting.
    long read(std::uint8_t* buffer, std::size_t length) override {
        NSStreamStatus status = streamStatus();
        if (status == NSStreamStatusAtEnd) return 0;
        if (status != NSStreamStatusOpen) return -1;
        std::size_t n = std::min(length, data_.size() - offset_);
        std::memcpy(buffer, data_.data() + offset_, n);
        offset_ += n;
        if (offset_ == data_.size()) {
            setStreamStatus(NSStreamStatusAtEnd);
            postEvent(NSStreamEventEndEncountered);
        } else {
            postEvent(NSStreamEventHasBytesAvailable);
        }
        return static_cast<long>(n);
    }
    bool hasBytesAvailable() const override { return streamStatus() == NSStreamStatusOpen && offset_ < data_.size(); }

private:
    NSData data_;
    std::size_t offset_ = 0;
};

class FileInputStream : public NSInputStream {
public:
    explicit FileInputStream(std::string path) : path_(std::move(path)) {}
    ~FileInputStream() override {
        if (file_) std::fclose(file_);
    }

    void open() override {
        file_ = std::fopen(path_.c_str(), "rb");
        if (!file_) {
            // The base open is skipped on failure, so the status goes directly to error and never
            // passes through open.
            failWithError(posixError(errno, path_));
            return;
        }
        // Applies an offset set through the property before the file was open.
        if (startOffset_ > 0) std::fseek(file_, static_cast<long>(startOffset_), SEEK_SET);
        NSStream::open();
        postEvent(NSStreamEventHasBytesAvailable);
    }
    void close() override {
        if (file_) std::fclose(file_);
        // Cleared so that the destructor or a second close does not close the same handle again.
        file_ = nullptr;
        NSStream::close();
    }
    long read(std::uint8_t* buffer, std::size_t length) override {
        NSStreamStatus status = streamStatus();
        if (status == NSStreamStatusAtEnd) return 0;
        if (status != NSStreamStatusOpen || !file_) return -1;
        std::size_t n = std::fread(buffer, 1, length, file_);
        // An error counts only when no bytes came; bytes read before it are still returned to the
        // caller.
        if (n == 0 && std::ferror(file_)) {
            failWithError(posixError(EIO, path_));
            return -1;
        }
        // The C library sets its end flag only when a read tries to pass the end. An 8-byte file
        // read 4 bytes at a time gives two full reads with a bytes-available event each, then a
        // third read that returns 0 and posts the end. A reader must therefore accept 0 after
        // being told bytes are available.
        if (n < length && std::feof(file_)) {
            setStreamStatus(NSStreamStatusAtEnd);
            postEvent(NSStreamEventEndEncountered);
        } else {
            postEvent(NSStreamEventHasBytesAvailable);
        }
        return static_cast<long>(n);
    }
    bool hasBytesAvailable() const override { return streamStatus() == NSStreamStatusOpen; }

    Value propertyForKey(const std::string& key) const override {
        if (key == NSStreamFileCurrentOffsetKey) {
            // Before open, and after close, there is no handle to ask, so the stored start offset
            // is reported.
            return file_ ? Value(static_cast<long long>(std::ftell(file_))) : Value(static_cast<long long>(startOffset_));
        }
        return NSInputStream::propertyForKey(key);
    }
    // Works before and after open: the offset is always stored, and an open file is moved at once.
    // Other keys, values that are not numbers and negative offsets are refused.
    bool setPropertyForKey(const Value& value, const std::string& key) override {
        if (key != NSStreamFileCurrentOffsetKey || !value.isNumber() || value.integerValue() < 0) return false;
        startOffset_ = static_cast<std::uint64_t>(value.integerValue());
        if (file_) return std::fseek(file_, static_cast<long>(startOffset_), SEEK_SET) == 0;
        return true;
    }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::uint64_t startOffset_ = 0;
};

class MemoryOutputStream : public NSOutputStream {
public:
    explicit MemoryOutputStream(std::size_t capacity) : capacity_(capacity) {}

    void open() override {
        NSStream::open();
        postEvent(NSStreamEventHasSpaceAvailable);
    }
    // Takes what fits. With a capacity of 8 and 6 bytes held, a write of 4 takes 2 and posts no
    // event, as the buffer is now full; the next write returns 0, not -1, because the stream is
    // still open.
    long write(const std::uint8_t* buffer, std::size_t length) override {
        if (streamStatus() != NSStreamStatusOpen) return -1;
        std::size_t n = std::min(length, capacity_ - data_.size());
        data_.insert(data_.end(), buffer, buffer + n);
        if (data_.size() < capacity_) postEvent(NSStreamEventHasSpaceAvailable);
        return static_cast<long>(n);
    }
    bool hasSpaceAvailable() const override { return streamStatus() == NSStreamStatusOpen && data_.size() < capacity_; }
    Value propertyForKey(const std::string& key) const override {
        if (key == NSStreamDataWrittenToMemoryStreamKey) return Value(data_);
        return NSOutputStream::propertyForKey(key);
    }

private:
    std::size_t capacity_;
    NSData data_;
};

class FileOutputStream : public NSOutputStream {
public:
    FileOutputStream(std::string path, bool append) : path_(std::move(path)), append_(append) {}
    ~FileOutputStream() override {
        if (file_) std::fclose(file_);
    }

    void open() override {
        // Append mode keeps the existing contents and writes after them; the other mode empties
        // the file on opening.
        file_ = std::fopen(path_.c_str(), append_ ? "ab" : "wb");
        if (!file_) {
            failWithError(posixError(errno, path_));
            return;
        }
        NSStream::open();
        postEvent(NSStreamEventHasSpaceAvailable);
    }
    void close() override {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        NSStream::close();
    }
    long write(const std::uint8_t* buffer, std::size_t length) override {
        if (streamStatus() != NSStreamStatusOpen || !file_) return -1;
        std::size_t n = std::fwrite(buffer, 1, length, file_);
        // A short write puts the stream in the error state even though the bytes taken are still
        // reported, so the caller sees the failure as -1 on its next write. EIO stands in when
        // errno was left at zero.
        if (n < length) {
            failWithError(posixError(errno ? errno : EIO, path_));
            return n > 0 ? static_cast<long>(n) : -1;
        }
        postEvent(NSStreamEventHasSpaceAvailable);
        return static_cast<long>(n);
    }
    bool hasSpaceAvailable() const override { return streamStatus() == NSStreamStatusOpen; }
    Value propertyForKey(const std::string& key) const override {
        if (key == NSStreamFileCurrentOffsetKey && file_) return Value(static_cast<long long>(std::ftell(file_)));
        return NSOutputStream::propertyForKey(key);
    }

private:
    std::string path_;
    bool append_;
    std::FILE* file_ = nullptr;
};

}  // namespace

// Balances the addInputSource made when scheduling; otherwise the loop would go on counting a
// source that no longer exists. The loop is held by plain pointer, so it must outlive the
// scheduling.
NSStream::~NSStream() {
    if (runLoop_) runLoop_->removeInputSource();
}

void NSStream::open() {
    std::lock_guard lock(streamMutex_);
    // Only a stream that was never opened becomes open; a closed or failed one keeps its status.
    if (status_ == NSStreamStatusNotOpen) status_ = NSStreamStatusOpen;
}

void NSStream::close() {
    std::lock_guard lock(streamMutex_);
    // An error outlasts close, so it can still be seen in the status afterwards.
    if (status_ != NSStreamStatusError) status_ = NSStreamStatusClosed;
}

NSStreamStatus NSStream::streamStatus() const {
    std::lock_guard lock(streamMutex_);
    return status_;
}

NSErrorPtr NSStream::streamError() const {
    std::lock_guard lock(streamMutex_);
    return error_;
}

NSStreamDelegate* NSStream::delegate() {
    std::lock_guard lock(streamMutex_);
    if (hasDelegate_) {
        if (auto d = delegate_.lock()) return d.get();
    }
    return this;
}

void NSStream::setDelegate(const std::shared_ptr<NSStreamDelegate>& delegate) {
    std::lock_guard lock(streamMutex_);
    delegate_ = delegate;
    // Remembered apart from the weak pointer, so that a delegate that has since been destroyed can
    // be told from none having been set.
    hasDelegate_ = delegate != nullptr;
}

void NSStream::scheduleInRunLoop(NSRunLoop& runLoop, const std::string&) {
    std::lock_guard lock(streamMutex_);
    // Keeps the source count at one per stream: scheduling twice on the same loop adds nothing,
    // and moving to another loop first takes the stream off the old one. The mode is ignored.
    if (runLoop_ == &runLoop) return;
    if (runLoop_) runLoop_->removeInputSource();
    runLoop_ = &runLoop;
    runLoop.addInputSource();
}

void NSStream::removeFromRunLoop(NSRunLoop& runLoop, const std::string&) {
    std::lock_guard lock(streamMutex_);
    if (runLoop_ != &runLoop) return;
    runLoop.removeInputSource();
    runLoop_ = nullptr;
}

Value NSStream::propertyForKey(const std::string&) const {
    return Value();
}

bool NSStream::setPropertyForKey(const Value&, const std::string&) {
    return false;
}

void NSStream::setStreamStatus(NSStreamStatus status) {
    std::lock_guard lock(streamMutex_);
    status_ = status;
}

void NSStream::failWithError(const NSErrorPtr& error) {
    {
        std::lock_guard lock(streamMutex_);
        status_ = NSStreamStatusError;
        error_ = error;
    }
    // Posted after the lock's scope ends, because postEvent takes the same mutex and would
    // deadlock inside it.
    postEvent(NSStreamEventErrorOccurred);
}

void NSStream::postEvent(NSStreamEvent event) {
    NSRunLoop* loop;
    {
        std::lock_guard lock(streamMutex_);
        loop = runLoop_;
    }
    if (!loop) return;
    // The queued block must not keep the stream alive, so an event for a stream destroyed in the
    // meantime is dropped. shared_from_this requires the stream to be owned by a shared_ptr, as
    // the factory functions below ensure.
    std::weak_ptr<NSStream> weak = std::static_pointer_cast<NSStream>(shared_from_this());
    loop->performBlock([weak, event] {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<NSStreamDelegate> other;
        {
            std::lock_guard lock(self->streamMutex_);
            // Checked again at delivery: events still queued when the stream is removed from its
            // loop are discarded.
            if (!self->runLoop_) return;
            if (self->hasDelegate_) {
                other = self->delegate_.lock();
                // A delegate that was set but has been destroyed loses the event; it does not fall
                // back to the stream itself.
                if (!other) return;
            }
        }
        (other ? *other : static_cast<NSStreamDelegate&>(*self)).streamHandleEvent(*self, event);
    });
}

std::shared_ptr<NSInputStream> NSInputStream::inputStreamWithData(NSData data) {
    return std::make_shared<DataInputStream>(std::move(data));
}

std::shared_ptr<NSInputStream> NSInputStream::inputStreamWithFileAtPath(const std::string& path) {
    return std::make_shared<FileInputStream>(path);
}

std::shared_ptr<NSOutputStream> NSOutputStream::outputStreamToMemory() {
    // The largest size serves as "no limit", so the same class covers both the growing and the
    // fixed buffer.
    return std::make_shared<MemoryOutputStream>(std::numeric_limits<std::size_t>::max());
}

std::shared_ptr<NSOutputStream> NSOutputStream::outputStreamToBuffer(std::size_t capacity) {
    return std::make_shared<MemoryOutputStream>(capacity);
}

std::shared_ptr<NSOutputStream> NSOutputStream::outputStreamToFileAtPath(const std::string& path, bool append) {
    return std::make_shared<FileOutputStream>(path, append);
}

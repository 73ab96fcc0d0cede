#pragma once

// Byte streams: the abstract stream with its status, error, delegate and run-loop scheduling, input
// streams over data or a file, output streams into memory (growing, or a fixed buffer) or a file.
// Subclasses override open, close, read or write and the availability checks; events go to the
// delegate on the run loop the stream is scheduled on (none when it is not scheduled).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/value.h"

class NSRunLoop;
class NSStream;
class NSInputStream;
class NSOutputStream;

enum NSStreamStatus : int {
    NSStreamStatusNotOpen = 0,
    NSStreamStatusOpening = 1,
    NSStreamStatusOpen = 2,
    NSStreamStatusReading = 3,
    NSStreamStatusWriting = 4,
    NSStreamStatusAtEnd = 5,
    NSStreamStatusClosed = 6,
    NSStreamStatusError = 7,
};

enum NSStreamEvent : int {
    NSStreamEventNone = 0,
    NSStreamEventOpenCompleted = 1,
    NSStreamEventHasBytesAvailable = 2,
    NSStreamEventHasSpaceAvailable = 4,
    NSStreamEventErrorOccurred = 8,
    NSStreamEventEndEncountered = 16,
};

// The property of a file stream's position (a number), and of a memory output stream's contents (data).
inline const char* const NSStreamFileCurrentOffsetKey = "kCFStreamPropertyFileCurrentOffset";
inline const char* const NSStreamDataWrittenToMemoryStreamKey = "kCFStreamPropertyDataWritten";

class NSStreamDelegate {
public:
    virtual ~NSStreamDelegate() = default;
    virtual void streamHandleEvent(NSStream& stream, NSStreamEvent event) = 0;
};

class NSStream : public NSObject, public NSStreamDelegate {
public:
    // A bound pair: what is written into the output end is read from the input end, through a buffer
    // of `bufferSize` bytes under a lock, so that each end may be used on a thread of its own. Either
    // pointer may be null (not both); the other end is then kept by the one handed out.
    static void createBoundInputStream(std::shared_ptr<NSInputStream>* inputStream,
                                       std::shared_ptr<NSOutputStream>* outputStream, std::size_t bufferSize);

    // A stream still scheduled leaves its run loop.
    ~NSStream() override;

    virtual void open();
    virtual void close();
    NSStreamStatus streamStatus() const;
    NSErrorPtr streamError() const;

    // The stream itself unless another delegate is set; null brings the stream back.
    NSStreamDelegate* delegate();
    void setDelegate(const std::shared_ptr<NSStreamDelegate>& delegate);
    // Events from now on are delivered on this run loop's thread; one run loop at a time.
    virtual void scheduleInRunLoop(NSRunLoop& runLoop, const std::string& mode);
    virtual void removeFromRunLoop(NSRunLoop& runLoop, const std::string& mode);

    virtual Value propertyForKey(const std::string& key) const;
    virtual bool setPropertyForKey(const Value& value, const std::string& key);

    // The default delegate ignores events.
    void streamHandleEvent(NSStream&, NSStreamEvent) override {}

protected:
    void setStreamStatus(NSStreamStatus status);
    // Sets the error and the error status, and announces the error.
    void failWithError(const NSErrorPtr& error);
    // Delivers the event to the delegate on the scheduled run loop.
    void postEvent(NSStreamEvent event);

    mutable std::mutex streamMutex_;

private:
    NSStreamStatus status_ = NSStreamStatusNotOpen;
    NSErrorPtr error_;
    std::weak_ptr<NSStreamDelegate> delegate_;
    bool hasDelegate_ = false;
    NSRunLoop* runLoop_ = nullptr;
};

class NSInputStream : public NSStream {
public:
    static std::shared_ptr<NSInputStream> inputStreamWithData(NSData data);
    // A stream of the file; opening fails with the file's error.
    static std::shared_ptr<NSInputStream> inputStreamWithFileAtPath(const std::string& path);

    // Up to `length` bytes; 0 at the end, -1 on an error. A stream with nothing at hand yet returns 0
    // while hasBytesAvailable() is false and the status is not at end.
    virtual long read(std::uint8_t* buffer, std::size_t length) = 0;
    virtual bool hasBytesAvailable() const = 0;
    // Called from any thread when a stream that had nothing to read gets bytes or reaches its end, so
    // that a reader on another thread need not poll. Streams that never run dry ignore it; null removes it.
    virtual void setReadabilityHandler(std::function<void()>) {}
};

class NSOutputStream : public NSStream {
public:
    // Into memory that grows as needed; the contents are the property NSStreamDataWrittenToMemoryStreamKey.
    static std::shared_ptr<NSOutputStream> outputStreamToMemory();
    // Into a buffer of fixed capacity: a write beyond it takes what fits, then none is taken.
    static std::shared_ptr<NSOutputStream> outputStreamToBuffer(std::size_t capacity);
    static std::shared_ptr<NSOutputStream> outputStreamToFileAtPath(const std::string& path, bool append);

    // The bytes taken (maybe fewer than offered), -1 on an error.
    virtual long write(const std::uint8_t* buffer, std::size_t length) = 0;
    virtual bool hasSpaceAvailable() const = 0;
};

using NSInputStreamPtr = std::shared_ptr<NSInputStream>;
using NSOutputStreamPtr = std::shared_ptr<NSOutputStream>;

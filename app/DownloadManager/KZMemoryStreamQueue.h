#pragma once

// An in-memory pipe between a producer writing into an output stream and a consumer reading from an
// input stream, on threads of their own. The queue counts the bytes waiting to be read and tells its
// delegate when that count rises to the high-water mark or falls below the low-water mark, so that the
// producer can be held back. Nothing touches the disk.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_stream.h"

class NSRunLoop;
class KZDataInputStream;
class KZDataOutputStream;
class KZMemoryStreamQueue;

class KZMemoryStreamQueueDelegate {
public:
    virtual ~KZMemoryStreamQueueDelegate() = default;
    virtual void memoryStreamQueueWentAboveHighWaterMark(KZMemoryStreamQueue&) {}
    virtual void memoryStreamQueueWentBelowLowWaterMark(KZMemoryStreamQueue&) {}
};

// Blocks the reading end has emptied, handed back to the writing end so that its next writes reuse
// their memory instead of asking the allocator (and the kernel) for fresh pages each time.
class KZDataBlockPool {
public:
    // An empty block, with the capacity of one given back when there is one.
    NSData take();
    void give(NSData&& block);

private:
    static constexpr std::size_t kMaximumBlocks = 32;
    std::mutex mutex_;
    std::vector<NSData> blocks_;
};

class KZDataInputStreamDelegate {
public:
    virtual ~KZDataInputStreamDelegate() = default;
    virtual void dataInputStreamDidRead(KZDataInputStream&) {}
};

class KZDataOutputStreamDelegate {
public:
    virtual ~KZDataOutputStreamDelegate() = default;
    virtual void dataOutputStreamDidClose(KZDataOutputStream&) {}
    virtual void dataOutputStreamDidWrite(KZDataOutputStream&) {}
};

// The reading end: blocks appended by the queue, read in order, never two blocks in one read.
class KZDataInputStream : public NSInputStream {
public:
    static std::shared_ptr<KZDataInputStream> init();
    static std::shared_ptr<KZDataInputStream> inputStreamWithData(const NSData* data);
    static std::shared_ptr<KZDataInputStream> initWithData(const NSData* data, std::uint64_t streamLength);
    // Make an end that never yields anything.
    static std::shared_ptr<KZDataInputStream> inputStreamWithFileAtPath(const std::string& path);
    static std::shared_ptr<KZDataInputStream> inputStreamWithURL(const std::string& url);

    void open() override;
    void close() override;
    Value propertyForKey(const std::string& key) const override;
    void scheduleInRunLoop(NSRunLoop& runLoop, const std::string& mode) override;
    void removeFromRunLoop(NSRunLoop& runLoop, const std::string& mode) override;
    // -1 while nothing is queued and the writer has not closed, 0 at the end.
    long read(std::uint8_t* buffer, std::size_t length) override;
    bool getBuffer(std::uint8_t**, std::size_t*) const { return false; }
    bool hasBytesAvailable() const override { return bytesLeftInBuffer() != 0; }
    std::uint64_t bytesLeftInStream() const;
    std::uint64_t bytesLeftInBuffer() const;
    // None (null) with final set marks the end.
    void appendData(const NSData* data, bool final);
    // The same, taking the block over instead of copying it.
    void appendData(NSData&& data, bool final);
    void streamHandleEvent(NSStream&, NSStreamEvent) override;

    std::uint64_t streamLength() const;
    void setStreamLength(std::uint64_t length);
    std::uint64_t streamOffset() const;
    void setKzDelegate(const std::shared_ptr<KZDataInputStreamDelegate>& delegate) { kzDelegate_ = delegate; }
    void setBlockPool(std::shared_ptr<KZDataBlockPool> pool) { blockPool_ = std::move(pool); }

private:
    void callDelegateBytesAvailable();
    void scheduleBytesAvailableEvent();
    void cancelBytesAvailableEvent();
    void callDelegateEndEncountered();
    void scheduleEndEncounteredEvent();
    void callInputSideDelegate(NSStreamEvent event);
    NSStreamDelegate* otherDelegate();
    void append(NSData* data, bool final);

    mutable std::mutex mutex_;
    std::deque<NSData> dataQueue_;
    std::uint64_t bytesBuffered_ = 0;  // what the queued blocks hold past the read position
    std::uint64_t offsetOfCurrentData_ = 0;
    std::uint32_t offsetWithinCurrentData_ = 0;
    NSRunLoop* runLoop_ = nullptr;
    std::string runLoopMode_;
    std::uint64_t streamLength_ = 0;
    std::uint64_t streamOffset_ = 0;
    std::uint64_t streamOffsetWritten_ = 0;
    bool finalBufferAdded_ = false;
    bool bytesAvailableEventScheduled_ = false;
    std::uint64_t bytesAvailableRequest_ = 0;
    std::weak_ptr<KZDataInputStreamDelegate> kzDelegate_;
    std::shared_ptr<KZDataBlockPool> blockPool_;
};

// The writing end: every write is taken whole into a new block; the queue moves the blocks on.
class KZDataOutputStream : public NSOutputStream {
public:
    // Scheduled at first on the creating thread's run loop.
    static std::shared_ptr<KZDataOutputStream> init();
    // Make an end that only logs that init is the one to use.
    static std::shared_ptr<KZDataOutputStream> outputStreamToMemory();
    static std::shared_ptr<KZDataOutputStream> outputStreamToBuffer(std::uint8_t* buffer, std::size_t capacity);
    static std::shared_ptr<KZDataOutputStream> outputStreamToFileAtPath(const std::string& path, bool append);
    static std::shared_ptr<KZDataOutputStream> outputStreamWithURL(const std::string& url, bool append);

    void open() override;
    void close() override;
    Value propertyForKey(const std::string& key) const override;
    void scheduleInRunLoop(NSRunLoop& runLoop, const std::string& mode) override;
    void removeFromRunLoop(NSRunLoop& runLoop, const std::string& mode) override;
    long write(const std::uint8_t* buffer, std::size_t length) override;
    bool hasSpaceAvailable() const override { return true; }
    std::uint64_t numberOfBytesBuffered() const;
    std::size_t numberOfDataObjectsBuffered() const;
    // The oldest block, or none (false) when none waits.
    bool dequeueData(NSData& data);
    void streamHandleEvent(NSStream&, NSStreamEvent) override;
    void setKzDelegate(const std::shared_ptr<KZDataOutputStreamDelegate>& delegate) { kzDelegate_ = delegate; }
    void setBlockPool(std::shared_ptr<KZDataBlockPool> pool) { blockPool_ = std::move(pool); }

private:
    void scheduleSpaceAvailableEvent();
    void cancelSpaceAvailableEvent();
    void scheduleDidWrite();
    std::uint64_t schedule(bool& flag, void (KZDataOutputStream::*deliver)());
    void callDelegateSpaceAvailable();
    void callOutputSideDelegateDidWrite();

    mutable std::mutex mutex_;
    std::deque<NSData> dataQueue_;
    std::uint64_t streamOffset_ = 0;
    NSRunLoop* runLoop_ = nullptr;
    std::string runLoopMode_;
    bool spaceAvailableEventScheduled_ = false;
    std::uint64_t spaceAvailableRequest_ = 0;
    bool didWriteScheduled_ = false;
    std::weak_ptr<KZDataOutputStreamDelegate> kzDelegate_;
    std::shared_ptr<KZDataBlockPool> blockPool_;
};

class KZMemoryStreamQueue : public NSObject, public KZDataInputStreamDelegate, public KZDataOutputStreamDelegate {
public:
    static std::shared_ptr<KZMemoryStreamQueue> initWithHighWaterBytes(std::uint32_t highWater, std::uint32_t lowWater);

    const std::shared_ptr<KZDataInputStream>& inputStream() const { return dataInputStream_; }
    const std::shared_ptr<KZDataOutputStream>& outputStream() const { return dataOutputStream_; }
    std::uint64_t streamLength() const { return dataInputStream_->streamLength(); }
    void setStreamLength(std::uint64_t length) { dataInputStream_->setStreamLength(length); }
    std::uint32_t numberOfBytesEnqueued() const;
    // Reports each crossing of a mark once and in order, whichever thread changes the count; a crossing
    // may reach the delegate on either thread (the one already telling crossings when it came).
    void setNumberOfBytesEnqueued(std::uint32_t count);
    std::uint32_t highWaterNumberOfBytes() const { return highWater_; }
    std::uint32_t lowWaterNumberOfBytes() const { return lowWater_; }
    void setDelegate(const std::shared_ptr<KZMemoryStreamQueueDelegate>& delegate) { delegate_ = delegate; }

    void dataInputStreamDidRead(KZDataInputStream&) override;
    void dataOutputStreamDidClose(KZDataOutputStream&) override;
    void dataOutputStreamDidWrite(KZDataOutputStream&) override;

    KZMemoryStreamQueue(std::uint32_t highWater, std::uint32_t lowWater) : highWater_(highWater), lowWater_(lowWater) {}

private:
    void transferAllStreamData();
    void countBytesEnqueued();
    void storeNumberOfBytesEnqueued(const std::function<std::uint32_t()>& current);
    void reportCrossings();

    const std::uint32_t highWater_;
    const std::uint32_t lowWater_;
    mutable std::mutex mutex_;
    std::uint32_t numberOfBytesEnqueued_ = 0;
    std::deque<bool> crossingsToReport_;  // true: above the high mark
    bool reportingCrossings_ = false;
    std::shared_ptr<KZDataInputStream> dataInputStream_;
    std::shared_ptr<KZDataOutputStream> dataOutputStream_;
    std::weak_ptr<KZMemoryStreamQueueDelegate> delegate_;
};

/*
 * Implements an in-memory pipe: bytes written to the output end are copied into a ring buffer and
 * copied out again by the input end. Both ends own the buffer jointly and reach each other through
 * weak pointers to pass on events. State in the buffer is touched only under its mutex, while
 * handlers and events run after the lock is released, because a handler may call straight back
 * into read or write and the mutex is not recursive. Neither end blocks: a full or empty buffer
 * simply gives a count of 0.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/foundation/ns_stream.h"
#include "platform/foundation/page_aligned_bytes.h"

// The two ends of a bound pair share a ring buffer. The writer hears "space available" after each
// write that left room, or once the reader frees room after a write filled the buffer; the reader
// hears "bytes available" when bytes arrive in an empty buffer and "end" once the writer closed and
// every byte was read. Writing after the reader closed is an error.

namespace {

struct BoundPairBuffer {
    // At least one byte, since positions are taken modulo the size and zero would divide by zero.
    explicit BoundPairBuffer(std::size_t capacity) : bytes(std::max<std::size_t>(capacity, 1)) {}

    std::mutex mutex;
    PageAlignedBytes bytes;
    // The unread bytes are the count bytes from start on, wrapping at the end of the storage;
    // start stays below the size and count never exceeds it.
    std::size_t start = 0;
    std::size_t count = 0;
    bool writerClosed = false;
    bool readerClosed = false;
    // Set by a write that leaves the buffer full and cleared by the next read that frees room, so
    // the writer is woken once per filling.
    bool writerWaitsForSpace = false;
    std::function<void()> readabilityHandler;
};

class BoundInputStream;
class BoundOutputStream;

class BoundInputStream : public NSInputStream {
public:
    explicit BoundInputStream(std::shared_ptr<BoundPairBuffer> buffer) : buffer_(std::move(buffer)) {}

    void open() override;
    void close() override;
    long read(std::uint8_t* out, std::size_t length) override;
    bool hasBytesAvailable() const override {
        std::lock_guard lock(buffer_->mutex);
        return buffer_->count > 0;
    }

    void setReadabilityHandler(std::function<void()> handler) override {
        std::lock_guard lock(buffer_->mutex);
        buffer_->readabilityHandler = std::move(handler);
    }
    void bytesArrived() {
        notifyReader();
        postEvent(NSStreamEventHasBytesAvailable);
    }
    // Runs the handler on the calling thread, which is the writer's for a write or close. The copy
    // lets it run without the lock, even if it replaces itself.
    void notifyReader() {
        std::function<void()> handler;
        {
            std::lock_guard lock(buffer_->mutex);
            handler = buffer_->readabilityHandler;
        }
        if (handler) handler();
    }
    void writerClosed();

    // Without this the other end would be destroyed at once and the weak pointer below would be
    // empty. Only one end ever holds the other strongly, so no ownership cycle arises.
    std::shared_ptr<BoundOutputStream> strongWriter;  // kept when only this end was handed out
    std::weak_ptr<BoundOutputStream> writer;

private:
    std::shared_ptr<BoundPairBuffer> buffer_;
};

class BoundOutputStream : public NSOutputStream {
public:
    explicit BoundOutputStream(std::shared_ptr<BoundPairBuffer> buffer) : buffer_(std::move(buffer)) {}

    void open() override {
        NSStream::open();
        postEvent(NSStreamEventHasSpaceAvailable);
    }
    void close() override {
        // Taken before the base class closes the stream, so that a repeated close doesn't notify
        // the reader again.
        bool wasOpen = streamStatus() == NSStreamStatusOpen;
        NSStream::close();
        {
            std::lock_guard lock(buffer_->mutex);
            buffer_->writerClosed = true;
        }
        if (auto input = reader.lock(); input && wasOpen) input->writerClosed();
    }
    long write(const std::uint8_t* in, std::size_t length) override {
        if (streamStatus() != NSStreamStatusOpen) return -1;
        std::size_t n = 0;
        bool wasEmpty = false;
        bool room = false;
        bool broken = false;
        {
            std::lock_guard lock(buffer_->mutex);
            auto& b = *buffer_;
            if (b.readerClosed) {
                broken = true;
            } else {
                wasEmpty = b.count == 0;
                n = std::min(length, b.bytes.size() - b.count);
                // With size 8, start 6 and count 1, writing 4 bytes gives end 7 and first 1: one
                // byte goes to index 7, three to indexes 0 to 2, and count becomes 5.
                std::size_t end = (b.start + b.count) % b.bytes.size();
                std::size_t first = std::min(n, b.bytes.size() - end);
                std::memcpy(b.bytes.data() + end, in, first);
                std::memcpy(b.bytes.data(), in + first, n - first);
                b.count += n;
                room = b.count < b.bytes.size();
                b.writerWaitsForSpace = !room;
            }
        }
        if (broken) {
            failWithError(posixError(EPIPE));
            return -1;
        }
        // Bytes added to a buffer that still holds some raise no event, so a reader must drain it
        // or keep asking hasBytesAvailable.
        if (n > 0 && wasEmpty) {
            if (auto input = reader.lock()) input->bytesArrived();
        }
        if (room) postEvent(NSStreamEventHasSpaceAvailable);
        return static_cast<long>(n);
    }
    bool hasSpaceAvailable() const override {
        std::lock_guard lock(buffer_->mutex);
        return streamStatus() == NSStreamStatusOpen && buffer_->count < buffer_->bytes.size();
    }

    void spaceFreed() { postEvent(NSStreamEventHasSpaceAvailable); }

    std::shared_ptr<BoundInputStream> strongReader;
    std::weak_ptr<BoundInputStream> reader;

private:
    std::shared_ptr<BoundPairBuffer> buffer_;
};

// Catches up on what happened before the reader opened: bytes already waiting, or a writer that
// has come and gone.
void BoundInputStream::open() {
    NSStream::open();
    bool atEnd;
    bool hasBytes;
    {
        std::lock_guard lock(buffer_->mutex);
        atEnd = buffer_->writerClosed && buffer_->count == 0;
        hasBytes = buffer_->count > 0;
    }
    if (atEnd) writerClosed();
    else if (hasBytes) bytesArrived();
}

void BoundInputStream::close() {
    NSStream::close();
    std::lock_guard lock(buffer_->mutex);
    buffer_->readerClosed = true;
}

void BoundInputStream::writerClosed() {
    // The readability handler hears of the close even when no bytes are left. It may read the last
    // bytes itself, and read then reports the end; the status check below keeps the end from being
    // posted twice.
    notifyReader();
    {
        std::lock_guard lock(buffer_->mutex);
        // Unread bytes put off the end; the read that takes the last one announces it.
        if (buffer_->count > 0) return;
    }
    if (streamStatus() != NSStreamStatusOpen) return;
    setStreamStatus(NSStreamStatusAtEnd);
    postEvent(NSStreamEventEndEncountered);
}

long BoundInputStream::read(std::uint8_t* out, std::size_t length) {
    NSStreamStatus status = streamStatus();
    // 0 is also returned for an open stream with nothing buffered, so the status, not the count,
    // tells the end.
    if (status == NSStreamStatusAtEnd) return 0;
    if (status != NSStreamStatusOpen) return -1;
    std::size_t n;
    bool wakeWriter;
    bool atEnd;
    {
        std::lock_guard lock(buffer_->mutex);
        auto& b = *buffer_;
        n = std::min(length, b.count);
        // Continuing the example, start 6 and count 5 with size 8: two bytes come from indexes 6
        // and 7, three from the front, and start becomes (6 + 5) % 8 = 3.
        std::size_t first = std::min(n, b.bytes.size() - b.start);
        std::memcpy(out, b.bytes.data() + b.start, first);
        std::memcpy(out + first, b.bytes.data(), n - first);
        b.start = (b.start + n) % b.bytes.size();
        b.count -= n;
        wakeWriter = n > 0 && b.writerWaitsForSpace;
        if (wakeWriter) b.writerWaitsForSpace = false;
        atEnd = b.writerClosed && b.count == 0;
    }
    if (wakeWriter) {
        if (auto output = writer.lock()) output->spaceFreed();
    }
    if (atEnd) {
        setStreamStatus(NSStreamStatusAtEnd);
        postEvent(NSStreamEventEndEncountered);
    }
    return static_cast<long>(n);
}

}  // namespace

void NSStream::createBoundInputStream(std::shared_ptr<NSInputStream>* inputStream,
                                      std::shared_ptr<NSOutputStream>* outputStream, std::size_t bufferSize) {
    if (!inputStream && !outputStream) return;
    auto buffer = std::make_shared<BoundPairBuffer>(bufferSize);
    auto input = std::make_shared<BoundInputStream>(buffer);
    auto output = std::make_shared<BoundOutputStream>(buffer);
    input->writer = output;
    output->reader = input;
    // If the caller wants one end only, that end keeps the other alive.
    if (!outputStream) input->strongWriter = output;
    if (!inputStream) output->strongReader = input;
    if (inputStream) *inputStream = input;
    if (outputStream) *outputStream = output;
}

/*
 * Joins a byte writer to a byte reader through two queues of memory blocks, so each side can work
 * from its own thread and run loop. write() copies bytes into the output stream's queue, and a run
 * loop callback has the owning queue move the blocks, without copying, to the input stream, where
 * read() drains them. Emptied blocks return through a shared pool to the next write(). Each write
 * transfer and read also recounts the waiting bytes, and the owner's delegate hears when the count
 * crosses the high or low mark. Closing the output stream passes on the remaining blocks, then
 * marks the end.
 */
#include "app/DownloadManager/KZMemoryStreamQueue.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/foundation/ns_log.h"
#include "platform/foundation/ns_run_loop.h"

// ---- the blocks' memory

NSData KZDataBlockPool::take() {
    // An empty pool yields an empty block rather than waiting, so the caller must fill whatever it
    // gets.
    std::lock_guard lock(mutex_);
    if (blocks_.empty()) return {};
    NSData block = std::move(blocks_.back());
    blocks_.pop_back();
    return block;
}

// The block is emptied before the lock is taken, so take() never hands out old bytes. Once
// kMaximumBlocks are held, the block is not taken over and stays with the caller to destroy.
void KZDataBlockPool::give(NSData&& block) {
    block.clear();
    std::lock_guard lock(mutex_);
    if (blocks_.size() < kMaximumBlocks) blocks_.push_back(std::move(block));
}

// ---- reading end

std::shared_ptr<KZDataInputStream> KZDataInputStream::init() { return std::make_shared<KZDataInputStream>(); }

// Copies the bytes, so the caller keeps its data; null gives an empty stream. The stream length is
// not set here, which is what initWithData() adds.
std::shared_ptr<KZDataInputStream> KZDataInputStream::inputStreamWithData(const NSData* data) {
    auto stream = init();
    if (data) {
        stream->dataQueue_.push_back(*data);
        stream->bytesBuffered_ = data->size();
    }
    return stream;
}

std::shared_ptr<KZDataInputStream> KZDataInputStream::initWithData(const NSData* data, std::uint64_t streamLength) {
    auto stream = inputStreamWithData(data);
    stream->streamLength_ = streamLength;
    return stream;
}

std::shared_ptr<KZDataInputStream> KZDataInputStream::inputStreamWithFileAtPath(const std::string&) {
    NSLog("WARNING: KZDataInputStream initialized with file path. Will be non-functional.");
    return init();
}

std::shared_ptr<KZDataInputStream> KZDataInputStream::inputStreamWithURL(const std::string&) {
    NSLog("WARNING: KZDataInputStream initialized with file URL. Will be non-functional.");
    return init();
}

void KZDataInputStream::open() {
    if (streamStatus() != NSStreamStatusNotOpen) return;
    setStreamStatus(NSStreamStatusOpen);
    // Data placed in the stream at creation never went through append(), so nothing has announced
    // it yet; this does.
    if (bytesLeftInBuffer() != 0) scheduleBytesAvailableEvent();
}

void KZDataInputStream::close() {
    setStreamStatus(NSStreamStatusClosed);
    cancelBytesAvailableEvent();
    setDelegate(nullptr);
}

Value KZDataInputStream::propertyForKey(const std::string& key) const {
    if (key == NSStreamFileCurrentOffsetKey) return Value(static_cast<unsigned long long>(streamOffset()));
    return NSInputStream::propertyForKey(key);
}

// One loop and one mode are remembered, so a second call replaces the first as the target for
// later events.
void KZDataInputStream::scheduleInRunLoop(NSRunLoop& runLoop, const std::string& mode) {
    NSInputStream::scheduleInRunLoop(runLoop, mode);
    std::lock_guard lock(mutex_);
    runLoop_ = &runLoop;
    runLoopMode_ = mode;
}

void KZDataInputStream::removeFromRunLoop(NSRunLoop& runLoop, const std::string& mode) {
    NSInputStream::removeFromRunLoop(runLoop, mode);
    std::lock_guard lock(mutex_);
    runLoop_ = nullptr;
    runLoopMode_.clear();
}

// Only the reading thread removes blocks, and appending at the back leaves the front block where it is,
// so the copy runs outside the lock: the writer's appends need not wait for it.
long KZDataInputStream::read(std::uint8_t* buffer, std::size_t length) {
    if (!buffer || length == 0) {
        if (auto delegate = kzDelegate_.lock()) delegate->dataInputStreamDidRead(*this);
        return -1;
    }
    const NSData* first = nullptr;
    std::size_t n = 0;
    bool atEnd = false;
    long result = -1;
    {
        std::lock_guard lock(mutex_);
        if (dataQueue_.empty()) {
            // The two empty cases differ for the reader: -1 means nothing has arrived yet, 0 means
            // the final data has been consumed.
            result = finalBufferAdded_ ? 0 : -1;
            atEnd = finalBufferAdded_;
        } else if (dataQueue_.front().size() > offsetWithinCurrentData_) {
            first = &dataQueue_.front();
            // A read never spans two blocks. With a 10-byte front block at offset 6 and length 8,
            // n is 4; the block is then released and the next read starts on the following one.
            n = std::min<std::size_t>(first->size() - offsetWithinCurrentData_, length);
        }
    }
    if (first) {
        std::memcpy(buffer, first->data() + offsetWithinCurrentData_, n);
        // The counters move only after the copy, so until then other threads still see these bytes
        // as buffered.
        std::lock_guard lock(mutex_);
        offsetWithinCurrentData_ += static_cast<std::uint32_t>(n);
        streamOffset_ += n;
        bytesBuffered_ -= n;
        if (offsetWithinCurrentData_ >= first->size()) {
            // The size must be added before the block goes to the pool, because give() clears it
            // and first points at that same block.
            offsetOfCurrentData_ += first->size();
            if (blockPool_) blockPool_->give(std::move(dataQueue_.front()));
            dataQueue_.pop_front();
            offsetWithinCurrentData_ = 0;
            atEnd = finalBufferAdded_ && dataQueue_.empty();
        }
        result = static_cast<long>(n);
    }
    if (atEnd) setStreamStatus(NSStreamStatusAtEnd);
    // Called with the lock released, since the queue answers by calling bytesLeftInBuffer(), which
    // takes this stream's lock again.
    if (auto delegate = kzDelegate_.lock()) delegate->dataInputStreamDidRead(*this);
    return result;
}

std::uint64_t KZDataInputStream::bytesLeftInStream() const {
    std::lock_guard lock(mutex_);
    // Both values are unsigned, so reading past the declared length has to be caught before
    // subtracting. A length of 100 and an offset of 30 give 70; an offset of 120 gives 0, not a
    // huge number.
    return streamOffset_ > streamLength_ ? 0 : streamLength_ - streamOffset_;
}

std::uint64_t KZDataInputStream::bytesLeftInBuffer() const {
    std::lock_guard lock(mutex_);
    return bytesBuffered_;
}

// append() moves from what it is given, so this overload works on a copy and leaves the caller's
// data intact.
void KZDataInputStream::appendData(const NSData* data, bool final) {
    if (!data) {
        append(nullptr, final);
        return;
    }
    NSData copy = *data;
    append(&copy, final);
}

void KZDataInputStream::appendData(NSData&& data, bool final) { append(&data, final); }

void KZDataInputStream::append(NSData* data, bool final) {
    bool endNow = false;
    bool bytesNow = false;
    {
        std::lock_guard lock(mutex_);
        // The end is announced at once only if no block is waiting. Otherwise just the flag is
        // kept, and read() sets the end status when it drains the last block.
        if (!data && final && dataQueue_.empty()) {
            finalBufferAdded_ = true;
            endNow = true;
        } else if (data && !data->empty()) {
            // Must be tested before the push, after which the queue is never empty. Only the step
            // from empty to filled needs an event; while bytes remain,
            // callDelegateBytesAvailable() renews it.
            bytesNow = dataQueue_.empty();
            streamOffsetWritten_ += data->size();
            bytesBuffered_ += data->size();
            dataQueue_.push_back(std::move(*data));
            finalBufferAdded_ = final;
        } else {
            finalBufferAdded_ = final;
        }
    }
    // Events go out after the lock is released: without a run loop they reach the delegate
    // directly, and it may call read(), which locks again.
    if (endNow) {
        setStreamStatus(NSStreamStatusAtEnd);
        scheduleEndEncounteredEvent();
    }
    if (bytesNow) scheduleBytesAvailableEvent();
}

// Treats a stream that is its own delegate as having none, so no bytes event is sent back to
// itself.
NSStreamDelegate* KZDataInputStream::otherDelegate() {
    NSStreamDelegate* current = delegate();
    return current == this ? nullptr : current;
}

void KZDataInputStream::streamHandleEvent(NSStream&, NSStreamEvent) { NSLog("KZDataInputStream called as its own delegate."); }

void KZDataInputStream::callInputSideDelegate(NSStreamEvent event) {
    NSStreamDelegate* target = delegate();
    if (target) target->streamHandleEvent(*this, event);
}

void KZDataInputStream::callDelegateBytesAvailable() {
    {
        std::lock_guard lock(mutex_);
        // Cleared before the delegate runs, so that data appended during the callback can post a
        // new event.
        bytesAvailableEventScheduled_ = false;
    }
    if (!otherDelegate() || bytesLeftInBuffer() == 0) return;
    callInputSideDelegate(NSStreamEventHasBytesAvailable);
    // Renews the event while bytes remain. If the delegate reads 4 bytes per event from a 10-byte
    // block, it is called with 10, 6 and 2 bytes left, then no more.
    if (bytesLeftInBuffer() != 0) scheduleBytesAvailableEvent();
}

void KZDataInputStream::scheduleBytesAvailableEvent() {
    NSRunLoop* loop;
    std::string mode;
    {
        std::lock_guard lock(mutex_);
        loop = runLoop_;
        mode = runLoopMode_;
        if (loop) {
            // At most one bytes event is pending at a time; further requests fold into it.
            if (bytesAvailableEventScheduled_) return;
            bytesAvailableEventScheduled_ = true;
        }
    }
    if (!loop) {
        callDelegateBytesAvailable();
        return;
    }
    // The weak pointer lets the stream be destroyed while a request is pending. shared_from_this()
    // needs the stream to be owned by a shared_ptr, as the factory methods arrange.
    std::weak_ptr<KZDataInputStream> weak = std::static_pointer_cast<KZDataInputStream>(shared_from_this());
    const std::uint64_t request = loop->performBlockInModes(
        [weak] {
            if (auto self = weak.lock()) self->callDelegateBytesAvailable();
        },
        {mode});
    std::lock_guard lock(mutex_);
    bytesAvailableRequest_ = request;
}

void KZDataInputStream::cancelBytesAvailableEvent() {
    std::lock_guard lock(mutex_);
    if (!bytesAvailableEventScheduled_) return;
    if (runLoop_) runLoop_->cancelPerformRequest(bytesAvailableRequest_);
    bytesAvailableEventScheduled_ = false;
}

void KZDataInputStream::callDelegateEndEncountered() { callInputSideDelegate(NSStreamEventEndEncountered); }

// Takes the same two routes as the bytes event, direct or through the run loop, but with no
// pending flag, so each call posts its own block.
void KZDataInputStream::scheduleEndEncounteredEvent() {
    NSRunLoop* loop;
    std::string mode;
    {
        std::lock_guard lock(mutex_);
        loop = runLoop_;
        mode = runLoopMode_;
    }
    if (!loop) {
        callDelegateEndEncountered();
        return;
    }
    std::weak_ptr<KZDataInputStream> weak = std::static_pointer_cast<KZDataInputStream>(shared_from_this());
    loop->performBlockInModes(
        [weak] {
            if (auto self = weak.lock()) self->callDelegateEndEncountered();
        },
        {mode});
}

std::uint64_t KZDataInputStream::streamLength() const {
    std::lock_guard lock(mutex_);
    return streamLength_;
}

void KZDataInputStream::setStreamLength(std::uint64_t length) {
    std::lock_guard lock(mutex_);
    streamLength_ = length;
}

std::uint64_t KZDataInputStream::streamOffset() const {
    std::lock_guard lock(mutex_);
    return streamOffset_;
}

// ---- writing end

std::shared_ptr<KZDataOutputStream> KZDataOutputStream::init() {
    auto stream = std::make_shared<KZDataOutputStream>();
    // Binds the stream to the run loop of the thread that creates it, so write notifications
    // arrive there even when write() runs elsewhere, unless scheduleInRunLoop() names another
    // loop.
    stream->runLoop_ = &NSRunLoop::currentRunLoop();
    stream->runLoopMode_ = NSDefaultRunLoopMode;
    return stream;
}

std::shared_ptr<KZDataOutputStream> KZDataOutputStream::outputStreamToMemory() {
    NSLog("KZDataOutputStream: should be initialized with init rather than initToMemory");
    return std::make_shared<KZDataOutputStream>();
}

std::shared_ptr<KZDataOutputStream> KZDataOutputStream::outputStreamToBuffer(std::uint8_t*, std::size_t) {
    NSLog("KZDataOutputStream: should be initialized with init rather than initToBuffer:capacity:");
    return std::make_shared<KZDataOutputStream>();
}

std::shared_ptr<KZDataOutputStream> KZDataOutputStream::outputStreamToFileAtPath(const std::string&, bool) {
    NSLog("KZDataOutputStream: should be initialized with init rather than initToFileAtPath:append:");
    return std::make_shared<KZDataOutputStream>();
}

std::shared_ptr<KZDataOutputStream> KZDataOutputStream::outputStreamWithURL(const std::string&, bool) {
    NSLog("KZDataOutputStream: should be initialized with init rather than initWithURL:append:");
    return std::make_shared<KZDataOutputStream>();
}

void KZDataOutputStream::open() {
    if (streamStatus() != NSStreamStatusNotOpen) return;
    setStreamStatus(NSStreamStatusOpen);
    scheduleSpaceAvailableEvent();
}

void KZDataOutputStream::close() {
    setStreamStatus(NSStreamStatusClosed);
    cancelSpaceAvailableEvent();
    setDelegate(nullptr);
    // Comes last and runs directly on the closing thread. A write notification still pending in
    // the run loop later finds the queue already emptied and does nothing.
    if (auto delegate = kzDelegate_.lock()) delegate->dataOutputStreamDidClose(*this);
}

Value KZDataOutputStream::propertyForKey(const std::string& key) const {
    if (key == NSStreamFileCurrentOffsetKey) {
        std::lock_guard lock(mutex_);
        return Value(static_cast<unsigned long long>(streamOffset_));
    }
    return NSOutputStream::propertyForKey(key);
}

void KZDataOutputStream::scheduleInRunLoop(NSRunLoop& runLoop, const std::string& mode) {
    NSOutputStream::scheduleInRunLoop(runLoop, mode);
    std::lock_guard lock(mutex_);
    runLoop_ = &runLoop;
    runLoopMode_ = mode;
}

void KZDataOutputStream::removeFromRunLoop(NSRunLoop& runLoop, const std::string& mode) {
    NSOutputStream::removeFromRunLoop(runLoop, mode);
    std::lock_guard lock(mutex_);
    runLoop_ = nullptr;
    runLoopMode_.clear();
}

// Accepts the whole buffer or, for null or zero length, returns -1; there is no partial write.
// Nothing here limits the queue, so holding a writer back is up to whoever hears the high-water
// report.
long KZDataOutputStream::write(const std::uint8_t* buffer, std::size_t length) {
    if (!buffer || length == 0) return -1;
    NSData block = blockPool_ ? blockPool_->take() : NSData();
    block.assign(buffer, buffer + length);
    {
        std::lock_guard lock(mutex_);
        dataQueue_.push_back(std::move(block));
        streamOffset_ += length;
    }
    setStreamStatus(NSStreamStatusWriting);
    scheduleSpaceAvailableEvent();
    // Writes made before the run loop turns share one notification: three writes of 5 bytes leave
    // three blocks, and a single callback transfers them all.
    scheduleDidWrite();
    return static_cast<long>(length);
}

std::uint64_t KZDataOutputStream::numberOfBytesBuffered() const {
    std::lock_guard lock(mutex_);
    std::uint64_t total = 0;
    for (const auto& block : dataQueue_) total += block.size();
    return total;
}

std::size_t KZDataOutputStream::numberOfDataObjectsBuffered() const {
    std::lock_guard lock(mutex_);
    return dataQueue_.size();
}

// On an empty queue it returns false and leaves data untouched, which ends the loop in
// transferAllStreamData().
bool KZDataOutputStream::dequeueData(NSData& data) {
    std::lock_guard lock(mutex_);
    if (dataQueue_.empty()) return false;
    data = std::move(dataQueue_.front());
    dataQueue_.pop_front();
    return true;
}

void KZDataOutputStream::streamHandleEvent(NSStream&, NSStreamEvent) { NSLog("KZDataOutputStream called as its own delegate."); }

// Posts deliver once on the run loop and returns the request number, or 0 if there is no loop or
// one is already pending. The flag must be a member guarded by mutex_, and deliver must clear it,
// or no later event could be posted.
std::uint64_t KZDataOutputStream::schedule(bool& flag, void (KZDataOutputStream::*deliver)()) {
    NSRunLoop* loop;
    std::string mode;
    {
        std::lock_guard lock(mutex_);
        if (!runLoop_ || flag) return 0;
        flag = true;
        loop = runLoop_;
        mode = runLoopMode_;
    }
    std::weak_ptr<KZDataOutputStream> weak = std::static_pointer_cast<KZDataOutputStream>(shared_from_this());
    return loop->performBlockInModes(
        [weak, deliver] {
            if (auto self = weak.lock()) ((*self).*deliver)();
        },
        {mode});
}

void KZDataOutputStream::scheduleSpaceAvailableEvent() {
    const std::uint64_t request = schedule(spaceAvailableEventScheduled_, &KZDataOutputStream::callDelegateSpaceAvailable);
    if (request == 0) return;
    std::lock_guard lock(mutex_);
    spaceAvailableRequest_ = request;
}

void KZDataOutputStream::cancelSpaceAvailableEvent() {
    std::lock_guard lock(mutex_);
    if (!spaceAvailableEventScheduled_) return;
    if (runLoop_) runLoop_->cancelPerformRequest(spaceAvailableRequest_);
    spaceAvailableEventScheduled_ = false;
}

void KZDataOutputStream::scheduleDidWrite() { schedule(didWriteScheduled_, &KZDataOutputStream::callOutputSideDelegateDidWrite); }

void KZDataOutputStream::callDelegateSpaceAvailable() {
    {
        std::lock_guard lock(mutex_);
        // Cleared first because the delegate will often call write() from this event, and write()
        // asks for the next one.
        spaceAvailableEventScheduled_ = false;
    }
    if (NSStreamDelegate* target = delegate()) target->streamHandleEvent(*this, NSStreamEventHasSpaceAvailable);
}

void KZDataOutputStream::callOutputSideDelegateDidWrite() {
    {
        std::lock_guard lock(mutex_);
        didWriteScheduled_ = false;
    }
    if (auto delegate = kzDelegate_.lock()) delegate->dataOutputStreamDidWrite(*this);
}

// ---- the queue

std::shared_ptr<KZMemoryStreamQueue> KZMemoryStreamQueue::initWithHighWaterBytes(std::uint32_t highWater, std::uint32_t lowWater) {
    auto queue = std::make_shared<KZMemoryStreamQueue>(highWater, lowWater);
    queue->dataInputStream_ = KZDataInputStream::init();
    queue->dataOutputStream_ = KZDataOutputStream::init();
    // The streams lock these delegates before each use, so the queue must already be held by a
    // shared_ptr here.
    queue->dataInputStream_->setKzDelegate(queue);
    queue->dataOutputStream_->setKzDelegate(queue);
    // Both ends need the same pool: read() gives back drained blocks and write() takes them.
    auto pool = std::make_shared<KZDataBlockPool>();
    queue->dataInputStream_->setBlockPool(pool);
    queue->dataOutputStream_->setBlockPool(pool);
    return queue;
}

std::uint32_t KZMemoryStreamQueue::numberOfBytesEnqueued() const {
    std::lock_guard lock(mutex_);
    return numberOfBytesEnqueued_;
}

void KZMemoryStreamQueue::setNumberOfBytesEnqueued(std::uint32_t count) {
    storeNumberOfBytesEnqueued([count] { return count; });
}

// Reads what waits in the reading end under the queue's lock: a count taken outside it could be stored
// after a newer one from the other thread (a writer's count from before the reader drained the end), and
// leave the queue above its high-water mark with nothing left to read and no reader to lower it.
void KZMemoryStreamQueue::countBytesEnqueued() {
    storeNumberOfBytesEnqueued([this] { return static_cast<std::uint32_t>(dataInputStream_->bytesLeftInBuffer()); });
}

void KZMemoryStreamQueue::storeNumberOfBytesEnqueued(const std::function<std::uint32_t()>& current) {
    {
        std::lock_guard lock(mutex_);
        const std::uint32_t old = numberOfBytesEnqueued_;
        // Runs under the queue's lock and takes the input stream's lock inside it. Keep that
        // order: the streams call the queue only after releasing their own locks, so the two
        // cannot deadlock.
        const std::uint32_t count = current();
        if (old == count) return;
        numberOfBytesEnqueued_ = count;
        // Only crossings are recorded, not levels. With marks 4 and 10, going from 3 to 12 records
        // a rise, 12 to 5 nothing, and 5 to 3 a fall.
        if (old < highWater_ && count >= highWater_) crossingsToReport_.push_back(true);
        if (old >= lowWater_ && count < lowWater_) crossingsToReport_.push_back(false);
        if (crossingsToReport_.empty() || reportingCrossings_) return;
        reportingCrossings_ = true;
    }
    // The lock is released first, so the delegate may call back into the queue.
    reportCrossings();
}

// The crossings reach the delegate in the order the count made them, one thread at a time: a thread
// that finds another reporting leaves its crossing to that one. Told in any order, a rise and the fall
// after it (on the other thread) could arrive swapped and leave the owner holding a writer back for good.
void KZMemoryStreamQueue::reportCrossings() {
    auto delegate = delegate_.lock();
    for (;;) {
        bool above;
        {
            std::lock_guard lock(mutex_);
            if (crossingsToReport_.empty()) {
                // Cleared under the same lock that found the list empty. With a gap between the
                // two, another thread could add a crossing, see a reporter still active and leave
                // it unreported.
                reportingCrossings_ = false;
                return;
            }
            above = crossingsToReport_.front();
            crossingsToReport_.pop_front();
        }
        // Without a delegate the crossings are still removed, so stale ones do not pile up for
        // later.
        if (!delegate) continue;
        if (above) {
            delegate->memoryStreamQueueWentAboveHighWaterMark(*this);
        } else {
            delegate->memoryStreamQueueWentBelowLowWaterMark(*this);
        }
    }
}

void KZMemoryStreamQueue::transferAllStreamData() {
    const std::size_t waiting = dataOutputStream_->numberOfDataObjectsBuffered();
    NSData block;
    while (dataOutputStream_->dequeueData(block)) dataInputStream_->appendData(std::move(block), false);
    // Counts once after the whole batch, and not at all if no block was waiting.
    if (waiting > 0) countBytesEnqueued();
}

void KZMemoryStreamQueue::dataInputStreamDidRead(KZDataInputStream&) { countBytesEnqueued(); }

void KZMemoryStreamQueue::dataOutputStreamDidWrite(KZDataOutputStream&) { transferAllStreamData(); }

void KZMemoryStreamQueue::dataOutputStreamDidClose(KZDataOutputStream&) {
    // The blocks must move before the end is marked. In the other order an empty input stream
    // would announce its end too early, and the transfer, which appends with final false, would
    // clear the mark again.
    transferAllStreamData();
    dataInputStream_->appendData(nullptr, true);
}

/*
 * Serves one segment file as an HTTP body in pull steps. The segmenter's completion records the
 * path and length and lets the headers go. After that, readBytesOfLength either hands over bytes
 * already read or arms the read source for one event, which reads a piece, suspends the source and
 * notifies the connection to ask again. transferSync_ guards the state shared between threads,
 * while the read buffer and the request length are used on readQueue_. Notifications and aborts go
 * out with the mutex released, because a listener may call straight back into methods that take
 * it.
 */
#include "app/HLSProxy/KZHLSSegmentFileResponse.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "app/ApplicationSupport/KZQueueNames.h"

std::shared_ptr<KZHLSSegmentFileResponse> KZHLSSegmentFileResponse::create(KZHLSSegmenterPtr segmenter, std::int32_t segmentIndex,
                                                                           std::weak_ptr<HTTPResponseListener> connection) {
    // Two steps are needed: start() calls weak_from_this(), which is still empty while the
    // constructor runs.
    auto response = std::make_shared<KZHLSSegmentFileResponse>(std::move(segmenter), segmentIndex, std::move(connection));
    response->start();
    return response;
}

KZHLSSegmentFileResponse::KZHLSSegmentFileResponse(KZHLSSegmenterPtr segmenter, std::int32_t segmentIndex,
                                                   std::weak_ptr<HTTPResponseListener> connection)
    : segmenter_(std::move(segmenter)), segmentIndex_(segmentIndex), connection_(std::move(connection)) {}

KZHLSSegmentFileResponse::~KZHLSSegmentFileResponse() {
    if (readSource_) {
        readSource_->cancel();
        readSource_.reset();
    }
    if (fileFD_ >= 0) ::close(fileFD_);
}

void KZHLSSegmentFileResponse::start() {
    // The callbacks hold a weak reference, so a segmenter that keeps them does not keep the
    // response alive, and a late delivery is dropped.
    std::weak_ptr<KZHLSSegmentFileResponse> weakSelf = weak_from_this();
    segmenter_->dataForSegment(
        static_cast<std::uint32_t>(segmentIndex_),
        [weakSelf](KZHLSTransferID transferID, const NSErrorPtr& error) {
            const auto self = weakSelf.lock();
            if (!self) return;
            // No transfer (a segment past the end, or no synchronizer): no file will come.
            if (transferID == 0) return self->segmentArrived(std::nullopt, error);
            std::lock_guard lock(self->transferSync_);
            self->transferID_ = transferID;
        },
        [weakSelf](KZHLSTransferID, const std::optional<NSURL>& url, const std::optional<NSData>&, const NSErrorPtr& error) {
            if (const auto self = weakSelf.lock()) self->segmentArrived(url, error);
        });
}

void KZHLSSegmentFileResponse::segmentArrived(const std::optional<NSURL>& url, const NSErrorPtr& error) {
    // Evaluated before the lock below, since initWithFileURL takes the same non-recursive mutex.
    const bool usable = !error && url && initWithFileURL(*url);
    std::shared_ptr<HTTPResponseListener> connection;
    {
        std::lock_guard lock(transferSync_);
        if (usable) {
            httpStatus_ = 200;
        } else {
            // With length 0 and offset 0, isFinishedReading is true at once, which gives the empty
            // body.
            fileLength_ = 0;
            httpStatus_ = 404;
        }
        holdsHeadersBack_ = false;
        // headersAsked_ and holdsHeadersBack_ change under one lock, so no wake-up is lost: either
        // the connection has asked and is notified here, or its later question already gets false.
        if (headersAsked_) connection = connection_.lock();
    }
    if (connection) connection->notifyDataAvailable(this);
}

bool KZHLSSegmentFileResponse::initWithFileURL(const NSURL& url) {
    std::lock_guard lock(transferSync_);
    fileFD_ = -1;
    filePath_ = url.isFileURL() ? url.path() : std::string();
    if (filePath_.empty()) return false;
    struct stat info {};
    // Directories and other special files are refused as well. The size taken here is the
    // announced length; a later shrink is noticed in readSourceEvent.
    if (::stat(filePath_.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    fileLength_ = static_cast<std::uint64_t>(info.st_size);
    fileOffset_ = 0;
    aborted_ = false;
    return true;
}

std::string KZHLSSegmentFileResponse::filePath() {
    std::lock_guard lock(transferSync_);
    return filePath_;
}

bool KZHLSSegmentFileResponse::openFileIfNeeded() {
    {
        std::lock_guard lock(transferSync_);
        if (aborted_) return false;
        if (fileFD_ >= 0) return true;
    }
    // Called after the lock is released, because the method locks transferSync_ itself.
    return openFileAndSetupReadSource();
}

bool KZHLSSegmentFileResponse::openFileAndSetupReadSource() {
    std::lock_guard lock(transferSync_);
    // A file that vanished after it was announced answers 404 (its length is taken as 0).
    fileFD_ = ::open(filePath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fileFD_ < 0) return false;
    readQueue_ = DispatchQueue::create(KZDispatchQueueNameWithSuffix("KZHLSSegmentFileResponse"));
    readSource_ = DispatchReadSource::create(fileFD_, readQueue_);
    std::weak_ptr<KZHLSSegmentFileResponse> weakSelf = weak_from_this();
    // The source belongs to this object, so a strong reference in its handler would form a cycle
    // and the response would never be destroyed.
    readSource_->setEventHandler([weakSelf] {
        if (const auto self = weakSelf.lock()) self->readSourceEvent();
    });
    readSourceSuspended_ = true;
    return true;
}

void KZHLSSegmentFileResponse::pauseReadSource() {
    // Dispatch counts suspensions, so the flag keeps suspend and resume strictly paired.
    if (readSource_ && !readSourceSuspended_) {
        readSource_->suspend();
        readSourceSuspended_ = true;
    }
}

void KZHLSSegmentFileResponse::resumeReadSource() {
    if (readSource_ && readSourceSuspended_) {
        readSource_->resume();
        readSourceSuspended_ = false;
    }
}

void KZHLSSegmentFileResponse::cancelReadSource() {
    if (!readSource_) return;
    readSource_->cancel();
    // Resumed only after the cancel, so that waking the source does not bring another read event.
    if (readSourceSuspended_) readSource_->resume();
    readSource_.reset();
    // The source is done with the descriptor.
    std::lock_guard lock(transferSync_);
    if (fileFD_ >= 0) ::close(fileFD_);
    fileFD_ = -1;
}

void KZHLSSegmentFileResponse::abort() {
    std::shared_ptr<HTTPResponseListener> connection;
    {
        std::lock_guard lock(transferSync_);
        // From here on openFileIfNeeded returns false, which stops further reads and seeks.
        aborted_ = true;
        connection = connection_.lock();
    }
    if (connection) connection->notifyResponseAborted(this);
}

void KZHLSSegmentFileResponse::readSourceEvent() {
    int fd = -1;
    std::uint64_t left = 0;
    {
        std::lock_guard lock(transferSync_);
        fd = fileFD_;
        // The comparison keeps the unsigned subtraction from wrapping when the offset lies past
        // the end.
        left = std::min<std::uint64_t>(fileLength_ > readOffset_ ? fileLength_ - readOffset_ : 0, UINT32_MAX);
    }
    int readable = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &readable) != 0) readable = 0;
    const std::uint64_t wanted = readRequestLength_ > readBufferOffset_ ? readRequestLength_ - readBufferOffset_ : 0;
    // The smallest limit wins: with length 5000, readOffset_ 4000, a request of 4096 and 1000
    // bytes readable, count is 1000.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>({static_cast<std::uint64_t>(std::max(readable, 0)), wanted, left}));
    if (count == 0) {
        // The descriptor reports nothing before the announced end: the file shrank.
        pauseReadSource();
        if (left > 0 && wanted > 0) abort();
        return;
    }
    if (readBuffer_.size() < readBufferOffset_ + count) {
        try {
            readBuffer_.resize(readBufferOffset_ + count);
        } catch (const std::bad_alloc&) {
            readBuffer_ = {};
            pauseReadSource();
            abort();
            return;
        }
    }
    // Reading without the mutex works because cancelReadSource closes the descriptor on this same
    // serial queue, so not during the read.
    const ssize_t got = ::read(fd, readBuffer_.data() + readBufferOffset_, count);
    if (got <= 0) {
        pauseReadSource();
        abort();
        return;
    }
    {
        std::lock_guard lock(transferSync_);
        readOffset_ += static_cast<std::uint64_t>(got);
    }
    readBufferOffset_ += static_cast<std::uint32_t>(got);
    // One event answers one request. If the source stayed active, the next event could overwrite
    // data_ before the connection had collected it.
    pauseReadSource();
    processReadBuffer();
}

void KZHLSSegmentFileResponse::processReadBuffer() {
    std::shared_ptr<HTTPResponseListener> connection;
    {
        std::lock_guard lock(transferSync_);
        data_.assign(readBuffer_.begin(), readBuffer_.begin() + readBufferOffset_);
        connection = connection_.lock();
    }
    readBufferOffset_ = 0;
    if (connection) connection->notifyDataAvailable(this);
}

std::uint64_t KZHLSSegmentFileResponse::responseLength() {
    std::lock_guard lock(transferSync_);
    return fileLength_;
}

std::uint64_t KZHLSSegmentFileResponse::readOffset() {
    std::lock_guard lock(transferSync_);
    // This is the count of bytes handed out, not readOffset_, which counts bytes taken from the
    // descriptor. After an uncollected read of 1000 bytes they are 0 and 1000.
    return fileOffset_;
}

void KZHLSSegmentFileResponse::setReadOffset(std::uint64_t offset) {
    if (!openFileIfNeeded()) return;
    bool failed = false;
    {
        std::lock_guard lock(transferSync_);
        fileOffset_ = readOffset_ = offset;
        // Bytes read at the old position must not be served at the new one.
        data_.clear();
        failed = ::lseek(fileFD_, static_cast<off_t>(offset), SEEK_SET) < 0;
    }
    if (failed) abort();
}

NSData KZHLSSegmentFileResponse::readBytesOfLength(std::size_t length) {
    {
        std::lock_guard lock(transferSync_);
        if (!data_.empty()) {
            // The piece goes out whole; its size was limited by the request that armed the read.
            NSData piece = std::move(data_);
            data_.clear();
            fileOffset_ += piece.size();
            return piece;
        }
        if (fileOffset_ >= fileLength_) return {};
    }
    if (!openFileIfNeeded()) {
        // The file went away before it could be opened: nothing is announced for it.
        std::lock_guard lock(transferSync_);
        // Ending the length at the current offset makes isFinishedReading true, so the caller
        // stops instead of waiting for a notice.
        if (!aborted_) fileLength_ = fileOffset_;
        return {};
    }
    const auto request = static_cast<std::uint32_t>(std::min<std::size_t>(length, UINT32_MAX));
    // Setting the length on the queue keeps it from changing under a running event. This must not
    // be reached from readQueue_ itself, since a sync onto the current serial queue deadlocks. The
    // empty result means that the data follows with notifyDataAvailable.
    readQueue_->sync([this, request] {
        readRequestLength_ = request;
        resumeReadSource();
    });
    return {};
}

bool KZHLSSegmentFileResponse::isFinishedReading() {
    std::lock_guard lock(transferSync_);
    return fileOffset_ >= fileLength_;
}

bool KZHLSSegmentFileResponse::holdsHeadersBack() {
    std::lock_guard lock(transferSync_);
    // Asking has a side effect: it makes segmentArrived notify the connection.
    headersAsked_ = true;
    return holdsHeadersBack_;
}

int KZHLSSegmentFileResponse::statusCode() {
    std::lock_guard lock(transferSync_);
    return httpStatus_;
}

std::map<std::string, std::string> KZHLSSegmentFileResponse::extraHeaders() { return {{"Content-Type", "video/MP2T"}}; }

void KZHLSSegmentFileResponse::connectionClosed() {
    KZHLSTransferID cancel = 0;
    DispatchQueuePtr queue;
    {
        std::lock_guard lock(transferSync_);
        // With 1000 of 5000 bytes handed out the transfer is cancelled; with all 5000 out it is
        // left alone.
        if (transferID_ != 0 && fileOffset_ < fileLength_) cancel = transferID_;
        queue = readQueue_;
    }
    if (cancel != 0) segmenter_->cancelDataTransferForTransferID(cancel);
    if (!queue) return;
    // The sync waits for a running read event to finish, so the source and descriptor are not torn
    // down beneath it, and capturing this is sound because the block ends before the call returns.
    queue->sync([this] {
        {
            std::lock_guard lock(transferSync_);
            connection_.reset();
        }
        cancelReadSource();
    });
}

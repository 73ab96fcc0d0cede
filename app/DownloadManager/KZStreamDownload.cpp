/*
 * Fetches a URL over HTTP and passes the body to an output stream, with pause, resume and a
 * starting offset. Connection callbacks put received data in a list of chunks, and free-space
 * events from the stream drain that list, so the two sides run at their own pace. Requests and the
 * final close run on the run loop that start() was called on; calls from other threads are posted
 * there. Every ending except a cancel goes through finishWithError, where a null error means
 * success. Methods holding lock_ call others that take it again, so it has to stay a recursive
 * lock.
 */
#include "app/DownloadManager/KZStreamDownload.h"

#include "app/DownloadManager/KZContentRange.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_url_request.h"

namespace {

NSErrorPtr streamDownloadError(const std::string& description) {
    return NSError::errorWithDomain(KZStreamDownloadErrorDomain, 0, {{NSLocalizedDescriptionKey, Value(description)}});
}

const char* const kWrongRange = "Received wrong byte range from server.";

}  // namespace

std::shared_ptr<KZStreamDownload> KZStreamDownload::initWithName(std::string name, NSURL remoteURL, NSOutputStreamPtr outputStream,
                                                                 std::uint64_t startOffset) {
    auto download = std::make_shared<KZStreamDownload>(std::move(name), std::move(remoteURL), std::move(outputStream), startOffset);
    // The stream's delegate is given as a shared pointer, which exists only once construction is
    // over, so this can't move into the constructor.
    if (download->outputStream_) download->outputStream_->setDelegate(download);
    return download;
}

std::shared_ptr<KZStreamDownload> KZStreamDownload::initWithName(std::string name, NSURL remoteURL, std::uint64_t startOffset) {
    return initWithName(std::move(name), std::move(remoteURL), nullptr, startOffset);
}

// The base class is initialised before the members, so it gets remoteURL before the move into
// remoteURL_ empties it.
KZStreamDownload::KZStreamDownload(std::string name, NSURL remoteURL, NSOutputStreamPtr outputStream, std::uint64_t startOffset)
    : KZDownload(std::move(name), remoteURL), remoteURL_(std::move(remoteURL)), startOffset_(startOffset), outputStream_(std::move(outputStream)) {}

// Needs the download to be owned by a shared_ptr already. Blocks posted to the run loop capture
// the result, which keeps the download alive until they have run.
std::shared_ptr<KZStreamDownload> KZStreamDownload::self() {
    return std::static_pointer_cast<KZStreamDownload>(shared_from_this());
}

void KZStreamDownload::start() {
    std::lock_guard lock(lock_);
    if (state() != KZDownloadStateCreated) return;
    outputStreamRunLoop_ = &NSRunLoop::currentRunLoop();
    if (!outputStream_) {
        // finishWithError does nothing on a download that is not active, so the state leaves
        // Created before the failure is reported.
        setState(KZDownloadStateStarted);
        finishWithError(streamDownloadError("Failed to write to output stream."));
        return;
    }
    outputStream_->scheduleInRunLoop(*outputStreamRunLoop_, NSDefaultRunLoopMode);
    outputStream_->open();
    setState(KZDownloadStateStarted);
    setDateStarted(now());
    startDownloadFromByteOffset(startOffset_, true);
}

void KZStreamDownload::startDownloadFromByteOffset(std::uint64_t offset, bool first) {
    std::lock_guard lock(lock_);
    if (!outputStreamRunLoop_) return;
    if (outputStreamRunLoop_ != &NSRunLoop::currentRunLoop()) {
        auto download = self();
        outputStreamRunLoop_->performBlock([download, offset, first] { download->startDownloadFromByteOffset(offset, first); });
        return;
    }
    // A pause or cancel that came while the request waited for this thread wins.
    const int current = state();
    if (current != KZDownloadStateStarted && current != KZDownloadStateResumed) return;
    NSURLRequest request(downloadURL(), NSURLRequestReloadIgnoringLocalCacheData, requestTimeoutSeconds());
    // An offset of 1000 asks for "bytes=1000-", everything from byte 1000 on. At offset 0 no Range
    // is sent and a plain 200 answer is accepted.
    if (offset != 0) request.setValueForHTTPHeaderField("bytes=" + std::to_string(offset) + "-", "Range");
    requestedOffset_ = offset;
    firstRequest_ = first;
    connection_ = NSURLConnection::connectionWithRequest(request, self());
}

void KZStreamDownload::connectionDidReceiveResponse(NSURLConnection& connection, const NSHTTPURLResponsePtr& response) {
    std::lock_guard lock(lock_);
    // Pause, cancel and finish drop connection_, and a resume may put a new one there. A late
    // callback from an earlier connection fails this test and changes nothing.
    if (&connection != connection_.get()) return;
    setResponseStatusCode(response->statusCode());
    setContentTypeAndFileName(response->MIMEType(), response->suggestedFilename());
    const int status = response->statusCode();
    if (status < 200 || status > 299) {
        finishWithError(NSError::errorWithDomain(
            KZStreamDownloadErrorDomain, status,
            {{NSLocalizedDescriptionKey, Value("The server answered " + std::to_string(status) + " (" +
                                               NSHTTPURLResponse::localizedStringForStatusCode(status) + ").")}}));
        return;
    }
    if (status == 206) {
        handleOffsetHTTPResponse(*response);
        return;
    }
    // The whole body where a part was asked for would land at the wrong place in the stream.
    if (requestedOffset_ != 0) {
        finishWithError(streamDownloadError(kWrongRange));
        return;
    }
    const long long length = response->expectedContentLength();
    setContentLength(length < 0 ? KZDownloadNoLength : static_cast<std::uint64_t>(length));
}

// Accepts a part only if it starts exactly at the requested byte. After a request from 1000,
// "bytes 1000-4999/5000" passes and gives a total of 5000, while a part starting at 900 ends the
// download with an error.
bool KZStreamDownload::handleOffsetHTTPResponse(const NSHTTPURLResponse& response) {
    const auto header = response.valueForHTTPHeaderField("Content-Range");
    const auto range = header ? KZParseContentRange(*header) : std::nullopt;
    if (!range || static_cast<std::uint64_t>(range->first) != requestedOffset_) {
        finishWithError(streamDownloadError(kWrongRange));
        return false;
    }
    // Only the first request moves the count to the starting offset. A resume's offset also covers
    // chunks still held: with 700 bytes written and 300 held it asks from 1000, and setting the
    // count to 1000 would count those 300 again when they are written.
    if (firstRequest_) setBytesDownloadedValue(static_cast<std::uint64_t>(range->first));
    setContentLength(static_cast<std::uint64_t>(range->total));
    return true;
}

void KZStreamDownload::setContentLength(std::uint64_t length) {
    // A total of 0 means none has been stored yet. The first answer sets it, and answers to later
    // resumes leave a nonzero total alone.
    if (bytesTotal() == 0) setBytesTotal(length);
}

void KZStreamDownload::setBytesTotal(std::uint64_t total) {
    storeBytesTotal(total);
    postNotification(KZDownloadTotalBytesAvailableNotification);
}

void KZStreamDownload::setBytesDownloaded(std::uint64_t bytes) {
    const std::uint64_t current = bytesDownloaded();
    if (bytes == current) return;
    setBytesDownloadedValue(bytes);
    const std::uint64_t last = lastProgressNotificationIncrementDownloadSize_;
    const std::uint64_t difference = bytes > last ? bytes - last : last - bytes;
    // Progress is measured from the last notified count, not the last call. With an increment of
    // 100 and a last notice at 0, counts of 60 and 100 stay silent and 101 posts, becoming the new
    // base.
    if (difference > progressNotificationIncrement()) {
        lastProgressNotificationIncrementDownloadSize_ = bytes;
        postNotification(KZDownloadProgressDidChangeNotification);
    }
}

void KZStreamDownload::connectionDidReceiveData(NSURLConnection& connection, const NSData& data) {
    std::lock_guard lock(lock_);
    if (&connection != connection_.get()) return;
    setState(KZDownloadStateRunning);
    addBufferAndCheckIfWriteNeedsToBeScheduled(data, false);
}

void KZStreamDownload::connectionDidFinishLoading(NSURLConnection& connection) {
    std::lock_guard lock(lock_);
    if (&connection != connection_.get()) return;
    connection_.reset();
    addBufferAndCheckIfWriteNeedsToBeScheduled({}, true);
}

void KZStreamDownload::connectionDidFailWithError(NSURLConnection& connection, const NSErrorPtr& error) {
    std::lock_guard lock(lock_);
    if (&connection != connection_.get()) return;
    connection_.reset();
    finishWithError(error);
}

// pendingWrite_ means the stream has offered space while nothing was held. That offer is used up,
// so new data has to schedule its own write; writeScheduled_ keeps it to one request however many
// chunks arrive before it runs.
void KZStreamDownload::addBufferAndCheckIfWriteNeedsToBeScheduled(NSData data, bool final) {
    std::lock_guard lock(lock_);
    if (!data.empty()) {
        receivedDataChunks_.push_back(std::move(data));
        if (pendingWrite_ && !writeScheduled_ && outputStreamRunLoop_) {
            // Never inside the connection's callback: at the stream loop's next pass.
            auto download = self();
            scheduledWrite_ = outputStreamRunLoop_->performBlockInModes([download] { download->writeDataToOutputStream(); },
                                                                        {NSDefaultRunLoopMode});
            writeScheduled_ = true;
        }
    }
    finalBufferAdded_ = final;
    // With the stream already waiting and nothing left to write, the end is reported here.
    // Otherwise a free-space event that finds the list empty reports it.
    if (final && receivedDataChunks_.empty() && pendingWrite_) finishWithError(nullptr);
}

void KZStreamDownload::streamHandleEvent(NSStream& stream, NSStreamEvent event) {
    if (&stream != outputStream_.get()) return;
    if (event == NSStreamEventHasSpaceAvailable) {
        std::lock_guard lock(lock_);
        // This event does the work of the scheduled write, so the request is withdrawn first.
        cancelScheduledWrite();
        writeDataToOutputStreamFromEvent(true);
    } else if (event == NSStreamEventErrorOccurred) {
        finishWithError(stream.streamError() ? stream.streamError() : streamDownloadError("Failed to write to output stream."));
    }
}

void KZStreamDownload::cancelScheduledWrite() {
    std::lock_guard lock(lock_);
    if (!writeScheduled_) return;
    if (outputStreamRunLoop_) outputStreamRunLoop_->cancelPerformRequest(scheduledWrite_);
    writeScheduled_ = false;
}

void KZStreamDownload::writeDataToOutputStream() {
    std::lock_guard lock(lock_);
    writeScheduled_ = false;
    writeDataToOutputStreamFromEvent(false);
}

// Writes chunks from the front until the list is empty or the stream takes no more. The state is
// not checked, so chunks held at a pause still go out and the count keeps rising. Emptying the
// list does not finish the download; that waits for a free-space event that finds nothing to
// write.
void KZStreamDownload::writeDataToOutputStreamFromEvent(bool fromEvent) {
    std::lock_guard lock(lock_);
    if (!outputStream_) return;
    if (!receivedDataChunks_.empty()) {
        while (!receivedDataChunks_.empty() && outputStream_ && outputStream_->hasSpaceAvailable()) {
            const NSData& piece = receivedDataChunks_.front();
            pendingWrite_ = false;
            const std::size_t left = piece.size() > offsetInCurrentData_ ? piece.size() - offsetInCurrentData_ : 0;
            const long taken = outputStream_->write(piece.data() + offsetInCurrentData_, left);
            if (taken < 0) {
                finishWithError(streamDownloadError("Failed to write to output stream."));
                return;
            }
            if (taken == 0) break;  // the stream's next free-space event goes on
            // The stream may take part of a chunk. If it takes 4 of 10 bytes, the chunk stays at
            // the front and the next write starts at byte 4 with 6 left.
            offsetInCurrentData_ += static_cast<std::uint32_t>(taken);
            setBytesDownloaded(bytesDownloaded() + static_cast<std::uint64_t>(taken));
            if (offsetInCurrentData_ >= piece.size()) {
                receivedDataChunks_.pop_front();
                offsetInCurrentData_ = 0;
            }
        }
    } else if (fromEvent) {
        if (finalBufferAdded_) {
            finishWithError(nullptr);
        } else {
            pendingWrite_ = true;
        }
    }
}

// Counts what is held but not yet written. Only the front chunk can be partly written, so chunks
// of 10 and 5 bytes with 4 already taken give 11.
std::uint32_t KZStreamDownload::bytesAvailableToWrite() const {
    std::lock_guard lock(lock_);
    std::uint64_t total = 0;
    for (const auto& piece : receivedDataChunks_) total += piece.size();
    return static_cast<std::uint32_t>(total < offsetInCurrentData_ ? total : total - offsetInCurrentData_);
}

void KZStreamDownload::finishWithError(const NSErrorPtr& error) {
    std::lock_guard lock(lock_);
    if (outputStreamRunLoop_ && outputStreamRunLoop_ != &NSRunLoop::currentRunLoop()) {
        auto download = self();
        outputStreamRunLoop_->performBlockInModes([download, error] { download->finishWithError(error); }, {NSDefaultRunLoopMode});
        return;
    }
    // A cancelled download leaves the stream to its owner.
    if (!isActive()) return;
    setDateFinished(now());
    // On success there is no connection left to cancel, since loading to the end or the earlier
    // pause has already dropped it.
    if (error && connection_) {
        connection_->cancel();
        connection_.reset();
    }
    if (error) setError(error);
    closeStream();
    // The stream's owner may have ended this download from the close.
    if (!isActive()) return;
    setState(error ? KZDownloadStateFailed : KZDownloadStateFinished, error);
}

// The stream is let go before it closes: closing a memory pair's writing end may tell its owner of a
// crossing at once, and an owner that pauses, resumes or ends this download from there comes back here.
void KZStreamDownload::closeStream() {
    auto stream = std::move(outputStream_);
    if (!stream) return;
    stream->close();
    if (outputStreamRunLoop_) stream->removeFromRunLoop(*outputStreamRunLoop_, NSDefaultRunLoopMode);
    stream->setDelegate(nullptr);
}

// Held chunks, the write position and finalBufferAdded_ are kept, because resume() works out from
// them where to go on.
void KZStreamDownload::pause() {
    std::lock_guard lock(lock_);
    if (!isDownloading()) return;
    if (connection_) connection_->cancel();
    connection_.reset();
    setState(KZDownloadStatePaused);
}

void KZStreamDownload::resume() {
    std::lock_guard lock(lock_);
    if (state() != KZDownloadStatePaused) return;
    // The state has to change first: startDownloadFromByteOffset sends nothing unless the state is
    // Started or Resumed.
    setState(KZDownloadStateResumed);
    // Bytes written plus bytes held is the first byte not yet received, so nothing is fetched
    // twice or skipped.
    const std::uint64_t offset = bytesDownloaded() + bytesAvailableToWrite();
    const std::uint64_t total = bytesTotal();
    // Every byte came before the pause (the body may have ended as it came): asking the server again for
    // the range past the end would fail the download, so what is held is written out and it finishes.
    if (finalBufferAdded_ || (total != 0 && total != KZDownloadNoLength && offset >= total)) {
        finalBufferAdded_ = true;
        // With chunks still held, the stream's events write them out and then finish, because
        // finalBufferAdded_ is now set.
        if (receivedDataChunks_.empty()) finishWithError(nullptr);
        return;
    }
    startDownloadFromByteOffset(offset, false);
}

void KZStreamDownload::cancel() {
    std::lock_guard lock(lock_);
    const int current = state();
    // An ended download keeps its final state; cancelling it later does not turn Finished or
    // Failed into Cancelled.
    if (current == KZDownloadStateCancelled || current == KZDownloadStateFinished || current == KZDownloadStateFailed) return;
    if (connection_) connection_->cancel();
    connection_.reset();
    setState(KZDownloadStateCancelled);
}

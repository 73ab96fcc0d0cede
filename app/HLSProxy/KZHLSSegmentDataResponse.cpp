/*
 * Serves one segment as an HTTP response body that segmenter callbacks fill and the connection's
 * reads drain. Creating a response starts the work: media info if none was read, segmentation if
 * not done, then the transfer, whole or in chunks. Callbacks and reads meet in fields guarded by
 * transferSync_, and callbacks hold the response weakly, so they do nothing once it is gone. A
 * failure found before a transfer is requested gives a status with an empty body; a later one also
 * sends the abort notice.
 */
#include "app/HLSProxy/KZHLSSegmentDataResponse.h"

#include <algorithm>

// Starting is kept out of the constructor because start() takes weak_from_this(), which is empty
// until a shared_ptr owns the object.
std::shared_ptr<KZHLSSegmentDataResponse> KZHLSSegmentDataResponse::create(KZHLSSegmenterPtr segmenter, std::int32_t segmentIndex,
                                                                           std::weak_ptr<HTTPResponseListener> connection) {
    auto response = std::make_shared<KZHLSSegmentDataResponse>(std::move(segmenter), segmentIndex, std::move(connection));
    response->start();
    return response;
}

// The segmenter must not be null. The delivery mode is read from segmenter_, already initialised
// by then, since the parameter has been moved from.
KZHLSSegmentDataResponse::KZHLSSegmentDataResponse(KZHLSSegmenterPtr segmenter, std::int32_t segmentIndex,
                                                   std::weak_ptr<HTTPResponseListener> connection)
    : segmenter_(std::move(segmenter)),
      segmentIndex_(segmentIndex),
      usesChunkedTransfer_(segmenter_->canDeliverSegmentChunks()),
      connection_(std::move(connection)) {}

void KZHLSSegmentDataResponse::start() {
    KZHLSSegmenterState state = segmenter_->state();
    if (state == KZHLSSegmenterStateNone) {
        NSErrorPtr error;
        // The state is read again after success, so a fresh segmenter goes on to the segmentation
        // branch below. On failure it stays at None and ends in the 500.
        if (segmenter_->retrieveMediaInfo(&error)) state = segmenter_->state();
    }
    if (state == KZHLSSegmenterStateMediaInfo) {
        std::weak_ptr<KZHLSSegmentDataResponse> weakSelf = weak_from_this();
        segmenter_->segmentWithCompletion([weakSelf](const NSErrorPtr& error) {
            const auto self = weakSelf.lock();
            if (!self) return;
            if (error)
                self->fail();
            else
                self->requestSegmentFromSegmenter(self->segmentIndex_);
        });
    } else if (state == KZHLSSegmenterStateSegmented) {
        requestSegmentFromSegmenter(segmentIndex_);
    } else {
        // Still segmenting for another request, or the media could not be read.
        fail();
    }
}

// Both callers get here after segmentation, when the number of segments can be checked: with 3
// segments, indexes 0 to 2 pass and 3 gives 404.
void KZHLSSegmentDataResponse::requestSegmentFromSegmenter(std::int32_t segmentIndex) {
    // A name past the playlist's end is no segment.
    if (segmentIndex < 0 || static_cast<std::uint32_t>(segmentIndex) >= segmenter_->numberOfSegments()) return fail(404);
    // transferSync_ is not held during the calls to the segmenter below, because their callbacks
    // lock it and it is not recursive.
    std::weak_ptr<KZHLSSegmentDataResponse> weakSelf = weak_from_this();
    // The error is dropped here: a transfer ID of 0 already tells prepared() that there is no
    // transfer.
    auto preparation = [weakSelf](KZHLSTransferID transferID, const NSErrorPtr&) {
        if (const auto self = weakSelf.lock()) self->prepared(transferID);
    };
    const auto index = static_cast<std::uint32_t>(segmentIndex);
    if (usesChunkedTransfer_) {
        segmenter_->chunksForSegment(index, preparation,
                                     [weakSelf](KZHLSTransferID transferID, bool end, const NSData& chunk,
                                                std::uint32_t chunkIndex, const NSErrorPtr& error) {
                                         if (const auto self = weakSelf.lock())
                                             self->receivedChunk(transferID, end, chunk, chunkIndex, error);
                                     });
        // The headers go out at once: a player that fetches ahead opens the next segment while it
        // still reads this one, and waits for its headers; held back, they would wait behind the
        // segment the file's one producer is making. A failure from here on cuts the chunked body
        // short, which the player sees as an incomplete segment.
        std::lock_guard lock(transferSync_);
        holdsHeadersBack_ = false;
        notifyIfAsked(headersAsked_);
    } else {
        // The headers stay held back here until receivedSegment(), because responseLength() is the
        // size of the data and would be 0 before it arrives.
        segmenter_->dataForSegment(index, preparation,
                                   [weakSelf](KZHLSTransferID, const std::optional<NSURL>&, const std::optional<NSData>& data,
                                              const NSErrorPtr& error) {
                                       if (const auto self = weakSelf.lock()) self->receivedSegment(data, error);
                                   });
    }
}

// Keeps the ID for a later cancel. With ID 0 it returns before locking, since failAndAbort() takes
// the lock itself.
void KZHLSSegmentDataResponse::prepared(KZHLSTransferID transferID) {
    if (transferID == 0) return failAndAbort();
    std::lock_guard lock(transferSync_);
    transferID_ = transferID;
}

// Takes the chunk in under the lock, then asks for the next one. An error, or a connection closed
// meanwhile, sets the local ID to 0, which leads to failAndAbort(); that cancels with the stored
// transferID_ instead.
void KZHLSSegmentDataResponse::receivedChunk(KZHLSTransferID transferID, bool endOfSegment, const NSData& chunk,
                                             std::uint32_t chunkIndex, const NSErrorPtr& error) {
    {
        std::lock_guard lock(transferSync_);
        if (!error && connectionOpen_) {
            endOfSegment_ = endOfSegment;
            chunkIndex_ = chunkIndex;
            // The queue is tested first: even when the current chunk is read to its end, a new
            // chunk must go behind those already waiting or the bytes would come out of order.
            if (!waitingChunks_.empty() || (hasSegmentData_ && offsetWithinCurrentChunk_ < segmentFileData_.size())) {
                waitingChunks_.push_back(chunk);
            } else {
                fileOffsetOfCurrentChunk_ += static_cast<std::uint32_t>(segmentFileData_.size());
                segmentFileData_ = chunk;
                hasSegmentData_ = true;
                offsetWithinCurrentChunk_ = 0;
            }
            holdsHeadersBack_ = false;
            notifyIfAsked(headersAsked_);
        } else {
            transferID = 0;
        }
    }
    if (transferID == 0) return failAndAbort();
    // Outside the lock: the producer may hand over the next chunk before this returns.
    if (!endOfSegment) segmenter_->requestNextChunkForTransferID(transferID);
}

// An empty segment counts as a failure, like an error. The lock's scope ends before
// failAndAbort(), which locks again.
void KZHLSSegmentDataResponse::receivedSegment(const std::optional<NSData>& data, const NSErrorPtr& error) {
    {
        std::lock_guard lock(transferSync_);
        if (!error && connectionOpen_ && data && !data->empty()) {
            segmentFileData_ = *data;
            hasSegmentData_ = true;
            holdsHeadersBack_ = false;
            notifyIfAsked(headersAsked_);
            return;
        }
    }
    failAndAbort();
}

// Callers hold transferSync_, so a listener must not call this response's locking methods from
// inside the notice.
void KZHLSSegmentDataResponse::notifyIfAsked(bool asked) {
    if (!asked || !connectionOpen_) return;
    if (const auto connection = connection_.lock()) connection->notifyDataAvailable(this);
}

void KZHLSSegmentDataResponse::fail(int status) {
    std::lock_guard lock(transferSync_);
    statusCode_ = status;
    holdsHeadersBack_ = false;
    notifyIfAsked(headersAsked_);
}

// Copies what it needs under the lock and makes both calls after releasing it, so either may call
// back into this response. Unlike fail(), it leaves the headers as they were.
void KZHLSSegmentDataResponse::failAndAbort() {
    KZHLSTransferID transferID = 0;
    std::shared_ptr<HTTPResponseListener> connection;
    {
        std::lock_guard lock(transferSync_);
        statusCode_ = 500;
        transferID = transferID_;
        if (connectionOpen_) connection = connection_.lock();
    }
    if (transferID != 0) segmenter_->cancelDataTransferForTransferID(transferID);
    if (connection) connection->notifyResponseAborted(this);
}

// For a chunked segment this is the size of the current chunk, not of the segment.
std::uint64_t KZHLSSegmentDataResponse::responseLength() {
    std::lock_guard lock(transferSync_);
    return segmentFileData_.size();
}

std::uint64_t KZHLSSegmentDataResponse::readOffset() {
    std::lock_guard lock(transferSync_);
    return readOffset_;
}

void KZHLSSegmentDataResponse::setReadOffset(std::uint64_t offset) {
    std::lock_guard lock(transferSync_);
    // Clamped rather than truncated: 2^32 + 5 becomes 4294967295, not 5, so a huge offset cannot
    // wrap round to the segment's start.
    readOffset_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, UINT32_MAX));
}

// An empty result means either the end or, for chunks, that nothing has arrived yet;
// isFinishedReading() tells the two apart.
NSData KZHLSSegmentDataResponse::readBytesOfLength(std::size_t length) {
    std::lock_guard lock(transferSync_);
    if (statusCode_ != 200) return {};
    if (!usesChunkedTransfer_) {
        if (readOffset_ >= segmentFileData_.size()) return {};
        // With 1128 bytes, offset 188 and length 1000, 940 bytes are handed out and the offset
        // ends at 1128.
        const std::size_t count = std::min<std::size_t>(length, segmentFileData_.size() - readOffset_);
        NSData piece(segmentFileData_.begin() + readOffset_,
                     segmentFileData_.begin() + readOffset_ + static_cast<std::ptrdiff_t>(count));
        readOffset_ += static_cast<std::uint32_t>(count);
        return piece;
    }
    // Moves on by one chunk, and a read never spans two: a 1504-byte chunk read 1000 at a time
    // gives 1000, then 504, and the next read starts the following chunk.
    if (hasSegmentData_ && offsetWithinCurrentChunk_ >= segmentFileData_.size() && !waitingChunks_.empty()) {
        fileOffsetOfCurrentChunk_ += static_cast<std::uint32_t>(segmentFileData_.size());
        segmentFileData_ = std::move(waitingChunks_.front());
        waitingChunks_.pop_front();
        offsetWithinCurrentChunk_ = 0;
    }
    if (!hasSegmentData_ || offsetWithinCurrentChunk_ >= segmentFileData_.size()) return {};
    const std::size_t count = std::min<std::size_t>(length, segmentFileData_.size() - offsetWithinCurrentChunk_);
    NSData piece(segmentFileData_.begin() + offsetWithinCurrentChunk_,
                 segmentFileData_.begin() + offsetWithinCurrentChunk_ + static_cast<std::ptrdiff_t>(count));
    offsetWithinCurrentChunk_ += static_cast<std::uint32_t>(count);
    readOffset_ += static_cast<std::uint32_t>(count);
    return piece;
}

bool KZHLSSegmentDataResponse::isFinishedReadingLocked() const {
    // An answer other than 200 ends with its empty body.
    if (statusCode_ != 200) return true;
    if (!usesChunkedTransfer_) return readOffset_ >= segmentFileData_.size();
    // The end flag is set when the last chunk arrives, perhaps while it is still queued, so the
    // queue and the current chunk must be drained too.
    return endOfSegment_ && waitingChunks_.empty() && (!hasSegmentData_ || offsetWithinCurrentChunk_ >= segmentFileData_.size());
}

bool KZHLSSegmentDataResponse::isFinishedReading() {
    std::lock_guard lock(transferSync_);
    return isFinishedReadingLocked();
}

bool KZHLSSegmentDataResponse::holdsHeadersBack() {
    std::lock_guard lock(transferSync_);
    // Asking also signs up for notices. Flag and answer share one lock, so a release just after
    // this call is still announced.
    headersAsked_ = true;
    return holdsHeadersBack_;
}

int KZHLSSegmentDataResponse::statusCode() {
    std::lock_guard lock(transferSync_);
    return statusCode_;
}

std::map<std::string, std::string> KZHLSSegmentDataResponse::extraHeaders() { return {{"Content-Type", "video/MP2T"}}; }

// Once connectionOpen_ is false, a chunk that still arrives is refused by receivedChunk(). The
// cancel is sent after unlocking, and not for a segment already read to its end.
void KZHLSSegmentDataResponse::connectionClosed() {
    KZHLSTransferID cancel = 0;
    {
        std::lock_guard lock(transferSync_);
        connectionOpen_ = false;
        connection_.reset();
        if (transferID_ != 0 && !isFinishedReadingLocked()) cancel = transferID_;
    }
    if (cancel != 0) segmenter_->cancelDataTransferForTransferID(cancel);
}

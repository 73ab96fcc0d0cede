/*
 * Sends one media item in steps: it obtains an upload ID, sends a thumbnail if there is one, sends
 * the source in chunks and commits with a running checksum. Stream events and step callbacks are
 * moved to one dispatch queue, where readFromStream keeps up to two chunks ready and
 * uploadNextAvailableData picks the next step. mutex_ guards the state shared with the owner's
 * calls, and once ended_ is set, queued blocks do nothing. queue() comes first, on a thread whose
 * run loop keeps turning. The resume record lets a later object continue the same upload.
 */
#include "app/UploadManager/KZZozOzivaz.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/UploadManager/KZZozOzivazChecksum.h"
#include "app/UploadManager/KZZozOzivazFailureRules.h"
#include "app/UploadManager/KZZozOzivazPhases.h"
#include "app/UploadManager/KZZozOzivazUploadStatus.h"
#include "app/UploadManager/KZZozOzivazUtils.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_keyed_archiver.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_url_connection.h"

namespace {

// The upper limit of one read from the stream, and the unit to which the size asked for a read
// buffer is rounded.
constexpr std::size_t kReadSize = 4096;
// How long the next read buffer may wait for the buffer of an accepted chunk before it is made anew.
constexpr std::chrono::milliseconds kBufferWait{50};
// An offset correction restarts the reading of a file only within this distance.
constexpr std::uint64_t kRestartDistance = 5242880;

Value recordFrom(const Value& resumeData) {
    // resumeData() produces an archive, so data is unpacked here. A value that is not data is
    // taken as the record itself.
    if (const NSData* data = resumeData.asData()) return NSKeyedUnarchiver::unarchiveObjectWithData(*data);
    return resumeData;
}

}  // namespace

// The initialisers of mediaItemValues_ and mediaItemQueue_ read the member mediaItemToUpload_,
// because item has been moved from by then. That member must therefore stay declared before them.
// The chunk size is picked here by whether Wi-Fi is available at this moment.
KZZozOzivaz::KZZozOzivaz(std::int32_t mode, std::shared_ptr<KZMediaItem> item, std::optional<std::string> contentType,
                         NSURL uploadURL, KZDevicePtr toDevice)
    : uploadMode_(mode),
      mediaItemToUpload_(std::move(item)),
      mediaItemValues_(mediaItemToUpload_ ? KZMediaItem::mediaItemWithMediaItem(*mediaItemToUpload_) : nullptr),
      mediaItemQueue_(mediaItemToUpload_ ? KZMediaItemCD::contextQueueOfItem(*mediaItemToUpload_) : nullptr),
      contentTypeOverride_(std::move(contentType)),
      dispatchQueue_(DispatchQueue::create(KZDispatchQueueNameWithSuffix("KZZozOzivazQueue"))),
      toDevice_(std::move(toDevice)),
      uploadURL_(std::move(uploadURL)),
      chunkSizeBytes_(KZReachability::wifiAvailable() ? kWiFiChunkSize : kCellularChunkSize) {
    // An empty content type counts as no override, so the commit is not given an empty one.
    if (contentTypeOverride_ && contentTypeOverride_->empty()) contentTypeOverride_.reset();
}

std::shared_ptr<KZZozOzivaz> KZZozOzivaz::make(std::int32_t mode, std::shared_ptr<KZMediaItem> item,
                                               std::optional<std::string> contentType, NSURL uploadURL,
                                               KZDevicePtr toDevice) {
    auto upload = std::shared_ptr<KZZozOzivaz>(
        new KZZozOzivaz(mode, std::move(item), std::move(contentType), std::move(uploadURL), std::move(toDevice)));
    // The handler needs a weak pointer to the upload, which exists only once a shared_ptr owns it,
    // so it is set here and not in the constructor. Being weak, it does not let the buffers keep
    // the upload alive.
    upload->chunkBuffers_->setReturnHandler([weak = upload->weakSelf()] {
        if (auto self = weak.lock()) {
            // Passing the current wait number makes the call match the wait under way. If there is
            // none, stopWaitingForBuffer returns at once.
            self->onQueue([](KZZozOzivaz& s) { s.stopWaitingForBuffer(s.bufferWaits_, false); });
        }
    });
    return upload;
}

std::shared_ptr<KZZozOzivaz> KZZozOzivaz::initWithMediaItem(std::shared_ptr<KZMediaItem> item,
                                                            std::optional<std::string> contentType, NSURL uploadURL,
                                                            KZDevicePtr toDevice) {
    // The file's URL is not set yet in this mode. queue() takes it from the item's asset URL.
    return make(KZZozOzivazUploadModeItemFile, std::move(item), std::move(contentType), std::move(uploadURL),
                std::move(toDevice));
}

std::shared_ptr<KZZozOzivaz> KZZozOzivaz::initWithMediaItemFileURL(std::shared_ptr<KZMediaItem> item,
                                                                   std::optional<std::string> contentType, NSURL fileURL,
                                                                   NSURL uploadURL, KZDevicePtr toDevice) {
    auto upload = make(KZZozOzivazUploadModeFileURL, std::move(item), std::move(contentType), std::move(uploadURL),
                       std::move(toDevice));
    upload->fileURL_ = std::move(fileURL);
    return upload;
}

std::shared_ptr<KZZozOzivaz> KZZozOzivaz::initWithMediaItemInputStream(std::shared_ptr<KZMediaItem> item,
                                                                       std::optional<std::string> contentType,
                                                                       NSInputStreamPtr inputStream, NSURL uploadURL,
                                                                       KZDevicePtr toDevice) {
    auto upload = make(KZZozOzivazUploadModeInputStream, std::move(item), std::move(contentType), std::move(uploadURL),
                       std::move(toDevice));
    // In this mode the source cannot be reopened, so a receiver that asks for bytes before the
    // stored chunk fails the upload. The total stays unknown until setExpectedStreamLength
    // supplies it.
    upload->inputStream_ = std::move(inputStream);
    return upload;
}

std::shared_ptr<KZZozOzivaz> KZZozOzivaz::initWithMediaItemResumeData(std::shared_ptr<KZMediaItem> item,
                                                                      std::optional<std::string> contentType,
                                                                      const Value& resumeData, NSInputStreamPtr inputStream,
                                                                      std::uint64_t startOffset, KZDevicePtr toDevice) {
    // The stream must already stand at startOffset: openStream seeks in the file modes only, while
    // this upload runs in stream mode and just sets offset_.
    const Value record = recordFrom(resumeData);
    const NSURL* storedURL = record["uploadURL"].asURL();
    auto upload = initWithMediaItemInputStream(std::move(item), std::move(contentType), std::move(inputStream),
                                               storedURL ? *storedURL : NSURL(), std::move(toDevice));
    if (record["uploadID"].isString()) upload->uploadID_ = record["uploadID"].stringValue();
    upload->triedToUploadThumbnailImage_ = record["triedToUploadThumbnailImage"].boolValue();
    upload->bytesTotal_ = static_cast<std::uint64_t>(record["bytesTotal"].integerValue());
    upload->currentChecksum_ = static_cast<std::uint32_t>(record["calculatedChecksum"].integerValue());
    upload->currentChecksumOffset_ = static_cast<std::uint64_t>(record["checksumOffset"].integerValue());
    upload->commitBadResponseRetryCount_ = static_cast<std::int32_t>(record["commitBadResponseRetryCount"].integerValue());
    upload->offset_ = startOffset;
    // The thumbnail's share of the progress counts as done if an earlier run has dealt with it.
    if (upload->triedToUploadThumbnailImage_) upload->uploadThumbnailImageProgress_ = 1;
    // The bytes between the record's checksum offset and the start are never read again, so a commit
    // would carry a checksum the receiver cannot match.
    upload->resumeOffsetBeyondChecksum_ = startOffset > upload->currentChecksumOffset_;
    return upload;
}

KZZozOzivaz::~KZZozOzivaz() {
    // Blocks still queued find their weak pointer expired, so just the current step and the stream
    // have to be detached. Nothing here may call weakSelf(), since shared_from_this() throws once
    // the last owner is gone.
    if (zozOzivazPhase_) zozOzivazPhase_->cancel();
    if (!ended_) {
        ended_ = true;
        state_ = KZUploadStateCancelled;
    }
    if (inputStream_) {
        // The delegate is cleared before closing so that no stream event reaches an object being
        // destroyed.
        inputStream_->setDelegate(nullptr);
        if (inputStream_->streamStatus() != NSStreamStatusClosed) inputStream_->close();
        if (streamRunLoop_) inputStream_->removeFromRunLoop(*streamRunLoop_, NSDefaultRunLoopMode);
    }
}

std::weak_ptr<KZZozOzivaz> KZZozOzivaz::weakSelf() {
    // Works only while a shared_ptr owns the upload, so it cannot be used in the constructor or
    // destructor.
    return std::static_pointer_cast<KZZozOzivaz>(shared_from_this());
}

void KZZozOzivaz::onQueue(std::function<void(KZZozOzivaz&)> block) {
    // The block holds the upload weakly, so queued work does not prolong its life. It then runs
    // with mutex_ held, which makes the owner's calls wait until it is through.
    dispatchQueue_->async([weak = weakSelf(), block = std::move(block)] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        // Callbacks that arrive after the end are dropped here, so they need no check of their
        // own. A block that ends the upload midway still has to check ended_ before it goes on.
        if (self->ended_) return;
        block(*self);
    });
}

// Owner operations.

bool KZZozOzivaz::queue() {
    std::lock_guard lock(mutex_);
    // A second call, or one after the end, changes nothing and answers false.
    if (state_ != KZUploadStateCreated) return false;
    if (resumeOffsetBeyondChecksum_) {
        onZozOzivazFailed("Resume offset beyond checksum.");
        return false;
    }
    if (uploadMode_ == KZZozOzivazUploadModeItemFile && mediaItemValues_) fileURL_ = mediaItemValues_->assetURL();
    // Stream events are delivered on the caller's run loop, so that thread has to keep turning it.
    // The loop is kept as a bare pointer and must outlive the stream.
    streamRunLoop_ = &NSRunLoop::currentRunLoop();
    if (!openStream()) {
        onZozOzivazFailed("Unable to open stream from input file.");
        return false;
    }
    if (uploadMode_ != KZZozOzivazUploadModeInputStream) {
        std::error_code error;
        const auto size = std::filesystem::file_size(fileURL_.path(), error);
        // If the size cannot be read, the total keeps its earlier value. Should that be 0, the
        // item's asset file size is used when the upload ID is requested.
        if (!error) bytesTotal_ = size;
    }
    // No step starts here: the first one follows from the first chunk read. Events that come in
    // before this line wait, because their blocks need mutex_.
    state_ = KZUploadStateUploading;
    return true;
}

void KZZozOzivaz::pause() {
    std::lock_guard lock(mutex_);
    // Covers the uploading, starting and resuming states. Pausing twice or before queue() does
    // nothing.
    if (!KZUploadStateIsUploading(state_) || ended_) return;
    state_ = KZUploadStatePaused;
    // The chunk being sent stays at the front of chunkStorage_, so it can be sent again after
    // resume().
    if (zozOzivazPhase_) zozOzivazPhase_->cancel();
    // Closes the current stretch of active time, so the pause is counted as passive once the next
    // chunk starts.
    if (uploadPhase_ == KZCloudUploadPhase_ChunkUploads) onChunkUploadStop();
}

void KZZozOzivaz::resume() {
    std::lock_guard lock(mutex_);
    if (state_ != KZUploadStatePaused || ended_) return;
    state_ = KZUploadStateUploading;
    // The next step is chosen on the upload's queue. If pause() comes in before this block runs,
    // the methods it calls see the paused state and return.
    onQueue([](KZZozOzivaz& self) {
        if (self.uploadID_ && self.isChunkPoolDrained() && self.offset_ > 0) {
            // A commit interrupted by the pause can be restarted only from here, because
            // uploadNextAvailableData starts none once the phase has reached the commit.
            self.sendRequestToCommitUpload();
        } else if (!self.uploadID_ || self.triedToUploadThumbnailImage_) {
            self.uploadNextAvailableData();
        } else {
            // A thumbnail step cut short by the pause starts over. uploadNextAvailableData would
            // not do this while the phase still names the thumbnail.
            self.uploadThumbnailImage();
        }
    });
}

void KZZozOzivaz::cancel() {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    // The notice needs uploadID_, which finishWithState drops, so it has to go first.
    sendRequestToCancelUploadWithReason("user_cancelled", "init", 0);
    if (zozOzivazPhase_) zozOzivazPhase_->cancel();
    finishWithState(KZUploadStateCancelled);
}

void KZZozOzivaz::setExpectedStreamLength(std::int64_t length, const std::string&, const std::string&,
                                          const std::shared_ptr<NSInputStream>& stream) {
    std::lock_guard lock(mutex_);
    // A length is taken only in stream mode and for this upload's own stream. A negative length,
    // meaning unknown, leaves the total as it was.
    if (uploadMode_ == KZZozOzivazUploadModeInputStream && stream && stream == inputStream_ && length >= 0) {
        bytesTotal_ = static_cast<std::uint64_t>(length);
    }
}

// Ending.

void KZZozOzivaz::finishWithState(std::int32_t state) {
    // The first ending wins, so a late failure cannot replace a cancel or a finish. Nothing is
    // posted here; the failing and committing paths post their notification after this call.
    if (ended_) return;
    ended_ = true;
    state_ = state;
    // From now on the resume record names no upload, so it cannot be used to continue one that has
    // ended.
    uploadID_.reset();
    closeStream();
    readDataBuffer_.reset();
    chunkStorage_.clear();
}

void KZZozOzivaz::onZozOzivazFailed(const std::string& message) {
    onZozOzivazFailedWithError(KZZozOzivazFailureRules::error(message, 0));
}

void KZZozOzivaz::onZozOzivazFailedWithError(const NSErrorPtr& error) {
    // Keeps the first error. A later one must not overwrite what the owner has been told.
    if (ended_) return;
    // The error and status are set before the notification goes out, so an observer that reads
    // them finds them complete.
    error_ = error;
    responseStatusCode_ = error ? static_cast<std::int32_t>(error->code()) : 0;
    finishWithState(KZUploadStateFailed);
    postNotification(KZUploadStateDidChangeNotification);
}

void KZZozOzivaz::sendRequestToCancelUploadWithReason(const std::string& reason, const std::string& apiCode,
                                                      std::int64_t httpErrorCode) {
    // Without an ID the receiver has no upload to give up, so no notice is sent.
    if (!uploadID_) return;
    const NSURL current = toDevice_ ? toDevice_->resolvedUploadURL() : NSURL();
    // The address the device resolves to now takes precedence. The stored upload URL serves when
    // there is no device or it resolves to nothing.
    const NSURL url = KZZozOzivazUtils::cancelNoticeURL(current.absoluteString().empty() ? uploadURL_ : current, *uploadID_);
    const std::string body =
        NSJSONSerialization::stringWithJSONObject(Value(KZZozOzivazUtils::cancelNoticeBody(reason, apiCode, httpErrorCode)));
    NSMutableURLRequest request(url, NSURLRequestReloadIgnoringLocalCacheData, 15.0);
    request.setHTTPMethod("PUT");
    request.setValueForHTTPHeaderField("application/json", "Accept");
    request.setValueForHTTPHeaderField("application/json", "Content-Type");
    request.setValueForHTTPHeaderField(std::to_string(body.size()), "Content-Length");
    KZMediaAPIClient::applyHeadersToRequest(request, toDevice_);
    request.setHTTPBody(NSData(body.begin(), body.end()));
    // The block copies the request and does not refer to the upload, so the notice can outlive it.
    // The call blocks, hence the background queue, and its outcome is not used.
    DispatchQueue::global(DispatchQueue::Priority::Background)->async([request] {
        NSHTTPURLResponsePtr response;
        NSErrorPtr error;
        NSURLConnection::sendSynchronousRequest(request, &response, &error);
    });
}

// The source.

bool KZZozOzivaz::openStream() {
    if (uploadMode_ != KZZozOzivazUploadModeInputStream) {
        // The file modes make a new stream on each call, which is what lets resetStream work. In
        // stream mode the caller's stream is used, and once closed it is gone.
        inputStream_ = NSInputStream::inputStreamWithFileAtPath(fileURL_.path());
        // The position is set before opening, so the first byte read is the one at offset_.
        if (offset_ != 0) inputStream_->setPropertyForKey(Value(static_cast<std::int64_t>(offset_)), NSStreamFileCurrentOffsetKey);
    }
    // There is no run loop before queue() has stored one.
    if (!inputStream_ || !streamRunLoop_) return false;
    // The delegate and the run loop are in place before open(), so that the first events are not
    // missed.
    inputStream_->setDelegate(std::static_pointer_cast<KZZozOzivaz>(shared_from_this()));
    inputStream_->scheduleInRunLoop(*streamRunLoop_, NSDefaultRunLoopMode);
    inputStream_->open();
    // Only an error visible right away is caught here. A later one arrives as a stream event or is
    // noticed while reading.
    return inputStream_->streamStatus() != NSStreamStatusError;
}

void KZZozOzivaz::closeStream() {
    if (!inputStream_) return;
    // Clearing the delegate first keeps closing from sending further events to this upload.
    inputStream_->setDelegate(nullptr);
    if (inputStream_->streamStatus() != NSStreamStatusClosed) inputStream_->close();
    if (streamRunLoop_) inputStream_->removeFromRunLoop(*streamRunLoop_, NSDefaultRunLoopMode);
    // With no stream, isChunkPoolDrained() answers false, so a closed source is not mistaken for
    // one read to its end.
    inputStream_.reset();
}

bool KZZozOzivaz::resetStream() {
    // Suits the file modes only: after closeStream a caller's stream cannot be opened again, and
    // openStream would answer false.
    closeStream();
    return openStream();
}

void KZZozOzivaz::streamHandleEvent(NSStream&, NSStreamEvent event) {
    {
        std::lock_guard lock(mutex_);
        // Just an early way out on the run loop's thread. onQueue checks again under the lock,
        // since the upload can end in between.
        if (ended_) return;
    }
    onQueue([event](KZZozOzivaz& self) { self.handleStreamEvent(event); });
}

void KZZozOzivaz::handleStreamEvent(NSStreamEvent event) {
    switch (event) {
        case NSStreamEventEndEncountered:
            if (readDataBuffer_ && !readDataBuffer_->empty()) {
                // What was read so far becomes the last, possibly shorter chunk.
                createChunkFromCurrentDataBuffer();
            } else {
                // With nothing buffered, readFromStream finds out whether the source was empty or
                // is fully sent.
                readFromStream();
            }
            break;
        case NSStreamEventErrorOccurred: {
            auto error = inputStream_ ? inputStream_->streamError() : nullptr;
            onZozOzivazFailed(error ? error->localizedDescription() : "Stream error.");
            break;
        }
        case NSStreamEventHasBytesAvailable: readFromStream(); break;
        default: break;
    }
}

void KZZozOzivaz::readFromStream() {
    if (!inputStream_) return;
    std::uint8_t scratch[kReadSize];
    // Reading stops while two chunks are stored, which bounds the memory used.
    // onChunkUploadSuccess calls this method again after freeing a place. The end and the stream
    // are rechecked on each round because creating a chunk can fail the upload and close the
    // stream.
    while (!ended_ && inputStream_ && inputStream_->hasBytesAvailable() && chunkStorage_.size() < 2 &&
           inputStream_->streamStatus() != NSStreamStatusError) {
        // Leaves the bytes in the stream for now. stopWaitingForBuffer calls this method again
        // when the buffer is back or the wait has run out.
        if (!readDataBuffer_ && waitsForReturningBuffer()) break;
        const std::size_t filled = readDataBuffer_ ? readDataBuffer_->size() : 0;
        // The read is capped so that a chunk does not exceed its size: if 1000 bytes are missing,
        // 1000 are asked for and not 4096.
        const long n = inputStream_->read(scratch, std::min(kReadSize, chunkSizeBytes_ - filled));
        if (n > 0) {
            if (!readDataBuffer_) {
                // The size asked for is a multiple of 4096 above the chunk size: 10000 gives
                // 12288, and an exact 8192 also gives 12288. The buffer has to come empty, since
                // bytes are appended and its size counts as filled.
                readDataBuffer_.emplace(chunkBuffers_->take((chunkSizeBytes_ + kReadSize) / kReadSize * kReadSize));
                // The expired wait has served its purpose. The next chunk may wait for a returning
                // buffer again.
                bufferWaitExpired_ = false;
            }
            readDataBuffer_->insert(readDataBuffer_->end(), scratch, scratch + n);
            // A chunk is complete when full or when the source ends, so the last one may be
            // shorter.
            if (readDataBuffer_->size() >= chunkSizeBytes_ || inputStream_->streamStatus() == NSStreamStatusAtEnd) {
                createChunkFromCurrentDataBuffer();
            }
        } else {
            // The end may show only on a read that returns 0, after earlier reads have partly
            // filled the buffer. Those bytes must still be sent.
            if (n == 0 && inputStream_->streamStatus() == NSStreamStatusAtEnd && readDataBuffer_ &&
                !readDataBuffer_->empty()) {
                createChunkFromCurrentDataBuffer();
            }
            break;
        }
    }
    if (ended_ || !inputStream_) return;
    const NSStreamStatus status = inputStream_->streamStatus();
    // While chunks are still stored, the error is left to uploadChunkIfPossible and
    // onChunkUploadSuccess, which check the stream themselves.
    if (status == NSStreamStatusError && chunkStorage_.empty()) {
        onZozOzivazFailed("Hub upload failed on stream error.");
        return;
    }
    if (status == NSStreamStatusAtEnd && chunkStorage_.empty() && !readDataBuffer_) {
        if (offset_ == 0 && uploadedChunkCount_ == 0) {
            // A source without a byte would never start a step and stay "uploading" for ever.
            onZozOzivazFailed("Source has no data.");
        } else {
            // Reached when the source gave nothing more but bytes were sent before, as in a
            // continuation that starts at the very end of the file.
            uploadNextAvailableData();
        }
    }
}

bool KZZozOzivaz::waitsForReturningBuffer() {
    // Later stream events during a wait also stop here, so a second timer is not started.
    if (waitingForBuffer_) return true;
    if (bufferWaitExpired_ || !chunkBuffers_->isBufferComingBack(chunkStorage_.size())) return false;
    waitingForBuffer_ = true;
    // The number tells waits apart. If wait 3 ends early and wait 4 begins, the timer of wait 3
    // finds 4 and does nothing.
    const std::uint64_t wait = ++bufferWaits_;
    dispatchQueue_->after(kBufferWait, [weak = weakSelf(), wait] {
        if (auto self = weak.lock()) self->onQueue([wait](KZZozOzivaz& s) { s.stopWaitingForBuffer(wait, true); });
    });
    return true;
}

void KZZozOzivaz::stopWaitingForBuffer(std::uint64_t wait, bool expired) {
    // Ignores a timer whose wait is already over or has been followed by another.
    if (!waitingForBuffer_ || wait != bufferWaits_) return;
    waitingForBuffer_ = false;
    // After an expired wait the next read takes a buffer without waiting. After a returned buffer
    // the flag is false and the question is asked afresh.
    bufferWaitExpired_ = expired;
    readFromStream();
}

void KZZozOzivaz::createChunkFromCurrentDataBuffer() {
    if (!readDataBuffer_) return;
    // From here on the chunk is shared as constant data, so the running step and chunkStorage_ can
    // refer to the same bytes.
    chunkStorage_.push_back(chunkBuffers_->share(std::move(*readDataBuffer_)));
    // Moving the data out leaves the optional set, so it is reset explicitly. Other methods take
    // an unset buffer to mean that no partial chunk exists.
    readDataBuffer_.reset();
    uploadNextAvailableData();
}

bool KZZozOzivaz::isChunkPoolDrained() const {
    // The commit depends on all these conditions: the source is at its end, no chunk is stored and
    // no partial chunk is being filled. Otherwise bytes would be missing from the upload.
    return inputStream_ && inputStream_->streamStatus() == NSStreamStatusAtEnd && chunkStorage_.empty() &&
           !readDataBuffer_;
}

// The driver.

bool KZZozOzivaz::isChunkStepInProgress() const {
    if (uploadPhase_ != KZCloudUploadPhase_ChunkUploads || !zozOzivazPhase_) return false;
    const std::int32_t state = zozOzivazPhase_->state();
    // A created or paused step still counts, so that a second chunk step is not started beside it.
    // Other states leave the way free.
    return state == KZZozOzivazPhaseStateCreated || state == KZZozOzivazPhaseStateRunning ||
           state == KZZozOzivazPhaseStatePaused;
}

void KZZozOzivaz::uploadNextAvailableData() {
    // Called after each new chunk as well as between steps, so it has to be harmless when a step
    // is already under way.
    if (ended_ || state_ == KZUploadStatePaused) return;
    if (uploadID_ && triedToUploadThumbnailImage_) {
        if (!isChunkStepInProgress()) {
            if (!chunkStorage_.empty()) {
                uploadChunkIfPossible();
            } else if (isChunkPoolDrained() && offset_ > 0 && uploadPhase_ < KZCloudUploadPhase_CommitUpload) {
                // A continuation whose receiver already holds every byte goes straight to the commit.
                sendRequestToCommitUpload();
            }
        }
        return;
    }
    // The phase check keeps a chunk read during the thumbnail step from starting that step again.
    if (uploadID_ && !triedToUploadThumbnailImage_ && uploadPhase_ != KZCloudUploadPhase_UploadThumbnailImage) {
        uploadThumbnailImage();
    }
    if (!uploadID_ && !preparingImage_) {
        // A second chunk may be ready before the ID has arrived, and it must not request another
        // ID. A step cancelled by a pause, or a failed one, does not count, so the request can be
        // repeated.
        const bool initInProgress = uploadPhase_ == KZCloudUploadPhase_ObtainUploadId && zozOzivazPhase_ &&
                                    zozOzivazPhase_->state() != KZZozOzivazPhaseStateCancelled &&
                                    zozOzivazPhase_->state() != KZZozOzivazPhaseStateFailed;
        if (!initInProgress) sendRequestToObtainUploadID();
    }
}

void KZZozOzivaz::sendRequestToObtainUploadID() {
    uploadPhase_ = KZCloudUploadPhase_ObtainUploadId;
    // Blocks a second request from uploadNextAvailableData until requestUploadIDForSourceMediaItem
    // clears the flag.
    preparingImage_ = true;
    // On a false result the flag stays set and the request waits until
    // requestUploadIDAfterPreparingImage is called.
    if (prepareThumbnailImageToUpload()) requestUploadIDAfterPreparingImage();
}

void KZZozOzivaz::checkSourceMediaItem(std::function<void(KZZozOzivaz&, bool)> then) {
    // Without a store queue the continuation runs inside this call. Otherwise it runs later, so
    // callers have to check again for a pause. A missing item counts as invalid.
    if (!mediaItemToUpload_ || !mediaItemQueue_) {
        then(*this, mediaItemToUpload_ && mediaItemToUpload_->isValid());
        return;
    }
    // A stored item is asked on its store's queue, which never waits for this one.
    mediaItemQueue_->async([weak = weakSelf(), item = mediaItemToUpload_, then = std::move(then)] {
        const bool valid = item->isValid();
        if (auto self = weak.lock()) self->onQueue([valid, then](KZZozOzivaz& upload) { then(upload, valid); });
    });
}

void KZZozOzivaz::requestUploadIDAfterPreparingImage() {
    checkSourceMediaItem([](KZZozOzivaz& upload, bool valid) { upload.requestUploadIDForSourceMediaItem(valid); });
}

void KZZozOzivaz::requestUploadIDForSourceMediaItem(bool valid) {
    preparingImage_ = false;
    // After a pause no step is started. resume() finds no upload ID and begins this request again.
    if (ended_ || state_ == KZUploadStatePaused) return;
    if (!valid) {
        // No cancel notice is needed, as the receiver has not given out an ID yet.
        onZozOzivazFailed("Source media item is no more valid - failing.");
        return;
    }
    std::uint64_t expectedSize = bytesTotal_;
    // Applies when the total is still unknown, for example for a stream whose length was not told.
    // A valid item implies that mediaItemValues_ was made.
    if (expectedSize == 0) {
        expectedSize = static_cast<std::uint64_t>(mediaItemValues_->valueForProperty(KZMediaItemPropertyAssetFileSize).integerValue());
    }
    // The upload owns the step and the step owns these callbacks, so a strong pointer in them
    // would form a cycle that keeps both alive.
    auto weak = weakSelf();
    zozOzivazPhase_ = KZZozOzivazPhaseInit::initWithMediaItem(
        mediaItemValues_, toDevice_, "INIT", notificationDispatchQueue_, thumbnailImageDataToUpload_.has_value(),
        expectedSize, additionalProperties_,
        [weak](const NSErrorPtr& error) {
            if (auto self = weak.lock()) self->onQueue([error](KZZozOzivaz& s) { s.onZozOzivazFailedWithError(error); });
        },
        [weak](const std::string& uploadID) {
            auto self = weak.lock();
            if (!self) return;
            self->onQueue([uploadID](KZZozOzivaz& s) {
                s.uploadID_ = uploadID;
                // The delegate is told right after the ID is stored and before the next step, so
                // the record it can save names this upload.
                s.callDelegateResumeDataUpdated();
                s.uploadThumbnailImage();
            });
        },
        nullptr);
    zozOzivazPhase_->start();
}

void KZZozOzivaz::uploadThumbnailImage() {
    if (ended_ || state_ == KZUploadStatePaused) return;
    uploadPhase_ = KZCloudUploadPhase_UploadThumbnailImage;
    if (!thumbnailImageDataToUpload_) {
        // No thumbnail counts as one dealt with. Setting the flag before uploadNextAvailableData
        // sends that method on to the chunks instead of back here.
        triedToUploadThumbnailImage_ = true;
        uploadThumbnailImageProgress_ = 1;
        setAggregatedProgress();
        uploadNextAvailableData();
        return;
    }
    // The receiver gets a neutral name with the file's extension: "photo.png" becomes "image.png",
    // and "photo" without an extension becomes "image.jpg".
    std::string extension = std::filesystem::path(thumbnailImageFilenameToUpload_).extension().string();
    extension = extension.empty() ? "jpg" : extension.substr(1);
    auto weak = weakSelf();
    zozOzivazPhase_ = KZZozOzivazPhaseUploadThumbnail::initWithUploadID(
        *uploadID_, *thumbnailImageDataToUpload_, "image." + extension, toDevice_, "THUMBNAIL", notificationDispatchQueue_,
        [weak](const NSErrorPtr& error, bool) {
            auto self = weak.lock();
            if (!self) return;
            self->onQueue([error](KZZozOzivaz& s) {
                // The notice goes out before the failure, which drops the ID. A thumbnail that
                // cannot be sent fails the whole upload.
                s.sendRequestToCancelUploadWithReason("unhandled_error_response", "image", error ? error->code() : 0);
                s.onZozOzivazFailedWithError(error);
            });
        },
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            self->onQueue([](KZZozOzivaz& s) {
                // Chunks may have been read while the thumbnail was on its way, so sending starts
                // directly if one is stored.
                s.triedToUploadThumbnailImage_ = true;
                s.uploadChunkIfPossible();
            });
        },
        [weak](float progress) {
            auto self = weak.lock();
            if (!self) return;
            self->onQueue([progress](KZZozOzivaz& s) {
                s.uploadThumbnailImageProgress_ = progress;
                s.setAggregatedProgress();
            });
        });
    zozOzivazPhase_->start();
}

// Chunks.

void KZZozOzivaz::uploadChunkIfPossible() {
    if (ended_ || state_ == KZUploadStatePaused) return;
    // A source that broke off cannot be completed, so the upload fails even if chunks are still
    // stored.
    if (inputStream_ && inputStream_->streamStatus() == NSStreamStatusError) {
        onZozOzivazFailed("Detected input stream error.");
        return;
    }
    if (chunkStorage_.empty()) {
        // An empty store means either that everything is sent, which leads to the commit, or that
        // reading is behind. In that case the next chunk created starts the step itself.
        if (isChunkPoolDrained() && offset_ > 0 && uploadPhase_ < KZCloudUploadPhase_CommitUpload) sendRequestToCommitUpload();
        return;
    }
    sendRequestToUploadChunk();
}

void KZZozOzivaz::sendRequestToUploadChunk() {
    uploadPhase_ = KZCloudUploadPhase_ChunkUploads;
    onChunkUploadStart();
    // The chunk remains in the store until the receiver has confirmed it, so a pause or an offset
    // correction can send it again.
    const std::shared_ptr<const NSData> chunk = chunkStorage_.front();
    const std::size_t length = chunk->size();
    currentChunkSize_ = length;
    // Bytes the checksum already covers (a chunk sent again, a restart behind) count once.
    const std::uint64_t covered = currentChecksumOffset_ > offset_ ? currentChecksumOffset_ - offset_ : 0;
    if (covered < length) {
        const std::size_t from = static_cast<std::size_t>(covered);
        // The position handed over is that of the first new byte in the whole source, not in the
        // chunk. It must be used before the next line moves it.
        currentChecksum_ += calculatePartialChecksumForData(*chunk, from, length - from, currentChecksumOffset_);
        currentChecksumOffset_ += length - from;
        // The stored record covers the chunk before the receiver can hold it: after a crash the receiver's
        // offset is never beyond the record's checksum, and the upload continues instead of failing.
        callDelegateResumeDataUpdated();
    }
    auto weak = weakSelf();
    zozOzivazPhase_ = KZZozOzivazPhaseChunkUpload::initWithUploadID(
        *uploadID_, chunk, offset_, toDevice_, "CHUNK", notificationDispatchQueue_,
        [weak](std::uint64_t receiverOffset) {
            auto self = weak.lock();
            if (!self) return;
            self->onQueue([receiverOffset](KZZozOzivaz& s) {
                // The receiver expects another position, so this attempt's time is closed and
                // handleOffsetRequest decides how to go on.
                s.onChunkUploadStop();
                s.handleOffsetRequest(receiverOffset);
            });
        },
        [weak](const NSErrorPtr& error) {
            auto self = weak.lock();
            if (!self) return;
            self->onQueue([error](KZZozOzivaz& s) {
                s.onChunkUploadStop();
                // The ID is needed for the notice, so this comes before the failure that drops it.
                s.sendRequestToCancelUploadWithReason("unhandled_error_response", "chunk", error ? error->code() : 0);
                s.onZozOzivazFailedWithError(error);
            });
        },
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            self->onQueue([](KZZozOzivaz& s) {
                s.onChunkUploadStop();
                s.onChunkUploadSuccess();
            });
        },
        [weak](float progress) {
            auto self = weak.lock();
            if (!self) return;
            self->onQueue([progress](KZZozOzivaz& s) { s.updateBytesUploadedAndChunkUploadsProgress(progress); });
        });
    zozOzivazPhase_->start();
}

void KZZozOzivaz::onChunkUploadSuccess() {
    if (chunkStorage_.empty()) {
        onZozOzivazFailed("Chunk is missing from storage!");
        return;
    }
    // The size is read before the chunk is erased. offset_ now marks the start of the next chunk.
    offset_ += chunkStorage_.front()->size();
    ++uploadedChunkCount_;
    chunkStorage_.erase(chunkStorage_.begin());
    // offset_ already includes the finished chunk, so a fraction of 0 avoids counting it twice.
    updateBytesUploadedAndChunkUploadsProgress(0);
    if (inputStream_ && inputStream_->streamStatus() == NSStreamStatusError) {
        onZozOzivazFailed("Stream reading failed.");
        return;
    }
    if (isChunkPoolDrained()) {
        sendRequestToCommitUpload();
        return;
    }
    // The next stored chunk is sent first, then reading fills the place just freed. If none was
    // stored, the chunk that reading creates starts its own step.
    uploadChunkIfPossible();
    readFromStream();
}

bool KZZozOzivaz::restartReadingWithOffset(std::uint64_t offset) {
    // Has to be set before resetStream, because openStream seeks to offset_.
    offset_ = offset;
    // Stored and half-read bytes belong to the old position and would be sent at the wrong offset.
    chunkStorage_.clear();
    readDataBuffer_.reset();
    // No step is started here. Events of the new stream lead to reading, and the first chunk
    // starts the sending.
    return resetStream();
}

void KZZozOzivaz::handleOffsetRequest(std::uint64_t receiverOffset) {
    // Signed, since the receiver can be behind as well as ahead.
    const std::int64_t distance = static_cast<std::int64_t>(receiverOffset) - static_cast<std::int64_t>(offset_);
    const std::size_t length = chunkStorage_.empty() ? 0 : chunkStorage_.front()->size();
    // The receiver holds part of the chunk: at offset 4000 with a chunk of 3000, an answer of 5000
    // drops the first 1000 bytes and sends the remaining 2000. The checksum already covers them,
    // so nothing is added twice.
    if (distance > 0 && static_cast<std::uint64_t>(distance) < length) {
        offset_ = receiverOffset;
        const auto& chunk = *chunkStorage_.front();
        NSData tail = chunkBuffers_->take(chunk.size() - static_cast<std::size_t>(distance));
        tail.assign(chunk.begin() + distance, chunk.end());
        // Replaced last, because chunk refers to the data the front entry has held until now.
        chunkStorage_.front() = chunkBuffers_->share(std::move(tail));
        sendRequestToUploadChunk();
        return;
    }
    // The receiver already holds the whole chunk (its answer was lost, or a request for the same bytes
    // from before a pause ended after this one was sent): the chunk counts as sent.
    if (distance > 0 && length > 0 && static_cast<std::uint64_t>(distance) == length) {
        onChunkUploadSuccess();
        return;
    }
    const std::uint64_t gap = distance < 0 ? static_cast<std::uint64_t>(-distance) : static_cast<std::uint64_t>(distance);
    // Reading may restart only where the checksum can go on: at or behind what it covers.
    const bool restartable = uploadMode_ != KZZozOzivazUploadModeInputStream && gap < kRestartDistance &&
                             receiverOffset <= currentChecksumOffset_;
    if (restartable) {
        if (!restartReadingWithOffset(receiverOffset)) {
            // Sent while the ID is still known; the failure below drops it.
            sendRequestToCancelUploadWithReason("other", "init", 0);
            onZozOzivazFailed("Unable to open stream from input file.");
        }
        return;
    }
    sendRequestToCancelUploadWithReason("unhandled_error_response", "chunk", 0);
    onZozOzivazFailed("Invalid offset");
}

void KZZozOzivaz::onChunkUploadStart() {
    const NSDate now = NSDate::date();
    chunkUploadStartDate_ = now;
    // Set by the first chunk only, so later chunks and resumed sending keep the original start.
    if (!dateStarted_) dateStarted_ = now;
    if (chunkUploadStopDate_) {
        // The time from the last stop to this start is passive. If a chunk runs from second 10 to
        // 14 and the next starts at 15, 4 seconds are active and 1 is passive.
        passiveUploadDuration_ += now.timeIntervalSince1970() - chunkUploadStopDate_->timeIntervalSince1970();
        chunkUploadStopDate_.reset();
    }
}

void KZZozOzivaz::onChunkUploadStop() {
    // Makes a second stop harmless, such as a step's callback arriving after pause() has already
    // closed the interval.
    if (!chunkUploadStartDate_) return;
    const NSDate now = NSDate::date();
    chunkUploadStopDate_ = now;
    activeUploadDuration_ += now.timeIntervalSince1970() - chunkUploadStartDate_->timeIntervalSince1970();
    chunkUploadStartDate_.reset();
}

// Commit.

void KZZozOzivaz::sendRequestToCommitUpload() {
    // The item check may be answered later, and during that time a second call must not lead to a
    // second commit.
    if (ended_ || state_ == KZUploadStatePaused || checkingBeforeCommit_) return;
    // Set before the check, so uploadNextAvailableData and uploadChunkIfPossible no longer start a
    // commit of their own.
    uploadPhase_ = KZCloudUploadPhase_CommitUpload;
    checkingBeforeCommit_ = true;
    checkSourceMediaItem([](KZZozOzivaz& upload, bool valid) { upload.commitUploadOfSourceMediaItem(valid); });
}

void KZZozOzivaz::commitUploadOfSourceMediaItem(bool valid) {
    checkingBeforeCommit_ = false;
    // The pause may have come during the check. resume() then finds the source drained and asks
    // for the commit again.
    if (ended_ || state_ == KZUploadStatePaused) return;
    if (!valid) {
        sendRequestToCancelUploadWithReason("validation_failed", "commit", 0);
        onZozOzivazFailed("Source media item is no more valid - failing.");
        return;
    }
    // The checksum is closed on a multiple of 4: an end at 10 gets the padding for 2 bytes and
    // moves to 12. A commit repeated after a pause finds 12 and does not pad again.
    if (currentChecksumOffset_ % 4 != 0) {
        // The padding depends on the unrounded offset, so it is added before the offset moves.
        currentChecksum_ += KZZozOzivazChecksumPadding(currentChecksumOffset_);
        currentChecksumOffset_ += 4 - currentChecksumOffset_ % 4;
    }
    KZZozOzivazPhaseCommit::Fields fields;
    fields.uploadID = *uploadID_;
    fields.mediaItem = mediaItemValues_;
    // offset_ is not rounded with the checksum, so this stays the true number of bytes sent.
    fields.lastOffset = offset_;
    fields.bytesTotal = bytesTotal_;
    fields.checksum = currentChecksum_;
    fields.uploadMode = uploadMode_;
    fields.additionalProperties = additionalProperties_;
    fields.contentTypeOverride = contentTypeOverride_;
    auto weak = weakSelf();
    zozOzivazPhase_ = KZZozOzivazPhaseCommit::initWithUploadID(
        std::move(fields), toDevice_, "COMMIT", notificationDispatchQueue_,
        [weak](const NSErrorPtr& error) {
            auto self = weak.lock();
            if (!self) return;
            self->onQueue([error](KZZozOzivaz& s) {
                // The notice precedes the failure because it needs the upload ID.
                s.sendRequestToCancelUploadWithReason("retry_failure_limit_reached", "commit", 0);
                s.onZozOzivazFailedWithError(error);
            });
        },
        [weak](const NSData& answer) {
            auto self = weak.lock();
            if (!self) return;
            self->onQueue([answer](KZZozOzivaz& s) {
                // The answer and the byte count are stored before the state changes and the
                // notification goes out, so an observer of the finished state finds them ready.
                s.responseData_ = answer;
                s.bytesUploaded_ = s.offset_;
                s.finishWithState(KZUploadStateFinished);
                s.postNotification(KZUploadStateDidChangeNotification);
            });
        },
        nullptr);
    zozOzivazPhase_->start();
}

// Progress.

void KZZozOzivaz::setProgress(float progress) {
    // Progress does not go back. A chunk sent again or a restart further behind stays silent until
    // it passes the highest value reached.
    if (progress <= progress_) return;
    progress_ = progress;
    postNotification(KZUploadProgressDidChangeNotification);
}

// With 1000000 bytes confirmed and half of a 500000-byte chunk sent, 1250000 bytes count as
// uploaded.
void KZZozOzivaz::updateBytesUploadedAndChunkUploadsProgress(float chunkProgress) {
    // 64-bit arithmetic: a single-precision sum loses bytes beyond 16 MiB.
    bytesUploaded_ = offset_ + static_cast<std::uint64_t>(std::llround(static_cast<double>(chunkProgress) *
                                                                        static_cast<double>(currentChunkSize_)));
    // An unknown total gives -1. The aggregate then comes out below zero, and setProgress drops
    // it.
    chunkUploadsProgress_ =
        bytesTotal_ == 0 ? -1.0f : static_cast<float>(static_cast<double>(bytesUploaded_) / static_cast<double>(bytesTotal_));
    setAggregatedProgress();
}

void KZZozOzivaz::setAggregatedProgress() {
    // Bytes make up 95 percent and the thumbnail 5: half the bytes with the thumbnail done give
    // 0.475 + 0.05 = 0.525.
    const double aggregated = 0.95 * static_cast<double>(chunkUploadsProgress_) + 0.05 * static_cast<double>(uploadThumbnailImageProgress_);
    // The cap matters when more bytes are sent than the total promised.
    setProgress(std::min(1.0f, static_cast<float>(aggregated)));
}

void KZZozOzivaz::callDelegateResumeDataUpdated() {
    // Blocks from onQueue reach this with mutex_ held, so a slow delegate delays the upload and
    // the owner's calls. An owner that has gone away is skipped.
    if (auto delegate = delegate_.lock()) delegate->uploadResumeDataUpdated(*this);
}

// The resume record.

Value KZZozOzivaz::resumeData() const {
    // The keys must match those read by initWithMediaItemResumeData and
    // resumeOffsetForUploadResumeData. The sending offset is not stored, because the receiver is
    // asked for it before a continuation.
    std::lock_guard lock(mutex_);
    ValueDictionary record;
    if (toDevice_) record["deviceID"] = Value(toDevice_->identifier());
    if (uploadID_) record["uploadID"] = Value(*uploadID_);
    if (!uploadURL_.absoluteString().empty()) record["uploadURL"] = Value(uploadURL_);
    record["triedToUploadThumbnailImage"] = Value(triedToUploadThumbnailImage_);
    record["bytesTotal"] = Value(static_cast<std::int64_t>(bytesTotal_));
    record["calculatedChecksum"] = Value(static_cast<std::int64_t>(currentChecksum_));
    // Stored with the checksum as a pair: the sum has meaning only together with the position it
    // reaches.
    record["checksumOffset"] = Value(static_cast<std::int64_t>(currentChecksumOffset_));
    record["commitBadResponseRetryCount"] = Value(static_cast<std::int64_t>(commitBadResponseRetryCount_));
    return Value(NSKeyedArchiver::archivedDataWithRootObject(Value(record)));
}

void KZZozOzivaz::resumeOffsetForUploadResumeData(const Value& resumeData, const KZUploadResumeOffsetCompletion& completion) {
    const Value record = recordFrom(resumeData);
    if (!record["uploadID"].isString() || record["uploadID"].stringValue().empty()) {
        // This error is delivered inside the call, whereas the other answers come later on the
        // reply queue.
        if (completion) completion(0, KZZozOzivazUploadStatus::missingUploadIDError());
        return;
    }
    const std::string uploadID = record["uploadID"].stringValue();
    const NSURL* stored = record["uploadURL"].asURL();
    NSURL uploadURL = stored ? *stored : NSURL();
    auto manager = KZDeviceManager::deviceManager();
    KZDevicePtr device = manager ? manager->deviceForIdentifier(record["deviceID"].stringValue()) : nullptr;
    // If the device is not known, the query goes to the stored URL as it stands.
    if (device) uploadURL = KZZozOzivazUploadStatus::queryUploadURL(uploadURL, device->resolvedUploadURL());
    const NSMutableURLRequest request = KZZozOzivazUploadStatus::request(uploadURL, uploadID, device);
    // Taken before the work moves away, since the block below runs on a global queue. A caller
    // without a current queue is answered on the main queue.
    DispatchQueuePtr replyQueue = DispatchQueue::current();
    if (!replyQueue) replyQueue = DispatchQueue::main();
    DispatchQueue::global()->async([request, replyQueue, completion] {
        NSHTTPURLResponsePtr response;
        NSErrorPtr error;
        // Blocks until the answer or an error is there, so it must not run on the caller's queue.
        const NSData data = NSURLConnection::sendSynchronousRequest(request, &response, &error);
        const KZZozOzivazUploadStatusAnswer answer = KZZozOzivazUploadStatus::readAnswer(data, error);
        replyQueue->async([completion, answer] {
            if (completion) completion(answer.offset, answer.error);
        });
    });
}

std::uint32_t KZZozOzivaz::calculatePartialChecksumForData(const NSData& data, std::size_t location, std::size_t length,
                                                           std::uint64_t dataStartingOffset) {
    // A start beyond the data adds nothing. It also keeps the subtraction below from wrapping
    // around.
    if (location >= data.size()) return 0;
    // With 100 bytes, a location of 90 and a length of 50, only the last 10 are summed.
    length = std::min(length, data.size() - location);
    return KZZozOzivazChecksumPart(data.data() + location, length, dataStartingOffset);
}

// Names and messages.

const char* KZZozOzivaz::uploadPhaseAsString(std::int32_t phase) {
    switch (phase) {
        case KZCloudUploadPhase_NotStarted: return "KZCloudUploadPhase_NotStarted";
        case KZCloudUploadPhase_ObtainUploadId: return "KZCloudUploadPhase_ObtainUploadId";
        case KZCloudUploadPhase_UploadThumbnailImage: return "KZCloudUploadPhase_UploadThumbnailImage";
        case KZCloudUploadPhase_ChunkUploads: return "KZCloudUploadPhase_ChunkUploads";
        case KZCloudUploadPhase_CommitUpload: return "KZCloudUploadPhase_CommitUpload";
        // A number outside the known phases gives an empty string and not a null pointer, so the
        // result can be used as text directly.
        default: return "";
    }
}

const char* KZZozOzivaz::streamEventName(NSStreamEvent event) {
    switch (event) {
        case NSStreamEventNone: return "NSStreamEventNone";
        case NSStreamEventOpenCompleted: return "NSStreamEventOpenCompleted";
        case NSStreamEventHasBytesAvailable: return "NSStreamEventHasBytesAvailable";
        case NSStreamEventHasSpaceAvailable: return "NSStreamEventHasSpaceAvailable";
        case NSStreamEventErrorOccurred: return "NSStreamEventErrorOccurred";
        case NSStreamEventEndEncountered: return "NSStreamEventEndEncountered";
    }
    // Reached by a value outside the enum. With no default in the switch, a compiler can warn when
    // an enumerator has no case.
    return "";
}

const char* KZZozOzivaz::streamStatusName(NSStreamStatus status) {
    switch (status) {
        case NSStreamStatusNotOpen: return "NSStreamStatusNotOpen";
        case NSStreamStatusOpening: return "NSStreamStatusOpening";
        case NSStreamStatusOpen: return "NSStreamStatusOpen";
        case NSStreamStatusReading: return "NSStreamStatusReading";
        case NSStreamStatusWriting: return "NSStreamStatusWriting";
        case NSStreamStatusAtEnd: return "NSStreamStatusAtEnd";
        case NSStreamStatusClosed: return "NSStreamStatusClosed";
        case NSStreamStatusError: return "NSStreamStatusError";
    }
    return "";
}

std::string KZZozOzivaz::messageFromResponseData(const NSData& data) {
    const Value json = NSJSONSerialization::JSONObjectWithData(data);
    if (json["message"]) return json["message"].stringValue();
    // Without a message field the whole answer is returned as JSON text, so its details are not
    // lost.
    return NSJSONSerialization::stringWithJSONObject(json);
}

std::string KZZozOzivaz::richResponseMessageFromUploadObject(const KZUploadProtocol& upload, const std::string& prefix) {
    const NSData data = upload.responseData();
    std::string message = "(No response data)";
    if (!data.empty()) {
        const Value json = NSJSONSerialization::JSONObjectWithData(data);
        message = json["message"] ? json["message"].stringValue() : "(No message in response data)";
    }
    // A refusal with status 403, the prefix "upload" and the message "no" reads "403 - (upload)
    // no". Without a stored status the number is 0.
    return std::to_string(responseStatusCodeFromUploadObjectInErrorState(upload)) + " - (" + prefix + ") " + message;
}

bool KZZozOzivaz::didUploadFailDueConnectionFailure(const KZUploadProtocol& upload) {
    auto error = upload.error();
    if (!error) return false;
    auto found = error->userInfo().find(KZUploadErrorDueConnectionFailure);
    // An error without this key counts as no connection failure; at() would throw here.
    return found != error->userInfo().end() && found->second.boolValue();
}

std::int64_t KZZozOzivaz::responseStatusCodeFromUploadObjectInErrorState(const KZUploadProtocol& upload) {
    auto error = upload.error();
    if (!error) return 0;
    auto found = error->userInfo().find(KZUploadErrorResponseStatusCode);
    // 0 stands both for no error and for an error without a status, so callers cannot tell the two
    // apart by this number.
    return found == error->userInfo().end() ? 0 : found->second.integerValue();
}

bool KZZozOzivaz::didUploadFailDueInternalServerError(const KZUploadProtocol& upload) {
    return isInternalServerError(responseStatusCodeFromUploadObjectInErrorState(upload));
}

// Accessors.

double KZZozOzivaz::activeUploadDuration() const {
    std::lock_guard lock(mutex_);
    // The time of a chunk still being sent is missing here, as it is added when that chunk stops.
    return activeUploadDuration_;
}
double KZZozOzivaz::passiveUploadDuration() const {
    std::lock_guard lock(mutex_);
    // Likewise, a gap still open is added only when the next chunk starts.
    return passiveUploadDuration_;
}
// True after a cancel or a failure too, not just after a successful commit.
bool KZZozOzivaz::isFinished() const { return KZUploadStateHasEnded(state()); }
void KZZozOzivaz::setNotificationDispatchQueue(DispatchQueuePtr queue) {
    std::lock_guard lock(mutex_);
    // A null queue selects the main queue, so there is a queue to hand to the steps.
    notificationDispatchQueue_ = queue ? std::move(queue) : DispatchQueue::main();
}
ValueDictionary KZZozOzivaz::additionalProperties() const {
    std::lock_guard lock(mutex_);
    return additionalProperties_;
}
void KZZozOzivaz::setAdditionalProperties(ValueDictionary properties) {
    std::lock_guard lock(mutex_);
    // The properties are read when the upload ID is requested and again at the commit, so a change
    // in between reaches only the commit.
    additionalProperties_ = std::move(properties);
}
std::int32_t KZZozOzivaz::uploadPhase() const {
    std::lock_guard lock(mutex_);
    return uploadPhase_;
}
NSURL KZZozOzivaz::fileURL() const {
    std::lock_guard lock(mutex_);
    // For an upload of the item's own file this is empty until queue() has filled it in.
    return fileURL_;
}
std::uint64_t KZZozOzivaz::offset() const {
    std::lock_guard lock(mutex_);
    // Marks the start of the chunk being sent. bytesUploaded_ also counts the part of it already
    // under way.
    return offset_;
}

/*
 * Joins a stream download and an upload through a bounded memory queue, so that the bytes pass
 * from source to destination without a file on the phone. A start settles one offset for both
 * halves, builds a new queue and asks each device for its half. The halves may arrive in either
 * order; the upload is queued once both it and the download's total are there. From then on the
 * queue's two marks pause and resume the download. The download's answer and the queue's calls hop
 * to the main queue with a weak pointer and check there that they still concern the current
 * transfer.
 */
#include "app/Device/KZInMemoryTransfer.h"

#include <algorithm>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/DownloadManager/KZStreamDownload.h"
#include "app/UploadManager/KZUpload.h"
#include "platform/foundation/ns_keyed_archiver.h"
#include "platform/foundation/ns_notification_center.h"

namespace {
NSErrorPtr noLengthError() {
    return NSError::errorWithDomain("KZInMemoryTransfer", 0,
                                    {{NSLocalizedDescriptionKey, Value("The source did not announce the length of the file.")}});
}
}  // namespace

KZInMemoryTransfer::KZInMemoryTransfer(std::shared_ptr<KZMediaItem> sourceMediaItem, KZDevicePtr sourceDevice,
                                       KZDevicePtr destinationDevice)
    : KZUploadingTransfer(KZDeviceMediaTransferTypeInMemory, std::move(sourceMediaItem), std::move(sourceDevice),
                            std::move(destinationDevice)) {}

std::shared_ptr<KZInMemoryTransfer> KZInMemoryTransfer::initWithSourceItem(const std::shared_ptr<KZMediaItem>& item,
                                                                           const KZDevicePtr& destinationDevice,
                                                                           const ValueDictionary& additionalProperties) {
    auto transfer = std::make_shared<KZInMemoryTransfer>(item, item ? item->device() : nullptr, destinationDevice);
    transfer->setAdditionalProperties(additionalProperties);
    transfer->initialiseFromManager();
    transfer->postInitialState();
    return transfer;
}

// Observers are registered under this object's address, and their blocks hold the download by
// shared pointer, so a registration left behind would keep that download alive.
KZInMemoryTransfer::~KZInMemoryTransfer() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

std::uint64_t KZInMemoryTransfer::networkTrafficLengthExpectedToStream() const {
    // The no-length marker must not leave here as a byte count, so an unknown length is reported
    // as 0, like a missing download.
    if (!download_ || download_->bytesTotal() == KZDownloadNoLength) return 0;
    return download_->bytesTotal();
}

// False also while there is no upload yet. doPause and doResumeFromPausedState both branch on
// this, so the answer decides between holding the streams and starting anew.
bool KZInMemoryTransfer::uploadIsPausable() const {
    return upload_ && !std::dynamic_pointer_cast<KZUpload>(upload_);
}

// Also the way back from a pause that had to cancel. Without resume data both halves begin at 0;
// with it the offset is asked for first, and nothing is started until the answer comes.
void KZInMemoryTransfer::doStart() {
    if (!uploadResumeData_) {
        startFromOffset(0);
        return;
    }
    std::weak_ptr<KZInMemoryTransfer> weakSelf = selfCopy();
    auto answer = [weakSelf](std::uint64_t offset, NSErrorPtr error) {
        DispatchQueue::main()->async([weakSelf, offset, error] {
            auto transfer = weakSelf.lock();
            // An answer of 1048576 without an error starts both halves at that byte; with an error
            // the offset is ignored and the file goes from 0. A transfer that ended while the
            // question was out stays ended.
            if (transfer && !transfer->hasEnded()) transfer->startFromOffset(error ? 0 : offset);
        });
    };
    askUploadResumeOffset(answer);
}

// Both halves must get the same offset, or the bytes read would not be those the upload expects.
// The flag and the total are cleared because a restart after a cancelling pause finds the old
// values: with uploadQueued_ still true, downloadBytesAvailable would return early and the new
// upload would never be queued.
void KZInMemoryTransfer::startFromOffset(std::uint64_t offset) {
    streamQueue_ = KZMemoryStreamQueue::initWithHighWaterBytes(kHighWaterMark, kLowWaterMark);
    streamQueue_->setDelegate(selfCopy());
    uploadQueued_ = false;
    downloadBytesTotal_ = 0;
    startDownloadWithStream(streamQueue_->outputStream(), offset);
    startUploadWithStream(streamQueue_->inputStream(), offset);
}

void KZInMemoryTransfer::startDownloadWithStream(const std::shared_ptr<KZDataOutputStream>& stream, std::uint64_t offset) {
    auto source = resolvedSourceDevice();
    ValueDictionary properties = additionalProperties();
    properties[KZDeviceDownloadURLResolveOptionDestinationDeviceType] = Value(destinationDeviceType());
    properties[KZDeviceDownloadPropertyStartOffset] = Value(static_cast<long long>(offset));
    std::weak_ptr<KZInMemoryTransfer> weakSelf = selfCopy();
    auto handler = [weakSelf](const NSObjectPtr& made, const std::shared_ptr<KZResolvedDownloadURLInfo>&, const NSErrorPtr& error) {
        // Always deferred, even when the device answers within the call, so download_ is set and
        // observed on the main queue.
        DispatchQueue::main()->async([weakSelf, made, error] {
            auto transfer = weakSelf.lock();
            if (!transfer) return;
            // The answer may come inside doStart, before the transfer is marked running.
            if (transfer->hasEnded()) return;
            auto download = std::dynamic_pointer_cast<KZStreamDownload>(made);
            if (!download) {
                transfer->transferFailedWithError(error, KZDeviceMediaTransferComponentDownload);
                return;
            }
            auto& center = NSNotificationCenter::defaultCenter();
            // The removal is keyed on the old download, so it has to come before download_ is
            // overwritten.
            if (transfer->download_) center.removeObserver(transfer.get(), "", Value(transfer->download_));
            transfer->download_ = download;
            download->setContentTypeHint(KZDownloadContentTypeHintVideo);
            // Each block remembers the download it was registered for and compares it with
            // download_, so a notice already on its way from a replaced or cancelled download is
            // dropped. The weak pointer keeps the registration from owning the transfer.
            auto observe = [&](const char* name, void (KZInMemoryTransfer::*handler)()) {
                center.addObserver(
                    transfer.get(), name, Value(download),
                    [weakSelf, download, handler](const NSNotification&) {
                        auto owner = weakSelf.lock();
                        if (owner && owner->download_ == download) ((*owner).*handler)();
                    },
                    DispatchQueue::main());
            };
            observe(KZDownloadTotalBytesAvailableNotification, &KZInMemoryTransfer::downloadBytesAvailable);
            observe(KZDownloadStateDidChangeNotification, &KZInMemoryTransfer::downloadStateChanged);
            observe(KZDownloadProgressDidChangeNotification, &KZInMemoryTransfer::updateProgress);
            // Queued only after the three observers are in place, so that no notice sent from here
            // on is missed.
            download->queue();
            // The copy may have been paused while the device was still making the download.
            if (transfer->state() == KZDeviceMediaTransferStatePaused) download->pause();
        });
    };
    if (!source) {
        // A missing source takes the same path as a device that made no download: the cast yields
        // null and the transfer fails, on the main queue and not inside this call.
        handler(nullptr, nullptr, nullptr);
        return;
    }
    source->downloadForMediaItem(resolvedSourceMediaItem(), stream, properties, handler);
}

void KZInMemoryTransfer::startUploadWithStream(const std::shared_ptr<KZDataInputStream>& stream, std::uint64_t offset) {
    ValueDictionary properties = additionalProperties();
    if (uploadResumeData_) properties[KZDeviceUploadPropertyResumeData] = uploadResumeData_;
    properties[KZDeviceUploadPropertyStartOffset] = Value(static_cast<long long>(offset));
    if (contentTypeOverride_) properties[KZDeviceUploadPropertyContentType] = Value(*contentTypeOverride_);
    std::weak_ptr<KZInMemoryTransfer> weakSelf = selfCopy();
    requestDestinationUpload(stream, properties, [weakSelf](const std::shared_ptr<KZUploadProtocol>& upload) {
        auto transfer = weakSelf.lock();
        if (!transfer) return;
        // As the upload kind does: the copy answers the upload's questions and hears of its resume data.
        transfer->keepUpload(upload);
        // A pause that came before the upload existed could not reach it, so it is applied on
        // arrival.
        if (transfer->state() == KZDeviceMediaTransferStatePaused) upload->pause();
        transfer->observeUpload();
        // A total announced before the upload came is handed over now.
        if (transfer->downloadBytesTotal_ != 0) transfer->downloadBytesAvailable();
    });
}

// The meeting point of the two halves, called when the total is announced, when the upload
// arrives, and as a last try when the download finishes or memory fills. Suppose a total of
// 4198625 comes first: it is recorded and given to the queue, and the call returns for want of an
// upload; the upload's arrival calls again and queues it. uploadQueued_ makes the hand-over happen
// once per start.
void KZInMemoryTransfer::downloadBytesAvailable() {
    // Asked again by a late notice once the upload has its length: nothing more to hand over.
    if (!download_ || !streamQueue_ || uploadQueued_) return;
    const std::uint64_t total = download_->bytesTotal();
    // Zero counts as unknown, which is why downloadBytesTotal_ can use 0 for "no total yet".
    if (total == 0 || total == KZDownloadNoLength) return;
    downloadBytesTotal_ = total;
    streamQueue_->setStreamLength(total);
    if (!upload_) return;
    // The upload needs its length and the reading end of the queue before it is queued.
    upload_->setExpectedStreamLength(static_cast<std::int64_t>(total), download_->contentType(), download_->fileName(),
                                     streamQueue_->inputStream());
    upload_->queue();
    uploadQueued_ = true;
}

void KZInMemoryTransfer::failWithoutAnnouncedLength() {
    transferFailedWithError(noLengthError(), KZDeviceMediaTransferComponentDownload);
}

void KZInMemoryTransfer::downloadStateChanged() {
    // The local copy keeps the download alive to the end of the method, where its URL is read,
    // even if failing the transfer resets download_.
    auto download = download_;
    const int state = download->state();
    if (state == KZDownloadStateFailed) {
        transferFailedWithError(download->error(), KZDeviceMediaTransferComponentDownload);
    } else if (state == KZDownloadStateFinished) {
        // The finished state may be seen before the notice of the total, so the download is asked
        // directly before the copy is given up.
        if (downloadBytesTotal_ == 0) downloadBytesAvailable();
        // The whole file came without a length: the upload would never start.
        if (downloadBytesTotal_ == 0) failWithoutAnnouncedLength();
    }
    if (state == KZDownloadStateFinished || state == KZDownloadStateFailed) {
        stopSessionForURL(download->downloadURL().absoluteString());
    }
}

void KZInMemoryTransfer::updateProgress() {
    const std::uint64_t uploadTotal = upload_ ? upload_->bytesTotal() : 0;
    // With neither total known there is nothing to measure, and the last value stays.
    if (uploadTotal == 0 && downloadBytesTotal_ == 0) return;
    double downloaded = 0;
    // Only a known, non-zero total counts the download half.
    if (download_ && downloadBytesTotal_ != 0) {
        downloaded = std::min(1.0, static_cast<double>(download_->bytesDownloaded()) / static_cast<double>(downloadBytesTotal_));
    }
    const double uploaded = upload_ ? std::clamp(static_cast<double>(upload_->progress()), 0.0, 1.0) : 0.0;
    // Each half weighs 0.5: 3000000 of 4000000 bytes downloaded and an upload at 0.5 give 0.375 +
    // 0.25 = 0.625. The value reaches 1.0 only when both halves are complete.
    setActualProgressValue(downloaded * 0.5 + uploaded * 0.5);
}

void KZInMemoryTransfer::memoryStreamQueueWentAboveHighWaterMark(KZMemoryStreamQueue& queue) {
    std::weak_ptr<KZInMemoryTransfer> weakSelf = selfCopy();
    // The address is only compared, never followed, so the queue may be gone by the time the block
    // runs. A restart has replaced streamQueue_, and the old queue's call then does nothing.
    const KZMemoryStreamQueue* which = &queue;
    DispatchQueue::main()->async([weakSelf, which] {
        auto transfer = weakSelf.lock();
        if (!transfer || transfer->streamQueue_.get() != which || transfer->state() != KZDeviceMediaTransferStateRunning) return;
        // The notice of the download's total may still be on its way: the download itself knows it.
        if (transfer->downloadBytesTotal_ == 0) transfer->downloadBytesAvailable();
        if (transfer->downloadBytesTotal_ == 0) {
            // Memory is full and the upload cannot start without a length.
            transfer->failWithoutAnnouncedLength();
            return;
        }
        // The upload goes on draining the queue; the call for the low mark starts the download
        // again.
        if (transfer->download_) transfer->download_->pause();
    });
}

void KZInMemoryTransfer::memoryStreamQueueWentBelowLowWaterMark(KZMemoryStreamQueue& queue) {
    std::weak_ptr<KZInMemoryTransfer> weakSelf = selfCopy();
    const KZMemoryStreamQueue* which = &queue;
    DispatchQueue::main()->async([weakSelf, which] {
        auto transfer = weakSelf.lock();
        // The check for the running state keeps a late call from resuming the download of a copy
        // that was paused meanwhile.
        if (!transfer || transfer->streamQueue_.get() != which || transfer->state() != KZDeviceMediaTransferStateRunning) return;
        if (transfer->download_) transfer->download_->resume();
    });
}

// A pausable upload keeps its connection, queue and waiting bytes. Otherwise both halves are
// cancelled and what waits in memory is dropped, to be read again after the resume.
void KZInMemoryTransfer::doPause() {
    if (uploadIsPausable()) {
        if (download_) download_->pause();
        upload_->pause();
    } else {
        doCancel();
    }
}

void KZInMemoryTransfer::doResumeFromPausedState() {
    // After a pause that cancelled, upload_ is null, so this is false and the copy starts anew;
    // that relies on doCancel resetting upload_.
    if (uploadIsPausable()) {
        if (download_) download_->resume();
        upload_->resume();
    } else {
        doStart();
    }
}

// Observers go first, so that the state changes caused by the cancels are not taken for a failure
// of the copy. uploadResumeData_ is left alone here, and a later doStart can still ask for the
// offset with it.
void KZInMemoryTransfer::doCancel() {
    auto& center = NSNotificationCenter::defaultCenter();
    if (download_) center.removeObserver(this, "", Value(download_));
    if (upload_) center.removeObserver(this, "", Value(upload_));
    streamQueue_.reset();
    if (download_) {
        download_->cancel();
        stopSessionForURL(download_->downloadURL().absoluteString());
    }
    if (upload_) upload_->cancel();
    download_.reset();
    upload_.reset();
}

// Unlike doCancel, this only lets go of the halves and does not cancel them.
void KZInMemoryTransfer::releaseResources() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    download_.reset();
    upload_.reset();
    streamQueue_.reset();
}

void KZInMemoryTransfer::uploadResumeDataUpdated(KZUploadProtocol&) {
    std::weak_ptr<KZInMemoryTransfer> weakSelf = selfCopy();
    DispatchQueue::main()->async([weakSelf] {
        if (auto transfer = weakSelf.lock()) transfer->resumeDataUpdated();
    });
}

std::optional<NSData> KZInMemoryTransfer::fetchResumeData() const {
    ValueDictionary record;
    // A live upload has the newest resume data. Before there is one, the data kept from earlier is
    // written back, so that saving a restored copy again loses nothing.
    const Value data = upload_ ? upload_->resumeData() : uploadResumeData_;
    if (data) record[kUploadResumeDataKey] = data;
    if (!uploadClass_.empty()) record[kUploadClassNameKey] = Value(uploadClass_);
    if (contentTypeOverride_) record[kContentTypeOverrideKey] = Value(*contentTypeOverride_);
    NSData archive = NSKeyedArchiver::archivedDataWithRootObject(Value(record));
    if (archive.empty()) return std::nullopt;
    return archive;
}

// The base class and the upload record read the same archive; the result tells whether the upload
// record was restored.
bool KZInMemoryTransfer::restoreFromResumeData(const NSData& data) {
    KZDeviceMediaTransfer::restoreFromResumeData(data);
    return restoreUploadRecord(NSKeyedUnarchiver::unarchiveObjectWithData(data));
}

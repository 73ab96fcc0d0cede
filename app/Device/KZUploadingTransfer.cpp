/*
 * Carries a transfer through the destination's upload and turns the upload's outcome into the
 * transfer's own. An upload obtained by requestDestinationUpload goes to its `taken` callback;
 * keepUpload stores one, and observeUpload must come after that because it subscribes to whatever
 * is stored. From then on, notifications on the main queue drive the subclass hooks and end the
 * transfer. The class name noted along the way decides which upload class is later asked for a
 * resume offset.
 */
#include "app/Device/KZUploadingTransfer.h"

#include "app/Device/KZDevice.h"
#include "app/UploadManager/KZUpload.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"

bool KZUploadingTransfer::isKnownUploadClassName(const std::string& name) {
    // These must match the names keepUpload notes, since restoreUploadRecord refuses a record that
    // names any other class.
    return name == "KZZozOzivaz" || name == "KZUpload";
}

std::uint64_t KZUploadingTransfer::networkTrafficLengthStreamed() const {
    return upload_ ? upload_->bytesUploaded() : 0;
}

void KZUploadingTransfer::transferFailedWithError(const NSErrorPtr& error, int component) {
    uploadingTransferFailedWithError(error, component);
}

bool KZUploadingTransfer::uploadShouldRetryFailedPhase(KZUploadProtocol&) {
    return bothEndsConnected();
}

NSURL KZUploadingTransfer::latestUploadURL() {
    return destinationUploadURL();
}

void KZUploadingTransfer::requestDestinationUpload(const NSInputStreamPtr& stream, const ValueDictionary& properties,
                                                   std::function<void(const std::shared_ptr<KZUploadProtocol>&)> taken,
                                                   std::function<void()> answered) {
    // Held weakly so that a pending request does not keep the transfer alive; if it is gone when
    // the answer comes, neither callback runs.
    std::weak_ptr<KZUploadingTransfer> weakSelf = std::static_pointer_cast<KZUploadingTransfer>(self());
    auto handler = [weakSelf, taken = std::move(taken), answered = std::move(answered)](const NSObjectPtr& made,
                                                                                         const NSErrorPtr& error) {
        auto answer = [weakSelf, taken, answered, made, error] {
            auto transfer = weakSelf.lock();
            if (!transfer) return;
            if (answered) answered();
            if (transfer->hasEnded()) return;
            // A null answer and an object of another type both give null here, so both take the
            // failure path.
            auto upload = std::dynamic_pointer_cast<KZUploadProtocol>(made);
            if (!upload) {
                transfer->transferFailedWithError(error, KZDeviceMediaTransferComponentUpload);
                return;
            }
            taken(upload);
        };
        // When already on the main thread the answer runs at once, possibly before
        // requestDestinationUpload returns, so state the callbacks depend on must be set before
        // the call.
        if (DispatchQueue::isMainThread()) {
            answer();
        } else {
            DispatchQueue::main()->async(answer);
        }
    };
    auto destination = destinationDevice();
    // With no destination the same handler is used, so `answered` still runs before the transfer
    // fails.
    if (!destination) {
        handler(nullptr, nullptr);
        return;
    }
    destination->uploadForMediaItem(resolvedSourceMediaItem(), stream, properties, handler);
}

void KZUploadingTransfer::askUploadResumeOffset(const KZUploadResumeOffsetCompletion& answer) const {
    if (uploadClass_ == "KZUpload") {
        KZUpload::resumeOffsetForUploadResumeData(uploadResumeData_, answer);
    } else {
        KZZozOzivaz::resumeOffsetForUploadResumeData(uploadResumeData_, answer);
    }
}

void KZUploadingTransfer::keepUpload(const std::shared_ptr<KZUploadProtocol>& upload) {
    // Must precede the assignment below: the old upload is the key by which its observers are
    // found.
    if (upload_) NSNotificationCenter::defaultCenter().removeObserver(this, "", Value(upload_));
    upload_ = upload;
    uploadClass_ = std::dynamic_pointer_cast<KZUpload>(upload) ? "KZUpload" : "KZZozOzivaz";
    upload->setDelegate(std::static_pointer_cast<KZUploadingTransfer>(self()));
}

void KZUploadingTransfer::observeUpload() {
    auto& center = NSNotificationCenter::defaultCenter();
    std::weak_ptr<KZUploadingTransfer> weakSelf = std::static_pointer_cast<KZUploadingTransfer>(self());
    const auto upload = upload_;
    center.addObserver(
        this, KZUploadProgressDidChangeNotification, Value(upload),
        [weakSelf, upload](const NSNotification&) {
            auto transfer = weakSelf.lock();
            // A notification already queued for a replaced upload can still arrive; comparing with
            // the current one drops it.
            if (transfer && transfer->upload_ == upload) transfer->uploadProgressChanged();
        },
        DispatchQueue::main());
    center.addObserver(
        this, KZUploadStateDidChangeNotification, Value(upload),
        [weakSelf, upload](const NSNotification&) {
            auto transfer = weakSelf.lock();
            if (transfer && transfer->upload_ == upload) transfer->uploadStateChanged();
        },
        DispatchQueue::main());
}

bool KZUploadingTransfer::restoreUploadRecord(const Value& record) {
    const Value& className = record[kUploadClassNameKey];
    // Only the two upload kinds are taken from a record; another name gives no transfer.
    if (className) {
        if (!className.isString() || !isKnownUploadClassName(className.stringValue())) return false;
        uploadClass_ = className.stringValue();
        uploadResumeData_ = record[kUploadResumeDataKey];
    }
    if (record[kContentTypeOverrideKey].isString()) contentTypeOverride_ = record[kContentTypeOverrideKey].stringValue();
    return true;
}

void KZUploadingTransfer::uploadStateChanged() {
    // The local pointer keeps this upload alive and in use even if a hook puts another in upload_.
    auto upload = upload_;
    setNetworkStatusCode(upload->responseStatusCode());
    const int state = upload->state();
    if (state == KZUploadStateFinished) {
        uploadEnded();
        // Stored before done(), so the answer is already readable when the transfer ends.
        responseData_ = upload->responseData();
        done();
    } else if (state == KZUploadStateFailed) {
        // Asked before uploadEnded, because KZUploadTransfer deletes its temporary file there and
        // a transfer that goes on may still need it.
        if (goesOnAfterFailedUpload(*upload)) return;
        uploadEnded();
        responseData_ = upload->responseData();
        transferFailedWithError(upload->error(), KZDeviceMediaTransferComponentUpload);
    }
}

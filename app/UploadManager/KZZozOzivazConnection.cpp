/*
 * Runs one POST request as a single upload and turns its notifications into calls of the handlers
 * given at creation. start creates the upload, observes it and queues it; state changes then lead
 * to one outcome: success, connection failure or bad response. A mutex guards the upload pointer
 * and the outcome flag, because a cancel can arrive while a notification is being handled. An
 * empty upload pointer means not started or cancelled, and late notifications are then ignored.
 */
#include "app/UploadManager/KZZozOzivazConnection.h"

#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_notification_center.h"

std::shared_ptr<KZZozOzivazConnection> KZZozOzivazConnection::initWithPOSTRequest(
    const KZPOSTRequestPtr& postRequest, const std::string& name, DispatchQueuePtr notificationDispatchQueue,
    SuccessHandler successHandler, ConnectionFailureHandler connectionFailureHandler,
    BadResponseHandler badResponseHandler, ProgressChangeHandler progressChangeHandler) {
    auto connection = std::shared_ptr<KZZozOzivazConnection>(new KZZozOzivazConnection());
    connection->postRequest_ = postRequest;
    connection->name_ = name;
    connection->notificationDispatchQueue_ = std::move(notificationDispatchQueue);
    connection->successHandler_ = std::move(successHandler);
    connection->connectionFailureHandler_ = std::move(connectionFailureHandler);
    connection->badResponseHandler_ = std::move(badResponseHandler);
    connection->progressChangeHandler_ = std::move(progressChangeHandler);
    return connection;
}

KZZozOzivazConnection::~KZZozOzivazConnection() { cleanup(); }

void KZZozOzivazConnection::start() {
    KZUploadPtr upload;
    {
        std::lock_guard lock(mutex_);
        // A second start while an upload is held does nothing.
        if (upload_) return;
        upload_ = KZUpload::initWithName(name_, postRequest_);
        upload = upload_;
    }
    upload->setNotificationDispatchQueue(notificationDispatchQueue_);
    // The observers hold the connection weakly, so being registered does not keep it alive.
    std::weak_ptr<KZZozOzivazConnection> weak = std::static_pointer_cast<KZZozOzivazConnection>(shared_from_this());
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, KZUploadStateDidChangeNotification, Value(upload), [weak](const NSNotification&) {
        if (auto self = weak.lock()) self->uploadStateDidChange();
    });
    if (progressChangeHandler_) {
        center.addObserver(this, KZUploadProgressDidChangeNotification, Value(upload), [weak](const NSNotification&) {
            if (auto self = weak.lock()) self->uploadProgressDidChange();
        });
    }
    startTimestamp_ = NSDate::date().timeIntervalSince1970();
    // Queued last, so that the observers are in place before the first state change.
    upload->queue();
}

void KZZozOzivazConnection::cancel() {
    cleanup();
}

void KZZozOzivazConnection::cleanup() {
    KZUploadPtr upload;
    {
        std::lock_guard lock(mutex_);
        // Moving the pointer out under the lock lets only one caller go on: after a cancel, the
        // destructor finds nothing left to do.
        upload = std::move(upload_);
    }
    if (!upload) return;
    NSNotificationCenter::defaultCenter().removeObserver(this);
    // Cancelled outside the lock, since a notification handled on this thread would need the same
    // mutex.
    upload->cancel();
}

// The upload of the attempt, null once it is cancelled.
KZUploadPtr KZZozOzivazConnection::currentUpload() {
    std::lock_guard lock(mutex_);
    return upload_;
}

void KZZozOzivazConnection::uploadProgressDidChange() {
    const KZUploadPtr upload = currentUpload();
    if (upload && progressChangeHandler_) progressChangeHandler_(upload->progress());
}

void KZZozOzivazConnection::uploadStateDidChange() {
    KZUploadPtr upload;
    {
        std::lock_guard lock(mutex_);
        if (!upload_ || outcomeReported_) return;
        upload = upload_;
    }
    const std::int32_t state = upload->state();
    auto now = [] { return NSDate::date().timeIntervalSince1970(); };
    if (state == KZUploadStateUploading) {
        // The clock restarts when sending begins, so time spent queued is not counted: started at
        // 100, uploading at 105 and finished at 112 gives a duration of 7.
        startTimestamp_ = now();
        return;
    }
    if (state != KZUploadStateFinished && state != KZUploadStateFailed && state != KZUploadStateCancelled) return;
    {
        // Reported once, and never after a cancel that came meanwhile.
        std::lock_guard lock(mutex_);
        // Checked again because the lock was free while the state was read.
        if (!upload_ || outcomeReported_) return;
        outcomeReported_ = true;
    }
    endTimestamp_ = now();
    duration_ = endTimestamp_ - startTimestamp_;
    // The handlers may drop this connection: keep it until they return. The request is done with: its
    // body is let go before the handlers start the next step.
    auto self = shared_from_this();
    postRequest_.reset();
    if (state == KZUploadStateFinished) {
        if (successHandler_) successHandler_(upload->response(), upload->responseData());
    } else if (didUploadFailDueConnectionFailure(*upload)) {
        // Without this handler a connection failure goes unreported; it does not fall through to
        // the bad response handler.
        if (connectionFailureHandler_) connectionFailureHandler_(upload->error());
    } else if (badResponseHandler_) {
        badResponseHandler_(upload->response(), upload->responseData(), upload->responseStatusCode());
    }
}

// A missing error or a missing flag counts as no connection failure, so the outcome goes to the
// bad response handler.
bool KZZozOzivazConnection::didUploadFailDueConnectionFailure(const KZUpload& upload) {
    auto error = upload.error();
    if (!error) return false;
    auto found = error->userInfo().find(KZUploadErrorDueConnectionFailure);
    return found != error->userInfo().end() && found->second.boolValue();
}

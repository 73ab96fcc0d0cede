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
    if (upload_) return;
    upload_ = KZUpload::initWithName(name_, postRequest_);
    upload_->setNotificationDispatchQueue(notificationDispatchQueue_);
    std::weak_ptr<KZZozOzivazConnection> weak = std::static_pointer_cast<KZZozOzivazConnection>(shared_from_this());
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, KZUploadStateDidChangeNotification, Value(upload_), [weak](const NSNotification&) {
        if (auto self = weak.lock()) self->uploadStateDidChange();
    });
    if (progressChangeHandler_) {
        center.addObserver(this, KZUploadProgressDidChangeNotification, Value(upload_), [weak](const NSNotification&) {
            if (auto self = weak.lock()) self->uploadProgressDidChange();
        });
    }
    startTimestamp_ = NSDate::date().timeIntervalSince1970();
    upload_->queue();
}

void KZZozOzivazConnection::cancel() {
    if (upload_) cleanup();
}

void KZZozOzivazConnection::cleanup() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (upload_) upload_->cancel();
    upload_.reset();
}

void KZZozOzivazConnection::uploadProgressDidChange() {
    if (upload_ && progressChangeHandler_) progressChangeHandler_(upload_->progress());
}

void KZZozOzivazConnection::uploadStateDidChange() {
    if (!upload_ || outcomeReported_) return;
    const std::int32_t state = upload_->state();
    auto now = [] { return NSDate::date().timeIntervalSince1970(); };
    if (state == KZUploadStateUploading) {
        startTimestamp_ = now();
        return;
    }
    if (state != KZUploadStateFinished && state != KZUploadStateFailed && state != KZUploadStateCancelled) return;
    endTimestamp_ = now();
    duration_ = endTimestamp_ - startTimestamp_;
    outcomeReported_ = true;
    // The handlers may drop this connection: keep it and its upload until they return. The request is
    // done with: its body is let go before the handlers start the next step.
    auto self = shared_from_this();
    KZUploadPtr upload = upload_;
    postRequest_.reset();
    if (state == KZUploadStateFinished) {
        if (successHandler_) successHandler_(upload->response(), upload->responseData());
    } else if (didUploadFailDueConnectionFailure(*upload)) {
        if (connectionFailureHandler_) connectionFailureHandler_(upload->error());
    } else if (badResponseHandler_) {
        badResponseHandler_(upload->response(), upload->responseData(), upload->responseStatusCode());
    }
}

bool KZZozOzivazConnection::didUploadFailDueConnectionFailure(const KZUpload& upload) {
    auto error = upload.error();
    if (!error) return false;
    auto found = error->userInfo().find(KZUploadErrorDueConnectionFailure);
    return found != error->userInfo().end() && found->second.boolValue();
}

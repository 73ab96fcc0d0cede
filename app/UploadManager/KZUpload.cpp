/*
 * Sends one POST request through an NSURLConnection and turns the callbacks into states, byte
 * counts, a stored answer or an error. queue() hands the upload to the shared manager, whose
 * operation calls start(); that opens the connection, and the callbacks carry the upload on to its
 * finished or failed state. pause() drops the connection but keeps the request so that resume()
 * can send it again, while finishing, failing and cancelling all give up both through
 * cleanupResources(). The mutex has to be recursive, because methods that hold it call setState()
 * and others that lock it again.
 */
#include "app/UploadManager/KZUpload.h"

#include "app/UploadManager/KZUploadManager.h"
#include "platform/foundation/ns_run_loop.h"

KZUpload::KZUpload(const std::string& name, const KZPOSTRequestPtr& postRequest)
    : name_(name), dateQueued_(NSDate::date()), postRequest_(postRequest) {}

// The delegate is set here and not in the constructor, because the shared_ptr handed to the
// request exists only once construction is over.
std::shared_ptr<KZUpload> KZUpload::initWithName(const std::string& name, const KZPOSTRequestPtr& postRequest) {
    auto upload = std::shared_ptr<KZUpload>(new KZUpload(name, postRequest));
    if (postRequest) postRequest->setDelegate(upload);
    return upload;
}

void KZUpload::setExpectedStreamLength(std::int64_t length, const std::string& contentType, const std::string& fileName,
                                       const std::shared_ptr<NSInputStream>& stream) {
    // The local copy keeps the request alive during the call, which runs outside the lock. Once
    // the upload has ended the request is gone and the length is ignored.
    if (auto request = postRequest()) request->setExpectedStreamLength(length, contentType, fileName, stream);
}

bool KZUpload::queue() {
    KZUploadManager::sharedManager().queueUpload(std::static_pointer_cast<KZUpload>(shared_from_this()));
    return false;
}

void KZUpload::start() {
    std::lock_guard lock(mutex_);
    // Only the first call gets past this check, so a repeated start cannot open a second
    // connection.
    if (state_ != KZUploadStateCreated) return;
    setState(KZUploadStateStarting);
    uploadFromScratch();
}

void KZUpload::pause() {
    std::lock_guard lock(mutex_);
    if (!KZUploadStateIsUploading(state_)) return;
    if (connection_) connection_->cancel();
    // The request stays in place for resume(). Callbacks still arriving from the dropped
    // connection no longer match in isCurrentConnection() and change nothing.
    connection_.reset();
    setState(KZUploadStatePaused);
}

void KZUpload::resume() {
    std::lock_guard lock(mutex_);
    if (state_ != KZUploadStatePaused) return;
    setState(KZUploadStateResuming);
    // The parts already written cannot be sent again as they are: the body is made afresh. A part
    // read from the caller's own stream cannot be rewound, so the upload fails rather than send less.
    if (postRequest_ && !postRequest_->prepareForResend()) {
        finishWithError(NSError::errorWithDomain(
            KZUploadErrorDomain, -1,
            {{NSLocalizedDescriptionKey, Value(std::string("The upload cannot be resumed: its body stream cannot be read again."))}}));
        return;
    }
    // The body goes out again from byte 0, so the progress mark must go back too. With an old mark
    // of 5000 and a new count of 1200 the difference would be -3800, and no progress would be
    // announced until the count passed the old mark.
    bytesUploaded_ = 0;
    lastProgressNotificationIncrementUploadSize_ = 0;
    responseData_.clear();
    uploadFromScratch();
}

void KZUpload::cancel() {
    std::lock_guard lock(mutex_);
    if (KZUploadStateHasEnded(state_)) return;
    if (connection_) connection_->cancel();
    setState(KZUploadStateCancelled);
    cleanupResources();
}

// Needs the lock held by the caller. The request is set up before the connection takes it, and the
// connection is created unstarted (the false argument) so that it can first be scheduled on the
// run loop of the calling thread, where its callbacks are then delivered.
void KZUpload::uploadFromScratch() {
    if (!postRequest_) return;
    dateStarted_ = NSDate::date();
    postRequest_->setupForSending();
    connection_ = NSURLConnection::connectionWithRequest(
        postRequest_->postRequest(), std::static_pointer_cast<KZUpload>(shared_from_this()), false);
    connection_->scheduleInRunLoop(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
    connection_->start();
    std::int64_t length = postRequest_->postBodyLength();
    // An unknown length is stored as a total of 0, which connectionDidSendBodyData() takes as "no
    // fraction can be worked out".
    setBytesTotal(length == KZInputStreamUnknownLength ? 0 : static_cast<std::uint64_t>(length));
}

// Compares by address, so after a pause and resume only the newest connection counts. With no
// connection held, as after cleanupResources(), every callback is turned away.
bool KZUpload::isCurrentConnection(const NSURLConnection& connection) const {
    return connection_ && connection_.get() == &connection;
}

void KZUpload::connectionDidSendBodyData(NSURLConnection& connection, long long, long long totalBytesWritten,
                                         long long totalBytesExpectedToWrite) {
    bool announce = false;
    {
        std::lock_guard lock(mutex_);
        if (!isCurrentConnection(connection)) return;
        setState(KZUploadStateUploading);
        // An unknown total arrives as -1, which the unsigned cast below would turn into an
        // enormous number. The state has changed by now, but counts and progress stay as they
        // were.
        if (totalBytesExpectedToWrite == -1) return;
        bytesTotal_ = static_cast<std::uint64_t>(totalBytesExpectedToWrite);
        bytesUploaded_ = static_cast<std::uint64_t>(totalBytesWritten);
        if (bytesTotal_ != 0) progress_ = static_cast<float>(static_cast<double>(bytesUploaded_) / static_cast<double>(bytesTotal_));
        // The comparison is strict and signed. With an increment of 1000, counts of 800 and 1000
        // announce nothing; 1200 does and becomes the new mark, so the next notification needs
        // more than 2200.
        if (static_cast<std::int64_t>(bytesUploaded_) - lastProgressNotificationIncrementUploadSize_ >
            static_cast<std::int64_t>(progressNotificationIncrement_)) {
            lastProgressNotificationIncrementUploadSize_ = static_cast<std::int64_t>(bytesUploaded_);
            announce = true;
        }
    }
    // Posted after the lock is released, so a listener called at once does not run under it.
    if (announce) postNotification(KZUploadProgressDidChangeNotification);
}

void KZUpload::connectionDidReceiveResponse(NSURLConnection& connection, const NSHTTPURLResponsePtr& response) {
    std::lock_guard lock(mutex_);
    if (!isCurrentConnection(connection)) return;
    response_ = response;
    responseStatusCode_ = response ? response->statusCode() : 0;
    // A refusal is only noted here. The connection goes on loading, so the body of the error
    // answer is still collected, and connectionDidFinishLoading() then fails the upload.
    if (responseStatusCode_ >= 400) {
        responseResultedWithError_ = true;
        errorResponseStatusCode_ = responseStatusCode_;
    }
}

void KZUpload::connectionDidReceiveData(NSURLConnection& connection, const NSData& data) {
    std::lock_guard lock(mutex_);
    if (!isCurrentConnection(connection)) return;
    responseData_.insert(responseData_.end(), data.begin(), data.end());
}

void KZUpload::connectionDidFinishLoading(NSURLConnection& connection) {
    std::lock_guard lock(mutex_);
    if (!isCurrentConnection(connection)) return;
    dateFinished_ = NSDate::date();
    if (responseResultedWithError_) {
        finishWithError(nullptr);
        return;
    }
    // Set outright, since progress may never have moved if the total was unknown. It is announced
    // before the state changes to finished.
    progress_ = 1.0f;
    postNotification(KZUploadProgressDidChangeNotification);
    setState(KZUploadStateFinished);
    cleanupResources();
}

void KZUpload::connectionDidFailWithError(NSURLConnection& connection, const NSErrorPtr& error) {
    std::lock_guard lock(mutex_);
    if (!isCurrentConnection(connection)) return;
    connectionDidFailWithError_ = true;
    finishWithError(error);
}

// Leaves connectionDidFailWithError_ alone, so the error does not blame the connection. An upload
// that has already ended keeps its first outcome.
void KZUpload::postRequestDidFailWithError(KZPOSTRequest&, const NSErrorPtr& error) {
    std::lock_guard lock(mutex_);
    if (KZUploadStateHasEnded(state_)) return;
    if (connection_) connection_->cancel();
    finishWithError(error);
}

// Rebuilds the error with two more entries in its user info: whether the connection failed, and
// the refusing status. A 404 answer gives the upload's own domain, code -1, false and 404; a
// dropped connection keeps its own domain and code and gives true, with -1 as status if no refusal
// came.
void KZUpload::finishWithError(NSErrorPtr error) {
    dateFinished_ = NSDate::date();
    if (!error) {
        error = NSError::errorWithDomain(KZUploadErrorDomain, -1,
                                         {{NSLocalizedDescriptionKey, Value(std::string("Upload failed."))}});
    }
    ValueDictionary userInfo = error->userInfo();
    userInfo[KZUploadErrorDueConnectionFailure] = Value(connectionDidFailWithError_);
    userInfo[KZUploadErrorResponseStatusCode] = Value(static_cast<std::int64_t>(errorResponseStatusCode_));
    error_ = NSError::errorWithDomain(error->domain(), error->code(), std::move(userInfo));
    // error_ is stored before this, so whoever hears of the failure can already read the reason.
    setState(KZUploadStateFailed);
    cleanupResources();
}

void KZUpload::cleanupResources() {
    if (connection_) connection_->cancel();
    connection_.reset();
    postRequest_.reset();
}

// Repeats of the current state are dropped, which matters because connectionDidSendBodyData() sets
// the uploading state on each call. The operation hears of a change before the notification is
// posted.
void KZUpload::setState(std::int32_t state) {
    std::shared_ptr<KZUploadOperationDelegate> operation;
    {
        std::lock_guard lock(mutex_);
        if (state == state_ && state_ != KZUploadStateCreated) return;
        state_ = state;
        operation = operationDelegate_.lock();
    }
    if (operation) operation->uploadDidChangeState(*this, state);
    postNotification(KZUploadStateDidChangeNotification);
}

void KZUpload::setBytesTotal(std::uint64_t bytesTotal) {
    {
        std::lock_guard lock(mutex_);
        bytesTotal_ = bytesTotal;
    }
    postNotification(KZUploadTotalBytesAvailableNotification);
}

std::optional<NSHTTPURLResponse> KZUpload::response() const {
    std::lock_guard lock(mutex_);
    if (!response_) return std::nullopt;
    return *response_;
}
std::optional<NSDate> KZUpload::dateQueued() const {
    std::lock_guard lock(mutex_);
    return dateQueued_;
}
// Empty until the upload finishes or fails; cancel() does not set it.
std::optional<NSDate> KZUpload::dateFinished() const {
    std::lock_guard lock(mutex_);
    return dateFinished_;
}
void KZUpload::setNotificationDispatchQueue(DispatchQueuePtr queue) {
    std::lock_guard lock(mutex_);
    notificationDispatchQueue_ = std::move(queue);
}
// Null before queueing and again after the operation completes; KZUploadManager::queueUpload()
// reads it to tell whether an upload already has an operation.
std::shared_ptr<KZUploadOperationDelegate> KZUpload::operationDelegate() const {
    std::lock_guard lock(mutex_);
    return operationDelegate_.lock();
}
void KZUpload::setOperationDelegate(const std::shared_ptr<KZUploadOperationDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    operationDelegate_ = delegate;
}
KZPOSTRequestPtr KZUpload::postRequest() const {
    std::lock_guard lock(mutex_);
    return postRequest_;
}

void KZUpload::resumeOffsetForUploadResumeData(const Value&, const KZUploadResumeOffsetCompletion& completion) {
    if (completion) completion(0, nullptr);
}

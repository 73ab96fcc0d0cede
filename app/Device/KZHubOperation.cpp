/*
 * Runs one HTTP request as an asynchronous operation and keeps its response, body and error.
 * main() opens a memory stream and starts a connection, whose events arrive on a queue created for
 * it and fill the fields. Success, failure, a body past the ceiling and the cancel of a running
 * request all end in finish(). setupLock_ guards the state shared between callers and that queue,
 * and is released before the connection is started or cancelled and before observers are told.
 * Results are stored before finish() announces the end, so an observer of isFinished can read
 * them.
 */
#include "app/Device/KZHubOperation.h"

#include <atomic>
#include <cinttypes>
#include <regex>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_log.h"

namespace {

// Atomic because finish() reads it on whatever thread ends an operation, while the setter may run
// on another.
std::atomic<bool> hubOperationDebugLogging{false};

bool isSecretHeaderName(const std::string& name) {
    NSHTTPHeaderNameLess less;
    for (const char* secret : {"Authorization", "X-KZC-AUTHORIZATION"}) {
        // Two names are the same when neither sorts before the other, so the match follows what
        // NSHTTPHeaderNameLess treats as equal.
        if (!less(name, secret) && !less(secret, name)) return true;
    }
    return false;
}

std::string hubOperationHeaderDump(const NSHTTPHeaderFields& headers) {
    std::string text = " {";
    for (const auto& [name, value] : headers) {
        text += "\n    " + name + " = " + (isSecretHeaderName(name) ? std::string("<masked>") : value) + ";";
    }
    return text + "\n}";
}

}  // namespace

// Replaces the quoted value after a listed key and keeps the key's spelling and the spacing around
// the colon: "Password" : "a\"b" becomes "Password" : "<masked>". The value pattern steps over
// escaped characters, so it does not stop at the quote inside a\"b.
std::string KZHubOperationMaskedBody(const std::string& body) {
    static const std::regex secretValue(
        R"re("(password|old_password|new_password|tk|Authorization|X-KZC-AUTHORIZATION)"(\s*:\s*)"(?:[^"\\]|\\.)*")re",
        std::regex::icase);
    return std::regex_replace(body, secretValue, "\"$1\"$2\"<masked>\"");
}

// The connection's delegate: hands every event to the operation while it lives.
class KZHubOperation::ConnectionEvents : public NSURLConnectionDelegate {
public:
    // Held weakly because the operation holds the connection, which is given this delegate; a
    // strong pointer back could keep all three alive.
    explicit ConnectionEvents(std::weak_ptr<KZHubOperation> operation) : operation_(std::move(operation)) {}

    std::optional<NSURLRequest> connectionWillSendRequest(NSURLConnection&, const NSURLRequest& request,
                                                          const NSHTTPURLResponsePtr&) override {
        auto op = operation_.lock();
        if (!op || op->isCancelled()) {
            if (op) op->finish();
            return std::nullopt;
        }
        return request;
    }
    void connectionDidReceiveResponse(NSURLConnection&, const NSHTTPURLResponsePtr& response) override {
        auto op = operation_.lock();
        if (!op) return;
        if (op->isCancelled()) return op->finish();
        {
            // The lock covers the store alone, since failForLackOfSpace() below takes it again.
            std::lock_guard lock(op->setupLock_);
            op->response_ = response;
        }
        // An answer announced past the ceiling is not waited for.
        if (response && response->expectedContentLength() > static_cast<long long>(kResponseDataCeiling)) {
            op->failForLackOfSpace();
        }
    }
    void connectionDidReceiveData(NSURLConnection&, const NSData& data) override {
        auto op = operation_.lock();
        if (!op) return;
        if (op->isCancelled()) return op->finish();
        // A short count and a negative one both differ from the size, so either ends the exchange.
        long written = op->responseDataOutputStream_->write(data.data(), data.size());
        // A truncated body must not pass for the whole answer: the exchange fails.
        if (written != static_cast<long>(data.size())) op->failForLackOfSpace();
    }
    void connectionDidSendBodyData(NSURLConnection&, long long, long long, long long) override {
        auto op = operation_.lock();
        // Lets a long upload notice a cancel before any response arrives.
        if (op && op->isCancelled()) op->finish();
    }
    bool connectionWillCacheResponse(NSURLConnection&, const NSHTTPURLResponsePtr&) override { return false; }
    void connectionDidFinishLoading(NSURLConnection&) override {
        auto op = operation_.lock();
        if (!op) return;
        {
            std::lock_guard lock(op->setupLock_);
            if (!op->isCancelled()) {
                // Copied out before the stream is closed and before finish() tells observers. A
                // cancelled operation gets no body, even if the last byte had come in.
                op->responseData_ = *op->responseDataOutputStream_->propertyForKey(NSStreamDataWrittenToMemoryStreamKey).asData();
            }
        }
        op->responseDataOutputStream_->close();
        op->finish();
    }
    void connectionDidFailWithError(NSURLConnection&, const NSErrorPtr& error) override {
        auto op = operation_.lock();
        if (!op) return;
        {
            std::lock_guard lock(op->setupLock_);
            // After a cancel the error already holds the reason stored by cancelWithError(), which
            // a late connection error must not replace.
            if (!op->isCancelled()) op->error_ = error;
        }
        op->finish();
    }

private:
    std::weak_ptr<KZHubOperation> operation_;
};

KZHubOperation::KZHubOperation(NSURLRequest request) : request_(std::move(request)) {}

// Recognises the error that failForLackOfSpace() stores; a null error gives false.
bool KZHubOperation::isPastCeilingError(const NSErrorPtr& error) {
    return error && error->domain() == NSPOSIXErrorDomain && error->code() == ENOSPC;
}

void KZHubOperation::setDebugLoggingEnabled(bool enabled) {
    hubOperationDebugLogging = enabled;
}

void KZHubOperation::failForLackOfSpace() {
    NSLog("[HubOp] Warning - no space left to write response data for request %s", request_.URL().absoluteString().c_str());
    {
        std::lock_guard lock(setupLock_);
        // Replaces an error stored earlier, unlike cancelWithError(), which keeps the first.
        error_ = NSError::errorWithDomain(NSPOSIXErrorDomain, ENOSPC,
                                          {{NSLocalizedDescriptionKey, "No space left to store the response of the request."}});
    }
    finish();
}

// May be reached more than once, say by a cancel on one thread and a connection event on another.
// The first call sets finished_ under the lock and takes the connection out; later ones return
// there, so the end is announced once.
void KZHubOperation::finish() {
    NSURLConnectionPtr connection;
    bool wasExecuting = false;
    {
        std::lock_guard lock(setupLock_);
        requestFinished_ = true;
        if (finished_) return;
        finished_ = true;
        wasExecuting = executing_;
        executing_ = false;
        connection.swap(connection_);
    }
    // From here on the lock is free, which description() needs, as do observers that call the
    // getters.
    if (connection) connection->cancel();
    if (hubOperationDebugLogging) NSLog("%s", description().c_str());
    if (wasExecuting) didChangeValueForKey(NSOperationIsExecutingKey);
    didChangeValueForKey(NSOperationIsFinishedKey);
}

// Returns once the connection is started; the operation stays executing until an event or a cancel
// leads to finish().
void KZHubOperation::start() {
    main();
}

void KZHubOperation::main() {
    NSURLConnectionPtr connection;
    {
        std::lock_guard lock(setupLock_);
        // A second start, or a start after the end, does nothing.
        if (executing_ || finished_) return;
        // requestFinished_ without finished_ means cancelled before the start. No connection is
        // made then, and the finish() below ends the operation with the error already stored.
        if (!requestFinished_) {
            executing_ = true;
            if (!responseDataOutputStream_) responseDataOutputStream_ = NSOutputStream::outputStreamToBuffer(kResponseDataCeiling);
            responseDataOutputStream_->open();
            // Needs the operation to be owned by a shared_ptr before it is started.
            auto self = std::static_pointer_cast<KZHubOperation>(shared_from_this());
            connection_ = NSURLConnection::connectionWithRequest(request_, std::make_shared<ConnectionEvents>(self), false);
            connection_->setDelegateQueue(DispatchQueue::create(KZDispatchQueueNameWithSuffix("KZHubOperation")));
            connection = connection_;
        }
    }
    if (!connection) return finish();
    // Told before the connection starts, so its events cannot announce the end ahead of the start.
    didChangeValueForKey(NSOperationIsExecutingKey);
    connection->start();
}

void KZHubOperation::cancel() {
    cancelWithError(nullptr);
}

// What happens depends on the state: a finished operation ignores the call, a running one ends at
// once, and one still waiting only records the error and ends in main(). The error is stored
// before the base class is marked cancelled, so an event handler that sees isCancelled() finds the
// reason in place.
void KZHubOperation::cancelWithError(NSErrorPtr reason) {
    bool started = false;
    {
        std::lock_guard lock(setupLock_);
        if (finished_) return;
        if (!error_) {
            error_ = reason ? std::move(reason)
                            : NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCancelled,
                                                       {{NSLocalizedDescriptionKey, "The request was cancelled."}});
        }
        requestFinished_ = true;
        started = executing_;
    }
    NSOperation::cancel();
    // One not yet started finishes when its queue starts it.
    if (started) finish();
}

bool KZHubOperation::isExecuting() const {
    std::lock_guard lock(setupLock_);
    return executing_;
}

bool KZHubOperation::isFinished() const {
    std::lock_guard lock(setupLock_);
    return finished_;
}

NSHTTPURLResponsePtr KZHubOperation::response() const {
    std::lock_guard lock(setupLock_);
    return response_;
}

NSErrorPtr KZHubOperation::error() const {
    std::lock_guard lock(setupLock_);
    return error_;
}

NSData KZHubOperation::responseData() const {
    std::lock_guard lock(setupLock_);
    return responseData_;
}

// Takes setupLock_, so it must not be called with the lock held. Without a response the status
// reads 0 and the headers are empty.
std::string KZHubOperation::description() const {
    std::lock_guard lock(setupLock_);
    const NSData& requestBody = request_.HTTPBody();
    std::string text = "\n\n" + context_ + "\n" + request_.HTTPMethod() + " " + request_.URL().absoluteString();
    text += "\nRequest headers:" + hubOperationHeaderDump(request_.allHTTPHeaderFields());
    text += "\nRequest body:\n" + KZHubOperationMaskedBody(std::string(requestBody.begin(), requestBody.end()));
    text += "\n\n" + std::to_string(response_ ? response_->statusCode() : 0);
    text += "\nResponse headers:" + (response_ ? hubOperationHeaderDump(response_->allHeaderFields()) : std::string(" {}"));
    text += "\n\nResponse body:\n" + KZHubOperationMaskedBody(std::string(responseData_.begin(), responseData_.end())) + "\n";
    return text;
}

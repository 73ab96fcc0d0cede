#include "app/Device/KZBlockHTTPConnectionOperation.h"

#include "app/ApplicationSupport/KZQueueNames.h"

// The connection's events, passed to the operation while it lives.
class KZBlockHTTPConnectionOperation::Events : public NSURLConnectionDelegate {
public:
    explicit Events(std::weak_ptr<KZBlockHTTPConnectionOperation> operation) : operation_(std::move(operation)) {}

    void connectionDidReceiveResponse(NSURLConnection&, const NSHTTPURLResponsePtr& response) override {
        if (auto op = operation_.lock()) {
            std::lock_guard lock(op->mutex_);
            op->response_ = response;
            op->data_.clear();
        }
    }
    void connectionDidReceiveData(NSURLConnection&, const NSData& data) override {
        if (auto op = operation_.lock()) {
            std::lock_guard lock(op->mutex_);
            op->data_.insert(op->data_.end(), data.begin(), data.end());
        }
    }
    void connectionDidFinishLoading(NSURLConnection&) override {
        if (auto op = operation_.lock()) op->finish();
    }
    void connectionDidFailWithError(NSURLConnection&, const NSErrorPtr& error) override {
        if (auto op = operation_.lock()) {
            {
                std::lock_guard lock(op->mutex_);
                op->error_ = error;
            }
            op->finish();
        }
    }

private:
    std::weak_ptr<KZBlockHTTPConnectionOperation> operation_;
};

KZBlockHTTPConnectionOperation::KZBlockHTTPConnectionOperation(NSURLRequest request, CompletionHandler completionHandler,
                                                               std::shared_ptr<DispatchQueue> completionQueue)
    : request_(std::move(request)),
      completionHandler_(std::move(completionHandler)),
      completionQueue_(completionQueue ? std::move(completionQueue) : DispatchQueue::current()) {
    if (!completionQueue_) completionQueue_ = DispatchQueue::global();
}

void KZBlockHTTPConnectionOperation::start() {
    main();
}

void KZBlockHTTPConnectionOperation::main() {
    if (isCancelled()) return finish();
    setExecuting(true);
    auto self = std::static_pointer_cast<KZBlockHTTPConnectionOperation>(shared_from_this());
    auto connection = NSURLConnection::connectionWithRequest(request_, std::make_shared<Events>(self), false);
    connection->setDelegateQueue(DispatchQueue::create(KZDispatchQueueNameWithSuffix("KZBlockHTTPConnectionOperation")));
    {
        std::lock_guard lock(mutex_);
        connection_ = connection;
    }
    connection->start();
    // A cancel that came before the connection was kept could not stop it.
    if (isCancelled()) connection->cancel();
}

void KZBlockHTTPConnectionOperation::cancel() {
    NSOperation::cancel();
    NSURLConnectionPtr connection;
    {
        std::lock_guard lock(mutex_);
        data_.clear();
        response_.reset();
        error_.reset();
        connection = connection_;
    }
    if (connection) connection->cancel();
    finish();
}

bool KZBlockHTTPConnectionOperation::isExecuting() const {
    std::lock_guard lock(mutex_);
    return isExecuting_;
}

bool KZBlockHTTPConnectionOperation::isFinished() const {
    std::lock_guard lock(mutex_);
    return isFinished_;
}

void KZBlockHTTPConnectionOperation::setExecuting(bool executing) {
    {
        std::lock_guard lock(mutex_);
        // A cancel may finish the operation before its start has told that it executes.
        if (isExecuting_ == executing || (executing && isFinished_)) return;
        isExecuting_ = executing;
    }
    didChangeValueForKey(NSOperationIsExecutingKey);
}

void KZBlockHTTPConnectionOperation::setFinished(bool finished) {
    {
        std::lock_guard lock(mutex_);
        if (isFinished_ == finished) return;
        isFinished_ = finished;
    }
    didChangeValueForKey(NSOperationIsFinishedKey);
}

void KZBlockHTTPConnectionOperation::finish() {
    NSURLConnectionPtr connection;
    {
        std::lock_guard lock(mutex_);
        connection.swap(connection_);
    }
    setExecuting(false);
    setFinished(true);
    callCompletionHandler();
}

void KZBlockHTTPConnectionOperation::callCompletionHandler() {
    NSHTTPURLResponsePtr response;
    NSData data;
    NSErrorPtr error;
    CompletionHandler handler;
    {
        std::lock_guard lock(mutex_);
        if (didCallCompletionHandler_) return;
        didCallCompletionHandler_ = true;
        response = response_;
        data = data_;
        error = error_;
        handler = std::move(completionHandler_);
    }
    if (!handler) return;
    completionQueue_->async([handler, response, data, error] { handler(response, data, error); });
}

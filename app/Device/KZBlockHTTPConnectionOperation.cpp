#include "app/Device/KZBlockHTTPConnectionOperation.h"

#include "platform/foundation/ns_run_loop.h"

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
        if (auto op = operation_.lock()) {
            op->setFinished(true);
            op->callCompletionHandler();
        }
    }
    void connectionDidFailWithError(NSURLConnection&, const NSErrorPtr& error) override {
        if (auto op = operation_.lock()) {
            {
                std::lock_guard lock(op->mutex_);
                op->error_ = error;
            }
            op->setFinished(true);
            op->callCompletionHandler();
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
    setExecuting(true);
    NSURLConnectionPtr connection;
    if (!isCancelled()) {
        NSRunLoop& loop = NSRunLoop::currentRunLoop();
        auto self = std::static_pointer_cast<KZBlockHTTPConnectionOperation>(shared_from_this());
        connection = NSURLConnection::connectionWithRequest(request_, std::make_shared<Events>(self), false);
        connection->scheduleInRunLoop(loop, NSDefaultRunLoopMode);
        {
            std::lock_guard lock(mutex_);
            connection_ = connection;
        }
        connection->start();
        while (!isCancelled() && !isFinished()) {
            if (!loop.runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture())) break;
        }
        connection->cancel();
    }
    setExecuting(false);
    setFinished(true);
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
    // The connection ends, and the run loop it kept has nothing left to wait for.
    if (connection) connection->cancel();
    setFinished(true);
    callCompletionHandler();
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
        if (isExecuting_ == executing) return;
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

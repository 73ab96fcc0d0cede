#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_operation.h"
#include "platform/foundation/ns_url_connection.h"

// A plain URL request run as a concurrent operation: its start sends the request and returns, the
// connection reports on a serial queue of the operation's own, and the operation finishes when the
// answer is complete, fails or is cancelled, so that no thread waits for the peer. Response, data and
// error go to the completion once, on the completion queue, also when the operation is cancelled (then
// with nothing, at once).
class KZBlockHTTPConnectionOperation : public NSOperation {
public:
    using CompletionHandler =
        std::function<void(const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error)>;

    // A null queue means the queue current at creation (the main queue on the main thread, else the
    // default global queue).
    KZBlockHTTPConnectionOperation(NSURLRequest request, CompletionHandler completionHandler,
                                   std::shared_ptr<DispatchQueue> completionQueue);

    bool isConcurrent() const override { return true; }
    void start() override;
    void main() override;
    void cancel() override;
    bool isExecuting() const override;
    bool isFinished() const override;

private:
    class Events;
    void setExecuting(bool executing);
    void setFinished(bool finished);
    // The end, by the connection or a cancel: no longer executing, finished, the completion called.
    void finish();
    void callCompletionHandler();

    NSURLRequest request_;
    mutable std::mutex mutex_;
    NSHTTPURLResponsePtr response_;
    NSData data_;
    NSErrorPtr error_;
    NSURLConnectionPtr connection_;
    CompletionHandler completionHandler_;
    std::shared_ptr<DispatchQueue> completionQueue_;
    bool isExecuting_ = false;
    bool isFinished_ = false;
    bool didCallCompletionHandler_ = false;
};

#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_operation.h"
#include "platform/foundation/ns_stream.h"
#include "platform/foundation/ns_url_connection.h"

// One HTTP exchange of the media API, a concurrent operation: its start sends the request and returns,
// and the connection reports on a serial queue of the operation's own, so that no thread waits for the
// peer. The body collects in memory, at most kResponseDataCeiling bytes of it: a longer answer (or one
// that declares a longer length) fails the exchange, so that no peer can make the program hold more.
// The operation finishes when the connection ends; a cancel finishes it at once, and a cancelled
// exchange reports an error (the cancel's reason, NSURLErrorCancelled by default) and no data, so that
// no caller takes it for an empty answer.
class KZHubOperation : public NSOperation {
public:
    // Well above the largest listing page a library answers (some thousand items of a few hundred bytes).
    static constexpr std::size_t kResponseDataCeiling = 16u << 20;

    explicit KZHubOperation(NSURLRequest request);
    // Whether an exchange failed because its answer ran (or was announced) past the ceiling.
    static bool isPastCeilingError(const NSErrorPtr& error);
    static std::shared_ptr<KZHubOperation> initWithRequest(NSURLRequest request) {
        return std::make_shared<KZHubOperation>(std::move(request));
    }

    bool isConcurrent() const override { return true; }
    void start() override;
    void main() override;
    void cancel() override;
    // A cancel whose exchange fails with the error given (none: NSURLErrorCancelled); one that has
    // finished keeps its outcome.
    void cancelWithError(NSErrorPtr reason);
    bool isExecuting() const override;
    bool isFinished() const override;

    const NSURLRequest& request() const { return request_; }
    NSHTTPURLResponsePtr response() const;
    NSErrorPtr error() const;
    NSData responseData() const;
    int logContext() const { return logContext_; }
    void setLogContext(int context) { logContext_ = context; }
    const std::string& context() const { return context_; }
    void setContext(std::string context) { context_ = std::move(context); }

    // The exchange for diagnostics: context, method, URL, headers and bodies, the status and the
    // answer. Secrets in headers and in JSON bodies are masked.
    std::string description() const override;

    // Where the body collects; a memory stream of kResponseDataCeiling bytes unless set before the
    // operation runs.
    void setResponseDataOutputStream(std::shared_ptr<NSOutputStream> stream) { responseDataOutputStream_ = std::move(stream); }

    // Diagnostic dumps of every exchange go to the debug log only while this is on (off by default).
    static void setDebugLoggingEnabled(bool enabled);

private:
    class ConnectionEvents;
    // The end of the exchange: the connection cancelled, the exchange logged, the operation finished.
    void finish();
    void failForLackOfSpace();

    mutable std::mutex setupLock_;
    bool requestFinished_ = false;
    bool executing_ = false;
    bool finished_ = false;
    std::shared_ptr<NSOutputStream> responseDataOutputStream_;
    NSURLConnectionPtr connection_;
    NSURLRequest request_;
    NSHTTPURLResponsePtr response_;
    NSErrorPtr error_;
    NSData responseData_;
    int logContext_ = 0;
    std::string context_;
};

// Masks the values of the secret headers and of the secret JSON keys of a body text.
std::string KZHubOperationMaskedBody(const std::string& body);

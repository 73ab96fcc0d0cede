#pragma once

// Loading of http and https URLs, over libcurl's multi interface on one loader thread. A connection
// is made unstarted or started, scheduled on a run loop (the current one unless scheduled elsewhere
// before it starts) or given a serial dispatch queue, and reports to its delegate on that run loop's
// thread or on that queue, in order: redirects,
// the response, the body in pieces, then either the end or a failure. Redirects of http and https
// are followed (at most 16); nothing is cached; a 401 arrives as the response. The request's time-out
// is an idle time-out: the transfer fails with -1001 once nothing moved for that long. A 401 that names
// Basic or Digest authentication is first offered to the delegate as a challenge (below).
//
// Back-pressure: while more than 1 MiB of received data waits for the run loop, the transfer pauses.
// A body stream is read on the loader thread; while it has no bytes, the upload pauses.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url_authentication.h"
#include "platform/foundation/ns_url_request.h"

class DispatchQueue;
class NSRunLoop;
class NSURLConnection;

// Error codes of the NSURLErrorDomain.
enum NSURLErrorCode : long {
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorUserCancelledAuthentication = -1012,
    NSURLErrorNotConnectedToInternet = -1009,
    NSURLErrorSecureConnectionFailed = -1200,
    NSURLErrorServerCertificateUntrusted = -1202,
};
inline const char* const NSURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";

class NSURLConnectionDelegate {
public:
    virtual ~NSURLConnectionDelegate() = default;
    // The request to send in place of a redirected one; none refuses the redirect, and the redirect
    // response becomes the connection's response. The first call (without a redirect response) is
    // not made.
    virtual std::optional<NSURLRequest> connectionWillSendRequest(NSURLConnection&, const NSURLRequest& request,
                                                                  const NSHTTPURLResponsePtr& /*redirectResponse*/) {
        return request;
    }
    virtual void connectionDidReceiveResponse(NSURLConnection&, const NSHTTPURLResponsePtr&) {}
    virtual void connectionDidReceiveData(NSURLConnection&, const NSData&) {}
    virtual void connectionDidSendBodyData(NSURLConnection&, long long /*bytesWritten*/, long long /*totalBytesWritten*/,
                                           long long /*totalBytesExpectedToWrite*/) {}
    // Asked once the body is complete; nothing is stored either way.
    virtual bool connectionWillCacheResponse(NSURLConnection&, const NSHTTPURLResponsePtr&) { return false; }

    // Authentication. A server's challenge first asks whether stored credentials may be used (URL
    // loading stores none, so the answer changes nothing), then whether the delegate handles the
    // protection space: when it does not, the 401 answer arrives as the response; when it does, it hears
    // the challenge and answers it (a credential sends the request again with it; going on without one
    // makes the 401 the response; cancelling fails the connection with -1012). A challenge left
    // unanswered for the request's time-out is withdrawn: didCancel, then a failure with -1001.
    virtual bool connectionShouldUseCredentialStorage(NSURLConnection&) { return true; }
    virtual bool connectionCanAuthenticateAgainstProtectionSpace(NSURLConnection&, const NSURLProtectionSpace&) { return false; }
    virtual void connectionDidReceiveAuthenticationChallenge(NSURLConnection&, const NSURLAuthenticationChallengePtr&) {}
    virtual void connectionDidCancelAuthenticationChallenge(NSURLConnection&, const NSURLAuthenticationChallengePtr&) {}
    virtual void connectionDidFinishLoading(NSURLConnection&) {}
    virtual void connectionDidFailWithError(NSURLConnection&, const NSErrorPtr&) {}
};

class NSURLConnection : public NSObject {
public:
    // The connection keeps the delegate until it finishes, fails or is cancelled.
    static std::shared_ptr<NSURLConnection> connectionWithRequest(const NSURLRequest& request,
                                                                  std::shared_ptr<NSURLConnectionDelegate> delegate,
                                                                  bool startImmediately = true);
    // Sends the request and waits for the whole answer on the calling thread (running its run loop).
    static NSData sendSynchronousRequest(const NSURLRequest& request, NSHTTPURLResponsePtr* response, NSErrorPtr* error);
    // The same, taking at most maxBytes of the body: a longer answer (or one that declares a longer
    // length) is cut off and fails with ENOSPC of the POSIX domain.
    static NSData sendSynchronousRequest(const NSURLRequest& request, NSHTTPURLResponsePtr* response, NSErrorPtr* error,
                                         std::size_t maxBytes);

    // Certificates of a PEM file that TLS connections trust in place of the system's (tests; an
    // empty path brings the system's back). Verification itself is never turned off.
    static void setTestTrustedCertificateFile(const std::string& path);
    // How often a transfer paused because its receiver fell behind (diagnostics).
    static long receivePauseCount();

    ~NSURLConnection() override;

    void scheduleInRunLoop(NSRunLoop& runLoop, const std::string& mode);
    void unscheduleFromRunLoop(NSRunLoop& runLoop, const std::string& mode);
    // The delegate hears of the connection in blocks of this serial queue in place of a run loop, so
    // that no thread waits for the answer. Only before the start.
    void setDelegateQueue(std::shared_ptr<DispatchQueue> queue);
    void start();
    // No delegate call follows a cancel; a transfer under way ends promptly.
    void cancel();

    const NSURLRequest& originalRequest() const { return originalRequest_; }
    // The request being sent (after redirects, the last one).
    NSURLRequest currentRequest() const;

    struct Core;
    NSURLConnection(const NSURLRequest& request, std::shared_ptr<NSURLConnectionDelegate> delegate);
    // The loader's handle on the transfer.
    std::shared_ptr<Core> coreForLoader() const;

private:
    NSURLRequest originalRequest_;
    std::shared_ptr<Core> core_;
};

using NSURLConnectionPtr = std::shared_ptr<NSURLConnection>;

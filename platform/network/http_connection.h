#pragma once

// One accepted socket of the embedded HTTP server. The base reads each request head, asks the hooks
// in this order: acceptsMethod (405 and close when false), acceptsHost (421 and close), the authentication check (as soon as the
// head is read: a refused request's body is never read, its 401 goes out at once and the connection
// closes), the body hooks (a body over the server's limit is refused with 413 before it is read), the
// HTTP version (505 unless 1.0 or 1.1), refusesRequest, then responseForMethod (404 when none), and
// writes the response, with single byte ranges where the response allows them, or with chunked
// transfer coding where it asks for that. HEAD is answered as GET without the body: the hooks see
// "GET". Keep-alive as the request asks. While it waits for a response's notice the connection also
// watches the peer: a peer that resets the connection ends the response at once (connectionClosed);
// one that only ended its sending side (a half-close) still gets its answer, then the close. Every
// hook runs on the connection's own thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/ns_url_request.h"
#include "platform/foundation/value.h"
#include "platform/network/http_response.h"
#include "platform/network/http_server.h"

class HTTPConnection : public HTTPResponseListener, public std::enable_shared_from_this<HTTPConnection> {
public:
    explicit HTTPConnection(HTTPConnectionContext context);
    ~HTTPConnection() override;
    HTTPConnection(const HTTPConnection&) = delete;
    HTTPConnection& operator=(const HTTPConnection&) = delete;

    const std::string& peerAddress() const { return context_.peerAddress; }
    const std::string& localAddress() const { return context_.localAddress; }

    // The current request.
    const std::string& requestMethod() const { return method_; }
    const std::string& requestURI() const { return uri_; }
    // A request header (names compare without case), none when absent.
    std::optional<std::string> requestHeader(const std::string& name) const;
    // 10 or 11 (other versions are answered 505).
    int requestVersion() const { return version_; }

    virtual bool acceptsMethod(const std::string& method, const std::string& path);
    // False answers 421 and closes: the request's Host header (none when absent) names no host this server
    // answers for, as when a page's own name was pointed at this machine.
    virtual bool acceptsHost(const std::optional<std::string>&) { return true; }
    virtual bool expectsBodyForMethod(const std::string& method, const std::string& path);
    virtual void willReceiveBodyOfSize(std::uint64_t) {}
    virtual void receiveBodyPiece(const NSData&) {}
    virtual void bodyDidEnd() {}
    virtual bool requiresAuthenticationForPath(const std::string&) { return false; }
    // False refuses the request with a 401; a cause, when set, becomes the body {"cause":"..."}.
    virtual bool isAuthenticatedWithCause(std::optional<std::string>& cause);
    // True refuses an otherwise accepted request with a bare 401 (a server about to stop).
    virtual bool refusesRequest() { return false; }
    virtual HTTPResponsePtr responseForMethod(const std::string& method, const std::string& path);
    virtual void responseDidEnd() {}
    // The socket closed (by the peer, a write failure or the server's stop).
    virtual void connectionDidClose() {}

    void notifyDataAvailable(HTTPResponse* response) override;
    void notifyResponseAborted(HTTPResponse* response) override;

    // The digest challenge sent with a 401: qop "auth" and a fresh random nonce.
    static std::string digestChallengeHeaderValue();

    // Used by the server's connection loop.
    struct Internals;
    friend struct Internals;

protected:
    HTTPConnectionContext context_;

private:
    std::string method_;
    std::string uri_;
    int version_ = 11;
    NSHTTPHeaderFields headers_;
    std::mutex waitMutex_;
    // Written to wake the connection's wait (an eventfd).
    int wakeFd_ = -1;
    bool dataAvailable_ = false;
    bool aborted_ = false;
    bool closing_ = false;
};

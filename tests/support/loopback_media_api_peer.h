#pragma once

// A scripted media-API peer on 127.0.0.1 and a free port, over plain HTTP or TLS: per method and path
// (the target without its query) a queue of answers, each with status, headers and body, given whole,
// in pieces (a chunked body, one piece per write), cut short (the connection closes after the given
// number of body bytes), held until release(), closed without an answer, or never answered. An
// unscripted request gets the default answer (200 "{}"). Every answer carries the Date set (none
// when cleared). The peer records each request with its host and headers. A fault set on the peer, for as
// long as it is set, overrides every answer: a peer that misbehaves for a while.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct LoopbackMediaAPIRequest {
    std::string method;
    std::string target;                         // path and query as sent
    std::string path;                           // the target without its query
    std::map<std::string, std::string> headers;  // names lower case
    std::string body;
    std::size_t answersHeldAtArrival = 0;  // answers of earlier requests still waiting for release()
    std::string header(const std::string& lowerCaseName) const {
        auto it = headers.find(lowerCaseName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct LoopbackMediaAPIAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::vector<std::string> pieces;          // when not empty: the body as chunks, in this order
    std::optional<std::size_t> cutAfterBytes;  // announce the whole body, send this much, close
    bool hold = false;                        // wait for release()
    std::string holdKey;                      // held answers of a key also go with releaseHeld(key)
    // A held answer made when it is released (from what holds then), in place of the one given.
    std::function<LoopbackMediaAPIAnswer()> makeOnRelease;
    std::string releasesHeld;                 // once this answer is decided, the held answers of this key go
    bool closeUnanswered = false;
    bool silent = false;                      // never answer, keep the connection

    static LoopbackMediaAPIAnswer json(int status, std::string body) {
        LoopbackMediaAPIAnswer answer;
        answer.status = status;
        answer.body = std::move(body);
        answer.headers.emplace_back("Content-Type", "application/json");
        return answer;
    }
};

// How a peer misbehaves: every answer an error status, held until the fault is cleared, cut off halfway
// through its body, or the peer gone from the network (each connection closed as soon as it is accepted).
enum class LoopbackPeerFault { Healthy, ServerError, Unauthorized, Stall, CutShort, Gone };

class LoopbackMediaAPIPeer {
public:
    // With TLS the peer presents the certificate of tlsCertificateFile(), made once per process for
    // "cloud.localhost", its sub-hosts and 127.0.0.1.
    explicit LoopbackMediaAPIPeer(bool tls = false);
    // Plain HTTP on the given numeric address and port (0: a free one), for peers inside a private
    // network namespace that must be reached at an address of their own.
    LoopbackMediaAPIPeer(const std::string& address, int port);
    ~LoopbackMediaAPIPeer();
    LoopbackMediaAPIPeer(const LoopbackMediaAPIPeer&) = delete;
    LoopbackMediaAPIPeer& operator=(const LoopbackMediaAPIPeer&) = delete;

    static std::string tlsCertificateFile();

    int port() const { return port_; }
    // "127.0.0.1:<port>"
    std::string hostAndPort() const;
    // "http://127.0.0.1:<port><path>" (https with TLS)
    std::string urlFor(const std::string& path) const;

    void script(const std::string& method, const std::string& path, LoopbackMediaAPIAnswer answer);
    // Answers the requests no script answers, before the default answer; none passes the request on. It
    // runs on the peer's thread under its lock: it must not call the peer.
    using Responder = std::function<std::optional<LoopbackMediaAPIAnswer>(const LoopbackMediaAPIRequest&)>;
    void setResponder(Responder responder);
    void setDefaultAnswer(LoopbackMediaAPIAnswer answer);
    // Off: requests are recorded without their bodies (which the responder still sees), so that
    // long runs of large uploads do not keep every byte.
    void setRecordsBodies(bool records);
    // The Date header of every answer; none leaves it out.
    void setDate(std::optional<std::string> date);
    // Lets held answers go: all of them, or those held under the key.
    void release();
    void releaseHeld(const std::string& key);
    // Every answer from now on misbehaves so; Healthy ends it, and the answers a stall held go then.
    void setFault(LoopbackPeerFault fault);

    std::vector<LoopbackMediaAPIRequest> requests() const;
    std::size_t requestCount() const;
    // Connections accepted so far.
    std::size_t connectionCount() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    struct State;

private:
    std::unique_ptr<State> state_;
    int port_ = 0;
    bool tls_;
    std::string address_ = "127.0.0.1";
    std::thread thread_;
};

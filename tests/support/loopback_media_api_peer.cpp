/*
 * Runs a scripted HTTP or HTTPS server on one background thread, with faults that can be switched
 * on while it runs. Each request is matched to an answer from its script queue, then the
 * responder, then the default; the fault is applied to that choice, and the answer is sent, held
 * or never sent. Sessions touch their streams on the io thread, while tests change the shared
 * State under its mutex. Held answers are stored as functions that may be called from either side,
 * because they post the actual write back to the io thread.
 */
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/process_temporary_paths.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>

#include <unistd.h>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct LoopbackMediaAPIPeer::State {
    // Declared first and so destroyed last: the acceptor, held answers and silent sessions below
    // own sockets or handlers that depend on it.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::ssl::context tlsContext{asio::ssl::context::tls_server};
    mutable std::mutex mutex;
    mutable std::condition_variable recorded;
    std::vector<LoopbackMediaAPIRequest> requests;
    // Counts accepted TCP connections, including those closed at once by Gone and those whose TLS
    // handshake fails.
    std::size_t connections = 0;
    std::map<std::pair<std::string, std::string>, std::deque<LoopbackMediaAPIAnswer>> scripts;
    LoopbackMediaAPIAnswer defaultAnswer = LoopbackMediaAPIAnswer::json(200, "{}");
    LoopbackMediaAPIPeer::Responder responder;
    std::optional<std::string> date = "Thu, 17 Dec 2026 12:00:00 GMT";
    std::vector<std::pair<std::string, std::function<void()>>> heldAnswers;  // by their hold key
    // A silent session has no pending handler to keep it alive; without this reference it would be
    // destroyed and its socket closed. The pointers are void because plain and TLS sessions are
    // different types.
    std::vector<std::shared_ptr<void>> silentSessions;  // kept open, never answered
    bool recordsBodies = true;
    LoopbackPeerFault fault = LoopbackPeerFault::Healthy;
};

namespace {

// A key of its own lets the end of a stall release the answers the stall held and leave those a
// test held under other keys.
constexpr const char* kFaultHoldKey = "peer-fault";

// The answer as the fault set turns it.
void applyFault(LoopbackPeerFault fault, LoopbackMediaAPIAnswer& answer) {
    switch (fault) {
    case LoopbackPeerFault::Healthy:
        return;
    case LoopbackPeerFault::ServerError:
        // The whole answer is replaced, so a hold, silence or releasesHeld in the scripted one is
        // lost too.
        answer = LoopbackMediaAPIAnswer::json(500, R"({"error":"internal"})");
        return;
    case LoopbackPeerFault::Unauthorized:
        answer = LoopbackMediaAPIAnswer::json(401, R"({"error":"unauthorized"})");
        return;
    case LoopbackPeerFault::Stall:
        answer.hold = true;
        // Replaces a key the script gave, so such an answer now goes when the stall ends.
        answer.holdKey = kFaultHoldKey;
        return;
    case LoopbackPeerFault::CutShort:
        // Pieces would take precedence over the cut in send(). A body of 10 bytes is announced as
        // 10 and stops after 5. With 0 or 1 bytes there is no half to send, so the connection
        // closes without an answer; this includes answers given purely as pieces, whose body is
        // empty.
        answer.pieces.clear();
        if (answer.body.size() < 2) answer.closeUnanswered = true;
        else answer.cutAfterBytes = answer.body.size() / 2;
        return;
    case LoopbackPeerFault::Gone:
        answer.closeUnanswered = true;
        return;
    }
}

std::string mediaPeerReason(int status) {
    auto reason = http::obsolete_reason(static_cast<http::status>(status));
    return std::string(reason.data(), reason.size());
}

// Sends the answers held under the key; the others keep waiting.
void releaseHeldAnswers(LoopbackMediaAPIPeer::State* state, const std::string& key) {
    // The functions are moved out under the lock and called after it, because a call may run a
    // test's makeOnRelease, which may itself use the peer and need the mutex.
    std::vector<std::function<void()>> sends;
    {
        std::lock_guard lock(state->mutex);
        auto& held = state->heldAnswers;
        for (auto it = held.begin(); it != held.end();) {
            if (it->first == key) {
                sends.push_back(std::move(it->second));
                it = held.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& send : sends) send();
}

// One connection, over a plain socket or a TLS stream. It handles one request at a time: the next
// is read after the last write of the current answer, so answers leave in request order.
template <class Stream>
class MediaAPIPeerSession : public std::enable_shared_from_this<MediaAPIPeerSession<Stream>> {
public:
    MediaAPIPeerSession(Stream stream, LoopbackMediaAPIPeer::State* state) : stream_(std::move(stream)), state_(state) {}

    void read() {
        // Upload bodies may be of any size.
        parser_.emplace();
        parser_->body_limit(boost::none);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
    }

private:
    void onRead(beast::error_code error) {
        if (error) return;
        request_ = parser_->release();
        LoopbackMediaAPIRequest recorded;
        recorded.method = std::string(request_.method_string());
        recorded.target = std::string(request_.target());
        // "/items?limit=2" gives "/items"; without a "?" find() returns npos and substr() takes
        // the whole target.
        recorded.path = recorded.target.substr(0, recorded.target.find('?'));
        for (const auto& field : request_) {
            std::string name(field.name_string());
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            // When a header is repeated, the last value replaces the earlier ones.
            recorded.headers[name] = std::string(field.value());
        }
        recorded.body = std::move(request_.body());
        LoopbackMediaAPIAnswer answer;
        std::optional<std::string> date;
        // The request is recorded, and a held or silent answer put aside, in one step: a test that has
        // seen the request and releases the held answers at once finds this one among them.
        {
            std::lock_guard lock(state_->mutex);
            auto& queue = state_->scripts[{recorded.method, recorded.path}];
            std::optional<LoopbackMediaAPIAnswer> responded;
            // Runs before the body may be dropped, so the responder sees it, but before
            // answersHeldAtArrival is filled in, which still reads 0 there.
            if (queue.empty() && state_->responder) responded = state_->responder(recorded);
            if (responded) {
                answer = std::move(*responded);
            } else if (queue.empty()) {
                answer = state_->defaultAnswer;
            } else {
                // A scripted answer is used once. With two scripted, the third request goes to the
                // responder or the default answer.
                answer = std::move(queue.front());
                queue.pop_front();
            }
            // Applied after the choice, so a scripted answer is used up even when the fault
            // replaces it.
            applyFault(state_->fault, answer);
            // Taken on arrival: a held answer carries the date that was set when its request came
            // in, not when it is released.
            date = state_->date;
            // Counted before this request's own answer can join the held ones, so the first held
            // request records 0 and the next one 1.
            recorded.answersHeldAtArrival = state_->heldAnswers.size();
            // Silent is tested first, so an answer marked both silent and hold is not put among
            // the held ones and release() does not send it.
            if (answer.silent) state_->silentSessions.push_back(this->shared_from_this());
            else if (answer.hold) state_->heldAnswers.emplace_back(answer.holdKey, sendLater(answer, date));
            // Released, not only emptied: a long run of large requests must not keep their buffers.
            if (!state_->recordsBodies) std::string().swap(recorded.body);
            state_->requests.push_back(std::move(recorded));
            state_->recorded.notify_all();
        }
        // Needs the mutex itself, so it runs after the block above has released it. The released
        // answers are posted ahead of this request's own.
        if (!answer.releasesHeld.empty()) releaseHeldAnswers(state_, answer.releasesHeld);
        if (answer.silent || answer.hold) return;
        sendLater(answer, date)();
    }

    // Returns a function that sends the answer when called. It owns copies of the answer and date
    // and a reference to the session, so a held connection stays open. makeOnRelease runs on the
    // calling thread, which is a test's thread for release(); the write is posted because stream_
    // and writes_ belong to the io thread.
    std::function<void()> sendLater(const LoopbackMediaAPIAnswer& answer, const std::optional<std::string>& date) {
        return [self = this->shared_from_this(), answer, date] {
            LoopbackMediaAPIAnswer sent = answer.makeOnRelease ? answer.makeOnRelease() : answer;
            asio::post(self->stream_.get_executor(), [self, sent, date] { self->send(sent, date); });
        };
    }

    // Builds the response by hand, since a library serializer would not announce a length it then
    // fails to deliver. Pieces win over cutAfterBytes, which is then ignored.
    void send(const LoopbackMediaAPIAnswer& answer, const std::optional<std::string>& date) {
        if (answer.closeUnanswered) {
            close();
            return;
        }
        std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + mediaPeerReason(answer.status) + "\r\n";
        for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
        if (date) head += "Date: " + *date + "\r\n";
        if (!answer.pieces.empty()) {
            head += "Transfer-Encoding: chunked\r\n\r\n";
            writes_.push_back(head);
            for (const auto& piece : answer.pieces) {
                char size[32];
                // The chunk size is hexadecimal: a piece of 26 bytes is preceded by "1a". A piece
                // must not be empty, as a size of 0 marks the end of the body.
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                writes_.push_back(size + piece + "\r\n");
            }
            writes_.push_back("0\r\n\r\n");
        } else {
            // Announces the full body even when it is cut: with 10 bytes and a cut after 4, the
            // client reads 4, then the connection ends with 6 missing. A cut beyond the body sends
            // all of it and still closes.
            head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n";
            if (answer.cutAfterBytes) {
                writes_.push_back(head + answer.body.substr(0, *answer.cutAfterBytes));
                closeAfterWrites_ = true;
            } else {
                writes_.push_back(head + answer.body);
            }
        }
        writeNext();
    }

    void writeNext() {
        if (writes_.empty()) {
            if (closeAfterWrites_) {
                close();
            } else {
                read();
            }
            return;
        }
        // The write refers to these bytes without copying them, so they stay in a member until it
        // completes. One entry is written at a time, which keeps the pieces as separate writes in
        // order.
        current_ = std::move(writes_.front());
        writes_.pop_front();
        asio::async_write(stream_, asio::buffer(current_), [self = this->shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return;
            self->writeNext();
        });
    }

    // Goes straight to the TCP socket, also under TLS, so the client gets no TLS closing message.
    // Errors are ignored because the client may have left already.
    void close() {
        beast::error_code ignored;
        beast::get_lowest_layer(stream_).shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(stream_).close(ignored);
    }

    Stream stream_;
    LoopbackMediaAPIPeer::State* state_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::request<http::string_body> request_;
    std::deque<std::string> writes_;
    std::string current_;
    bool closeAfterWrites_ = false;
};

void acceptMediaAPIPeer(LoopbackMediaAPIPeer::State* state, bool tls) {
    state->acceptor.async_accept([state, tls](beast::error_code error, tcp::socket socket) {
        if (error) return;
        bool gone = false;
        {
            std::lock_guard lock(state->mutex);
            ++state->connections;
            gone = state->fault == LoopbackPeerFault::Gone;
        }
        // Gone still accepts and then closes, and it must queue the next accept, or the peer could
        // not come back once the fault is cleared.
        if (gone) {
            beast::error_code ignored;
            socket.close(ignored);
            acceptMediaAPIPeer(state, tls);
            return;
        }
        if (tls) {
            using TLSStream = asio::ssl::stream<tcp::socket>;
            // Shared so that the stream outlives this handler while the handshake runs; it is then
            // moved into the session. A failed handshake drops it, which closes the connection.
            auto stream = std::make_shared<TLSStream>(std::move(socket), state->tlsContext);
            stream->async_handshake(asio::ssl::stream_base::server, [stream, state](beast::error_code handshakeError) {
                if (handshakeError) return;
                std::make_shared<MediaAPIPeerSession<TLSStream>>(std::move(*stream), state)->read();
            });
        } else {
            std::make_shared<MediaAPIPeerSession<tcp::socket>>(std::move(socket), state)->read();
        }
        // Queued without waiting for the handshake or the session, so a slow client does not block
        // others.
        acceptMediaAPIPeer(state, tls);
    });
}

std::string mediaPeerCertificateFolder() {
    // Made on first use and then shared by all peers of the process; if making it throws, the next
    // call tries again. It needs the openssl command, and the key has no passphrase, so it loads
    // without a prompt.
    static const std::string folder = [] {
        const auto dir = processTemporaryFolder("mirovo-peer-cert");
        std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=cloud.localhost"
            " -addext 'subjectAltName=DNS:cloud.localhost,DNS:*.cloud.localhost,DNS:media.cloud.localhost,"
            "DNS:users.cloud.localhost,DNS:events.cloud.localhost,IP:127.0.0.1'"
            " -keyout " + (dir / "key.pem").string() + " -out " + (dir / "cert.pem").string() + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make the test certificate");
        return dir.string();
    }();
    return folder;
}

}  // namespace

LoopbackMediaAPIPeer::LoopbackMediaAPIPeer(bool tls) : state_(std::make_unique<State>()), tls_(tls) {
    // Loaded before the thread starts, so a missing certificate throws from the constructor with
    // no thread to join.
    if (tls) {
        std::string folder = mediaPeerCertificateFolder();
        state_->tlsContext.use_certificate_chain_file(folder + "/cert.pem");
        state_->tlsContext.use_private_key_file(folder + "/key.pem", asio::ssl::context::pem);
    }
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    port_ = state_->acceptor.local_endpoint().port();
    acceptMediaAPIPeer(state_.get(), tls);
    thread_ = std::thread([state = state_.get()] { state->io.run(); });
}

LoopbackMediaAPIPeer::LoopbackMediaAPIPeer(const std::string& address, int port)
    : state_(std::make_unique<State>()), tls_(false), address_(address) {
    // The port must lie in 0 to 65535, as the cast drops higher bits. The port read back below is
    // the real one when 0 was given.
    tcp::endpoint endpoint(asio::ip::make_address(address), static_cast<unsigned short>(port));
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    port_ = state_->acceptor.local_endpoint().port();
    acceptMediaAPIPeer(state_.get(), false);
    thread_ = std::thread([state = state_.get()] { state->io.run(); });
}

LoopbackMediaAPIPeer::~LoopbackMediaAPIPeer() {
    // Ends run() even with accepts and reads pending; the join must come before state_ is
    // destroyed, because the thread and the sessions use it through raw pointers.
    state_->io.stop();
    thread_.join();
}

std::string LoopbackMediaAPIPeer::tlsCertificateFile() {
    return mediaPeerCertificateFolder() + "/cert.pem";
}

std::string LoopbackMediaAPIPeer::hostAndPort() const {
    return address_ + ":" + std::to_string(port_);
}

std::string LoopbackMediaAPIPeer::urlFor(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://" + hostAndPort() + path;
}

// Adds to the end of the queue for this method and path. The path must have no query, since
// requests are looked up without theirs.
void LoopbackMediaAPIPeer::script(const std::string& method, const std::string& path, LoopbackMediaAPIAnswer answer) {
    std::lock_guard lock(state_->mutex);
    state_->scripts[{method, path}].push_back(std::move(answer));
}

void LoopbackMediaAPIPeer::setRecordsBodies(bool records) {
    std::lock_guard lock(state_->mutex);
    state_->recordsBodies = records;
}

void LoopbackMediaAPIPeer::setResponder(Responder responder) {
    std::lock_guard lock(state_->mutex);
    state_->responder = std::move(responder);
}

void LoopbackMediaAPIPeer::setDefaultAnswer(LoopbackMediaAPIAnswer answer) {
    std::lock_guard lock(state_->mutex);
    state_->defaultAnswer = std::move(answer);
}

void LoopbackMediaAPIPeer::setDate(std::optional<std::string> date) {
    std::lock_guard lock(state_->mutex);
    state_->date = std::move(date);
}

// Empties the list once, whatever the keys, stalled answers included. It switches nothing off:
// later requests whose answers ask for a hold are held again.
void LoopbackMediaAPIPeer::release() {
    std::vector<std::pair<std::string, std::function<void()>>> held;
    {
        std::lock_guard lock(state_->mutex);
        held.swap(state_->heldAnswers);
    }
    for (auto& [key, send] : held) send();
}

void LoopbackMediaAPIPeer::releaseHeld(const std::string& key) { releaseHeldAnswers(state_.get(), key); }

void LoopbackMediaAPIPeer::setFault(LoopbackPeerFault fault) {
    {
        std::lock_guard lock(state_->mutex);
        state_->fault = fault;
    }
    // The new fault is stored first: a request arriving in between already follows it, whereas the
    // other order could leave one stalled after the release. The released answers go out as they
    // were chosen, even when the new fault is another one.
    if (fault != LoopbackPeerFault::Stall) releaseHeldAnswers(state_.get(), kFaultHoldKey);
}

std::vector<LoopbackMediaAPIRequest> LoopbackMediaAPIPeer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::size_t LoopbackMediaAPIPeer::requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.size();
}

std::size_t LoopbackMediaAPIPeer::connectionCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->connections;
}

bool LoopbackMediaAPIPeer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // The total since construction is compared, and it also includes requests whose answers are
    // held or silent.
    return state_->recorded.wait_for(lock, timeout, [&] { return state_->requests.size() >= count; });
}

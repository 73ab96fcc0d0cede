/*
 * Runs a small HTTP server on one background thread that records what clients send and answers
 * with a settable status and body. An accept loop starts a session per connection; a session reads
 * a request, stores it, answers it and reads again while the connection is kept alive. Tests call
 * in from their own threads, so what they share with the sessions sits in State behind one mutex.
 * Sessions keep themselves alive through the shared pointers in their pending handlers.
 */
#include "tests/support/loopback_http_peer.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <deque>
#include <functional>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct LoopbackHTTPPeer::State {
    // Declared first so that it is destroyed last: the acceptor and the waiting answers, which own
    // sessions with sockets, need it until they are gone.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    mutable std::mutex mutex;
    mutable std::condition_variable recorded;
    std::vector<LoopbackHTTPRequest> requests;
    int status = 200;
    std::string body = "{}";
    bool held = false;
    std::deque<std::function<void()>> waitingAnswers;  // run on the io thread
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, LoopbackHTTPPeer::State* state) : socket_(std::move(socket)), state_(state) {}

    // The request is reset for each round, but buffer_ is kept, since it may already hold the
    // first bytes of the client's next request.
    void read() {
        request_ = {};
        http::async_read(socket_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->onRead(error); });
    }

private:
    void onRead(beast::error_code error) {
        // A client that has closed also ends up here; returning drops the last reference to the
        // session, which closes its socket.
        if (error) return;
        LoopbackHTTPRequest recorded;
        recorded.method = std::string(request_.method_string());
        recorded.target = std::string(request_.target());
        for (const auto& field : request_) {
            std::string name(field.name_string());
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            recorded.headers[name] = std::string(field.value());
        }
        recorded.body = request_.body();
        // Recording and queueing share one lock, so a test that has seen the request and calls
        // release() finds its answer waiting.
        std::lock_guard lock(state_->mutex);
        state_->requests.push_back(std::move(recorded));
        state_->recorded.notify_all();
        auto answer = [self = shared_from_this()] { self->answer(); };
        if (state_->held) {
            state_->waitingAnswers.push_back(std::move(answer));
        } else {
            // Posted, not called: answer() takes the mutex that is still locked here.
            asio::post(state_->io, std::move(answer));
        }
    }

    // Status and body are read when the answer goes out, so setResponse() called during a hold
    // also changes the answers already waiting.
    void answer() {
        {
            std::lock_guard lock(state_->mutex);
            response_ = {};
            response_.result(static_cast<http::status>(state_->status));
            response_.body() = state_->body;
        }
        response_.version(11);
        response_.set(http::field::content_type, "application/json");
        response_.keep_alive(request_.keep_alive());
        response_.prepare_payload();
        http::async_write(socket_, response_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error || !self->response_.keep_alive()) {
                beast::error_code ignored;
                self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
                return;
            }
            self->read();
        });
    }

    tcp::socket socket_;
    LoopbackHTTPPeer::State* state_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
};

void accept(LoopbackHTTPPeer::State* state) {
    state->acceptor.async_accept([state](beast::error_code error, tcp::socket socket) {
        if (error) return;
        std::make_shared<Session>(std::move(socket), state)->read();
        accept(state);
    });
}

}  // namespace

LoopbackHTTPPeer::LoopbackHTTPPeer() : state_(std::make_unique<State>()) {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    port_ = state_->acceptor.local_endpoint().port();
    // The first accept is queued before the thread starts, because run() returns at once when it
    // has no work.
    accept(state_.get());
    thread_ = std::thread([state = state_.get()] { state->io.run(); });
}

LoopbackHTTPPeer::~LoopbackHTTPPeer() {
    // The thread uses State through a raw pointer, so it must have ended before state_ is
    // destroyed. Handlers that did not run are dropped with the io_context.
    state_->io.stop();
    thread_.join();
}

std::string LoopbackHTTPPeer::urlFor(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHTTPPeer::setResponse(int status, std::string body) {
    std::lock_guard lock(state_->mutex);
    state_->status = status;
    state_->body = std::move(body);
}

void LoopbackHTTPPeer::hold() {
    std::lock_guard lock(state_->mutex);
    state_->held = true;
}

void LoopbackHTTPPeer::release() {
    std::lock_guard lock(state_->mutex);
    state_->held = false;
    // Answers are posted in the order their requests arrived and run on the io thread, where the
    // sockets are used.
    for (auto& answer : state_->waitingAnswers) asio::post(state_->io, std::move(answer));
    state_->waitingAnswers.clear();
}

std::vector<LoopbackHTTPRequest> LoopbackHTTPPeer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

bool LoopbackHTTPPeer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    // Counts from construction, not from the call: after 2 recorded requests, waiting for 3 needs
    // one more.
    return state_->recorded.wait_for(lock, timeout, [&] { return state_->requests.size() >= count; });
}

#include "platform/services/cast_tls_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

struct CastTLSStream::State {
    int socket = -1;
    SSL* ssl = nullptr;
    int wake[2] = {-1, -1};
    MessageHandler onMessage;
    CloseHandler onClose;
    std::mutex mutex;
    std::string outgoing;       // under mutex
    bool closeRequested = false;  // under mutex
    std::atomic<bool> quit{false};
    std::thread thread;

    ~State() {
        SSL_free(ssl);
        if (socket >= 0) ::close(socket);
        if (wake[0] >= 0) ::close(wake[0]);
        if (wake[1] >= 0) ::close(wake[1]);
    }
    void run();
    void poke() {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(wake[1], &byte, 1);
    }
};

namespace {

// Writes to a connection the peer has closed fail with EPIPE instead of killing the process: SIGPIPE is
// blocked on the writing thread and a pending one is taken away before the mask is restored.
class CastSigpipeBlock {
public:
    CastSigpipeBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~CastSigpipeBlock() {
        const timespec none{0, 0};
        while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t pipe_;
    sigset_t previous_;
};

std::string castSSLError(const char* what) {
    const unsigned long code = ERR_get_error();
    char text[256] = {0};
    if (code) ERR_error_string_n(code, text, sizeof text);
    return std::string(what) + (code ? std::string(": ") + text : std::string());
}

}  // namespace

void CastTLSStream::State::run() {
    CastSigpipeBlock sigpipe;
    CastMessageParser parser;
    std::string pending;  // the bytes SSL_write is retrying
    bool wantWrite = false;
    std::string reason;
    bool closing = false;
    while (!quit.load()) {
        {
            std::lock_guard lock(mutex);
            pending += outgoing;
            outgoing.clear();
            closing = closeRequested;
        }
        while (!pending.empty()) {
            const int written = SSL_write(ssl, pending.data(), static_cast<int>(pending.size()));
            if (written > 0) {
                pending.erase(0, static_cast<std::size_t>(written));
                wantWrite = false;
                continue;
            }
            const int error = SSL_get_error(ssl, written);
            if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
                wantWrite = error == SSL_ERROR_WANT_WRITE;
                break;
            }
            reason = castSSLError("write failed");
            break;
        }
        if (!reason.empty()) break;
        if (closing && pending.empty()) {
            SSL_shutdown(ssl);
            break;
        }
        char buffer[16 * 1024];
        bool readMore = true;
        while (readMore) {
            const int got = SSL_read(ssl, buffer, sizeof buffer);
            if (got > 0) {
                if (!parser.append(buffer, static_cast<std::size_t>(got))) {
                    reason = "malformed message";
                    break;
                }
                while (auto message = parser.next()) onMessage(*message);
                continue;
            }
            const int error = SSL_get_error(ssl, got);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) readMore = false;
            else if (error == SSL_ERROR_ZERO_RETURN) reason = "closed by peer";
            else if (error == SSL_ERROR_SYSCALL && got == 0) reason = "closed by peer";
            else reason = castSSLError("read failed");
            if (!reason.empty()) break;
        }
        if (!reason.empty()) break;
        pollfd fds[2] = {{socket, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}, {wake[0], POLLIN, 0}};
        // While closing, a peer that takes nothing more for 2 s is given up.
        const int ready = ::poll(fds, 2, closing ? 2000 : -1);
        if (ready < 0 && errno != EINTR) {
            reason = std::strerror(errno);
            break;
        }
        if (ready == 0) break;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (::read(wake[0], drain, sizeof drain) > 0) {
            }
        }
    }
    if (!quit.load() && onClose) onClose(reason);
}

CastTLSStream::CastTLSStream(int socket, CastSSL* ssl, MessageHandler onMessage, CloseHandler onClose)
    : state_(std::make_shared<State>()) {
    state_->socket = socket;
    state_->ssl = ssl;
    state_->onMessage = std::move(onMessage);
    state_->onClose = std::move(onClose);
    [[maybe_unused]] int piped = ::pipe2(state_->wake, O_NONBLOCK | O_CLOEXEC);
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    SSL_set_mode(ssl, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    state_->thread = std::thread([state = state_] { state->run(); });
}

CastTLSStream::~CastTLSStream() {
    bool closing = false;
    {
        std::lock_guard lock(state_->mutex);
        closing = state_->closeRequested;
    }
    // A closing stream is left to send what it still holds; the thread keeps the state alive until then
    // (and a stream released from its own handler ends the same way).
    if (closing || state_->thread.get_id() == std::this_thread::get_id()) {
        state_->thread.detach();
        return;
    }
    state_->quit = true;
    state_->poke();
    state_->thread.join();
}

void CastTLSStream::send(const CastMessage& message) {
    {
        std::lock_guard lock(state_->mutex);
        state_->outgoing += encodeCastFrame(message);
    }
    state_->poke();
}

void CastTLSStream::close() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closeRequested = true;
    }
    state_->poke();
}

std::unique_ptr<CastTLSStream> connectCastTLSStream(const std::string& host, int port,
                                                    CastTLSStream::MessageHandler onMessage,
                                                    CastTLSStream::CloseHandler onClose, std::string* error) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        if (error) *error = "not a numeric address: " + host;
        return nullptr;
    }
    const int socket = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    CastSigpipeBlock sigpipe;
    const bool connected = socket >= 0 && ::connect(socket, found->ai_addr, found->ai_addrlen) == 0;
    ::freeaddrinfo(found);
    if (!connected) {
        if (error) *error = std::string("cannot connect: ") + std::strerror(errno);
        if (socket >= 0) ::close(socket);
        return nullptr;
    }
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    // Receivers' device certificates are signed by no public authority: the channel is encrypted but
    // the peer is not authenticated.
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    SSL* ssl = SSL_new(context);
    SSL_CTX_free(context);
    SSL_set_fd(ssl, socket);
    if (SSL_connect(ssl) != 1) {
        if (error) *error = castSSLError("TLS handshake failed");
        SSL_free(ssl);
        ::close(socket);
        return nullptr;
    }
    return std::make_unique<CastTLSStream>(socket, ssl, std::move(onMessage), std::move(onClose));
}

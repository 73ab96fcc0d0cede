#pragma once

// One TLS connection carrying cast channel frames, both ways, on its own I/O thread. The caller hands
// in a socket whose TLS handshake is done (client or server side); sends may come from any thread and
// go out in order; received messages and the end of the connection are reported on the I/O thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/services/cast_message.h"

using CastSSL = struct ssl_st;

class CastTLSStream {
public:
    using MessageHandler = std::function<void(const CastMessage&)>;
    // Called once: empty text for an orderly close by this side, else why the connection ended.
    using CloseHandler = std::function<void(const std::string& reason)>;

    // Takes ownership of the socket and the TLS object.
    CastTLSStream(int socket, CastSSL* ssl, MessageHandler onMessage, CloseHandler onClose);
    // Closes the connection (without calling the close handler) and joins the thread.
    ~CastTLSStream();
    CastTLSStream(const CastTLSStream&) = delete;
    CastTLSStream& operator=(const CastTLSStream&) = delete;

    void send(const CastMessage& message);
    // Sends what is queued, then closes; the close handler gets an empty reason.
    void close();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Connects to host:port over TCP and TLS without checking the peer's certificate (receivers present
// device certificates that no public authority signs). On failure answers none and says why.
std::unique_ptr<CastTLSStream> connectCastTLSStream(const std::string& host, int port,
                                                    CastTLSStream::MessageHandler onMessage,
                                                    CastTLSStream::CloseHandler onClose, std::string* error);

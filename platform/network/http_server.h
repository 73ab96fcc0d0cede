#pragma once

// The embedded HTTP server: a listening socket, one connection object per accepted socket, each
// served on a thread of its own (its serial queue) within the limits below, and a stop that closes
// every connection.
// Beast lives only in the .cpp files.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/ns_error.h"

class HTTPConnection;

// What a new connection learns of its socket and server.
struct HTTPConnectionContext {
    std::string peerAddress;
    std::string localAddress;
};

// How much the server gives each client, as a front-end web server does: a client that stays silent,
// trickles its request or stops reading is given up after its time-out, and no more than
// `maxConnections` are served at once (the next one is answered 503 and closed).
struct HTTPServerLimits {
    std::size_t maxConnections = 1024;
    // The first byte of a new connection's request, and the whole head from its first byte.
    std::chrono::milliseconds headerTimeout{60000};
    // Between two requests on a kept-alive connection.
    std::chrono::milliseconds keepAliveTimeout{75000};
    // Between two reads of a request body.
    std::chrono::milliseconds bodyTimeout{60000};
    // Bytes a second a body must keep coming at on average once its first bodyTimeout has passed
    // (0: no rate), so that bodies trickled a byte at a time cannot hold every connection.
    std::uint64_t minimumBodyRate = 1024;
    // Between two writes that make progress; 0 waits as long as the peer keeps the connection open.
    std::chrono::milliseconds sendTimeout{60000};
    // After an error answer sent before the request's body was read: how long the rest is read and dropped.
    std::chrono::milliseconds lingeringTimeout{5000};
    std::chrono::milliseconds lingeringTime{30000};
    // Request line and headers together (431 above), the request target alone (414 above).
    std::size_t maxHeaderBytes = 32 * 1024;
    std::size_t maxURIBytes = 8 * 1024;
    // Request bodies above it are refused with 413 before they are read.
    std::uint64_t maxBodyBytes = 1024 * 1024;
};

class HTTPServer {
public:
    using ConnectionFactory = std::function<std::shared_ptr<HTTPConnection>(const HTTPConnectionContext&)>;

    HTTPServer();
    virtual ~HTTPServer();
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    // 0 lets the system choose a port at each start.
    void setPort(int port);
    int port() const;
    // An address to bind to; empty means every interface (IPv4), "localhost" both loopback addresses
    // (127.0.0.1 and ::1, on one port).
    void setInterface(const std::string& interfaceAddress);
    std::string interface() const;
    void setConnectionFactory(ConnectionFactory factory);
    // Taken by the connections accepted after the call.
    void setLimits(const HTTPServerLimits& limits);
    HTTPServerLimits limits() const;

    // Binds and listens; false and the error when the socket cannot be had.
    bool start(NSErrorPtr* error);
    // Closes the listening socket and every open connection, and waits for their threads.
    void stop();
    bool isListening() const;
    // The port listened on, 0 when not listening.
    int boundPort() const;
    // Connections open now.
    std::size_t numberOfConnections() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

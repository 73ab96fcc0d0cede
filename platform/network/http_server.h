#pragma once

// The embedded HTTP server: a listening socket, one connection object per accepted socket, each
// served on a thread of its own (its serial queue), and a stop that closes every connection.
// Beast lives only in the .cpp files.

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

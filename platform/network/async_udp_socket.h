#pragma once

// An asynchronous UDP socket over Asio: bound to a local port, optionally allowed to broadcast, it
// receives datagrams from any sender and hands each to its delegate on the delegate's queue, with the
// sender's numeric address and port. Sends are fire and forget; their outcome reaches the delegate too.

#include <memory>
#include <string>

#include "platform/dispatch/queue.h"
#include "platform/foundation/value.h"

class AsyncUDPSocket;

class AsyncUDPSocketDelegate {
public:
    virtual ~AsyncUDPSocketDelegate() = default;
    virtual void udpSocketDidReceiveData(AsyncUDPSocket& socket, const NSData& data, const std::string& host, int port) = 0;
    virtual void udpSocketDidSendDataWithTag(AsyncUDPSocket&, long) {}
    virtual void udpSocketDidNotSendDataWithTag(AsyncUDPSocket&, long, const std::string&) {}
};

class AsyncUDPSocket : public std::enable_shared_from_this<AsyncUDPSocket> {
public:
    AsyncUDPSocket(std::weak_ptr<AsyncUDPSocketDelegate> delegate, DispatchQueuePtr delegateQueue);
    ~AsyncUDPSocket();
    AsyncUDPSocket(const AsyncUDPSocket&) = delete;
    AsyncUDPSocket& operator=(const AsyncUDPSocket&) = delete;

    // IPv4 on all interfaces; port 0 takes a free one. False with the reason in error().
    bool bindToPort(int port);
    bool enableBroadcast(bool enable);
    bool beginReceiving();
    void sendData(const NSData& data, const std::string& host, int port, double timeoutSeconds, long tag);
    void close();

    int localPort() const;
    const std::string& error() const { return error_; }

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
    std::string error_;
};

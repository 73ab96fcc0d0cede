#pragma once

// The reference of the hub server benchmark: a plain Beast server on 127.0.0.1 that answers every GET
// with one file of a folder (the request path below the folder), whole or as a single byte range, with
// keep-alive and a thread per connection.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class PlainFileServer {
public:
    explicit PlainFileServer(std::string folder);
    ~PlainFileServer();
    int port() const { return port_; }

private:
    struct Listener;
    std::string folder_;
    std::unique_ptr<Listener> listener_;
    int port_ = 0;
    std::thread acceptor_;
};

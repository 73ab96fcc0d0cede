// A peer on 127.0.0.1 whose answers never end: every request is answered 200 with a body of JSON
// text streamed until the client hangs up (or a limit of bytes is reached), announced either with a
// Content-Length far beyond what it sends or with none at all. The bytes it got out tell how much the
// client took in. Header-only.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>

#include "tests/support/loopback_scripted_server.h"

class EndlessAnswerServer {
public:
    // The length announced: a huge one (2 GiB), or none (the body ends when the connection closes).
    enum class Announced { HugeLength, NoLength };

    explicit EndlessAnswerServer(Announced announced, std::size_t limit = std::size_t(256) << 20)
        : server_([this, announced, limit](LoopbackScriptedServer::Connection& connection, int) {
              if (connection.ReadRequest().empty()) return;
              std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
              if (announced == Announced::HugeLength) head += "Content-Length: 2147483648\r\n";
              if (!connection.SendRaw(head + "\r\n[")) return;
              const std::string piece(std::size_t(64) << 10, ' ');
              while (sent_ < limit && !connection.Stopping() && connection.SendRaw(piece)) sent_ += piece.size();
          }) {}

    std::string urlFor(const std::string& path) const { return server_.urlFor(path); }
    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    // Body bytes handed to the socket so far, over every connection.
    std::size_t sent() const { return sent_; }

private:
    std::atomic<std::size_t> sent_{0};
    LoopbackScriptedServer server_;
};

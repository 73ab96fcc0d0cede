/*
 * Runs one worker thread from construction to destruction, which accepts a connection, drains its
 * request, answers and then takes the next. Senders reach it at the port the kernel picked when
 * the socket was bound. What a request delivered is gathered in locals and published under the
 * mutex after its connection is closed, so a reader gets a whole record, and each connection's
 * record replaces the one before.
 */
#pragma once

// A loopback HTTP receiver for the upload measurements: it reads each request's head and then its
// Content-Length bytes as they come, counting them and keeping only the last few, and answers 200
// with "{}" before closing the connection. Holding no body, it adds nothing to the resident size the
// sender is measured by. One connection at a time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/avfoundation/lowercased.h"

class DiscardingHTTPSink {
public:
    struct Received {
        std::uint64_t bodyBytes = 0;
        std::string tail;  // the body's last bytes
    };

    DiscardingHTTPSink() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        // sin_port was left at zero, so bind takes a free port, and it has to be read back before
        // any URL can be built.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~DiscardingHTTPSink() {
        // The flag goes up before the shutdown, so the worker woken out of accept finds it set and
        // leaves its loop. The descriptor is closed after the join, once the worker has stopped
        // using it.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    DiscardingHTTPSink(const DiscardingHTTPSink&) = delete;
    DiscardingHTTPSink& operator=(const DiscardingHTTPSink&) = delete;

    std::string urlFor(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    Received last() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    static constexpr std::size_t kTail = 256;

    void serve() {
        std::vector<char> buffer(65536);
        while (!stopping_) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            std::string head;
            Received received;
            std::uint64_t expected = 0;
            bool inBody = false;
            // A peer that closes early or a receive error also ends this loop, so the counted
            // bytes can fall short of the announced length.
            for (ssize_t n; (n = ::recv(connection, buffer.data(), buffer.size(), 0)) > 0;) {
                std::size_t from = 0;
                if (!inBody) {
                    head.append(buffer.data(), static_cast<std::size_t>(n));
                    const std::size_t end = head.find("\r\n\r\n");
                    if (end == std::string::npos) continue;
                    expected = contentLength(head.substr(0, end));
                    // head also holds the body bytes that came with the blank line. With end at
                    // 96, head at 130 bytes and a last receive of 80, 30 bytes are body and from
                    // is 50.
                    from = static_cast<std::size_t>(n) - (head.size() - end - 4);
                    inBody = true;
                }
                const std::size_t count = static_cast<std::size_t>(n) - from;
                received.bodyBytes += count;
                received.tail.append(buffer.data() + from, count);
                if (received.tail.size() > kTail) received.tail.erase(0, received.tail.size() - kTail);
                if (received.bodyBytes >= expected) break;
            }
            static const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
            (void)!::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(connection);
            std::lock_guard lock(mutex_);
            last_ = std::move(received);
        }
    }

    static std::uint64_t contentLength(const std::string& head) {
        const std::string lower = lowercased(head);
        // The leading line break ties the match to the start of a header line, and 17 is the
        // length of this pattern. A head without the header gives 0, which ends the request with
        // the receive that completed its head.
        const std::size_t at = lower.find("\r\ncontent-length:");
        return at == std::string::npos ? 0 : std::strtoull(lower.c_str() + at + 17, nullptr, 10);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    Received last_;
    std::thread thread_;
};

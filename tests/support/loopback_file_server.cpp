#include "tests/support/loopback_file_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Repeats because send() may take only part of the data. A client that has gone away ends it
// quietly.
void sendAll(int connection, const char* data, size_t size) {
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a connection the client closed would raise SIGPIPE and
        // by default end the test process.
        ssize_t sent = ::send(connection, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
}

// Reads up to the blank line that ends the headers, and answers what it has after 64 KiB, a closed
// connection or five seconds without data. The whole text is searched each time, so an end mark
// split between two reads is still found.
std::string readRequest(int connection) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd pfd{connection, POLLIN, 0};
        if (::poll(&pfd, 1, 5000) <= 0) break;
        ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
    }
    return request;
}

// A socket listening on 127.0.0.1 and a free port; answers the socket and sets the port.
int listenOnLoopback(int& port) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname() then tells which.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor of an object whose constructor throws doesn't run, so the socket has to
        // be closed here.
        if (listener >= 0) ::close(listener);
        throw std::runtime_error("loopback server could not listen");
    }
    port = ntohs(address.sin_port);
    return listener;
}

std::string loopbackURL(int port, const std::string& name) {
    return "http://127.0.0.1:" + std::to_string(port) + "/" + name;
}

}  // namespace

// The socket listens before the constructor returns, so a client may connect at once and wait in
// the queue until the thread accepts it.
LoopbackFileServer::LoopbackFileServer(std::string folder) : folder_(std::move(folder)) {
    listener_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
}

// The join also waits for the answers in progress, as serve() joins their threads before it ends.
LoopbackFileServer::~LoopbackFileServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

std::string LoopbackFileServer::urlFor(const std::string& name) const { return loopbackURL(port_, name); }

void LoopbackFileServer::serve() {
    while (!stopping_) {
        pollfd pfd{listener_, POLLIN, 0};
        // The wait is limited to 100 ms so that stopping_ is looked at regularly even when nobody
        // connects.
        if (::poll(&pfd, 1, 100) <= 0) continue;
        int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        connections_.emplace_back([this, connection] {
            answer(connection);
            ::close(connection);
        });
    }
    for (std::thread& thread : connections_) thread.join();
}

// Loads the named file whole, then sends all of it or the range asked for. An empty or unreadable
// request leaves the target empty and ends as a 404.
void LoopbackFileServer::answer(int connection) {
    const std::string request = readRequest(connection);
    std::istringstream lines(request);
    std::string method, target;
    lines >> method >> target;
    long long first = -1, last = -1;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Range: bytes=", 0) == 0 || line.rfind("range: bytes=", 0) == 0) {
            // 13 is the length of "Range: bytes=". "4-" sets only first and leaves last at -1,
            // meaning up to the end; a first below 0 means no range, and the whole file is sent.
            if (std::sscanf(line.c_str() + 13, "%lld-%lld", &first, &last) < 1) first = -1;
        }
    }
    std::string name = target.substr(0, target.find('?'));
    std::string body;
    bool found = false;
    // The target brings its own leading slash, which joins it to the folder. A bare "/" or a name
    // with ".." gets the 404.
    if (name.size() > 1 && name.find("..") == std::string::npos) {
        std::ifstream file(folder_ + name, std::ios::binary);
        if (file) {
            std::ostringstream whole;
            whole << file.rdbuf();
            body = whole.str();
            found = true;
        }
    }
    std::ostringstream head;
    if (!found) {
        head << "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        sendAll(connection, head.str().data(), head.str().size());
        return;
    }
    const long long total = static_cast<long long>(body.size());
    // For an empty file end is -1, which makes the length below 0.
    long long begin = 0, end = total - 1;
    if (first >= 0) {
        if (first >= total) {
            head << "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" << total
                 << "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            sendAll(connection, head.str().data(), head.str().size());
            return;
        }
        begin = first;
        // An end that is absent or past the file leaves the last byte in place. Of 10 bytes, "4-6"
        // sends 3, while "4-" and "4-99" both send 6.
        if (last >= first && last < total) end = last;
        head << "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " << begin << "-" << end << "/" << total
             << "\r\n";
    } else {
        head << "HTTP/1.1 200 OK\r\n";
    }
    // Pages are served as pages (a browser keeps other types as downloads); everything else as bytes.
    const bool page = name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0;
    head << "Content-Type: " << (page ? "text/html; charset=utf-8" : "application/octet-stream")
         << "\r\nAccept-Ranges: bytes\r\nContent-Length: "
         << (end - begin + 1) << "\r\nConnection: close\r\n\r\n";
    sendAll(connection, head.str().data(), head.str().size());
    // HEAD gets the same headers, length included, without the body.
    if (method != "HEAD") sendAll(connection, body.data() + begin, static_cast<size_t>(end - begin + 1));
}

// Nothing ever accepts: the system completes the connection from the listen queue, but the request
// gets no answer.
LoopbackSilentServer::LoopbackSilentServer() { listener_ = listenOnLoopback(port_); }

LoopbackSilentServer::~LoopbackSilentServer() { ::close(listener_); }

std::string LoopbackSilentServer::urlFor(const std::string& name) const { return loopbackURL(port_, name); }

LoopbackStallingServer::LoopbackStallingServer(std::string start, std::size_t declaredLength)
    : start_(std::move(start)), declaredLength_(declaredLength) {
    listener_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
}

LoopbackStallingServer::~LoopbackStallingServer() {
    {
        // Set under the mutex, so the stop can't slip in between serve() testing stopping_ and
        // going to sleep, which would lose the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

std::string LoopbackStallingServer::urlFor(const std::string& name) const { return loopbackURL(port_, name); }

// Serves the first connection only, whatever it asks for.
void LoopbackStallingServer::serve() {
    int connection = -1;
    while (connection < 0) {
        pollfd pfd{listener_, POLLIN, 0};
        if (::poll(&pfd, 1, 100) > 0) connection = ::accept(listener_, nullptr, nullptr);
        std::lock_guard lock(mutex_);
        if (stopping_) break;
    }
    if (connection < 0) return;
    readRequest(connection);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(declaredLength_) + "\r\nConnection: close\r\n\r\n";
    sendAll(connection, head.data(), head.size());
    sendAll(connection, start_.data(), start_.size());
    std::unique_lock lock(mutex_);
    // Keeps the connection open with bytes still owed: 100 sent of 1000 declared leaves the client
    // waiting for 900. A stop that came earlier is seen at once.
    stopped_.wait(lock, [this] { return stopping_; });
    ::close(connection);
}

// The limit is taken from file_, as the parameter has been moved from by then; this needs file_
// declared before cutAt_.
LoopbackCuttingServer::LoopbackCuttingServer(std::string file, std::size_t cutAt)
    : file_(std::move(file)), cutAt_(std::min(cutAt, file_.size())) {
    listener_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
}

LoopbackCuttingServer::~LoopbackCuttingServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

std::string LoopbackCuttingServer::urlFor(const std::string& name) const { return loopbackURL(port_, name); }

// Ranges are ignored, so each connection starts at byte 0 and breaks off at the same place.
void LoopbackCuttingServer::serve() {
    while (!stopping_) {
        pollfd pfd{listener_, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0) continue;
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        readRequest(connection);
        // Declares the full size, which is how the client can notice the cut: with 1000 bytes and
        // a cut at 400, 600 are missing.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                 std::to_string(file_.size()) + "\r\nConnection: close\r\n\r\n";
        sendAll(connection, head.data(), head.size());
        sendAll(connection, file_.data(), cutAt_);
        ::close(connection);
    }
}

// A rate of 0 is raised to 1.
LoopbackPacedServer::LoopbackPacedServer(std::string file, std::size_t bytesPerSecond, bool ranges)
    : file_(std::move(file)), bytesPerSecond_(std::max<std::size_t>(bytesPerSecond, 1)), ranges_(ranges) {
    listener_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
}

LoopbackPacedServer::~LoopbackPacedServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

std::string LoopbackPacedServer::urlFor(const std::string& name) const { return loopbackURL(port_, name); }

void LoopbackPacedServer::serve() {
    while (!stopping_) {
        pollfd pfd{listener_, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0) continue;
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        // A paced answer can last long, so it runs beside the accepting loop and others can be
        // served meanwhile.
        connections_.emplace_back([this, connection] {
            answer(connection);
            ::close(connection);
        });
    }
    for (std::thread& thread : connections_) thread.join();
}

void LoopbackPacedServer::answer(int connection) {
    const std::string request = readRequest(connection);
    std::size_t begin = 0;
    // "Range: bytes=N-", with or without the space.
    const std::size_t range = request.find("bytes=");
    std::string head;
    if (ranges_ && range != std::string::npos) {
        // Parsing stops at the dash, so an end in the range is ignored. "bytes=400-" of 1000 bytes
        // gives "400-999/1000" and a length of 600.
        begin = std::min<std::size_t>(std::strtoull(request.c_str() + range + 6, nullptr, 10), file_.size());
        head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(begin) + "-" +
               std::to_string(file_.size() - 1) + "/" + std::to_string(file_.size()) + "\r\n";
    } else {
        head = "HTTP/1.1 200 OK\r\n";
    }
    head += std::string("Content-Type: application/octet-stream\r\nAccept-Ranges: ") + (ranges_ ? "bytes" : "none") +
            "\r\nContent-Length: " + std::to_string(file_.size() - begin) + "\r\nConnection: close\r\n\r\n";
    sendAll(connection, head.data(), head.size());
    // Twenty sends a second, each the rate's share.
    const std::size_t share = std::max<std::size_t>(bytesPerSecond_ / 20, 1);
    // Each send is timed from the previous due time, not from when it finished, so slow sends
    // don't add up. At 20000 bytes a second, 1000 go out every 50 ms; rates below 20 still send
    // one byte each time.
    auto next = std::chrono::steady_clock::now();
    for (std::size_t at = begin; at < file_.size() && !stopping_;) {
        const std::size_t end = std::min(at + share, file_.size());
        while (at < end) {
            const ssize_t sent = ::send(connection, file_.data() + at, end - at, MSG_NOSIGNAL);
            if (sent <= 0) return;
            at += static_cast<std::size_t>(sent);
        }
        // Counts only answers that began in the first half and reached the end: of 1000 bytes, a
        // start at 400 counts and one at 500 doesn't.
        if (at == file_.size() && begin < file_.size() / 2) sentWhole_ = true;
        next += std::chrono::milliseconds(50);
        std::this_thread::sleep_until(next);
    }
}

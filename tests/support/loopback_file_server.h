#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 file server for tests on 127.0.0.1 and a free port. It serves the files of one folder
// for GET and HEAD, answers "Range: bytes=a-b" (and "a-") with 206 and Content-Range, 404 for missing
// files and paths that leave the folder. Each connection is answered on its own thread and closed after
// its response.
class LoopbackFileServer {
public:
    explicit LoopbackFileServer(std::string folder);
    ~LoopbackFileServer();
    LoopbackFileServer(const LoopbackFileServer&) = delete;
    LoopbackFileServer& operator=(const LoopbackFileServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/<name>"
    std::string urlFor(const std::string& name) const;

private:
    void serve();
    void answer(int connection);

    std::string folder_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::vector<std::thread> connections_;
};

// A server on 127.0.0.1 and a free port that lets clients connect and never answers them: the listening
// socket is never accepted from, so a request waits until its client gives up.
class LoopbackSilentServer {
public:
    LoopbackSilentServer();
    ~LoopbackSilentServer();
    LoopbackSilentServer(const LoopbackSilentServer&) = delete;
    LoopbackSilentServer& operator=(const LoopbackSilentServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/<name>"
    std::string urlFor(const std::string& name) const;

private:
    int listener_ = -1;
    int port_ = 0;
};

// A server on 127.0.0.1 and a free port that answers the first request with 200, a Content-Length of
// `declaredLength` and only the bytes of `start`, and then sends nothing more until it is destroyed: a
// client gets the beginning of a file and waits for the rest.
class LoopbackStallingServer {
public:
    LoopbackStallingServer(std::string start, std::size_t declaredLength);
    ~LoopbackStallingServer();
    LoopbackStallingServer(const LoopbackStallingServer&) = delete;
    LoopbackStallingServer& operator=(const LoopbackStallingServer&) = delete;

    // "http://127.0.0.1:<port>/<name>"
    std::string urlFor(const std::string& name) const;

private:
    void serve();

    std::string start_;
    std::size_t declaredLength_;
    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::thread thread_;
};

// A server on 127.0.0.1 and a free port that answers every request with 200, a Content-Length of the
// whole file and only its first `cutAt` bytes, then closes the connection: a server that went away
// mid-file. Ranges are not offered.
class LoopbackCuttingServer {
public:
    LoopbackCuttingServer(std::string file, std::size_t cutAt);
    ~LoopbackCuttingServer();
    LoopbackCuttingServer(const LoopbackCuttingServer&) = delete;
    LoopbackCuttingServer& operator=(const LoopbackCuttingServer&) = delete;

    // "http://127.0.0.1:<port>/<name>"
    std::string urlFor(const std::string& name) const;

private:
    void serve();

    std::string file_;
    std::size_t cutAt_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A server on 127.0.0.1 and a free port that sends one file at a set rate, as a server behind a real
// link does: every request gets 200 and the whole file (no ranges offered, a Range ignored), or, with
// ranges, 206 from the range's first byte. It tells when a response that began in the file's first half
// has reached its last byte (a look at the file's end does not count).
class LoopbackPacedServer {
public:
    LoopbackPacedServer(std::string file, std::size_t bytesPerSecond, bool ranges);
    ~LoopbackPacedServer();
    LoopbackPacedServer(const LoopbackPacedServer&) = delete;
    LoopbackPacedServer& operator=(const LoopbackPacedServer&) = delete;

    // "http://127.0.0.1:<port>/<name>"
    std::string urlFor(const std::string& name) const;
    bool sentTheWholeFile() const { return sentWhole_; }

private:
    void serve();
    void answer(int connection);

    std::string file_;
    std::size_t bytesPerSecond_;
    bool ranges_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> sentWhole_{false};
    std::thread thread_;
    std::vector<std::thread> connections_;
};

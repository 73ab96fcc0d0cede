#pragma once

#include <atomic>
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

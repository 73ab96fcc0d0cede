#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One request as the peer read it. Header names are lower case.
struct LoopbackHTTPRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;
    std::string body;
};

// An HTTP/1.1 peer on 127.0.0.1 and a free port that records every request and answers each with the
// status and body set (200 and "{}" unless set). While held, requests are recorded but their answers
// wait until release(). Stands for the outside services the app's clients talk to.
class LoopbackHTTPPeer {
public:
    LoopbackHTTPPeer();
    ~LoopbackHTTPPeer();
    LoopbackHTTPPeer(const LoopbackHTTPPeer&) = delete;
    LoopbackHTTPPeer& operator=(const LoopbackHTTPPeer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port><path>"
    std::string urlFor(const std::string& path) const;

    void setResponse(int status, std::string body = "{}");
    void hold();
    void release();

    std::vector<LoopbackHTTPRequest> requests() const;
    // Waits until at least `count` requests were recorded, at most the timeout; true when they were.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    struct State;

private:
    std::unique_ptr<State> state_;
    int port_ = 0;
    std::thread thread_;
};

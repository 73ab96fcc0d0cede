#pragma once

// Python's own HTTP server (`python3 -m http.server`) serving one folder on 127.0.0.1 and a port it
// picks: a real server that answers every GET with the whole file (200, no Accept-Ranges, HTTP/1.0,
// the connection closed after the body) and ignores Range headers. Its request log is kept, so a
// test can count what it was asked.

#include <sys/types.h>

#include <string>

class PythonHTTPServer {
public:
    // Starts the server and waits up to 10 s for it to say its port.
    explicit PythonHTTPServer(const std::string& folder);
    ~PythonHTTPServer();
    PythonHTTPServer(const PythonHTTPServer&) = delete;
    PythonHTTPServer& operator=(const PythonHTTPServer&) = delete;

    // 0 when the server did not start.
    int port() const { return port_; }
    // "http://127.0.0.1:<port>/<name>", the name escaped.
    std::string urlFor(const std::string& name) const;
    // How many requests for the path (as sent, escaped) the server logged so far.
    int requestsFor(const std::string& path) const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string logPath_;
};

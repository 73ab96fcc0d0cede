#pragma once

// The reference of the hub server benchmark where nginx is installed (scripts/setup --bench): nginx
// serving one folder on 127.0.0.1 with its usual file-serving settings (sendfile, tcp_nopush and
// tcp_nodelay on, keep-alive), run in the foreground as a child of the benchmark and stopped with it.

#include <string>
#include <sys/types.h>

class NginxFileServer {
public:
    // Not running (port 0) when nginx is missing or does not start.
    explicit NginxFileServer(const std::string& folder, const std::string& workFolder);
    ~NginxFileServer();
    NginxFileServer(const NginxFileServer&) = delete;
    NginxFileServer& operator=(const NginxFileServer&) = delete;
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

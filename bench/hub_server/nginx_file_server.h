#pragma once

// The reference of the hub server benchmark where nginx is installed (scripts/setup --bench): nginx
// serving one folder on 127.0.0.1 with sendfile on and its own defaults otherwise (tcp_nodelay on,
// tcp_nopush off, keep-alive), run in the foreground as a child of the benchmark and stopped with it.
// (With tcp_nopush on, as Debian's stock configuration has it, nginx answers each 64 KiB range of a
// kept-alive connection some 40 ms late on loopback.)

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

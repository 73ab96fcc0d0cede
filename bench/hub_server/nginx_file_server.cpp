#include "bench/hub_server/nginx_file_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

const char* const kNginx = "/usr/sbin/nginx";

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

NginxFileServer::NginxFileServer(const std::string& folder, const std::string& workFolder) {
    if (::access(kNginx, X_OK) != 0) return;
    const int port = freeLoopbackPort();
    if (port == 0) return;
    std::filesystem::create_directories(workFolder + "/logs");
    const std::string config = workFolder + "/nginx.conf";
    std::ofstream(config) << "worker_processes 1;\n"
                             "daemon off;\n"
                             "pid " << workFolder << "/nginx.pid;\n"
                             "error_log " << workFolder << "/logs/error.log;\n"
                             "events { worker_connections 1024; }\n"
                             "http {\n"
                             "  access_log off;\n"
                             "  sendfile on; tcp_nodelay on; keepalive_timeout 75s; keepalive_requests 100000;\n"
                             "  client_body_temp_path " << workFolder << "/body; proxy_temp_path " << workFolder << "/proxy;\n"
                             "  fastcgi_temp_path " << workFolder << "/fastcgi; uwsgi_temp_path " << workFolder << "/uwsgi;\n"
                             "  scgi_temp_path " << workFolder << "/scgi;\n"
                             "  server { listen 127.0.0.1:" << port << "; root " << folder << "; }\n"
                             "}\n";
    std::string prefix = workFolder + "/";
    char* arguments[] = {const_cast<char*>(kNginx), const_cast<char*>("-p"), prefix.data(), const_cast<char*>("-c"),
                         const_cast<char*>(config.c_str()), nullptr};
    if (::posix_spawn(&pid_, kNginx, nullptr, nullptr, arguments, environ) != 0) {
        pid_ = -1;
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (accepts(port)) {
            port_ = port;
            return;
        }
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

NginxFileServer::~NginxFileServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

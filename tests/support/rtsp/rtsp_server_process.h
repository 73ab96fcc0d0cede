// Starts the loopback RTSP server in a child process (the rtsp_server_process executable, whose
// path the test executable is built with), so that a test can kill it mid-stream as a server
// that went away: its sockets close and nothing answers on its port any more.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace rtsp_test {

class RTSPServerProcess {
public:
    // Starts the process and waits for its port; Port() is 0 (and *pWhy says why) on failure.
    explicit RTSPServerProcess(const std::string& executable, std::string* pWhy = nullptr);
    ~RTSPServerProcess();
    RTSPServerProcess(const RTSPServerProcess&) = delete;
    RTSPServerProcess& operator=(const RTSPServerProcess&) = delete;

    uint16_t Port() const { return m_unPort; }
    std::string URL(const std::string& path) const;
    // Kills the process at once (SIGKILL) and waits for it.
    void Kill();
    // Stops the process (SIGSTOP) without closing anything: a server that no longer answers.
    void Freeze();

private:
    pid_t m_pid = -1;
    int m_input = -1;
    uint16_t m_unPort = 0;
};

} // namespace rtsp_test

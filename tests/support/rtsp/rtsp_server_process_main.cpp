// The loopback RTSP server as a process of its own, for tests that need a server which dies:
// prints its port on a line of its own, then serves until it is killed or its input closes.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "tests/support/rtsp/loopback_rtsp_server.h"

int main()
{
    // A client that leaves mid-stream ends only its own session.
    std::signal(SIGPIPE, SIG_IGN);
    std::string why;
    rtsp_test::LoopbackRTSPServer* pServer = rtsp_test::LoopbackRTSPServer::Shared(&why);
    if (!pServer) {
        std::printf("0 %s\n", why.c_str());
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(pServer->Port()));
    std::fflush(stdout);
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

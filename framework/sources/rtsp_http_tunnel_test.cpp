// The head of the answer to a tunnel's GET: only a complete "200" answer opens the tunnel,
// and what follows the head is kept as the server's RTSP.
#include <gtest/gtest.h>

#include <string>

#include "framework/sources/rtsp_http_tunnel.h"

namespace {

// The field left is what must remain in the buffer after the call, which shows whether the head
// was removed.
struct ReplyCase {
    const char* name;
    std::string received;
    QZTunnelReply reply;
    std::string left;
};

TEST(RTSPHttpTunnel, TheGetsAnswerOpensTheTunnelOnlyWhenItIsA200)
{
    const std::string rtsp = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n";
    // A complete head is removed even when it is refused, while an unfinished one stays in the
    // buffer, also when it is refused for its length.
    const ReplyCase cases[] = {
        {"accepted, RTSP after the head", "HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n" + rtsp,
         QZTunnelReply::kAccepted, rtsp},
        {"accepted, HTTP/1.1 without a reason", "HTTP/1.1 200\r\n\r\n", QZTunnelReply::kAccepted, ""},
        {"head not complete", "HTTP/1.0 200 OK\r\nServer: x\r\n", QZTunnelReply::kNeedMore,
         "HTTP/1.0 200 OK\r\nServer: x\r\n"},
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\n", QZTunnelReply::kRefused, ""},
        {"a status that only begins with 200", "HTTP/1.0 2000 OK\r\n\r\n", QZTunnelReply::kRefused, ""},
        {"an RTSP answer, not HTTP", rtsp, QZTunnelReply::kRefused, ""},
        {"a head that never ends", "HTTP/1.0 200 OK\r\n" + std::string(9000, 'x'), QZTunnelReply::kRefused,
         "HTTP/1.0 200 OK\r\n" + std::string(9000, 'x')},
    };
    for (const ReplyCase& c : cases) {
        // ReadTunnelReply changes its argument, so each case works on a copy.
        std::string received = c.received;
        EXPECT_EQ(ReadTunnelReply(received), c.reply) << c.name;
        EXPECT_EQ(received, c.left) << c.name;
    }
}

TEST(RTSPHttpTunnel, BothRequestsCarryTheSessionCookie)
{
    // The target is a whole URL, as asked through a proxy, and must reach the request line
    // unchanged.
    QZTunnelTarget tunnel{"127.0.0.1", 8080, "http://media.example:8080/clip", "media.example:8080", "agent",
                          NewTunnelCookie()};
    EXPECT_EQ(tunnel.cookie.size(), 22u);
    // With 62 choices for each of 22 characters, two equal cookies are too unlikely to make this
    // fail by chance.
    EXPECT_NE(tunnel.cookie, NewTunnelCookie());
    for (const std::string& request : {TunnelGetRequest(tunnel), TunnelPostRequest(tunnel)}) {
        EXPECT_NE(request.find(" http://media.example:8080/clip HTTP/1.0\r\n"), std::string::npos) << request;
        EXPECT_NE(request.find("\r\nx-sessioncookie: " + tunnel.cookie + "\r\n"), std::string::npos) << request;
        // The shared head has no blank line, so this checks that each of the two builders adds it.
        EXPECT_EQ(request.substr(request.size() - 4), "\r\n\r\n");
    }
    // Searching backwards from position 0 can match only at the very start.
    EXPECT_EQ(TunnelGetRequest(tunnel).rfind("GET ", 0), 0u);
    EXPECT_NE(TunnelPostRequest(tunnel).find("Content-Type: application/x-rtsp-tunnelled\r\n"), std::string::npos);
}

} // namespace

// The ports and groups that "Transport" answers name: a receiver report goes to the server's
// RTCP port, and only a multicast answer naming a multicast group and a port is joined.
#include <gtest/gtest.h>

#include <string>

#include "framework/sources/rtsp_datagram_channel.h"

namespace {

// Covers a full pair, a lone first port whose successor is taken, and the answers that give 0: no
// server_port at all, one that is not a number, and 65535, which has no successor. The first row
// also shows that client_port is not mistaken for it.
TEST(RTSPDatagramChannel, TheServersRtcpPortIsTheSecondOfItsPair)
{
    const std::pair<const char*, uint16_t> cases[] = {
        {"RTP/AVP;unicast;client_port=5000-5001;server_port=6970-6971", 6971},
        {"RTP/AVP;unicast;server_port=6970", 6971},
        {"RTP/AVP;unicast;client_port=5000-5001", 0},
        {"RTP/AVP;unicast;server_port=x", 0},
        {"RTP/AVP;unicast;server_port=65535", 0},
    };
    for (const auto& [transport, port] : cases)
        EXPECT_EQ(ServerRtcpPort(transport), port) << transport;
}

TEST(RTSPDatagramChannel, OnlyAMulticastAnswerWithAGroupAndAPortIsJoined)
{
    struct Case {
        const char* transport;
        bool joined;
        uint32_t group;
        uint16_t port;
    };
    // The second row has spaces around "multicast" and a single port. Each later row breaks one
    // condition: unicast, a destination outside the multicast range, a port that is missing, 0 or
    // 65535, or no destination.
    const Case cases[] = {
        {"RTP/AVP;multicast;destination=224.3.0.1;ttl=1;port=5000-5001;mode=\"PLAY\"", true, 0xE0030001u, 5000},
        {"RTP/AVP; multicast ;destination=239.255.0.9;port=6000", true, 0xEFFF0009u, 6000},
        {"RTP/AVP;unicast;destination=224.3.0.1;port=5000-5001", false, 0, 0},
        {"RTP/AVP;multicast;destination=127.0.0.1;port=5000-5001", false, 0, 0},
        {"RTP/AVP;multicast;destination=224.3.0.1", false, 0, 0},
        {"RTP/AVP;multicast;destination=224.3.0.1;port=0", false, 0, 0},
        {"RTP/AVP;multicast;destination=224.3.0.1;port=65535", false, 0, 0},
        {"RTP/AVP;multicast;port=5000-5001", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting from 1 shows that a refused answer really writes zeros.
        uint32_t ulGroup = 1;
        uint16_t unPort = 1;
        EXPECT_EQ(MulticastGroupOf(c.transport, ulGroup, unPort), c.joined) << c.transport;
        EXPECT_EQ(ulGroup, c.group) << c.transport;
        EXPECT_EQ(unPort, c.port) << c.transport;
    }
}

} // namespace

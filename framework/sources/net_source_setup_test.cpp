#include "framework/sources/net_source_setup.h"

#include <gtest/gtest.h>

#include "framework/engine/network_services.h"

namespace {

TEST(NetSourceSetup, ForcedTransportAndTimeouts)
{
    EXPECT_EQ(ForcedTransportOfURL("rtspu://host/a"), kTransportUDP);
    EXPECT_EQ(ForcedTransportOfURL("RTSPU://host/a"), kTransportUDP);
    EXPECT_EQ(ForcedTransportOfURL("rtsp://host/a"), kTransportNone);
    EXPECT_EQ(ForcedTransportOfURL("rtspt://host/a"), kTransportNone);
    EXPECT_EQ(ForcedTransportOfURL("rtspu"), kTransportNone);
    EXPECT_EQ(NetTimeoutSeconds(0), 5u);
    EXPECT_EQ(NetTimeoutSeconds(4), 5u);
    EXPECT_EQ(NetTimeoutSeconds(20), 20u);
}

TEST(NetSourceSetup, CloakPorts)
{
    using Ports = std::vector<uint16_t>;
    struct {
        std::optional<std::string> text;
        std::optional<uint32_t> number;
        uint16_t server;
        bool rtsp;
        Ports ports;
    } rows[] = {
        {"8000,9000", {}, 554, true, {8000, 9000, 554}},
        {"8000 9000, 554", {}, 554, true, {8000, 9000, 554}},
        {"1,2,3,4,5", {}, 554, true, {1, 2, 3, 4}},
        {"1,2,3", {}, 554, true, {1, 2, 3, 554}},
        {"x,70000,,8000", {}, 554, true, {8000, 554}},
        {"", {}, 554, true, {554}},
        {{}, 8080u, 554, true, {8080, 554}},
        {{}, 554u, 554, true, {554}},
        {{}, {}, 554, true, {80, 8080, 554, 7070}},
        {{}, {}, 1755, false, {80, 8080, 554, 1755}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CloakPortList(row.text, row.number, row.server, row.rtsp), row.ports) << row.text.value_or("(number)");
}

} // namespace

/*
 * Checks four functions of the network source's set-up: the transport a URL forces, the network
 * timeout, the ports tried for cloaking and the choice of proxy. Each call gets its input as
 * arguments, so no engine or stored settings are needed. The port cases run from a table, while
 * the proxy cases go through one map that is edited between calls, so their order matters.
 */
#include "framework/sources/net_source_setup.h"

#include <gtest/gtest.h>

#include <map>

#include "framework/interfaces/network_services.h"

namespace {

TEST(NetSourceSetup, ForcedTransportAndTimeouts)
{
    // The scheme is matched without regard to case, and it needs its separator: a bare "rtspu"
    // forces nothing.
    EXPECT_EQ(ForcedTransportOfURL("rtspu://host/a"), kTransportUDP);
    EXPECT_EQ(ForcedTransportOfURL("RTSPU://host/a"), kTransportUDP);
    EXPECT_EQ(ForcedTransportOfURL("rtsp://host/a"), kTransportNone);
    EXPECT_EQ(ForcedTransportOfURL("rtspt://host/a"), kTransportNone);
    EXPECT_EQ(ForcedTransportOfURL("rtspu"), kTransportNone);
    // Short timeouts are raised to 5 seconds, 0 included, while 20 is kept as given.
    EXPECT_EQ(NetTimeoutSeconds(0), 5u);
    EXPECT_EQ(NetTimeoutSeconds(4), 5u);
    EXPECT_EQ(NetTimeoutSeconds(20), 20u);
}

TEST(NetSourceSetup, CloakPorts)
{
    using Ports = std::vector<uint16_t>;
    // A port list ends at four entries. The server's port is added when there is room and it is
    // not listed yet: "1,2,3" gains 554, "1,2,3,4,5" stops at 4. Words, empty items and numbers
    // beyond 16 bits such as 70000 are skipped.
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

namespace {

TEST(NetSourceSetup, ProxyChoice)
{
    std::map<std::string, std::string> prefs = {
        {"HTTPProxySupport", "1"}, {"HTTPProxyHost", "web.proxy"}, {"HTTPProxyPort", "3128"},
        {"RTSPProxySupport", "1"}, {"RTSPProxyHost", "rtsp.proxy"}, {"RTSPProxyPort", "554"},
        {"QJAProxySupport", "0"},  {"QJAProxyHost", "qja.proxy"},   {"QJAProxyPort", "1090"},
    };
    // The map is captured by reference, so each later change to prefs is seen by the next call.
    auto lookup = [&](const char* name) -> std::optional<std::string> {
        auto it = prefs.find(name);
        return it == prefs.end() ? std::nullopt : std::optional<std::string>(it->second);
    };

    QZNetProxyChoice choice = ChooseNetProxy(kTransportHTTPCloak, true, lookup, "", 0);
    EXPECT_TRUE(choice.bUseProxy);
    EXPECT_EQ(choice.host, "web.proxy");
    EXPECT_EQ(choice.unPort, 3128);
    choice = ChooseNetProxy(kTransportTCP, true, lookup, "", 0);
    EXPECT_EQ(choice.host, "rtsp.proxy");
    EXPECT_EQ(choice.unPort, 554);
    // The QJA proxy is switched off.
    EXPECT_FALSE(ChooseNetProxy(kTransportTCP, false, lookup, "", 0).bUseProxy);
    // The server's alternate proxy stands in for the configured one.
    choice = ChooseNetProxy(kTransportUDP, true, lookup, "alt.proxy", 8554);
    EXPECT_EQ(choice.host, "alt.proxy");
    EXPECT_EQ(choice.unPort, 8554);

    // Auto-configuration: the HTTP switch, or the general one when it is absent.
    prefs["ProxyAutoConfig"] = "1";
    // The HTTP proxy is still switched on here, but auto-configuration takes its place, so
    // bUseProxy stays false.
    choice = ChooseNetProxy(kTransportHTTPCloak, true, lookup, "", 0);
    EXPECT_TRUE(choice.bAutoConfig && choice.bHTTPQuery && !choice.bUseProxy);
    prefs["HTTPProxyAutoConfig"] = "0";
    // A specific "0" wins over the general "1".
    EXPECT_FALSE(ChooseNetProxy(kTransportHTTPCloak, true, lookup, "", 0).bAutoConfig);
    // The general switch is still on, yet it does not reach the TCP choice, which waits for
    // RTSPQJMProxyAutoConfig.
    EXPECT_FALSE(ChooseNetProxy(kTransportTCP, true, lookup, "", 0).bAutoConfig);
    prefs["RTSPQJMProxyAutoConfig"] = "1";
    choice = ChooseNetProxy(kTransportTCP, true, lookup, "", 0);
    EXPECT_TRUE(choice.bAutoConfig && !choice.bHTTPQuery);

    // Support on without a host: no proxy; a bad port reads as 0.
    prefs = {{"RTSPProxySupport", "1"}, {"RTSPProxyPort", "99999"}};
    EXPECT_FALSE(ChooseNetProxy(kTransportTCP, true, lookup, "", 0).bUseProxy);
    prefs["RTSPProxyHost"] = "p";
    EXPECT_EQ(ChooseNetProxy(kTransportTCP, true, lookup, "", 0).unPort, 0);
    // A lookup that finds no preference at all must also end without a proxy.
    EXPECT_FALSE(ChooseNetProxy(kTransportTCP, true, [](const char*) { return std::optional<std::string>(); }, "", 0)
                     .bUseProxy);
}

} // namespace

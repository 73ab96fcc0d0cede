#include "framework/sources/net_source_idle.h"

#include <gtest/gtest.h>

namespace {

TEST(NetSourceIdle, DataWaitTimeouts)
{
    const QZNetTimeouts timeouts;
    QZNetDataWait wait;
    EXPECT_FALSE(wait.TimedOut(1000000, kTransportUDP, timeouts));

    struct {
        bool connection;
        int32_t mode;
        uint32_t limit;
    } rows[] = {
        {false, kTransportUDP, 3000},       {false, kTransportTCP, 3000},   {false, kTransportMulticast, 3000},
        {false, kTransportHTTPCloak, 90000}, {false, kTransportNone, 90000}, {true, kTransportUDP, 20000},
    };
    for (const auto& row : rows) {
        // Near the tick counter's wrap, to show the wait is measured modulo 2^32.
        const uint32_t start = 0xFFFFF000u;
        wait.Start(row.connection, start);
        EXPECT_FALSE(wait.TimedOut(start + row.limit, row.mode, timeouts)) << row.mode;
        EXPECT_TRUE(wait.TimedOut(start + row.limit + 1, row.mode, timeouts)) << row.mode;
        EXPECT_EQ(wait.FirstData(start + 250), 250u);
    }
    QZNetTimeouts tcp;
    tcp.ulTCPMs = 500;
    wait.Start(false, 0);
    EXPECT_TRUE(wait.TimedOut(501, kTransportTCP, tcp));
    wait.Stop();
    EXPECT_FALSE(wait.Waiting());
    EXPECT_FALSE(wait.TimedOut(100000, kTransportTCP, tcp));
}

TEST(NetSourceIdle, SwitchesBeforeTheFirstData)
{
    struct {
        QZRESULT result;
        QZNetSwitch action;
    } rows[] = {
        {QZR_NET_UDP, QZNetSwitch::NextTransport},
        {QZR_MULTICAST_UDP, QZNetSwitch::NextTransport},
        {QZR_NET_TCP, QZNetSwitch::NextTransport},
        {QZR_BAD_TRANSPORT, QZNetSwitch::NextTransport},
        {QZR_NET_CONNECT, QZNetSwitch::NextProxyThenTransport},
        {QZR_SERVER_DISCONNECTED, QZNetSwitch::NextProxyThenTransport},
        {QZR_SOCK_CONNRESET, QZNetSwitch::NextProxyThenTransport},
        {QZR_PALOMIR_NOT_SUPPORTED, QZNetSwitch::PalomirOff},
        {QZR_NO_LIVE_PALOMIR, QZNetSwitch::PalomirOff},
        {QZR_PALOMIR_NOT_ALLOWED, QZNetSwitch::PalomirOff},
        {QZR_FORCE_PALOMIR, QZNetSwitch::ForcePalomir},
        {QZR_DNR, QZNetSwitch::None},
        {QZR_OK, QZNetSwitch::None},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NetSwitchFor(row.result), row.action) << std::hex << row.result;

    // With Palomir on a UDP source goes to TCP, then HTTP cloaking, then nothing is left.
    int32_t mode = kTransportUDP;
    mode = NextFixedTransport(mode);
    EXPECT_EQ(mode, kTransportTCP);
    mode = NextFixedTransport(mode);
    EXPECT_EQ(mode, kTransportHTTPCloak);
    EXPECT_EQ(NextFixedTransport(mode), kTransportNone);
    EXPECT_EQ(NextFixedTransport(kTransportMulticast), kTransportNone);
}

TEST(NetSourceIdle, PalomirCheckAndReportedErrors)
{
    EXPECT_EQ(NetPalomirCheck(false, true, false), QZR_PALOMIR_NOT_SUPPORTED);
    EXPECT_EQ(NetPalomirCheck(true, false, true), QZR_PALOMIR_NOT_ALLOWED);
    EXPECT_EQ(NetPalomirCheck(true, true, true), QZR_NO_LIVE_PALOMIR);
    EXPECT_EQ(NetPalomirCheck(true, true, false), QZR_OK);

    struct {
        QZRESULT result;
        bool proxy;
        int32_t mode;
        uint32_t mask;
        QZRESULT reported;
    } rows[] = {
        {QZR_DNR, true, kTransportTCP, 15, QZR_PROXY_DNR},
        {QZR_DNR, false, kTransportTCP, 15, QZR_DNR},
        {QZR_NET_CONNECT, true, kTransportHTTPCloak, 8, QZR_PROXY_NET_CONNECT},
        {QZR_NET_CONNECT, false, kTransportHTTPCloak, 8, QZR_HTTP_CONNECT},
        {QZR_NET_CONNECT, false, kTransportHTTPCloak, 12, QZR_NET_CONNECT},
        {QZR_NET_CONNECT, false, kTransportTCP, 8, QZR_NET_CONNECT},
        {QZR_NET_TCP, true, kTransportTCP, 8, QZR_NET_TCP},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TranslateNetError(row.result, row.proxy, row.mode, row.mask), row.reported) << std::hex << row.result;
}

TEST(NetSourceIdle, TheLatencyPullBackActsOnlyBelowASetLimit)
{
    struct {
        uint32_t limit;
        uint32_t latency;
        bool pull;
    } rows[] = {{0, 0, false}, {0, 500, false}, {3000, 2999, true}, {3000, 3000, false}, {3000, 4000, false}};
    for (const auto& row : rows)
        EXPECT_EQ(NetLatencyPullBack(row.limit, row.latency), row.pull) << row.limit << " " << row.latency;
    EXPECT_EQ(NetLatencySeekTime(3000, 500, 1200), 2300u);
    EXPECT_EQ(NetLatencySeekTime(3000, 0, 5000), 0u);
    EXPECT_EQ(NetLatencySeekTime(0xFFFFFF00u, 0x200, 0), 0xFFFFFFFFu);
}

} // namespace

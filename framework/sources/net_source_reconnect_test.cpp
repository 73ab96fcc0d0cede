#include "framework/sources/net_source_reconnect.h"

#include <gtest/gtest.h>

#include "framework/net/net_results.h"

namespace {

QZStreamBuffering Buffered(uint32_t highest, uint32_t bytes, bool done = false, std::deque<uint32_t> delivered = {})
{
    QZStreamBuffering stream;
    stream.highest = highest;
    stream.bytes = bytes;
    stream.done = done;
    stream.delivered = std::move(delivered);
    return stream;
}

TEST(NetSourceReconnect, TimingFollowsTheBufferedData)
{
    // 10000 ms buffered ahead of the player: reconnect 3000 ms before it runs out.
    std::vector<QZStreamBuffering> streams = {Buffered(15000, 4000), Buffered(22000, 9000)};
    EXPECT_EQ(EarliestResumePoint(streams), 15000u);
    EXPECT_EQ(ReconnectDelay(5000, EarliestResumePoint(streams)), 7000u);
    // 2000 ms buffered: at once; a player already past the point: at once.
    EXPECT_EQ(ReconnectDelay(5000, 7000), std::nullopt);
    EXPECT_EQ(ReconnectDelay(8000, 7000), std::nullopt);
    EXPECT_EQ(ReconnectDelay(4000, 7000), 0u);
    // A stream with nothing buffered resumes after the last event it delivered.
    streams.push_back(Buffered(30000, 0, false, {11000, 11500, 12000}));
    EXPECT_EQ(EarliestResumePoint(streams), 12000u);
}

TEST(NetSourceReconnect, ADoneStreamDoesNotStopTheOthers)
{
    EXPECT_FALSE(AllStreamsDone({Buffered(1, 1, false), Buffered(1, 1, true)}));
    EXPECT_FALSE(AllStreamsDone({Buffered(1, 1, true), Buffered(1, 1, false)}));
    EXPECT_TRUE(AllStreamsDone({Buffered(1, 1, true), Buffered(1, 1, true)}));
    EXPECT_FALSE(AllStreamsDone({}));
}

TEST(NetSourceReconnect, RepeatedPacketsOfTheNewConnection)
{
    const std::deque<uint32_t> delivered = {100, 200, 300, 400, 500, 600, 700, 800};
    // The new connection repeats the last five packets.
    EXPECT_EQ(RepeatedEvents(delivered, {400, 500, 600, 700, 800, 900, 1000}), 5u);
    // Equal neighbours are stepped over before the first differing pair.
    EXPECT_EQ(RepeatedEvents(delivered, {600, 600, 700, 800, 900}), 4u);
    // Not enough events to decide yet.
    EXPECT_EQ(RepeatedEvents(delivered, {700}), std::nullopt);
    EXPECT_EQ(RepeatedEvents(delivered, {700, 700}), std::nullopt);
    // Nothing in common: nothing dropped; the matched pair at the very end is dropped too.
    EXPECT_EQ(RepeatedEvents(delivered, {900, 1000}), 0u);
    EXPECT_EQ(RepeatedEvents(delivered, {700, 800, 900}), 2u);
    // More repeated than received so far: the rest are dropped as they come.
    EXPECT_EQ(RepeatedEvents(delivered, {200, 300}), 7u);
    EXPECT_EQ(RepeatedEvents({}, {1, 2}), 0u);
}

TEST(NetSourceReconnect, ReconnectInformation)
{
    QZReconnectInfo info;
    info.Apply(std::nullopt, std::string("backup.example"), std::string("8554"), std::string("proxy.example"),
               std::string("3128"), true, "live/x", false);
    EXPECT_EQ(info.alternateURL, "rtsp://backup.example:8554/live/x");
    EXPECT_EQ(info.alternateServer, "backup.example");
    // The server cannot route a source that uses no proxy of the user's through one.
    EXPECT_EQ(info.alternateProxy, "");
    info.Apply(std::nullopt, std::nullopt, std::nullopt, std::string("proxy.example"), std::string("3128"), true,
               "live/x", true);
    EXPECT_EQ(info.alternateProxy, "proxy.example");
    EXPECT_EQ(info.alternateProxyPort, 3128);
    // A server name that is no plain host is not followed.
    for (const char* bad : {"file:///etc", "evil/../x", "user@host", ""}) {
        info.Apply(std::nullopt, std::string(bad), std::string("1"), std::nullopt, std::nullopt, true, "x", true);
        EXPECT_EQ(info.alternateURL, "") << bad;
    }
    info.Apply(std::string("0"), std::string("backup.example"), std::nullopt, std::nullopt, std::nullopt, true, "x", true);
    EXPECT_EQ(info.alternateServer, "");
    EXPECT_EQ(info.alternateProxy, "");
}

TEST(NetSourceReconnect, ConnectionLossCodes)
{
    for (QZRESULT code : {QZR_SERVER_DISCONNECTED, QZR_NET_SOCKET_INVALID, QZR_GENERAL_NONET, QZR_SERVER_ALERT,
                          static_cast<QZRESULT>(0x80040619u), static_cast<QZRESULT>(0x80041911u)})
        EXPECT_TRUE(IsConnectionLossCode(code)) << std::hex << code;
    for (QZRESULT code : {QZR_DOC_MISSING, QZR_NET_CONNECT, QZR_OK, static_cast<QZRESULT>(0x80041937u)})
        EXPECT_FALSE(IsConnectionLossCode(code)) << std::hex << code;

    // The alert codes run from QZR_SE_NO_ERROR to QZR_SE_INTERNAL_ERROR.
    const struct {
        uint32_t code;
        bool alert;
    } alerts[] = {{0x80041900u, false}, {0x80041901u, true}, {0x80041902u, true},
                  {0x80041936u, true},  {0x80041937u, false}, {static_cast<uint32_t>(QZR_SERVER_ALERT), true}};
    for (const auto& a : alerts)
        EXPECT_EQ(IsServerAlertCode(static_cast<QZRESULT>(a.code)), a.alert) << std::hex << a.code;
}

} // namespace

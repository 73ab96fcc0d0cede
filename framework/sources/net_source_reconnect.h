// The network source's reconnect decisions, apart from the source so that each can be
// checked on its own: when to reconnect after a broken stream, where to resume, how the
// events of the new connection are matched with those already delivered (so that repeated
// packets are dropped), and what the server's reconnect information may change.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

// What the protocol holds of one stream when its connection breaks.
struct QZStreamBuffering {
    uint32_t lowest = 0;
    uint32_t highest = 0;
    uint32_t bytes = 0;
    bool done = false;
    // Times of the last events handed out, oldest first (at most 30).
    std::deque<uint32_t> delivered;
};

// The delivered-event history keeps the last 30 times.
inline constexpr size_t kReconnectHistory = 30;
inline constexpr uint32_t kReconnectLeadMs = 3000;

// Nothing to reconnect for: every stream is done. (A done stream among running ones does
// not stop the others from reconnecting.)
bool AllStreamsDone(const std::vector<QZStreamBuffering>& streams);
// The earliest point over the streams from which playback must go on: a stream's highest
// buffered time when it has bytes buffered, else the last time it delivered.
uint32_t EarliestResumePoint(const std::vector<QZStreamBuffering>& streams);
// When to reconnect: nullopt at once, else the delay in ms (reconnecting 3000 ms before the
// buffered data runs out).
std::optional<uint32_t> ReconnectDelay(uint32_t ulPlayerTime, uint32_t ulResumePoint);

// Matches the events of the new connection against the times delivered before the break.
// Answers how many events of the new connection, from its first, were delivered already (it
// may exceed the events received so far: the rest are dropped as they come), once a pair of
// differing neighbours is found; nullopt while more events are needed.
std::optional<size_t> RepeatedEvents(const std::deque<uint32_t>& delivered, const std::vector<uint32_t>& received);

// The server's reconnect information ("Reconnect", "Alternate-Server", "Alternate-ServerPort",
// "Alternate-Proxy", "Alternate-ProxyPort").
struct QZReconnectInfo {
    std::string alternateServer;
    uint32_t alternatePort = 0;
    std::string alternateURL;
    std::string alternateProxy;
    uint16_t alternateProxyPort = 0;

    // Applies one server response. "Reconnect" 0 forgets everything. An alternate server is
    // taken only as a network host (the URL built from it must be a network URL); an
    // alternate proxy only while the source already uses a proxy the user configured.
    void Apply(const std::optional<std::string>& reconnect, const std::optional<std::string>& server,
               const std::optional<std::string>& serverPort, const std::optional<std::string>& proxy,
               const std::optional<std::string>& proxyPort, bool bRTSP, const std::string& sourceURLText,
               bool bUserProxyInUse);
    void Forget() { *this = QZReconnectInfo(); }
};

// QZR_SERVER_ALERT and the server-alert codes QZR_SE_NO_ERROR to QZR_SE_INTERNAL_ERROR: the
// error text of these starts with the server's alert text.
bool IsServerAlertCode(int32_t code);

// Codes that only say that the connection went away: not reported once the source is done.
bool IsConnectionLossCode(int32_t code);

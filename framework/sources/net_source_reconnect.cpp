#include "framework/sources/net_source_reconnect.h"

#include <algorithm>
#include <cstdlib>

#include "framework/net/net_results.h"
#include "framework/sources/rtsp_protocol.h"

bool AllStreamsDone(const std::vector<QZStreamBuffering>& streams)
{
    return !streams.empty() &&
           std::all_of(streams.begin(), streams.end(), [](const QZStreamBuffering& s) { return s.done; });
}

uint32_t EarliestResumePoint(const std::vector<QZStreamBuffering>& streams)
{
    uint32_t ulEarliest = 0xFFFFFFFF;
    for (const QZStreamBuffering& stream : streams) {
        uint32_t ulPoint = stream.highest;
        if (!stream.bytes && !stream.delivered.empty())
            ulPoint = stream.delivered.back();
        ulEarliest = std::min(ulEarliest, ulPoint);
    }
    return streams.empty() ? 0 : ulEarliest;
}

std::optional<uint32_t> ReconnectDelay(uint32_t ulPlayerTime, uint32_t ulResumePoint)
{
    if (ulPlayerTime <= ulResumePoint && ulResumePoint - ulPlayerTime >= kReconnectLeadMs)
        return ulResumePoint - ulPlayerTime - kReconnectLeadMs;
    return std::nullopt;
}

std::optional<size_t> RepeatedEvents(const std::deque<uint32_t>& delivered, const std::vector<uint32_t>& received)
{
    if (delivered.empty())
        return 0;
    for (size_t i = 0; i + 1 < received.size(); ++i) {
        if (received[i] == received[i + 1])
            continue;
        // The first differing pair of the new events, looked for among the delivered ones.
        for (size_t j = 0; j + 1 < delivered.size(); ++j) {
            if (delivered[j] == received[i] && delivered[j + 1] == received[i + 1]) {
                // The new events up to the pair's second one, and as many after it as were
                // delivered after it, were delivered already. A pair at the very end of the
                // history is dropped too: its two events were delivered as well.
                const size_t after = delivered.size() - (j + 1) - 1;
                return i + 2 + after;
            }
        }
        // The pair was never delivered: nothing of the new connection repeats old events.
        return 0;
    }
    return std::nullopt;
}

void QZReconnectInfo::Apply(const std::optional<std::string>& reconnect, const std::optional<std::string>& server,
                            const std::optional<std::string>& serverPort, const std::optional<std::string>& proxy,
                            const std::optional<std::string>& proxyPort, bool bRTSP, const std::string& sourceURLText,
                            bool bUserProxyInUse)
{
    if (reconnect && std::strtoul(reconnect->c_str(), nullptr, 10) == 0) {
        Forget();
        return;
    }
    if (server) {
        const uint32_t ulPort = serverPort ? static_cast<uint32_t>(std::strtoul(serverPort->c_str(), nullptr, 10)) : 0;
        const std::string url = std::string(bRTSP ? "rtsp" : "qjm") + "://" + *server + ":" + std::to_string(ulPort) +
                                "/" + sourceURLText;
        // A host that carries a scheme or path of its own would make another kind of URL.
        const bool bPlainHost = !server->empty() && server->find_first_of("/:@?#\\ ") == std::string::npos;
        alternateURL.clear();
        alternateServer.clear();
        if (bPlainHost && (!bRTSP || IsNetworkURL(url.c_str()))) {
            alternateServer = *server;
            alternatePort = ulPort;
            alternateURL = url;
        }
    }
    if (proxy && bUserProxyInUse) {
        alternateProxy = *proxy;
        alternateProxyPort = proxyPort ? static_cast<uint16_t>(std::strtoul(proxyPort->c_str(), nullptr, 10)) : 0;
    }
}

bool IsServerAlertCode(int32_t code)
{
    const auto value = static_cast<uint32_t>(code);
    return code == QZR_SERVER_ALERT || (value >= 0x80041901u && value <= 0x80041936u);
}

bool IsConnectionLossCode(int32_t code)
{
    return code == QZR_NET_SOCKET_INVALID || code == QZR_SERVER_DISCONNECTED || code == QZR_GENERAL_NONET ||
           code == QZR_SOCK_CONNRESET || IsServerAlertCode(code);
}

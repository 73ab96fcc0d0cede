// Set-up decisions of the network source that stand on their own: the transport a URL's
// scheme forces, the lower bound of the second time-outs, and the ports tried for HTTP
// cloaking.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/runtime/qz_result.h"

// UDP for an "rtspu" URL, else none (-1).
int32_t ForcedTransportOfURL(const std::string& urlText);

// Server and connection time-outs below 5 seconds become 5.
inline uint32_t NetTimeoutSeconds(uint32_t ulSeconds) { return ulSeconds < 5 ? 5 : ulSeconds; }

// The cloaking ports: from the URL's "cloakport" option (a text of ports split at commas and
// blanks, at most 4, or one number), with the server port added when it is missing and there
// is room; without the option 80, 8080, then the server port and 7070 for RTSP, 554 and the
// server port otherwise. Entries that are not port numbers are left out.
std::vector<uint16_t> CloakPortList(const std::optional<std::string>& optionText, std::optional<uint32_t> optionNumber,
                                    uint16_t unServerPort, bool bRTSP);

// The proxy a set-up uses, from the preferences (read by name; absent ones give nullopt).
struct QZNetProxyChoice {
    // Ask the proxy auto-configuration service (its HTTP query when bHTTPQuery).
    bool bAutoConfig = false;
    bool bHTTPQuery = false;
    // A proxy to use; an empty host is none.
    bool bUseProxy = false;
    std::string host;
    uint16_t unPort = 0;
};
// HTTP cloaking reads "HTTPProxyAutoConfig" (else "ProxyAutoConfig"), then "HTTPProxySupport"
// with "HTTPProxyHost" and "HTTPProxyPort"; other modes "RTSPQJMProxyAutoConfig", then the RTSP
// or QJA proxy settings. An alternate proxy from the server's reconnect information stands in
// for the configured host.
QZNetProxyChoice ChooseNetProxy(int32_t lPreferredMode, bool bRTSP,
                                const std::function<std::optional<std::string>(const char*)>& preference,
                                const std::string& alternateProxy, uint16_t unAlternatePort);

class IQZPreferredTransport;
class IQZPreferredTransportSink;

// A source's part in the trial of its host's transport: its copy of the memory entry's state,
// the mode and cloaking port it takes and the connection state that follows (3 when the
// transport became known after waiting, 4 while another source tries it).
class QZNetTransportTrial {
public:
    // With the memory entry of the host: an entry not yet established is taken to try and an
    // established one is used; while another source tries, the sink waits (QZR_WOULD_BLOCK).
    QZRESULT Begin(IQZPreferredTransport* pEntry, IQZPreferredTransportSink* pSink, int32_t& lMode,
                   uint16_t& unCloakPort, int32_t& lConnectionState);
    // The transport worked: a waiting source takes the memory's transport, a trying source
    // records it in the memory (which tells the waiting ones).
    void Succeeded(IQZPreferredTransport* pEntry, int32_t lWorkedMode, uint16_t unWorkedPort, int32_t& lMode,
                   uint16_t& unCloakPort, int32_t& lConnectionState);
    // The trying source gave up: a waiting source takes the trial over (not while redirected).
    void Aborted(IQZPreferredTransport* pEntry, int32_t& lMode, uint16_t& unCloakPort, int32_t& lConnectionState);
    int32_t State() const { return m_lState; }
    void SetState(int32_t lState) { m_lState = lState; }

private:
    int32_t m_lState = 0;
};

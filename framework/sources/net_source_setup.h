// Set-up decisions of the network source that stand on their own: the transport a URL's
// scheme forces, the lower bound of the second time-outs, and the ports tried for HTTP
// cloaking.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

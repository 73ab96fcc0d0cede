// The request text the HTTP file object sends: method, target and version, the fixed header
// lines, the caller's headers and the Host, Accept-Language and Range lines. Header lines
// that could end early or start another request (CR, LF or NUL in a name or value) are
// dropped; "User-Agent" and "Host" from the caller are never sent, nor "GUID" in server mode.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/runtime/qz_result.h"

inline constexpr const char* kHTTPDefaultAgent = "KDA/1.0 (compatible; Kaldor)";
// A request text must stay below this many bytes.
inline constexpr size_t kMaxHTTPRequestText = 65535;

struct HTTPRequestFields {
    bool bPost = false;
    // The path, or the whole URL through a proxy.
    std::string target;
    bool bHTTP10 = false;
    // Empty: the default agent.
    std::string agent;
    std::vector<std::pair<std::string, std::string>> callerHeaders;
    // Inside a server the caller's client identity ("GUID") is not passed on.
    bool bServerMode = false;
    std::string host;
    uint16_t usPort = 80;
    std::string language;
    bool bRangeRequested = false;
    uint32_t ulRangeStart = 0;
    // Credentials for this origin, sent when the caller's headers carry none.
    std::string authorization;
    std::string proxyAuthorization;
};

// QZR_OK, or QZR_FAIL (nothing written) when the text would reach kMaxHTTPRequestText.
QZRESULT BuildHTTPRequestText(const HTTPRequestFields& fields, std::string& text);

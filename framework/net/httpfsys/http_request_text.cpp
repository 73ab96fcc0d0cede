// Building the request text.
#include "framework/net/httpfsys/http_request_text.h"

#include <strings.h>

#include "framework/net/httpfsys/http_url.h"

namespace {

bool HTTPCallerHeaderIs(const std::pair<std::string, std::string>& header, const char* pszName)
{
    return strcasecmp(header.first.c_str(), pszName) == 0;
}

} // namespace

QZRESULT BuildHTTPRequestText(const HTTPRequestSpec& spec, std::string& text)
{
    std::string request = spec.bPost ? "POST " : "GET ";
    std::string target = spec.target.empty() ? "/" : spec.target;
    if (strncasecmp(target.c_str(), "chttp:", 6) == 0)
        target.erase(0, 1);
    request += target;
    request += spec.bHTTP10 ? " HTTP/1.0\r\nAccept: */*" : " HTTP/1.1\r\nAccept: */*";
    const bool bAgentUsable = !spec.agent.empty() && !HTTPTextBreaksLine(spec.agent);
    request += "\r\nUser-Agent: ";
    request += bAgentUsable ? spec.agent : kHTTPDefaultAgent;
    request += "\r\nIcy-MetaData: 1";
    bool bCallerAuthorization = false, bCallerProxyAuthorization = false;
    for (const auto& header : spec.callerHeaders) {
        if (header.first.empty() || HTTPTextBreaksLine(header.first) || HTTPTextBreaksLine(header.second) ||
            header.first.find(':') != std::string::npos || HTTPCallerHeaderIs(header, "User-Agent") ||
            HTTPCallerHeaderIs(header, "Host"))
            continue;
        bCallerAuthorization |= HTTPCallerHeaderIs(header, "Authorization");
        bCallerProxyAuthorization |= HTTPCallerHeaderIs(header, "Proxy-Authorization");
        request += "\r\n" + header.first + ": " + header.second;
    }
    request += "\r\nConnection: Keep-Alive";
    if (!spec.host.empty()) {
        request += "\r\nHost: " + spec.host;
        if (spec.usPort != 80)
            request += ":" + std::to_string(spec.usPort);
    }
    if (!spec.language.empty() && !HTTPTextBreaksLine(spec.language))
        request += "\r\nAccept-Language: " + spec.language;
    if (spec.bRangeRequested)
        request += "\r\nRange:bytes=" + std::to_string(spec.ulRangeStart) + "-";
    if (!bCallerAuthorization && !spec.authorization.empty() && !HTTPTextBreaksLine(spec.authorization))
        request += "\r\nAuthorization: " + spec.authorization;
    if (!bCallerProxyAuthorization && !spec.proxyAuthorization.empty() &&
        !HTTPTextBreaksLine(spec.proxyAuthorization))
        request += "\r\nProxy-Authorization: " + spec.proxyAuthorization;
    request += "\r\n\r\n";
    if (request.size() >= kMaxHTTPRequestText)
        return QZR_FAIL;
    text = std::move(request);
    return QZR_OK;
}

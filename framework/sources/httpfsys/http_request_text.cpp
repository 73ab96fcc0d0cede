// Building the request text.
#include "framework/sources/httpfsys/http_request_text.h"

#include <strings.h>

#include "framework/sources/httpfsys/http_url.h"

namespace {

bool HTTPCallerHeaderIs(const std::pair<std::string, std::string>& header, const char* pszName)
{
    return strcasecmp(header.first.c_str(), pszName) == 0;
}

} // namespace

QZRESULT BuildHTTPRequestText(const HTTPRequestFields& fields, std::string& text)
{
    std::string request = fields.bPost ? "POST " : "GET ";
    std::string target = fields.target.empty() ? "/" : fields.target;
    if (strncasecmp(target.c_str(), "chttp:", 6) == 0)
        target.erase(0, 1);
    request += target;
    request += fields.bHTTP10 ? " HTTP/1.0\r\nAccept: */*" : " HTTP/1.1\r\nAccept: */*";
    const bool bAgentUsable = !fields.agent.empty() && !HTTPTextBreaksLine(fields.agent);
    request += "\r\nUser-Agent: ";
    request += bAgentUsable ? fields.agent : kHTTPDefaultAgent;
    request += "\r\nIcy-MetaData: 1";
    bool bCallerAuthorization = false, bCallerProxyAuthorization = false;
    for (const auto& header : fields.callerHeaders) {
        if (header.first.empty() || HTTPTextBreaksLine(header.first) || HTTPTextBreaksLine(header.second) ||
            header.first.find(':') != std::string::npos || HTTPCallerHeaderIs(header, "User-Agent") ||
            HTTPCallerHeaderIs(header, "Host") || (fields.bServerMode && HTTPCallerHeaderIs(header, "GUID")))
            continue;
        bCallerAuthorization |= HTTPCallerHeaderIs(header, "Authorization");
        bCallerProxyAuthorization |= HTTPCallerHeaderIs(header, "Proxy-Authorization");
        request += "\r\n" + header.first + ": " + header.second;
    }
    request += "\r\nConnection: Keep-Alive";
    if (!fields.host.empty()) {
        request += "\r\nHost: " + fields.host;
        if (fields.usPort != 80)
            request += ":" + std::to_string(fields.usPort);
    }
    if (!fields.language.empty() && !HTTPTextBreaksLine(fields.language))
        request += "\r\nAccept-Language: " + fields.language;
    if (fields.bRangeRequested)
        request += "\r\nRange:bytes=" + std::to_string(fields.ulRangeStart) + "-";
    if (!bCallerAuthorization && !fields.authorization.empty() && !HTTPTextBreaksLine(fields.authorization))
        request += "\r\nAuthorization: " + fields.authorization;
    if (!bCallerProxyAuthorization && !fields.proxyAuthorization.empty() &&
        !HTTPTextBreaksLine(fields.proxyAuthorization))
        request += "\r\nProxy-Authorization: " + fields.proxyAuthorization;
    request += "\r\n\r\n";
    if (request.size() >= kMaxHTTPRequestText)
        return QZR_FAIL;
    text = std::move(request);
    return QZR_OK;
}

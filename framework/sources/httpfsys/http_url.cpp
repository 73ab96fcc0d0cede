// URL clean-up and analysis for HTTP requests.
#include "framework/sources/httpfsys/http_url.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

bool HTTPURLStartsWith(const std::string& text, const char* pszPrefix)
{
    const size_t length = std::char_traits<char>::length(pszPrefix);
    return text.size() >= length && strncasecmp(text.c_str(), pszPrefix, length) == 0;
}

bool IsHTTPURLScheme(const std::string& text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (const char ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '+' && ch != '-' && ch != '.')
            return false;
    return true;
}

// Where the authority of a URL starts (after "scheme:" and "//") and ends (the first "/",
// "?" or "#" after it).
void HTTPAuthorityBounds(const std::string& url, size_t& start, size_t& end)
{
    const size_t colon = url.find(':');
    const size_t query = url.find_first_of("?#");
    start = colon != std::string::npos && colon < query && IsHTTPURLScheme(url.substr(0, colon)) ? colon + 1 : 0;
    if (url.compare(start, 2, "//") == 0)
        start += 2;
    end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
}

} // namespace

bool HTTPTextBreaksLine(const std::string& text)
{
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte < 0x20 && ch != '\t') || byte == 0x7F)
            return true;
    }
    return false;
}

std::string CleanHTTPRequestURL(const std::string& requested, const std::string& baseURL)
{
    std::string url = requested;
    size_t start = 0, end = 0;
    HTTPAuthorityBounds(url, start, end);
    // A retarget counts only at the very start of the path, never in a query or fragment.
    if (url.compare(end, 9, "/chttp://") == 0)
        url = url.substr(end + 7);
    if (!baseURL.empty() && !HTTPURLStartsWith(url, "chttp://") && !HTTPURLStartsWith(url, "http://") &&
        !HTTPURLStartsWith(url, "https://") && !HTTPURLStartsWith(url, "//")) {
        url = baseURL + (baseURL.back() == '/' ? "" : "/") + url;
    }
    HTTPAuthorityBounds(url, start, end);
    const char* pszDefault = HTTPURLStartsWith(url, "https:") ? ":443" : ":80";
    const size_t ulDefault = std::char_traits<char>::length(pszDefault);
    if (end - start >= ulDefault && url.compare(end - ulDefault, ulDefault, pszDefault) == 0 &&
        url.rfind(':', end - 1) == end - ulDefault)
        url.erase(end - ulDefault, ulDefault);
    return url;
}

uint32_t HTTPFileSizeHint(const std::string& url)
{
    const size_t hint = url.find("?filesize=");
    if (hint == std::string::npos)
        return 0xFFFFFFFFu;
    const size_t digits = hint + 10;
    if (digits >= url.size() || !std::isdigit(static_cast<unsigned char>(url[digits])))
        return 0xFFFFFFFFu;
    const unsigned long long ullSize = std::strtoull(url.c_str() + digits, nullptr, 10);
    return ullSize >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(ullSize);
}

QZRESULT AnalyzeHTTPURL(const std::string& text, HTTPURLParts& parts)
{
    std::string url = text;
    const size_t query = url.find_first_of("?#");
    for (size_t i = 0; i < url.size() && i < query; ++i)
        if (url[i] == '\\')
            url[i] = '/';
    parts = HTTPURLParts{};
    parts.bHTTPS = HTTPURLStartsWith(url, "https:");
    parts.usPort = parts.bHTTPS ? 443 : 80;

    size_t start = 0, end = 0;
    HTTPAuthorityBounds(url, start, end);
    // The authority ends at the first "/", "?" or "#"; a query right after the host gets the
    // "/" a request target needs.
    parts.path = url.substr(end);
    if (!parts.path.empty() && parts.path[0] != '/')
        parts.path.insert(0, "/");
    // A blank would end the request target early.
    for (size_t blank = parts.path.find(' '); blank != std::string::npos; blank = parts.path.find(' ', blank))
        parts.path.replace(blank, 1, "%20");
    const std::string authority = url.substr(start, end - start);
    const size_t at = authority.rfind('@');
    std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    parts.proxyURL = url.substr(0, start) + host + parts.path;

    // A control character anywhere in the authority (its port text too) would reach the
    // request line sent to a proxy.
    if (HTTPTextBreaksLine(host))
        return QZR_INVALID_URL_HOST;
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
        const std::string portText = host.substr(colon + 1);
        host.erase(colon);
        const unsigned long ulPort = std::strtoul(portText.c_str(), nullptr, 10);
        if (ulPort > 65535)
            return QZR_INVALID_URL_HOST;
        if (ulPort != 0)
            parts.usPort = static_cast<uint16_t>(ulPort);
    }
    parts.host = host;
    if (host.empty() || host.find_first_of(" /") != std::string::npos)
        return QZR_INVALID_URL_HOST;
    if (HTTPTextBreaksLine(parts.path))
        return QZR_INVALID_URL_PATH;
    return QZR_OK;
}

std::string HTTPOriginOf(const std::string& url)
{
    HTTPURLParts parts;
    AnalyzeHTTPURL(url, parts);
    return parts.host + ":" + std::to_string(parts.usPort) + (parts.bHTTPS ? "s" : "");
}

std::string RemoveHTTPBitrateParameter(const std::string& url)
{
    const size_t query = url.find('?');
    if (query == std::string::npos)
        return url;
    const size_t queryEnd = std::min(url.find('#', query), url.size());
    size_t start = query;
    while (start < queryEnd && url.compare(start + 1, 8, "bitrate=") != 0) {
        start = url.find('&', start + 1);
        if (start >= queryEnd)
            return url;
    }
    if (start >= queryEnd)
        return url;
    const size_t end = std::min(url.find('&', start + 1), queryEnd);
    if (url[start] == '&')
        return url.substr(0, start) + url.substr(end);
    // The first parameter: the "?" stays for the parameters after it, without their "&".
    if (end < queryEnd)
        return url.substr(0, start + 1) + url.substr(end + 1);
    return url.substr(0, start) + url.substr(end);
}

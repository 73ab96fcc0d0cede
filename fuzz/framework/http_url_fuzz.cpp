// Requested URLs through clean-up, the server's "bitrate=" removal and analysis: every text ends
// in a result, and whatever is accepted has a host and a path that cannot break the request text
// built from them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/sources/httpfsys/http_request_text.h"
#include "framework/sources/httpfsys/http_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find('\n');
    const std::string url = text.substr(0, split);
    const std::string base = split == std::string::npos ? std::string() : text.substr(split + 1);
    const std::string clean = CleanHTTPRequestURL(url, base);
    HTTPFileSizeHint(clean);
    // Inside a server the "bitrate=" parameter goes: never more text, nothing before the query changed.
    const std::string withoutBitrate = RemoveHTTPBitrateParameter(clean);
    const size_t query = clean.find('?');
    if (withoutBitrate.size() > clean.size() || withoutBitrate.compare(0, query, clean, 0, query) != 0)
        std::abort();
    HTTPURLParts parts;
    if (AnalyzeHTTPURL(clean, parts) != QZR_OK)
        return 0;
    if (parts.host.empty() || HTTPTextBreaksLine(parts.host) || HTTPTextBreaksLine(parts.path) ||
        HTTPTextBreaksLine(parts.proxyURL))
        std::abort();
    HTTPRequestFields fields;
    fields.target = parts.path;
    fields.host = parts.host;
    fields.usPort = parts.usPort;
    std::string request;
    if (BuildHTTPRequestText(fields, request) == QZR_OK) {
        // Exactly one blank line, at the end.
        if (request.find("\r\n\r\n") != request.size() - 4)
            std::abort();
    }
    return 0;
}

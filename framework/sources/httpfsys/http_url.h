// URL handling of the HTTP file object: cleaning a requested URL (base URL for relative
// ones, a "/chttp://" retarget at the start of the path, the default port dropped from the
// authority, the "?filesize=" hint), and splitting it into what the connection needs. Texts
// that could change what is sent (CR, LF or NUL in the host or path) are refused.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/qz_result.h"

struct HTTPURLParts {
    bool bHTTPS = false;
    std::string host;
    uint16_t usPort = 80;
    // From the first "/" after the authority, query and fragment included; may be empty.
    std::string path;
    // The URL without user information: the request target through a proxy.
    std::string proxyURL;
};

// The URL a request names, as the file object reads it: relative URLs joined to the base (a
// "/" between), "/chttp://" right after the authority kept from its "//", and ":80" (":443"
// for https) after the host dropped.
std::string CleanHTTPRequestURL(const std::string& url, const std::string& baseURL);

// The size a "?filesize=" hint gives (a decimal number right after it), or 0xFFFFFFFF when
// there is none or it does not fit 32 bits.
uint32_t HTTPFileSizeHint(const std::string& url);

// QZR_OK, QZR_INVALID_URL_HOST (no host, a control character in it, a port above 65535) or
// QZR_INVALID_URL_PATH (a control character in the path).
QZRESULT AnalyzeHTTPURL(const std::string& url, HTTPURLParts& parts);

// True when a text holds CR, LF or NUL (or any other control character but tab), which would
// end a header line or the request.
bool HTTPTextBreaksLine(const std::string& text);

// The origin of a URL as credentials are kept for it: "host:port", "s" added for https.
std::string HTTPOriginOf(const std::string& url);

// The URL without its "bitrate=" query parameter, as a server host asks for: with it goes the
// "&" in front of it, or, when it is the first parameter, the "&" after it (the "?" stays only
// while other parameters follow).
std::string RemoveHTTPBitrateParameter(const std::string& url);

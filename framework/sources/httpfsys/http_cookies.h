// Cookie scope carried in the cookie's own text, for callers that keep cookies per host only.
// A "Set-Cookie" value becomes a mangled cookie whose name carries its domain (and whether
// that came from a domain attribute) and whose value carries its path:
//   VKT4!<domain>!<flag>!<name>=VKT4!<path>!<value><other attributes>;path=/
// and on the way out a mangled cookie of the "Cookie" text is restored to name=value only for
// a request whose host and path it covers. Every read stays inside the text it is given.
#pragma once

#include <string>

inline constexpr const char* kMangledCookieMark = "VKT4!";

// The mangled form of one "Set-Cookie" value read from a URL of the host and path directory.
// A domain or path attribute without "=" gives no scope; a domain attribute that the host does
// not domain-match, or one of a single label, is ignored, and the cookie becomes host-only.
// False when neither the value nor the URL gives a domain and a path.
bool MangleSetCookieText(const std::string& value, const std::string& urlHost, const std::string& urlDirectory,
                         std::string& mangled);

// The name-and-value part of a mangled text: everything before its first ";".
std::string MangledCookieNameValue(const std::string& mangled);

struct UnmangledCookie {
    // name=value
    std::string plain;
    std::string domain;
    bool bDomainAttribute = false;
    std::string path;
};
// False for a text that is not a well-formed mangled cookie (empty domain or path included).
bool UnmangleCookieText(const std::string& element, UnmangledCookie& cookie);

// With a domain attribute: the host ends with the domain (with case) at a label boundary, or
// is the domain. Host-only: the host is the domain, ignoring case.
bool CompareCookieDomains(const std::string& host, const std::string& domain, bool bDomainAttribute);

// The "Cookie" text for a request to the host and full path: plain cookies unchanged, mangled
// ones restored when they cover the request and dropped otherwise; elements as they stand
// (split at ";" without trimming), joined with ";".
std::string FilterRequestCookies(const std::string& cookieText, const std::string& host, const std::string& fullPath);

// A URL's unescaped path or directory as a cookie path: rooted at "/", and "/" when empty.
std::string RootedCookiePath(const std::string& urlPath);

// The mangled elements of a "Cookie" text (those that begin with the mark), joined with ";".
std::string MangledCookieElements(const std::string& cookieText);

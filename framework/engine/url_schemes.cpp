/*
 * Classifies URLs by the text before the first colon, lowercased so that comparisons ignore case.
 */
#include "framework/engine/url_schemes.h"

std::string URLSchemeOf(const char* pszURL)
{
    std::string scheme;
    const char* p = pszURL;
    for (; p && *p && *p != ':'; ++p) {
        // A colon after one of these is no scheme separator: "/a:b" has no scheme.
        if (*p == '/' || *p == '?' || *p == '#')
            return {};
        scheme += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    }
    return p && *p == ':' ? scheme : std::string();
}

bool IsLocalScheme(const std::string& scheme)
{
    return scheme == "file" || scheme == "fd" || scheme == "fileproxy" || scheme == "mem";
}

bool LeadsFromNetworkToLocal(const char* pszFromURL, const char* pszToURL)
{
    const std::string from = URLSchemeOf(pszFromURL);
    return !from.empty() && !IsLocalScheme(from) && IsLocalScheme(URLSchemeOf(pszToURL));
}

bool IsHTTPURL(const char* pszURL)
{
    const std::string scheme = URLSchemeOf(pszURL);
    return scheme == "http" || scheme == "https";
}

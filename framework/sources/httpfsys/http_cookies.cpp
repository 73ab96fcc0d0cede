/*
 * Moves a cookie's domain and path into its own name and value, and later takes that scope out
 * again to decide which cookies a request gets. MangleSetCookieText writes the form that
 * UnmangleCookieText reads, so a change to one must be matched in the other. FilterRequestCookies
 * splits the request text at ";", unmangles each marked element and tests its scope against the
 * host and path. Nothing is kept between calls: the functions work on the strings they are given.
 */
#include "framework/sources/httpfsys/http_cookies.h"

#include <strings.h>

#include <cstring>

namespace {

// Must equal the length of kMangledCookieMark: the offsets in UnmangleCookieText are counted from
// it.
constexpr size_t kMarkLength = 5;

bool CookieTextAt(const std::string& text, size_t at, const char* pszWord)
{
    // The length test comes first, so a word that would run past the end gives false without being
    // compared.
    const size_t length = std::strlen(pszWord);
    return at + length <= text.size() && strncasecmp(text.c_str() + at, pszWord, length) == 0;
}

// The attribute name that starts right after the ";" at the index: the text up to "=", ";"
// or the end.
std::string CookieAttributeName(const std::string& value, size_t semicolon)
{
    // For "id=42;path=/a" and the ";" at 5, the "=" is at 10 and the name is the 4 characters from
    // 6, "path". A ";" that ends the text gives an empty name.
    const size_t end = value.find_first_of("=;", semicolon + 1);
    return value.substr(semicolon + 1, (end == std::string::npos ? value.size() : end) - semicolon - 1);
}

bool IsScopeAttribute(const std::string& name)
{
    return strcasecmp(name.c_str(), "domain") == 0 || strcasecmp(name.c_str(), "path") == 0;
}

// The value of a "name=value" attribute at the ";": up to the next ";" or the end; empty when
// the name is not followed by "=".
std::string CookieAttributeValue(const std::string& value, size_t semicolon, size_t nameLength)
{
    // nameLength must be that of the name found at the same ";", since the "=" is expected right
    // behind it.
    const size_t equals = semicolon + 1 + nameLength;
    if (equals >= value.size() || value[equals] != '=')
        return {};
    const size_t end = value.find(';', equals + 1);
    return value.substr(equals + 1, (end == std::string::npos ? value.size() : end) - equals - 1);
}

bool IsSingleLabel(const std::string& domain)
{
    // A leading dot is not counted: ".test" and "test" are single labels, ".site.test" is not. An
    // empty domain counts as one too.
    const size_t start = domain.empty() || domain[0] != '.' ? 0 : 1;
    return domain.find('.', start) == std::string::npos;
}

}  // namespace

bool CompareCookieDomains(const std::string& host, const std::string& domain, bool bDomainAttribute)
{
    if (!bDomainAttribute)
        return strcasecmp(host.c_str(), domain.c_str()) == 0;
    if (domain.empty() || host.size() < domain.size() ||
        host.compare(host.size() - domain.size(), domain.size(), domain) != 0)
        return false;
    // The equal-size test must come first, as the last index would wrap below zero without it.
    // "cdn.site.test" matches "site.test" because a "." stands before the match; "badsite.test"
    // has a "d" there and fails. A domain with its own leading dot brings the boundary along.
    return host.size() == domain.size() || domain[0] == '.' || host[host.size() - domain.size() - 1] == '.';
}

bool MangleSetCookieText(const std::string& value, const std::string& urlHost, const std::string& urlDirectory,
                         std::string& mangled)
{
    std::string domain;
    std::string path;
    bool bDomainAttribute = false;
    // The first non-empty domain and the first non-empty path win, and the scan stops once both
    // are found.
    for (size_t at = value.find(';'); at != std::string::npos && (domain.empty() || path.empty());
         at = value.find(';', at + 1)) {
        const std::string name = CookieAttributeName(value, at);
        if (domain.empty() && strcasecmp(name.c_str(), "domain") == 0) {
            domain = CookieAttributeValue(value, at, name.size());
            bDomainAttribute = !domain.empty();
        } else if (path.empty() && strcasecmp(name.c_str(), "path") == 0) {
            path = CookieAttributeValue(value, at, name.size());
        }
    }
    // A server may scope a cookie only to its own domain, and never to a whole top level.
    if (bDomainAttribute && (IsSingleLabel(domain) || !CompareCookieDomains(urlHost, domain, true))) {
        domain.clear();
        bDomainAttribute = false;
    }
    if (domain.empty())
        domain = urlHost;
    if (path.empty())
        path = urlDirectory;
    // A "!" ends a field of the mangled text: a scope holding one could not be read back.
    if (domain.empty() || path.empty() || domain.find('!') != std::string::npos || path.find('!') != std::string::npos)
        return false;

    // Written only after the checks above, so a false result leaves the caller's string as it was.
    // An empty value gives just ";path=/".
    mangled.clear();
    if (!value.empty()) {
        mangled = std::string(kMangledCookieMark) + domain + "!" + (bDomainAttribute ? "1" : "0") + "!";
        bool bValueMarked = false;
        for (size_t i = 0; i < value.size();) {
            const char c = value[i];
            if (c == ';') {
                const std::string name = CookieAttributeName(value, i);
                if (IsScopeAttribute(name)) {
                    const size_t next = value.find(';', i + 1);
                    // Stops on the next ";" rather than after it, so that the attribute starting
                    // there is examined in its turn.
                    i = next == std::string::npos ? value.size() : next;
                    continue;
                }
                if (CookieTextAt(value, i + 1, "expires")) {
                    mangled += ";expires";
                    // Steps over the 8 characters of ";expires", whatever their case; the "=" and
                    // the date are copied by the following turns.
                    i += 8;
                    continue;
                }
            }
            // Only the first "=" takes the path, so one inside the cookie's value is copied as it
            // stands.
            if (c == '=' && i > 0 && !bValueMarked) {
                bValueMarked = true;
                mangled += std::string("=") + kMangledCookieMark + path + "!";
                ++i;
                continue;
            }
            mangled += c;
            ++i;
        }
    }
    // The real path now sits in the value, so the cookie itself is given out for the whole host.
    mangled += ";path=/";
    return true;
}

std::string MangledCookieNameValue(const std::string& mangled) { return mangled.substr(0, mangled.find(';')); }

bool UnmangleCookieText(const std::string& element, UnmangledCookie& cookie)
{
    // Cleared first and filled only after the last check, so a false result leaves no half-read
    // scope.
    cookie = UnmangledCookie();
    if (element.compare(0, kMarkLength, kMangledCookieMark) != 0 || element.size() <= kMarkLength ||
        element[kMarkLength] == '!')
        return false;
    const size_t domainEnd = element.find('!', kMarkLength);
    if (domainEnd == std::string::npos)
        return false;
    const size_t flag = domainEnd + 1;
    if (flag + 2 >= element.size() || element[flag + 1] != '!')
        return false;
    const size_t nameStart = flag + 2;
    const size_t equals = element.find('=', nameStart);
    if (equals == std::string::npos || element.compare(equals + 1, kMarkLength, kMangledCookieMark) != 0)
        return false;
    const size_t pathStart = equals + 1 + kMarkLength;
    const size_t pathEnd = element.find('!', pathStart);
    if (pathEnd == std::string::npos || pathEnd == pathStart)
        return false;
    // "VKT4!d!0!n=VKT4!/!v" has domainEnd 6, flag 7, nameStart 9, equals 10, pathStart 16 and
    // pathEnd 17, which gives domain "d", path "/" and plain "n=v".
    cookie.domain = element.substr(kMarkLength, domainEnd - kMarkLength);
    cookie.bDomainAttribute = element[flag] != '0';
    cookie.path = element.substr(pathStart, pathEnd - pathStart);
    cookie.plain = element.substr(nameStart, equals - nameStart) + "=" + element.substr(pathEnd + 1);
    return true;
}

std::string FilterRequestCookies(const std::string& cookieText, const std::string& host, const std::string& fullPath)
{
    std::string output;
    size_t start = 0;
    for (;;) {
        const size_t end = cookieText.find(';', start);
        const std::string element = cookieText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string kept = element;
        bool bKeep = true;
        // A marked element that cannot be read back, or whose scope does not cover the request, is
        // dropped whole, so the mark is not sent in its place.
        if (element.compare(0, kMarkLength, kMangledCookieMark) == 0) {
            UnmangledCookie cookie;
            bKeep = UnmangleCookieText(element, cookie) &&
                    CompareCookieDomains(host, cookie.domain, cookie.bDomainAttribute) &&
                    fullPath.compare(0, cookie.path.size(), cookie.path) == 0;
            kept = cookie.plain;
        }
        if (bKeep && !element.empty())
            output += (output.empty() ? "" : ";") + kept;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return output;
}

std::string RootedCookiePath(const std::string& urlPath)
{
    return urlPath.empty() || urlPath[0] != '/' ? "/" + urlPath : urlPath;
}

std::string MangledCookieElements(const std::string& cookieText)
{
    std::string output;
    size_t start = 0;
    // After a trailing ";" start equals the size; that last, empty element has no mark and adds
    // nothing.
    while (start <= cookieText.size()) {
        const size_t end = cookieText.find(';', start);
        const std::string element = cookieText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (element.compare(0, 5, kMangledCookieMark) == 0)
            output += (output.empty() ? "" : ";") + element;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return output;
}

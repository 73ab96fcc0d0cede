// Set-Cookie values, hosts and paths through mangling and the request filter: a mangled
// cookie goes back out restored only to a host its domain covers, and a cookie with a foreign
// domain attribute is never scoped beyond the host that set it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/sources/httpfsys/http_cookies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t first = text.find('\n');
    const size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
    const std::string value = text.substr(0, first);
    const std::string host = first == std::string::npos ? "h.test" : text.substr(first + 1, second - first - 1);
    const std::string path = second == std::string::npos ? "/" : text.substr(second + 1);
    // The URL's path with its directory, as the URL object's properties give them.
    const std::string directory = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::string mangled;
    if (MangleSetCookieText(value, host, RootedCookiePath(directory), mangled)) {
        if (mangled.size() < 7 || mangled.compare(mangled.size() - 7, 7, ";path=/") != 0)
            std::abort();
        const std::string part = MangledCookieNameValue(mangled);
        UnmangledCookie cookie;
        if (UnmangleCookieText(part, cookie) && !CompareCookieDomains(host, cookie.domain, cookie.bDomainAttribute))
            std::abort();
    }
    FilterRequestCookies(value, host, RootedCookiePath(path));
    return 0;
}

/*
 * Decides from a URL's parsed parts alone whether it is a web URL and whether its last component
 * can serve as a file name.
 */
#include "app/Device/KZWebURLSafety.h"

#include <algorithm>
#include <cctype>

bool isWebURL(const NSURL& url) {
    std::string scheme = url.scheme();
    // Schemes ignore case, so "HTTP" must match; the unsigned char parameter keeps negative values
    // away from std::tolower, where they are undefined.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return (scheme == "http" || scheme == "https") && !url.host().empty();
}

std::optional<std::string> plainDownloadFileName(const NSURL& url) {
    const std::string name = url.lastPathComponent();
    if (name.empty() || name == "." || name == ".." || name == "/") return std::nullopt;
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return std::nullopt;
    return name;
}

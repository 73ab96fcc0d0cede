#include "platform/device/library_item_files.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, NSURL> files;
    std::map<std::string, LibraryItemFiles::Resolver> resolvers;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::string lowerScheme(const NSURL& url) {
    std::string scheme = url.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

}  // namespace

bool LibraryItemFiles::isLibraryItemURL(const NSURL& url) {
    const std::string scheme = lowerScheme(url);
    return scheme == "ipod-library" || scheme == "assets-library";
}

void LibraryItemFiles::registerFile(const NSURL& itemURL, const std::string& filePath) {
    std::lock_guard lock(registry().mutex);
    registry().files[itemURL.absoluteString()] = NSURL::fileURLWithPath(filePath);
}

void LibraryItemFiles::unregisterItem(const NSURL& itemURL) {
    std::lock_guard lock(registry().mutex);
    registry().files.erase(itemURL.absoluteString());
}

void LibraryItemFiles::setResolver(const std::string& scheme, Resolver resolver) {
    std::lock_guard lock(registry().mutex);
    if (resolver) {
        registry().resolvers[scheme] = std::move(resolver);
    } else {
        registry().resolvers.erase(scheme);
    }
}

NSURL LibraryItemFiles::fileURLForItemURL(const NSURL& itemURL) {
    Resolver resolver;
    {
        std::lock_guard lock(registry().mutex);
        auto found = registry().files.find(itemURL.absoluteString());
        if (found != registry().files.end()) return found->second;
        auto scheme = registry().resolvers.find(lowerScheme(itemURL));
        if (scheme == registry().resolvers.end()) return NSURL();
        resolver = scheme->second;
    }
    // Asked outside the lock: a resolver may scan its folder and register what it finds.
    const std::string path = resolver(itemURL);
    return path.empty() ? NSURL() : NSURL::fileURLWithPath(path);
}

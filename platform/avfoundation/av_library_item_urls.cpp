#include "platform/avfoundation/av_library_item_urls.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, NSURL> files;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

bool AVLibraryItemURLs::isLibraryItemURL(const NSURL& url) {
    std::string scheme = url.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "ipod-library" || scheme == "assets-library";
}

void AVLibraryItemURLs::registerFile(const NSURL& itemURL, const std::string& filePath) {
    std::lock_guard lock(registry().mutex);
    registry().files[itemURL.absoluteString()] = NSURL::fileURLWithPath(filePath);
}

void AVLibraryItemURLs::unregisterItem(const NSURL& itemURL) {
    std::lock_guard lock(registry().mutex);
    registry().files.erase(itemURL.absoluteString());
}

NSURL AVLibraryItemURLs::fileURLForItemURL(const NSURL& itemURL) {
    std::lock_guard lock(registry().mutex);
    auto found = registry().files.find(itemURL.absoluteString());
    return found == registry().files.end() ? NSURL() : found->second;
}

/*
 * Holds URLs for one state of one library at a time. Callers read modifiedSecondsOfLibrary before
 * resolving a URL and pass that same number to rememberURL, which empties the table when the state
 * is new.
 */
#include "app/HubServer/KZHubItemURLCache.h"

#include "app/AssetLibrary/KZMediaLibrary.h"

KZHubItemURLCache& KZHubItemURLCache::shared() {
    static KZHubItemURLCache cache;
    return cache;
}

double KZHubItemURLCache::modifiedSecondsOfLibrary(const std::shared_ptr<KZMediaLibrary>& library) {
    return library ? library->lastModifiedDate().timeIntervalSince1970() : 0.0;
}

std::optional<NSURL> KZHubItemURLCache::urlForKey(const std::shared_ptr<KZMediaLibrary>& library, double modified,
                                                  const std::string& key) {
    std::lock_guard lock(mutex_);
    // The weak pointer yields null once its library is gone, so a new library at the same address
    // does not match.
    if (!library || library_.lock() != library || modified_ != modified) return std::nullopt;
    const auto found = urls_.find(key);
    if (found == urls_.end()) return std::nullopt;
    return found->second;
}

void KZHubItemURLCache::rememberURL(const std::shared_ptr<KZMediaLibrary>& library, double modified, const std::string& key,
                                    const NSURL& url) {
    // A library changed during resolving has another date now, and the possibly outdated URL is
    // dropped.
    if (!library || modifiedSecondsOfLibrary(library) != modified) return;
    std::lock_guard lock(mutex_);
    if (library_.lock() != library || modified_ != modified || urls_.size() >= kCapacity) {
        urls_.clear();
        library_ = library;
        modified_ = modified;
    }
    urls_[key] = url;
}

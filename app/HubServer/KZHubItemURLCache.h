#pragma once

// URLs the hub read from library items ("/download"'s asset URL, "/image"'s artwork URL), kept while the
// library and its modification date stay the same: repeated requests of one item then need neither the
// main queue nor the library's fetch. Bounded: a full table starts over.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/foundation/ns_url.h"

class KZMediaLibrary;

class KZHubItemURLCache {
public:
    static constexpr std::size_t kCapacity = 4096;

    static KZHubItemURLCache& shared();
    // The library's modification date in seconds, read before resolving (0 without a library).
    static double modifiedSecondsOfLibrary(const std::shared_ptr<KZMediaLibrary>& library);

    // The keys of an item's asset and artwork URLs.
    static std::string assetKey(const std::string& persistentID) { return "asset\n" + persistentID; }
    static std::string artworkKey(const std::string& persistentID) { return "artwork\n" + persistentID; }

    std::optional<NSURL> urlForKey(const std::shared_ptr<KZMediaLibrary>& library, double modified, const std::string& key);
    // Remembers a URL resolved while the library had the modification date read before resolving it.
    void rememberURL(const std::shared_ptr<KZMediaLibrary>& library, double modified, const std::string& key, const NSURL& url);

private:
    std::mutex mutex_;
    std::weak_ptr<KZMediaLibrary> library_;
    double modified_ = 0;
    std::unordered_map<std::string, NSURL> urls_;
};

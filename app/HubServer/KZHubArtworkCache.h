#pragma once

// The hub's encoded artwork answers, kept by artwork, size and the artwork file's version, so that a
// repeated "/image" request is served like a file instead of being encoded again. Bounded in bytes;
// the answer used longest ago goes first.

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/foundation/value.h"

class KZHubArtworkCache {
public:
    static constexpr std::size_t kDefaultCapacityBytes = 32 * 1024 * 1024;

    explicit KZHubArtworkCache(std::size_t capacityBytes = kDefaultCapacityBytes) : capacityBytes_(capacityBytes) {}

    // The key of an answer: the artwork's URL, the size asked and the version of the file at `path`
    // (its size and modification time, so that a changed artwork is encoded anew); none when the file
    // cannot be read, and then the answer is not kept.
    static std::optional<std::string> keyForArtwork(const std::string& artworkURL, double width, double height,
                                                    const std::string& path);

    std::optional<NSData> answerForKey(const std::string& key);
    void storeAnswer(const std::string& key, NSData answer);

private:
    using Entry = std::pair<std::string, NSData>;
    const std::size_t capacityBytes_;
    std::mutex mutex_;
    // Most recently used first.
    std::list<Entry> entries_;
    std::unordered_map<std::string, std::list<Entry>::iterator> byKey_;
    std::size_t bytes_ = 0;
};

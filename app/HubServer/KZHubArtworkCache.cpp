/*
 * Finds answers through a map of iterators into a list ordered by last use. The list, the map and
 * the byte count must change together under the mutex.
 */
#include "app/HubServer/KZHubArtworkCache.h"

#include <sys/stat.h>

std::optional<std::string> KZHubArtworkCache::keyForArtwork(const std::string& artworkURL, double width, double height,
                                                            const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return artworkURL + "\n" + std::to_string(width) + "x" + std::to_string(height) + "\n" + std::to_string(info.st_size) + "@" +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

std::optional<NSData> KZHubArtworkCache::answerForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = byKey_.find(key);
    if (found == byKey_.end()) return std::nullopt;
    // splice relinks the node without copying it, so the iterator kept in byKey_ stays valid.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->second;
}

void KZHubArtworkCache::storeAnswer(const std::string& key, NSData answer) {
    if (answer.size() > capacityBytes_) return;
    std::lock_guard lock(mutex_);
    if (const auto found = byKey_.find(key); found != byKey_.end()) {
        bytes_ -= found->second->second.size();
        entries_.erase(found->second);
        byKey_.erase(found);
    }
    bytes_ += answer.size();
    entries_.emplace_front(key, std::move(answer));
    byKey_[key] = entries_.begin();
    // Stops at the latest when only the new entry is left, since that fits by itself. At capacity
    // 10, three answers of 4 bytes make 12, and dropping one leaves 8.
    while (bytes_ > capacityBytes_) {
        bytes_ -= entries_.back().second.size();
        // The key is read from the last entry, so this must precede pop_back.
        byKey_.erase(entries_.back().first);
        entries_.pop_back();
    }
}

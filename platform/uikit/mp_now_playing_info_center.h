#pragma once

#include <memory>
#include <mutex>

#include "platform/foundation/value.h"
#include "platform/uikit/ui_image.h"

// Keys of the now-playing information.
inline constexpr const char* MPMediaItemPropertyTitle = "title";
inline constexpr const char* MPMediaItemPropertyAlbumTitle = "albumTitle";
inline constexpr const char* MPMediaItemPropertyArtist = "artist";
inline constexpr const char* MPMediaItemPropertyGenre = "genre";
inline constexpr const char* MPMediaItemPropertyPlaybackDuration = "playbackDuration";
inline constexpr const char* MPMediaItemPropertyComposer = "composer";

// What plays now, as the system would show it on a lock screen: the values under the keys above and
// an artwork picture. Nothing on Linux shows it; it is kept for whoever asks.
struct MPNowPlayingInfo {
    ValueDictionary values;
    UIImagePtr artwork;
};

class MPNowPlayingInfoCenter {
public:
    static MPNowPlayingInfoCenter& defaultCenter();

    MPNowPlayingInfo nowPlayingInfo() const {
        std::lock_guard lock(mutex_);
        return info_;
    }
    // Replaces the information as a whole.
    void setNowPlayingInfo(MPNowPlayingInfo info) {
        std::lock_guard lock(mutex_);
        info_ = std::move(info);
    }

private:
    mutable std::mutex mutex_;
    MPNowPlayingInfo info_;
};

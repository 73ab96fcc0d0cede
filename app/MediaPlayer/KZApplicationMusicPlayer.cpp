/*
 * Keeps one process-wide player whose volume sits behind a mutex, and tells observers of a real
 * change only while notification generation is switched on.
 */
#include "app/MediaPlayer/KZApplicationMusicPlayer.h"

#include <algorithm>

#include "platform/foundation/ns_notification_center.h"

std::shared_ptr<KZApplicationMusicPlayer> KZApplicationMusicPlayer::applicationMusicPlayer() {
    static const auto player = std::make_shared<KZApplicationMusicPlayer>();
    return player;
}

float KZApplicationMusicPlayer::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

void KZApplicationMusicPlayer::setVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    // The decision is made under the lock but posted after it, since an observer calling volume()
    // would lock mutex_ again. Setting 1.5 at the initial 1.0 clamps to 1.0 and posts nothing.
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        post = volume != volume_ && generating_ > 0;
        volume_ = volume;
    }
    if (post)
        NSNotificationCenter::defaultCenter().postNotificationName(KZApplicationMusicPlayerVolumeDidChangeNotification,
                                                                   Value(shared_from_this()));
}

void KZApplicationMusicPlayer::beginGeneratingPlaybackNotifications() {
    std::lock_guard lock(mutex_);
    ++generating_;
}

void KZApplicationMusicPlayer::endGeneratingPlaybackNotifications() {
    std::lock_guard lock(mutex_);
    if (generating_ > 0) --generating_;
}

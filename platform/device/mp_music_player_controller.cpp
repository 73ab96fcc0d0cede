/*
 * Keeps the output volume and a count of open notification requests under one mutex. A volume
 * change is posted through the default notification center only while that count is above zero.
 */
#include "platform/device/mp_music_player_controller.h"

#include <algorithm>

#include "platform/foundation/ns_notification_center.h"

std::shared_ptr<MPMusicPlayerController> MPMusicPlayerController::applicationMusicPlayer() {
    static const auto player = std::make_shared<MPMusicPlayerController>();
    return player;
}

float MPMusicPlayerController::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

void MPMusicPlayerController::setVolume(float volume) {
    const float clamped = std::clamp(volume, 0.0f, 1.0f);
    bool announce = false;
    {
        std::lock_guard lock(mutex_);
        // Compares the clamped value, so setVolume(2.0) at volume 1 changes and announces nothing.
        if (clamped == volume_) return;
        volume_ = clamped;
        announce = generating_ > 0;
    }
    // Posted after the lock is released: an observer calling volume() on this thread would
    // otherwise lock the same non-recursive mutex again.
    if (announce) {
        auto self = std::static_pointer_cast<MPMusicPlayerController>(shared_from_this());
        NSNotificationCenter::defaultCenter().postNotificationName(MPMusicPlayerControllerVolumeDidChangeNotification,
                                                                   Value(self));
    }
}

void MPMusicPlayerController::beginGeneratingPlaybackNotifications() {
    std::lock_guard lock(mutex_);
    ++generating_;
}

void MPMusicPlayerController::endGeneratingPlaybackNotifications() {
    std::lock_guard lock(mutex_);
    if (generating_ > 0) --generating_;
}

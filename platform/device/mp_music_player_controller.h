#pragma once

#include <memory>
#include <mutex>

#include "platform/foundation/ns_object.h"

// Posted when the application music player's volume changes, object the player, on the thread that
// changed it, while the player generates playback notifications.
inline const char* const MPMusicPlayerControllerVolumeDidChangeNotification =
    "MPMusicPlayerControllerVolumeDidChangeNotification";

// The application's music player as far as sound output needs it: the output volume (0 to 1) that
// the sound sinks apply, and its change notification.
class MPMusicPlayerController : public NSObject {
public:
    static std::shared_ptr<MPMusicPlayerController> applicationMusicPlayer();

    float volume() const;
    // Stores the volume, clamped to 0...1; a change is announced while notifications are generated.
    void setVolume(float volume);
    // Nested: notifications are generated while begins outnumber ends; an end without a begin does nothing.
    void beginGeneratingPlaybackNotifications();
    void endGeneratingPlaybackNotifications();

private:
    mutable std::mutex mutex_;
    float volume_ = 1.0f;
    int generating_ = 0;
};

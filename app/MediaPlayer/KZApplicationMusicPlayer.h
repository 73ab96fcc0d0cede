#pragma once

#include <memory>
#include <mutex>

#include "platform/foundation/ns_object.h"

// The application's music player as far as the engines need it: the device's output volume, and
// its change notification while notifications are switched on.
class KZApplicationMusicPlayer : public NSObject {
public:
    static std::shared_ptr<KZApplicationMusicPlayer> applicationMusicPlayer();

    float volume() const;
    // Stores the volume (clamped to 0...1); a change posts the volume notification, object this
    // player, while notifications are generated.
    void setVolume(float volume);
    // Nested: notifications are generated while begins outnumber ends.
    void beginGeneratingPlaybackNotifications();
    void endGeneratingPlaybackNotifications();

private:
    mutable std::mutex mutex_;
    float volume_ = 1.0f;
    int generating_ = 0;
};

inline constexpr const char* KZApplicationMusicPlayerVolumeDidChangeNotification =
    "KZApplicationMusicPlayerVolumeDidChangeNotification";

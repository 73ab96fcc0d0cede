/*
 * Forwards volume to the application music player and reports its changes as notifications sent by
 * the engine. Switching reporting on registers one observer, and stopObservingVolume, which the
 * destructor runs too, takes it away. The posts name the engine through shared_from_this(), so
 * reporting needs an engine owned by a shared_ptr.
 */
#include "app/MediaPlayer/KZMediaPlayer.h"

#include "app/MediaPlayer/KZMediaPlayerNotifications.h"

KZMediaPlayer::KZMediaPlayer(std::weak_ptr<KZMediaPlayerController> controller)
    : controller_(std::move(controller)), musicPlayerController_(MPMusicPlayerController::applicationMusicPlayer()) {}

// Only unregisters: a post from here would need a shared owner, and none is left.
KZMediaPlayer::~KZMediaPlayer() {
    stopObservingVolume();
}

void KZMediaPlayer::setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> assetContentAccess) {
    assetContentAccess_ = std::move(assetContentAccess);
}

std::vector<CMTimeRange> KZMediaPlayer::seekableTimeRanges() const {
    // A timescale of 1000 counts milliseconds: 2.5 s becomes 2500/1000.
    return {CMTimeRangeMake(kCMTimeZero, CMTimeMakeWithSeconds(duration(), 1000))};
}

float KZMediaPlayer::volume() const {
    return musicPlayerController_->volume();
}

void KZMediaPlayer::setVolume(float volume) {
    musicPlayerController_->setVolume(volume);
}

void KZMediaPlayer::notifyVolumeChanges(bool notify) {
    if (!notify) {
        stopObservingVolume();
        return;
    }
    // The flag pairs each begin with one end. A repeated switch-on adds no observer but still
    // posts the current values below.
    if (!observingVolume_) {
        observingVolume_ = true;
        musicPlayerController_->beginGeneratingPlaybackNotifications();
        // A weak reference keeps the registration from prolonging the engine's life; a late
        // notification finds nothing to lock and does nothing.
        std::weak_ptr<NSObject> weakSelf = weak_from_this();
        NSNotificationCenter::defaultCenter().addObserver(
            this, MPMusicPlayerControllerVolumeDidChangeNotification, Value(musicPlayerController_),
            [weakSelf](const NSNotification& notification) {
                if (auto self = std::static_pointer_cast<KZMediaPlayer>(weakSelf.lock()))
                    self->mediaPlayerVolumeDidChange(notification);
            });
    }
    mediaPlayerVolumeDidChange(NSNotification{});
    NSNotificationCenter::defaultCenter().postNotificationName(
        KZMediaPlayerVolumeSinkDidChangeNotification, Value(shared_from_this()),
        {{KZMediaPlayerVolumeSinkDidChangeNotification_UserInfoVolumeSinkKey, Value(KZMediaPlayerVolumeSinkDevice)}});
}

void KZMediaPlayer::stopObservingVolume() {
    if (!observingVolume_) return;
    observingVolume_ = false;
    musicPlayerController_->endGeneratingPlaybackNotifications();
    NSNotificationCenter::defaultCenter().removeObserver(this, MPMusicPlayerControllerVolumeDidChangeNotification,
                                                         Value(musicPlayerController_));
}

void KZMediaPlayer::mediaPlayerVolumeDidChange(const NSNotification&) {
    mediaPlayerVolumeDidChange();
}

void KZMediaPlayer::mediaPlayerVolumeDidChange() {
    // Both calls to volume() and this method are virtual, so an engine with its own volume reports
    // that one.
    NSNotificationCenter::defaultCenter().postNotificationName(
        KZMediaPlayerVolumeDidChangeNotification, Value(shared_from_this()),
        {{KZMediaPlayerVolumeDidChangeNotification_UserInfoVolumeKey, Value(volume())}});
}

KZPlaybackPipeline KZMediaPlayer::activePlaybackPipeline() const {
    return assetContentAccess_ ? assetContentAccess_->playbackPipeline() : KZPlaybackPipelineUnknown;
}

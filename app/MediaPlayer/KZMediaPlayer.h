#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZAssetContentAccess.h"
#include "app/MediaPlayer/KZMediaPlayerTypes.h"
#include "platform/avfoundation/cm_time.h"
#include "platform/device/mp_music_player_controller.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_object.h"
#include "platform/graphics/cg_geometry.h"
#include "platform/uikit/ui_view.h"

class KZMediaPlayerController;

// The base of the player engines: the operations the controller forwards, each with a default an
// engine overrides where its medium allows, the link back to the controller, and the reporting of the
// device's output volume that all engines share. Main thread only.
//
// Towards the controller an engine stores a new value first and then calls the matching post
// operation of playerController() with itself as the sender: load state and playback state on each
// change, preparation progress, source type, media types, duration and natural size as they become
// known (in that order when all at once), the position of remote playback, and the finish with or
// without an error. Engines whose events arrive on other threads pass to the main queue first.
class KZMediaPlayer : public NSObject {
public:
    explicit KZMediaPlayer(std::weak_ptr<KZMediaPlayerController> controller);
    ~KZMediaPlayer() override;

    // Drops outside registrations; the controller calls it last when it lets go of the engine.
    virtual void dispose() {}

    virtual void setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> assetContentAccess);
    const std::shared_ptr<KZAssetContentAccess>& assetContentAccess() const { return assetContentAccess_; }

    virtual void prepareToPlay() {}
    virtual void play() {}
    virtual void pause() {}
    virtual void stop() {}
    virtual void beginSeekingForward() {}
    virtual void beginSeekingBackward() {}
    virtual void endSeeking() {}

    virtual bool isPreparedToPlay() const { return false; }
    virtual KZMediaLoadState loadState() const { return KZMediaLoadStateUnknown; }
    virtual KZMediaPlaybackState playbackState() const { return KZMediaPlaybackStateStopped; }
    virtual double duration() const { return 0.0; }
    virtual double bufferedDuration() const { return duration(); }
    // -1.0: no initial position.
    virtual double initialPlaybackTime() const { return -1.0; }
    virtual void setInitialPlaybackTime(double) {}
    virtual double currentPlaybackTime() const { return 0.0; }
    virtual void setCurrentPlaybackTime(double) {}
    // One range from 0 of length duration (in milliseconds).
    virtual std::vector<CMTimeRange> seekableTimeRanges() const;

    // The application music player's volume.
    virtual float volume() const;
    virtual void setVolume(float volume);
    // On: observes the music player's volume and posts the current volume and sink 1 at once. Off:
    // stops observing. The controller switches it off before every switch on.
    virtual void notifyVolumeChanges(bool notify);
    void mediaPlayerVolumeDidChange(const NSNotification& notification);
    // Posts the volume notification with the engine's volume.
    virtual void mediaPlayerVolumeDidChange();

    virtual std::vector<std::string> availablePlaybackQualities() const { return {"default"}; }
    virtual std::string currentPlaybackQuality() const { return "default"; }
    virtual void setCurrentPlaybackQuality(const std::string&) {}
    virtual CGSize naturalSize() const { return CGSize{}; }
    virtual KZMediaScalingMode scalingMode() const { return KZMediaScalingModeAspectFit; }
    virtual void setScalingMode(KZMediaScalingMode) {}
    virtual KZMediaTypes mediaTypes() const { return 0; }
    virtual KZMediaSourceType mediaSourceType() const { return KZMediaSourceTypeUnknown; }
    virtual bool allowsAirPlay() const { return false; }
    virtual void setAllowsAirPlay(bool) {}
    virtual bool isAirPlayVideoActive() const { return false; }
    // The view that shows the engine's picture; none in the base.
    virtual UIViewPtr view() const { return nullptr; }
    virtual bool canSeek() const { return false; }
    virtual bool canPlayAfterScrubbing() const { return false; }
    virtual bool canGenerateThumbnails() const { return canSeek(); }
    virtual bool canHideUI() const { return true; }
    // The base makes no pictures and never calls the handler.
    virtual void requestThumbnailImageWithSize(const CGSize&, double, int, KZMediaPlayerThumbnailHandler) {}
    virtual void cancelAllThumbnailImageRequests() {}

    // The pipeline of the stored content access; 0 without one.
    KZPlaybackPipeline activePlaybackPipeline() const;
    // The controller, or none when it is gone.
    std::shared_ptr<KZMediaPlayerController> playerController() const { return controller_.lock(); }

    // YES for an engine whose playback may go on after the screen lets go of it.
    virtual bool canDetach() const { return false; }
    bool attachAsLoad() const { return attachAsLoad_; }
    void setAttachAsLoad(bool attachAsLoad) { attachAsLoad_ = attachAsLoad; }
    bool forceLoad() const { return forceLoad_; }
    void setForceLoad(bool forceLoad) { forceLoad_ = forceLoad; }

protected:
    const std::shared_ptr<MPMusicPlayerController>& musicPlayerController() const { return musicPlayerController_; }

private:
    void stopObservingVolume();

    std::weak_ptr<KZMediaPlayerController> controller_;
    std::shared_ptr<KZAssetContentAccess> assetContentAccess_;
    std::shared_ptr<MPMusicPlayerController> musicPlayerController_;
    bool observingVolume_ = false;
    bool attachAsLoad_ = false;
    bool forceLoad_ = false;
};

using KZMediaPlayerPtr = std::shared_ptr<KZMediaPlayer>;


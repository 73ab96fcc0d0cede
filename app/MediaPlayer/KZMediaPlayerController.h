#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZMediaPlayer.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "app/MediaPlayer/KZMediaPlayerNotifications.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_url.h"

inline constexpr const char* KZMediaPlayerControllerErrorDomain = "KZMediaPlayerControllerErrorDomain";
inline constexpr long KZMediaPlayerControllerErrorUnknownContent = -10000;
// The item's device no longer holds it (it was deleted there while it played).
inline constexpr long KZMediaPlayerControllerErrorItemRemoved = -10001;

// The one object a player screen drives. Given an asset, it makes the engine of the asset's pipeline
// the active engine, hands it the settings made before, forwards every operation to it and posts the
// player notifications, with itself as the object, for the active engine only. While media plays it
// keeps the device awake. Main thread only; the posts run synchronously on the calling thread.
class KZMediaPlayerController : public NSObject {
    struct ConstructionToken {
        explicit ConstructionToken() = default;
    };

public:
    static std::shared_ptr<KZMediaPlayerController> init();
    // Takes the default notification center, scaling mode 3, then sets the asset (none allowed).
    static std::shared_ptr<KZMediaPlayerController> initWithAsset(const KZAssetPtr& asset);
    explicit KZMediaPlayerController(ConstructionToken);
    ~KZMediaPlayerController() override;

    // Code -10000 of the player controller's domain, with the URL under the URL-error key.
    static NSErrorPtr unknownContentErrorForURL(const NSURL& url);

    // The asset of the active engine's content access; none without an active engine.
    KZAssetPtr asset() const;
    void setAsset(const KZAssetPtr& asset);
    // An asset activates the engine of its pipeline; an asset of another engine than the active one
    // first retires the active engine (stopped unless it can detach, its content access cleared,
    // disposed and released). An asset of no known pipeline, or of one whose engine is not registered,
    // fails with the unknown-content error; the active engine stays active with its previous asset, its
    // volume reporting switched off. No asset tears every engine down.
    // Answers whether it succeeded.
    bool setAsset(const KZAssetPtr& asset, NSErrorPtr* error);

    void prepareToPlay();
    void play();
    void pause();
    void stop();
    void beginSeekingForward();
    void beginSeekingBackward();
    void endSeeking();

    bool isPreparedToPlay() const;
    KZMediaLoadState loadState() const;
    KZMediaPlaybackState playbackState() const;
    double duration() const;
    double bufferedDuration() const;
    // The active engine's value (0.0 without one); the stored value is handed to each engine.
    double initialPlaybackTime() const;
    void setInitialPlaybackTime(double initialPlaybackTime);
    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double currentPlaybackTime);
    std::vector<CMTimeRange> seekableTimeRanges() const;
    float volume() const;
    void setVolume(float volume);
    std::vector<std::string> availablePlaybackQualities() const;
    std::string currentPlaybackQuality() const;
    void setCurrentPlaybackQuality(const std::string& quality);
    CGSize naturalSize() const;
    KZMediaScalingMode scalingMode() const { return scalingMode_; }
    void setScalingMode(KZMediaScalingMode scalingMode);
    KZMediaTypes mediaTypes() const;
    KZMediaSourceType mediaSourceType() const;
    bool allowsAirPlay() const { return allowsAirPlay_; }
    void setAllowsAirPlay(bool allowsAirPlay);
    bool isAirPlayVideoActive() const;
    bool canSeek() const;
    bool canPlayAfterScrubbing() const;
    bool canDetach() const;
    bool attachAsLoad() const;
    void setAttachAsLoad(bool attachAsLoad);
    bool forceLoad() const;
    void setForceLoad(bool forceLoad);
    UIViewPtr view() const;
    bool canGenerateThumbnails() const;
    bool canHideUI() const;
    KZPlaybackPipeline activePlaybackPipeline() const;
    // Without an active engine the handler is never called.
    void requestThumbnailImageWithSize(const CGSize& maximumSize, double time, int timeOption,
                                       KZMediaPlayerThumbnailHandler completionHandler);
    void cancelAllThumbnailImageRequests();

    // Called by the engines with themselves as the sender; a sender that is not the active engine
    // posts nothing.
    void postPrepareToPlayProgressNotificationWithProgress(float progress, const KZMediaPlayer* player);
    void postLoadStateDidChangeNotificationFromPlayer(const KZMediaPlayer* player);
    void postPlaybackStateDidChangeNotificationFromPlayer(const KZMediaPlayer* player);
    // Lets the device sleep again whoever the sender is; reason 0 without an error, 1 with it.
    void postPlaybackDidFinishNotificationWithError(const NSErrorPtr& error, const KZMediaPlayer* player);
    void postMediaSourceTypeAvailableNotificationFromPlayer(const KZMediaPlayer* player);
    void postMediaTypesAvailableNotificationFromPlayer(const KZMediaPlayer* player);
    void postMediaDurationAvailableNotificationFromPlayer(const KZMediaPlayer* player);
    void postNaturalMovieSizeAvailableNotificationFromPlayer(const KZMediaPlayer* player);
    void postCurrentPlaybackTimeDidChangeNotificationFromPlayer(const KZMediaPlayer* player);

private:
    void activateEngine(KZMediaPlayerEngineSlot slot);
    // Stops (unless it can detach), clears and disposes the active engine.
    void retireActiveEngine();
    void tearDown();
    bool isActive(const KZMediaPlayer* player) const { return player && player == activePlayer_.get(); }
    void post(const char* name, const KZMediaPlayer* player, ValueDictionary userInfo = {});

    NSNotificationCenter& notificationCenter_;
    std::array<KZMediaPlayerPtr, KZMediaPlayerEngineSlotCount> engines_;
    KZMediaPlayerPtr activePlayer_;
    double initialPlaybackTime_ = 0.0;
    KZMediaScalingMode scalingMode_ = KZMediaScalingModeFill;
    bool allowsAirPlay_ = false;
};

using KZMediaPlayerControllerPtr = std::shared_ptr<KZMediaPlayerController>;

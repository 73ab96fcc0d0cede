#pragma once

#include <memory>

#include "app/MediaPlayer/KZMediaPlayer.h"
#include "app/MediaPlayer/KZVideoView.h"
#include "app/MediaPlayer/KZVortaneClientKit.h"

// The engine of pipeline 5: plays the asset through the framework's player and makes its thumbnails
// with the framework's generator. It keeps the engine states itself and drives the framework with a few
// commands; the framework answers through the preroll completion and five notifications of its own
// player, each passed to the main queue before it touches the engine. Main thread only.
class KZVortaneMediaPlayer : public KZMediaPlayer {
public:
    explicit KZVortaneMediaPlayer(std::weak_ptr<KZMediaPlayerController> controller);
    ~KZVortaneMediaPlayer() override;

    // Makes this class the engine of the framework slot once the framework is installed; before, the
    // slot stays empty and the controller refuses the framework's pipeline.
    static void registerEngine();

    void setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> assetContentAccess) override;
    void prepareToPlay() override;
    void play() override;
    void pause() override;
    void stop() override;
    void beginSeekingForward() override;
    void beginSeekingBackward() override;
    void endSeeking() override;

    bool isPreparedToPlay() const override { return prepared_; }
    KZMediaLoadState loadState() const override { return loadState_; }
    KZMediaPlaybackState playbackState() const override { return playbackState_; }
    double duration() const override { return vortanePlayer_->duration(); }
    double currentPlaybackTime() const override { return vortanePlayer_->currentTime(); }
    // Ignored while stopped.
    void setCurrentPlaybackTime(double seconds) override;
    double initialPlaybackTime() const override { return initialPlaybackTime_; }
    void setInitialPlaybackTime(double seconds) override { initialPlaybackTime_ = seconds; }
    CGSize naturalSize() const override { return vortanePlayer_->naturalSize(); }
    // The framework's video and audio bits in the engines' own bits.
    KZMediaTypes mediaTypes() const override;
    KZMediaSourceType mediaSourceType() const override { return vortanePlayer_->sourceType(); }
    KZMediaScalingMode scalingMode() const override { return scalingMode_; }
    // 1 and 2 pass unchanged, any other mode as 3.
    void setScalingMode(KZMediaScalingMode mode) override;
    UIViewPtr view() const override { return view_; }
    bool canSeek() const override { return true; }
    bool canGenerateThumbnails() const override { return true; }
    // Without a content access the request is answered at once with no picture, as the base does.
    void requestThumbnailImageWithSize(const CGSize& maximumSize, double time, int timeOption,
                                       KZMediaPlayerThumbnailHandler completionHandler) override;
    void cancelAllThumbnailImageRequests() override;

    // For tests: the framework player and the thumbnail generator of the current asset.
    const std::shared_ptr<vortane::Player>& vortanePlayer() const { return vortanePlayer_; }
    const std::shared_ptr<vortane::ImageGenerator>& assetImageGenerator() const { return assetImageGenerator_; }

private:
    std::weak_ptr<KZVortaneMediaPlayer> weakSelf();
    void observeVortanePlayer();
    // Runs the block on the main queue while the engine lives.
    void onMainQueue(void (KZVortaneMediaPlayer::*work)());
    void prepareToPlayWithTargetPlaybackState(KZMediaPlaybackState target);
    void finishPrepareToPlay();
    void setLoadState(KZMediaLoadState state);
    void setPlaybackState(KZMediaPlaybackState state);
    void beginSeeking(KZMediaPlaybackState seekingState, KZMediaPlaybackState oppositeState);
    void seekToInitialPlaybackTime();
    void movieDurationAvailable();
    void movieNaturalSizeAvailable();
    void movieLoadStatusDidChange();
    void postMoviePlaybackDidFinish();
    void postMoviePlaybackDidFail();

    std::shared_ptr<vortane::Player> vortanePlayer_;
    KZVideoViewPtr view_;
    std::shared_ptr<vortane::ImageGenerator> assetImageGenerator_;
    KZMediaLoadState loadState_ = KZMediaLoadStateUnknown;
    KZMediaPlaybackState playbackState_ = KZMediaPlaybackStateStopped;
    KZMediaPlaybackState prepareToPlayTargetPlaybackState_ = -1;
    KZMediaPlaybackState playbackStatePriorToSeeking_ = KZMediaPlaybackStateStopped;
    float playbackRate_ = 1.0f;
    float playbackRatePriorToSeeking_ = 0;
    KZMediaScalingMode scalingMode_ = KZMediaScalingModeAspectFit;
    double initialPlaybackTime_ = -1.0;
    bool prepared_ = false;
};

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/MediaPlayer/KZAVImageGenerator.h"
#include "app/MediaPlayer/KZMediaPlayer.h"
#include "app/MediaPlayer/KZPlaybackPreparator.h"
#include "app/MediaPlayer/KZVideoView.h"
#include "platform/avfoundation/av_asset.h"
#include "platform/avfoundation/av_mutable_composition.h"
#include "platform/avfoundation/av_player_item.h"
#include "platform/avfoundation/av_player_layer.h"
#include "platform/avfoundation/av_queue_player.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"

// The phone platform's POSIX codes the engine reports (the host's own values differ).
inline constexpr long KZPOSIXErrorInvalidArgument = 22;
inline constexpr long KZPOSIXErrorOutOfMemory = 12;
inline constexpr long KZPOSIXErrorPreparationCanceled = 89;

// The engine of the platform player: plays the asset's own URL (pipeline 1), a composition of the
// files the playback preparator makes from an AVI (pipeline 2), or the HLS proxy's stream
// (pipeline 3), and turns the player's events into the controller's notifications. Main thread only;
// the player's events pass to the main queue first.
class KZAVMediaPlayer : public KZMediaPlayer {
public:
    explicit KZAVMediaPlayer(std::weak_ptr<KZMediaPlayerController> controller);
    ~KZAVMediaPlayer() override;

    // Makes this class the engine of the platform player's slot.
    static void registerEngine();
    // "Stopped", "Playing", "Paused", "Interrupted", "SeekingForward", "SeekingBackward"; "Unknown".
    static std::string playbackStateString(KZMediaPlaybackState state);

    void setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> assetContentAccess) override;
    void prepareToPlay() override { prepareToPlayWithTargetPlaybackState(KZMediaPlaybackStateStopped); }
    void prepareToPlayWithTargetPlaybackState(KZMediaPlaybackState target);
    void play() override;
    void pause() override;
    void stop() override;
    void beginSeekingForward() override { beginSeeking(KZMediaPlaybackStateSeekingForward); }
    void beginSeekingBackward() override { beginSeeking(KZMediaPlaybackStateSeekingBackward); }
    void endSeeking() override;

    bool isPreparedToPlay() const override { return prepared_; }
    KZMediaLoadState loadState() const override { return loadState_; }
    KZMediaPlaybackState playbackState() const override { return playbackState_; }
    double duration() const override;
    double bufferedDuration() const override;
    double currentPlaybackTime() const override;
    void setCurrentPlaybackTime(double time) override;
    std::vector<CMTimeRange> seekableTimeRanges() const override;
    double initialPlaybackTime() const override { return initialPlaybackTime_; }
    void setInitialPlaybackTime(double time) override { initialPlaybackTime_ = time; }
    CGSize naturalSize() const override;
    KZMediaTypes mediaTypes() const override;
    KZMediaSourceType mediaSourceType() const override;
    KZMediaScalingMode scalingMode() const override { return 1; }
    void setScalingMode(KZMediaScalingMode mode) override;
    bool allowsAirPlay() const override { return avPlayer_->allowsAirPlayVideo(); }
    void setAllowsAirPlay(bool allows) override { avPlayer_->setAllowsAirPlayVideo(allows); }
    bool isAirPlayVideoActive() const override { return avPlayer_->isExternalPlaybackActive(); }
    bool canSeek() const override { return true; }
    UIViewPtr view() const override { return view_; }
    bool canGenerateThumbnails() const override;
    // Pictures come from an image generator on the visual asset, made on the first request; its handler
    // runs on the generator's threads.
    void requestThumbnailImageWithSize(const CGSize& maximumSize, double time, int timeOption,
                                       KZMediaPlayerThumbnailHandler completionHandler) override;
    void cancelAllThumbnailImageRequests() override;

    // For tests and the screens: the platform player and its layer.
    const AVQueuePlayerPtr& avPlayer() const { return avPlayer_; }
    const AVPlayerLayerPtr& avLayer() const { return avLayer_; }
    const std::optional<NSURL>& contentURL() const { return contentURL_; }
    const std::optional<NSURL>& visualAssetURL() const { return visualAssetURL_; }
    const NSErrorPtr& lastError() const { return lastError_; }

private:
    void setLoadState(KZMediaLoadState state);
    void setPlaybackState(KZMediaPlaybackState state);
    void beginSeeking(KZMediaPlaybackState seekingState);
    void seekToInitialPlaybackTime();
    void playbackPreparatorProgressDidChange(const NSNotification& notification);
    void playbackPreparatorDidFinish(const NSNotification& notification);
    void endPreparation();
    // Every video track of the prepared video file and every audio track of the prepared audio file,
    // each from 0; none with the error of a refused insertion, or when there is no track at all.
    static AVMutableCompositionPtr compositionOfPreparedFiles(const KZPlaybackPreparator& preparator, NSErrorPtr* error);
    void prepareToPlayAsset(const AVAssetPtr& asset);
    void subscribeToNotificationsForPlayerItem(const AVPlayerItemPtr& item);
    void unsubscribeNotificationsForPlayerItem(const AVPlayerItemPtr& item);
    void playerItemStatusDidChange(const std::weak_ptr<AVPlayerItem>& item);
    void finishPrepareToPlay();
    void postMoviePlaybackDidFinish();
    void postMoviePlaybackDidFailWithError(const NSErrorPtr& error);
    void stopVideoProxying();
    std::weak_ptr<KZAVMediaPlayer> weakSelf();

    NSNotificationCenter& notificationCenter_;
    bool subscribedToNotifications_ = false;
    AVQueuePlayerPtr avPlayer_;
    AVPlayerLayerPtr avLayer_;
    KZVideoViewPtr view_;
    AVAssetPtr avAsset_;
    std::optional<NSURL> visualAssetURL_;
    // The file a prepared shadow movie (the visual asset in pipeline 2) refers to; empty otherwise.
    std::string visualDataReferencePath_;
    std::optional<NSURL> contentURL_;
    KZMediaLoadState loadState_ = KZMediaLoadStateUnknown;
    KZMediaPlaybackState playbackState_ = KZMediaPlaybackStateStopped;
    KZMediaPlaybackState prepareToPlayTargetPlaybackState_ = -1;
    KZMediaPlaybackState playbackStatePriorToSeeking_ = KZMediaPlaybackStateStopped;
    double initialPlaybackTime_ = -1.0;
    float playbackRate_ = 1.0f;
    float playbackRatePriorToSeeking_ = 0.0f;
    std::shared_ptr<KZPlaybackPreparator> aviConverter_;
    std::shared_ptr<KZAVImageGenerator> imageGenerator_;
    NSErrorPtr lastError_;
    bool prepared_ = false;
    bool isProxied_ = false;
};

#pragma once

#include <memory>

#include "app/MediaPlayer/KZFMDemuxer.h"
#include "app/MediaPlayer/KZFMImageGenerator.h"
#include "app/MediaPlayer/KZFMPlayerLayer.h"
#include "app/MediaPlayer/KZMediaPlayer.h"
#include "app/MediaPlayer/KZVideoView.h"
#include "platform/graphics/display_link.h"

// The engine of pipeline 4: plays the asset's URL on the app's own demuxer and decoder threads over
// FFmpeg and shows the picture in a GLES2 layer hosted by the engines' video view. Main thread only; the
// demuxer's reports pass to the main queue first, in the order they came.
class KZFFmpegMediaPlayer : public KZMediaPlayer, public KZFMDemuxerDelegate {
public:
    explicit KZFFmpegMediaPlayer(std::weak_ptr<KZMediaPlayerController> controller);
    ~KZFFmpegMediaPlayer() override;

    // Makes this class the engine of the FFmpeg slot.
    static void registerEngine();

    void setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> assetContentAccess) override;
    void prepareToPlay() override;
    void play() override;
    void pause() override;
    // Ends any demuxer there is; the end posts the playback state only.
    void stop() override;

    bool isPreparedToPlay() const override;
    KZMediaLoadState loadState() const override { return loadState_; }
    KZMediaPlaybackState playbackState() const override { return playbackState_; }
    double duration() const override { return duration_; }
    CGSize naturalSize() const override { return naturalSize_; }
    double initialPlaybackTime() const override { return initialPlaybackTime_; }
    void setInitialPlaybackTime(double seconds) override { initialPlaybackTime_ = seconds; }
    // Never negative; 0 while stopped.
    double currentPlaybackTime() const override;
    void setCurrentPlaybackTime(double seconds) override;
    KZMediaSourceType mediaSourceType() const override { return KZMediaSourceTypeFile; }
    KZMediaTypes mediaTypes() const override { return mediaTypes_; }
    // Sets the layer's gravity; the mode read back stays 3.
    void setScalingMode(KZMediaScalingMode mode) override;
    KZMediaScalingMode scalingMode() const override { return scalingMode_; }
    UIViewPtr view() const override { return view_; }
    bool canSeek() const override { return true; }
    bool canGenerateThumbnails() const override { return true; }
    void requestThumbnailImageWithSize(const CGSize& maximumSize, double time, int timeOption,
                                       KZMediaPlayerThumbnailHandler completionHandler) override;
    void cancelAllThumbnailImageRequests() override;

    void demuxerDidFinishPrepareToPlay(const std::shared_ptr<KZFMDemuxer>& demuxer) override;
    void demuxerDidFinishPlayback(const std::shared_ptr<KZFMDemuxer>& demuxer) override;

    // For tests: the layer, the running demuxer, the thumbnail generator, and the clock of the display links
    // made from now on.
    const KZFMPlayerLayerPtr& layer() const { return layer_; }
    const std::shared_ptr<KZFMDemuxer>& demuxer() const { return demuxer_; }
    const std::shared_ptr<KZFMImageGenerator>& assetImageGenerator() const { return assetImageGenerator_; }
    void setDisplayLinkClock(std::shared_ptr<CADisplayLinkClock> clock) { displayLinkClock_ = std::move(clock); }

private:
    std::weak_ptr<KZFFmpegMediaPlayer> weakSelf();
    void postPlaybackStateChange();

    KZFMPlayerLayerPtr layer_;
    KZVideoViewPtr view_;
    std::shared_ptr<KZFMDemuxer> demuxer_;
    // The demuxer ended by stop (or a new content access): its end is not a finish of playback.
    std::shared_ptr<KZFMDemuxer> stoppedDemuxer_;
    std::shared_ptr<KZFMImageGenerator> assetImageGenerator_;
    std::shared_ptr<CADisplayLinkClock> displayLinkClock_;
    KZMediaPlaybackState playbackState_ = KZMediaPlaybackStateStopped;
    KZMediaLoadState loadState_ = KZMediaLoadStateUnknown;
    KZMediaScalingMode scalingMode_ = KZMediaScalingModeFill;
    KZMediaTypes mediaTypes_ = 0;
    double initialPlaybackTime_ = -1.0;
    double duration_ = 0;
    CGSize naturalSize_{};
};

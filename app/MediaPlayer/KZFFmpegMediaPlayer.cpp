/*
 * Plays an asset's URL through a demuxer made on the first prepareToPlay or play, and drops that
 * demuxer when its playback ends or new content arrives. Commands go down to the demuxer from the
 * main thread; its two reports come back through the delegate methods, which hop to the main queue
 * before they touch a field or post a notification. Reports are matched by demuxer identity:
 * demuxer_ is the current one and stoppedDemuxer_ the one ended on request, so a late report can't
 * disturb newer content. Thumbnails take a separate path through an image generator that needs no
 * demuxer.
 */
#include "app/MediaPlayer/KZFFmpegMediaPlayer.h"

#include <algorithm>

#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZFMDisplayLink.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "platform/dispatch/queue.h"
#include "platform/uikit/ui_image.h"

extern "C" {
#include <libavutil/error.h>
}

KZFFmpegMediaPlayer::KZFFmpegMediaPlayer(std::weak_ptr<KZMediaPlayerController> controller)
    : KZMediaPlayer(std::move(controller)),
      layer_(std::make_shared<KZFMPlayerLayer>()),
      view_(std::make_shared<KZVideoView>()) {
    KZFFmpegUtils::initLibFFmpeg();
    // A null action for a key turns off its implicit animation, so new bounds, positions and
    // contents show at once instead of gliding in.
    layer_->setActions({{kCAOnOrderIn, nullptr},
                        {kCAOnOrderOut, nullptr},
                        {"contents", nullptr},
                        {"bounds", nullptr},
                        {"position", nullptr},
                        {"transform", nullptr},
                        {"anchorPoint", nullptr}});
    layer_->setContentsGravity(kCAGravityResize);
    view_->setContentLayer(layer_);
}

// The demuxer is stopped directly and without a mark in stoppedDemuxer_: the weak pointer to this
// object has expired by now, so no end report can be handled here any more.
KZFFmpegMediaPlayer::~KZFFmpegMediaPlayer() {
    cancelAllThumbnailImageRequests();
    if (demuxer_) demuxer_->stop();
}

void KZFFmpegMediaPlayer::registerEngine() {
    KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::FFmpeg, [](const std::shared_ptr<KZMediaPlayerController>& c) {
        return std::make_shared<KZFFmpegMediaPlayer>(c);
    });
}

std::weak_ptr<KZFFmpegMediaPlayer> KZFFmpegMediaPlayer::weakSelf() {
    // weak_from_this() has the type of a base class, hence the cast. The result is empty when no
    // shared_ptr owns the engine, as in the constructor and the destructor.
    return std::static_pointer_cast<KZFFmpegMediaPlayer>(weak_from_this().lock());
}

void KZFFmpegMediaPlayer::postPlaybackStateChange() {
    if (auto controller = playerController()) controller->postPlaybackStateDidChangeNotificationFromPlayer(this);
}

void KZFFmpegMediaPlayer::setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> assetContentAccess) {
    // Setting the access already in use leaves a running playback alone.
    if (assetContentAccess == this->assetContentAccess()) return;
    cancelAllThumbnailImageRequests();
    assetImageGenerator_.reset();
    // The demuxer of the old content ends, whether or not it ever played, and the engine is idle at once.
    if (demuxer_) {
        // Must come before the reset: stop() needs demuxer_ to mark it, and the mark keeps its
        // late end report from counting as a finish.
        stop();
        demuxer_.reset();
        duration_ = 0;
        mediaTypes_ = 0;
        naturalSize_ = CGSize{};
        loadState_ = KZMediaLoadStateUnknown;
        // A demuxer that was prepared but never played leaves the state at stopped, so there is no
        // change to post.
        if (playbackState_ != KZMediaPlaybackStateStopped) {
            playbackState_ = KZMediaPlaybackStateStopped;
            postPlaybackStateChange();
        }
    }
    KZMediaPlayer::setAssetContentAccess(std::move(assetContentAccess));
}

void KZFFmpegMediaPlayer::prepareToPlay() {
    const auto& access = assetContentAccess();
    // One demuxer at a time: a second call while one exists does nothing, even before it has
    // finished preparing.
    if (playbackState_ != KZMediaPlaybackStateStopped || demuxer_ || !access || !access->asset()) return;
    demuxer_ = std::make_shared<KZFMDemuxer>(access->asset()->URL());
    demuxer_->setDelegate(weakSelf());
    demuxer_->setInitialPlaybackTime(initialPlaybackTime_);
    demuxer_->setLayer(layer_);
    // The clock is captured by value, so the maker doesn't depend on the engine's lifetime and a
    // clock set later reaches only the next demuxer.
    demuxer_->setDisplayLinkMaker([clock = displayLinkClock_](const std::shared_ptr<KZFMDecoder>& videoDecoder) {
        return KZFMDisplayLink::make(videoDecoder, clock);
    });
    demuxer_->prepareToPlay();
}

void KZFFmpegMediaPlayer::play() {
    if (!assetContentAccess()) return;
    if (!demuxer_) {
        prepareToPlay();
        // Goes one level deep at most, since the inner call finds demuxer_ set. If prepareToPlay
        // made none, nothing is posted.
        if (demuxer_) play();
        return;
    }
    const unsigned state = demuxer_->state();
    // Play is accepted before preparation has finished. A demuxer already playing and not paused
    // falls to the last branch, so a second play posts nothing.
    if (state == KZFMDemuxerStatePrepareRequested || state == KZFMDemuxerStatePrepared) {
        demuxer_->play();
    } else if (state == KZFMDemuxerStatePlaying && demuxer_->isPaused()) {
        demuxer_->setPaused(false);
    } else {
        return;
    }
    playbackState_ = KZMediaPlaybackStatePlaying;
    postPlaybackStateChange();
}

void KZFFmpegMediaPlayer::pause() {
    if (playbackState_ != KZMediaPlaybackStatePlaying || !demuxer_) return;
    demuxer_->setPaused(true);
    playbackState_ = KZMediaPlaybackStatePaused;
    postPlaybackStateChange();
}

void KZFFmpegMediaPlayer::stop() {
    // Only asks for the end. playbackState_ and demuxer_ keep their values until
    // demuxerDidFinishPlayback has run on the main queue, so a repeated stop in between has to be
    // caught here.
    if (!demuxer_ || stoppedDemuxer_ == demuxer_) return;
    stoppedDemuxer_ = demuxer_;
    demuxer_->stop();
}

bool KZFFmpegMediaPlayer::isPreparedToPlay() const {
    if (!demuxer_) return false;
    // Read once, so that both comparisons see the same value while the demuxer's threads move on.
    const unsigned state = demuxer_->state();
    return state == KZFMDemuxerStatePrepared || state == KZFMDemuxerStatePlaying;
}

double KZFFmpegMediaPlayer::currentPlaybackTime() const {
    if (playbackState_ == KZMediaPlaybackStateStopped || !demuxer_) return 0;
    const auto clock = demuxer_->masterClock();
    return clock ? std::max(0.0, clock->currentTime().time) : 0.0;
}

void KZFFmpegMediaPlayer::setCurrentPlaybackTime(double seconds) {
    // A demuxer that is prepared but not yet played still counts as stopped here, so a seek is
    // ignored then.
    if (playbackState_ != KZMediaPlaybackStateStopped && demuxer_) demuxer_->seekToTime(seconds);
}

void KZFFmpegMediaPlayer::setScalingMode(KZMediaScalingMode mode) {
    layer_->setContentsGravity(mode == KZMediaScalingModeAspectFill ? kCAGravityResizeAspectFill
                               : mode == KZMediaScalingModeAspectFit ? kCAGravityResizeAspect
                                                                     : kCAGravityResize);
}

void KZFFmpegMediaPlayer::requestThumbnailImageWithSize(const CGSize& maximumSize, double time, int timeOption,
                                                        KZMediaPlayerThumbnailHandler completionHandler) {
    const auto& access = assetContentAccess();
    // Nothing to make a picture of: no answer.
    if (!access || !access->asset()) return;
    // The generator is kept for later requests until the content changes; its tolerances and size
    // are therefore set anew for each one.
    if (!assetImageGenerator_) assetImageGenerator_ = KZFMImageGenerator::create(access->asset()->URL());
    const double tolerance = timeOption == KZMediaThumbnailTimeOptionExact ? 0.0 : KZImageGeneratorUnlimitedTolerance;
    assetImageGenerator_->setRequestedTimeToleranceBefore(tolerance);
    assetImageGenerator_->setRequestedTimeToleranceAfter(tolerance);
    assetImageGenerator_->setMaximumSize(maximumSize);
    assetImageGenerator_->generateCGImageAsynchronouslyForTime(
        time, [completionHandler = std::move(completionHandler)](double requestedTime, const CGImageRef& image,
                                                                  double actualTime, const NSErrorPtr& error) {
            if (completionHandler)
                completionHandler(requestedTime, image ? UIImage::imageWithCGImage(image) : nullptr, actualTime, error);
        });
}

void KZFFmpegMediaPlayer::cancelAllThumbnailImageRequests() {
    if (assetImageGenerator_) assetImageGenerator_->cancelAllCGImageGeneration();
}

void KZFFmpegMediaPlayer::demuxerDidFinishPrepareToPlay(const std::shared_ptr<KZFMDemuxer>& demuxer) {
    // The strong reference taken here keeps the engine alive until the queued block has run.
    auto self = weakSelf().lock();
    if (!self) return;
    DispatchQueue::main()->async([self, demuxer] {
        // While the block waited, the demuxer may have ended or given way to new content.
        if (self->demuxer_ != demuxer) return;
        // All values are stored before the first post, so an observer of any of these
        // notifications can read every one of them.
        self->loadState_ = KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK;
        self->duration_ = demuxer->duration();
        self->naturalSize_ = demuxer->naturalSize();
        self->mediaTypes_ = demuxer->mediaTypes();
        if (auto controller = self->playerController()) {
            controller->postLoadStateDidChangeNotificationFromPlayer(self.get());
            controller->postMediaSourceTypeAvailableNotificationFromPlayer(self.get());
            controller->postMediaTypesAvailableNotificationFromPlayer(self.get());
            controller->postMediaDurationAvailableNotificationFromPlayer(self.get());
            controller->postNaturalMovieSizeAvailableNotificationFromPlayer(self.get());
        }
    });
}

void KZFFmpegMediaPlayer::demuxerDidFinishPlayback(const std::shared_ptr<KZFMDemuxer>& demuxer) {
    const int code = demuxer->errorCode();
    // Reaching the end of the file is a normal finish and carries no error.
    NSErrorPtr error = code == 0 || code == AVERROR_EOF ? nullptr : KZNSErrorFromAVError(code);
    auto self = weakSelf().lock();
    if (!self) return;
    DispatchQueue::main()->async([self, demuxer, error] {
        // Read before the mark is cleared, as the choice at the end depends on it. If a second
        // demuxer has been stopped meanwhile, the mark belongs to that one and stays.
        const bool stopped = self->stoppedDemuxer_ == demuxer;
        if (stopped) self->stoppedDemuxer_.reset();
        // The end of a demuxer left behind by a new content access changes nothing of the current one.
        if (self->demuxer_ != demuxer) return;
        // The engine is fully idle before anything is posted, so an observer that calls play gets
        // a fresh demuxer.
        self->demuxer_.reset();
        self->duration_ = 0;
        self->mediaTypes_ = 0;
        self->naturalSize_ = CGSize{};
        self->playbackState_ = KZMediaPlaybackStateStopped;
        self->loadState_ = KZMediaLoadStateUnknown;
        auto controller = self->playerController();
        if (!controller) return;
        controller->postPlaybackStateDidChangeNotificationFromPlayer(self.get());
        // A stop ends playback without a finish, as with the other engines.
        if (!stopped) controller->postPlaybackDidFinishNotificationWithError(error, self.get());
    });
}

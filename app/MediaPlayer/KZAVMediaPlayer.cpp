/*
 * Plays one asset through an AVQueuePlayer and reports its progress to the controller. Setting the
 * content access settles the URL to play, direct or proxied; preparation then loads the asset's
 * tracks, for the composition pipeline after a preparator has produced separate video and audio
 * files. The player item's status leads to finishPrepareToPlay, which announces the media or its
 * failure and enters the state that was asked for. Asset-loading and player-item callbacks hold
 * the engine weakly and hop to the main queue before touching its state. Thumbnails come from a
 * separate image generator made on first use.
 */
#include "app/MediaPlayer/KZAVMediaPlayer.h"

#include <algorithm>
#include <cmath>

#include "app/MediaPlayer/KZAsset.h"
#include "app/HLSProxy/KZHLSProxyServer.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "platform/avfoundation/av_error.h"
#include "platform/dispatch/queue.h"
#include "platform/uikit/ui_image.h"

namespace {

// Passed when the status observer is added and again when it is removed, so both must use this
// same string; the observer ignores calls with another context.
constexpr const char* kPlayerStatusContext = "c.player.status";

NSErrorPtr avPlayerPosixError(long code) { return NSError::errorWithDomain(NSPOSIXErrorDomain, code); }

// The rectangle of a size turned by a transform, with sides made positive.
CGRect rectangleOf(const CGSize& size, const CGAffineTransform& transform) {
    // A quarter turn can give a negative side: 160 by 120 may come out as -120 by 160, which is
    // read as 120 by 160.
    const CGSize turned = CGSizeApplyAffineTransform(size, transform);
    return CGRectMake(0, 0, std::abs(turned.width), std::abs(turned.height));
}

}  // namespace

// The layer is built from avPlayer_, and members are initialised in the order the class declares
// them, so avPlayer_ must stay declared before avLayer_.
KZAVMediaPlayer::KZAVMediaPlayer(std::weak_ptr<KZMediaPlayerController> controller)
    : KZMediaPlayer(std::move(controller)),
      notificationCenter_(NSNotificationCenter::defaultCenter()),
      avPlayer_(std::make_shared<AVQueuePlayer>()),
      avLayer_(AVPlayerLayer::playerLayerWithPlayer(avPlayer_)),
      view_(std::make_shared<KZVideoView>()) {
    // A null action switches off the layer's implicit animation for that key, so a resize or move
    // of the video takes effect at once instead of gliding.
    avLayer_->setActions({{kCAOnOrderIn, nullptr},
                          {kCAOnOrderOut, nullptr},
                          {"bounds", nullptr},
                          {"position", nullptr},
                          {"transform", nullptr},
                          {"anchorPoint", nullptr}});
    // Stretches the picture to the layer without keeping its proportions until setScalingMode
    // chooses otherwise.
    avLayer_->setVideoGravity(AVLayerVideoGravityResize);
    // The item stays after its end, so its duration, size and last picture remain readable.
    avPlayer_->setActionAtItemEnd(AVPlayerActionAtItemEndPause);
    view_->setContentLayer(avLayer_);
}

// No owner is left while this runs, so nothing called from here may use weakSelf():
// shared_from_this would throw.
KZAVMediaPlayer::~KZAVMediaPlayer() {
    stopVideoProxying();
    cancelAllThumbnailImageRequests();
    stop();
    // stop() returns early in the stopped state, for example when an item was prepared but never
    // played, so the item's observers are removed here as well. If stop() has already done it, the
    // subscription flag makes this call do nothing.
    unsubscribeNotificationsForPlayerItem(avPlayer_->currentItem());
    if (aviConverter_) aviConverter_->cancel();
    notificationCenter_.removeObserver(this);
    avPlayer_->replaceCurrentItemWithPlayerItem(nullptr);
}

// Stores a factory for the AVPlayer slot; each call of it makes a new engine held by a shared
// pointer, which weakSelf() relies on.
void KZAVMediaPlayer::registerEngine() {
    KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::AVPlayer, [](const std::shared_ptr<KZMediaPlayerController>& c) {
        return std::make_shared<KZAVMediaPlayer>(c);
    });
}

// The names are indexed by the state's number, so their order must match the states' values from 0
// to 5. A value outside that range, such as the -1 used for no target, reads as Unknown.
std::string KZAVMediaPlayer::playbackStateString(KZMediaPlaybackState state) {
    static const char* const names[] = {"Stopped", "Playing", "Paused", "Interrupted", "SeekingForward", "SeekingBackward"};
    return state >= 0 && state < 6 ? names[state] : "Unknown";
}

// Gives callbacks a reference that does not keep the engine alive. It works only while a shared
// pointer owns the engine, so neither the constructor nor the destructor may call it.
std::weak_ptr<KZAVMediaPlayer> KZAVMediaPlayer::weakSelf() {
    return std::static_pointer_cast<KZAVMediaPlayer>(shared_from_this());
}

void KZAVMediaPlayer::setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> access) {
    // Setting the same access again must not restart a running proxy or drop the thumbnail
    // generator.
    if (access == assetContentAccess()) return;
    // Has to come before the members change, since it reads the old access and the old content URL
    // to name the proxy to stop.
    stopVideoProxying();
    const auto& asset = access ? access->asset() : nullptr;
    if (access && asset && access->playbackPipeline() == KZPlaybackPipelineHLSProxy) {
        std::optional<NSURL> proxyURL;
        NSErrorPtr error;
        const bool started = KZHLSProxyServer::startProxyingTargetURL(asset->URL(), access->segmenter(), &proxyURL, &error);
        contentURL_ = started ? proxyURL : std::nullopt;
        isProxied_ = contentURL_.has_value();
        // Without a proxy URL nothing could play: the proxy's reason is the preparation error.
        if (!contentURL_) lastError_ = error ? error : avPlayerPosixError(KZPOSIXErrorInvalidArgument);
    } else {
        contentURL_ = asset ? std::optional<NSURL>(asset->URL()) : std::nullopt;
        isProxied_ = false;
    }
    // Thumbnails use the playing URL until a preparation puts its own video in its place.
    visualAssetURL_ = contentURL_;
    visualDataReferencePath_.clear();
    KZMediaPlayer::setAssetContentAccess(std::move(access));
    // Requests for the old asset are cancelled first; dropping the generator then makes the next
    // thumbnail request build one for the new URL.
    cancelAllThumbnailImageRequests();
    imageGenerator_.reset();
}

// Posts on a real change only, and stores the new state first, so a listener that asks the engine
// reads the new value.
void KZAVMediaPlayer::setLoadState(KZMediaLoadState state) {
    if (state == loadState_) return;
    loadState_ = state;
    if (auto controller = playerController()) controller->postLoadStateDidChangeNotificationFromPlayer(this);
}

void KZAVMediaPlayer::setPlaybackState(KZMediaPlaybackState state) {
    if (state == playbackState_) return;
    playbackState_ = state;
    if (auto controller = playerController()) controller->postPlaybackStateDidChangeNotificationFromPlayer(this);
}

// Begins preparation from the stopped state and remembers the target, which finishPrepareToPlay
// enters later. There are three ways on: a failed proxy ends at once with its error, the
// composition pipeline waits for a preparator, and other assets are loaded directly. With neither
// a URL nor an error nothing happens.
void KZAVMediaPlayer::prepareToPlayWithTargetPlaybackState(KZMediaPlaybackState target) {
    if (playbackState_ != KZMediaPlaybackStateStopped) return;
    if (!contentURL_) {
        // A proxy that gave no URL left its error: preparation ends with it, so that play reports it.
        if (lastError_ && !prepared_) {
            prepareToPlayTargetPlaybackState_ = target;
            finishPrepareToPlay();
        }
        return;
    }
    prepareToPlayTargetPlaybackState_ = target;
    if (activePlaybackPipeline() == KZPlaybackPipelineAVComposition) {
        auto self = weakSelf();
        // Both observers are added before the preparator starts, so a notification it posts early
        // is not missed.
        notificationCenter_.addObserver(this, KZPlaybackPreparatorDidFinishNotification, Value(),
                                        [self](const NSNotification& n) {
                                            if (auto engine = self.lock()) engine->playbackPreparatorDidFinish(n);
                                        });
        notificationCenter_.addObserver(this, KZPlaybackPreparatorProgressDidChangeNotification, Value(),
                                        [self](const NSNotification& n) {
                                            if (auto engine = self.lock()) engine->playbackPreparatorProgressDidChange(n);
                                        });
        // Stored before start(), because the handlers accept a notification only when its sender
        // is aviConverter_.
        aviConverter_ = KZPlaybackPreparator::playbackPreparatorWithSourceURL(*contentURL_);
        aviConverter_->start();
        return;
    }
    prepareToPlayAsset(AVURLAsset::URLAssetWithURL(*contentURL_));
}

void KZAVMediaPlayer::playbackPreparatorProgressDidChange(const NSNotification& notification) {
    auto preparator = notification.object.asObjectOf<KZPlaybackPreparator>();
    // Notifications of another engine's preparator, or of one already dropped, are ignored.
    if (!preparator || preparator != aviConverter_) return;
    if (auto controller = playerController())
        controller->postPrepareToPlayProgressNotificationWithProgress(preparator->progressValue(), this);
}

// The observers go first: cancel() could otherwise bring a finish notification while aviConverter_
// still matches its sender, and a deliberate stop would be reported as a failed playback. The
// target -1 means that no state is waiting to be entered.
void KZAVMediaPlayer::endPreparation() {
    notificationCenter_.removeObserver(this, KZPlaybackPreparatorDidFinishNotification);
    notificationCenter_.removeObserver(this, KZPlaybackPreparatorProgressDidChangeNotification);
    if (aviConverter_) aviConverter_->cancel();
    aviConverter_.reset();
    prepareToPlayTargetPlaybackState_ = -1;
}

// Ends the preparator's part of a preparation. An error, a cancellation or files that cannot be
// combined go to finishPrepareToPlay with lastError_ set; a usable composition goes through
// prepareToPlayAsset like any other asset.
void KZAVMediaPlayer::playbackPreparatorDidFinish(const NSNotification& notification) {
    auto preparator = notification.object.asObjectOf<KZPlaybackPreparator>();
    if (!preparator || preparator != aviConverter_) return;
    notificationCenter_.removeObserver(this, KZPlaybackPreparatorDidFinishNotification);
    notificationCenter_.removeObserver(this, KZPlaybackPreparatorProgressDidChangeNotification);
    aviConverter_.reset();
    // Only a finished preparation plays; a cancelled one without an error reports the cancellation.
    if (preparator->error() || preparator->state() != KZPlaybackPreparatorStateDone) {
        lastError_ = preparator->error() ? preparator->error() : avPlayerPosixError(KZPOSIXErrorPreparationCanceled);
        finishPrepareToPlay();
        return;
    }
    NSErrorPtr error;
    auto composition = compositionOfPreparedFiles(*preparator, &error);
    if (!composition) {
        lastError_ = error;
        finishPrepareToPlay();
        return;
    }
    // Thumbnails now come from the prepared video, whose frames lie in the source file, so the
    // source's path is kept for the generator. A generator made for the earlier URL is dropped.
    visualAssetURL_ = preparator->preparedVideoURL();
    visualDataReferencePath_ = preparator->sourceLocalURL().path();
    imageGenerator_.reset();
    prepareToPlayAsset(composition);
}

// Combines the two prepared files into one asset and gives null with the reason in `error` when
// that fails. Every source track gets its own composition track inserted at time zero, so picture
// and sound start together.
AVMutableCompositionPtr KZAVMediaPlayer::compositionOfPreparedFiles(const KZPlaybackPreparator& preparator,
                                                                     NSErrorPtr* error) {
    auto composition = AVMutableComposition::composition();
    struct Part {
        NSURL url;
        const char* mediaType;
    };
    bool anyTrack = false;
    // The video file contributes just its video tracks and the audio file just its audio tracks;
    // other tracks in either are left out.
    for (const Part& part : {Part{preparator.preparedVideoURL(), AVMediaTypeVideo}, Part{preparator.preparedAudioURL(), AVMediaTypeAudio}}) {
        auto asset = AVURLAsset::URLAssetWithURL(part.url);
        for (const auto& track : asset->tracksWithMediaType(part.mediaType)) {
            auto compositionTrack = composition->addMutableTrackWithMediaType(part.mediaType);
            // The shadow movie refers to the frames of its source in Documents, and to nothing else.
            if (std::string(part.mediaType) == AVMediaTypeVideo)
                compositionTrack->setAllowedDataReferencePath(preparator.sourceLocalURL().path());
            if (!compositionTrack->insertTimeRange(track->timeRange(), track, asset, kCMTimeZero, error)) return nullptr;
            anyTrack = true;
        }
    }
    // One track in either file is enough, so a source with sound alone or picture alone still
    // plays. Without this check an empty composition would go on to the player.
    if (!anyTrack) {
        if (error)
            *error = NSError::errorWithDomain(AVFoundationErrorDomain, AVErrorFileFailedToParse,
                                              {{NSLocalizedFailureReasonErrorKey, Value("The prepared files hold no tracks")}});
        return nullptr;
    }
    return composition;
}

void KZAVMediaPlayer::prepareToPlayAsset(const AVAssetPtr& asset) {
    // Also marks which load is current: a callback that arrives for an earlier asset no longer
    // matches and is dropped.
    avAsset_ = asset;
    auto self = weakSelf();
    // The tracks are loaded without blocking the caller, and the result is handled on the main
    // queue, where the engine may be gone by then.
    asset->loadValuesAsynchronouslyForKeys({"tracks"}, [self, asset] {
        DispatchQueue::main()->async([self, asset] {
            auto engine = self.lock();
            if (!engine || engine->avAsset_ != asset) return;
            NSErrorPtr error;
            if (asset->statusOfValueForKey("tracks", &error) == AVKeyValueStatusLoaded) {
                auto item = AVPlayerItem::playerItemWithAsset(asset);
                // Observing starts before the player gets the item, so a status change caused by
                // handing it over is not lost.
                engine->subscribeToNotificationsForPlayerItem(item);
                engine->avPlayer_->replaceCurrentItemWithPlayerItem(item);
                return;
            }
            // finishPrepareToPlay tells failure from success by lastError_ alone, so a load that
            // failed without a reason still needs an error here.
            engine->lastError_ = error ? error : avPlayerPosixError(KZPOSIXErrorOutOfMemory);
            engine->finishPrepareToPlay();
        });
    });
}

void KZAVMediaPlayer::subscribeToNotificationsForPlayerItem(const AVPlayerItemPtr& item) {
    if (!item) return;
    auto self = weakSelf();
    // The item keeps this observer, so capturing the item strongly would make it keep itself
    // alive.
    std::weak_ptr<AVPlayerItem> weakItem = item;
    item->addObserver(this, AVPlayerItemStatusKey, kPlayerStatusContext,
                      [self, weakItem](const std::string&, const std::string& context) {
                          if (context != kPlayerStatusContext) return;
                          if (auto engine = self.lock()) engine->playerItemStatusDidChange(weakItem);
                      });
    // Passing the item as the sender limits the observer to it, so the end of another player's
    // item is not taken for this one's.
    notificationCenter_.addObserver(this, AVPlayerItemDidPlayToEndTimeNotification, Value(item), [self](const NSNotification&) {
        DispatchQueue::main()->async([self] {
            if (auto engine = self.lock()) engine->postMoviePlaybackDidFinish();
        });
    });
    notificationCenter_.addObserver(this, AVPlayerItemFailedToPlayToEndTimeNotification, Value(item),
                                    [self](const NSNotification& n) {
                                        // The error is taken out before the hop, because the
                                        // notification is only a reference during this call. When
                                        // the key is absent the error stays null.
                                        auto error = n.userInfo.count(AVPlayerItemFailedToPlayToEndTimeErrorKey)
                                                         ? n.userInfo.at(AVPlayerItemFailedToPlayToEndTimeErrorKey).asObjectOf<NSError>()
                                                         : nullptr;
                                        DispatchQueue::main()->async([self, error] {
                                            if (auto engine = self.lock()) engine->postMoviePlaybackDidFailWithError(error);
                                        });
                                    });
    subscribedToNotifications_ = true;
}

// The flag makes repeated calls harmless: stop() and then the destructor remove the observers
// once.
void KZAVMediaPlayer::unsubscribeNotificationsForPlayerItem(const AVPlayerItemPtr& item) {
    if (!subscribedToNotifications_ || !item) return;
    item->removeObserver(this, AVPlayerItemStatusKey, kPlayerStatusContext);
    notificationCenter_.removeObserver(this, AVPlayerItemDidPlayToEndTimeNotification, Value(item));
    notificationCenter_.removeObserver(this, AVPlayerItemFailedToPlayToEndTimeNotification, Value(item));
    subscribedToNotifications_ = false;
}

void KZAVMediaPlayer::playerItemStatusDidChange(const std::weak_ptr<AVPlayerItem>& weakItem) {
    auto self = weakSelf();
    // The status is read when the main queue gets to this, not at the moment of the change, so it
    // is the item's current status. Both weak references may have expired by then.
    DispatchQueue::main()->async([self, weakItem] {
        auto engine = self.lock();
        auto item = weakItem.lock();
        if (!engine || !item) return;
        if (item->status() == AVPlayerItemStatusReadyToPlay) {
            // A further ready status after preparation must not announce the media or start
            // playback a second time. A failure below has no such check, so it is reported even
            // when the item breaks after it was ready.
            if (!engine->prepared_) engine->finishPrepareToPlay();
        } else if (item->status() == AVPlayerItemStatusFailed) {
            engine->lastError_ = item->error();
            engine->finishPrepareToPlay();
        }
    });
}

// Moves to the configured start, a negative time meaning the beginning. Zero tolerances ask for
// the exact position instead of a nearby key frame, and the timescale of 1000 turns 2.5 s into
// 2500 thousandths.
void KZAVMediaPlayer::seekToInitialPlaybackTime() {
    const double start = initialPlaybackTime_ < 0 ? 0.0 : initialPlaybackTime_;
    avPlayer_->seekToTime(CMTimeMakeWithSeconds(start, 1000), kCMTimeZero, kCMTimeZero);
}

// The common end of every preparation, failed or not. The target is copied and cleared before
// anything is posted. prepared_ becomes true even on failure, so a later play() repeats the error
// instead of preparing again.
void KZAVMediaPlayer::finishPrepareToPlay() {
    const KZMediaPlaybackState target = prepareToPlayTargetPlaybackState_;
    prepareToPlayTargetPlaybackState_ = -1;
    prepared_ = true;
    if (lastError_) {
        // Media that cannot be played never reads as playable: its failure is told now, whether a play is
        // waiting or the screen waits for the load state, and again by every later play.
        postMoviePlaybackDidFailWithError(lastError_);
        return;
    }
    auto controller = playerController();
    if (controller) {
        // Source type, media types, duration and size are announced before the load state turns
        // playable, so a listener waiting for that state already has them.
        controller->postMediaSourceTypeAvailableNotificationFromPlayer(this);
        controller->postMediaTypesAvailableNotificationFromPlayer(this);
        controller->postMediaDurationAvailableNotificationFromPlayer(this);
        controller->postNaturalMovieSizeAvailableNotificationFromPlayer(this);
    }
    setLoadState(KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK);
    // A preparation begun by seeking starts at playbackRate_, which beginSeeking set to 2; one
    // begun by play() starts at 1. With any other target the media stays ready without starting.
    float rate;
    if (target == KZMediaPlaybackStateSeekingForward || target == KZMediaPlaybackStateSeekingBackward)
        rate = playbackRate_;
    else if (target == KZMediaPlaybackStatePlaying)
        rate = 1.0f;
    else
        return;
    // Applies just to a start from the stopped state; otherwise the player keeps its position.
    if (playbackState_ == KZMediaPlaybackStateStopped) seekToInitialPlaybackTime();
    avPlayer_->setRate(rate);
    setPlaybackState(target);
}

// A paused player resumes where it is, and a stopped but prepared one starts from the initial
// time. An unprepared one only begins preparing: `go` stays false and finishPrepareToPlay starts
// playback once the item is ready. While already playing, the call changes nothing.
void KZAVMediaPlayer::play() {
    bool go = false;
    if (playbackState_ == KZMediaPlaybackStatePaused) {
        go = true;
    } else if (playbackState_ == KZMediaPlaybackStateStopped) {
        if (prepared_) {
            go = true;
        } else {
            prepareToPlayWithTargetPlaybackState(KZMediaPlaybackStatePlaying);
            // A preparation that failed at once has told its failure already.
            if (prepared_) return;
        }
    }
    // Known failures are told again on each play, so a caller that missed the first report still
    // gets an answer.
    if (lastError_) {
        postMoviePlaybackDidFailWithError(lastError_);
        return;
    }
    if (!go) return;
    // Without the check on the state, resuming from pause would jump back to the initial time.
    if (playbackState_ == KZMediaPlaybackStateStopped) seekToInitialPlaybackTime();
    avPlayer_->setRate(playbackRate_);
    setPlaybackState(KZMediaPlaybackStatePlaying);
}

void KZAVMediaPlayer::pause() {
    if (playbackState_ != KZMediaPlaybackStatePlaying) return;
    avPlayer_->pause();
    setPlaybackState(KZMediaPlaybackStatePaused);
}

void KZAVMediaPlayer::stop() {
    // A preparation still running is ended as well, whatever the state.
    if (aviConverter_) endPreparation();
    // With nothing playing there is no rate or state to reset, and no state change is posted.
    if (playbackState_ == KZMediaPlaybackStateStopped) return;
    avPlayer_->setRate(0);
    setPlaybackState(KZMediaPlaybackStateStopped);
    // A stop during seeking would otherwise leave the rate at 2 for the next play. Clearing
    // prepared_ makes that play prepare again.
    playbackRate_ = 1.0f;
    prepared_ = false;
    stopVideoProxying();
    unsubscribeNotificationsForPlayerItem(avPlayer_->currentItem());
}

// Remembers the state and the player's rate for endSeeking, then runs at double rate. From the
// stopped state the media is prepared first, and finishPrepareToPlay enters the seeking state. An
// interrupted player keeps its rate and state.
void KZAVMediaPlayer::beginSeeking(KZMediaPlaybackState seekingState) {
    // A repeated call for the same direction must not save the seeking state as the one to return
    // to.
    if (playbackState_ == seekingState) return;
    playbackStatePriorToSeeking_ = playbackState_;
    playbackRatePriorToSeeking_ = avPlayer_->rate();
    switch (playbackState_) {
    case KZMediaPlaybackStateStopped:
        playbackRate_ = 2.0f;
        prepareToPlayWithTargetPlaybackState(seekingState);
        break;
    case KZMediaPlaybackStateInterrupted:
        break;
    default:
        playbackRate_ = 2.0f;
        avPlayer_->setRate(2.0f);
        setPlaybackState(seekingState);
        break;
    }
}

// Goes back to what beginSeeking saved, so the two calls belong together. A seek begun while
// playing at rate 1 ends playing at rate 1.
void KZAVMediaPlayer::endSeeking() {
    playbackRate_ = playbackRatePriorToSeeking_;
    avPlayer_->setRate(playbackRatePriorToSeeking_);
    setPlaybackState(playbackStatePriorToSeeking_);
}

double KZAVMediaPlayer::duration() const {
    auto item = avPlayer_->currentItem();
    if (!item) return 0.0;
    const double seconds = CMTimeGetSeconds(item->duration());
    // An item whose length is not known yet has an indefinite duration, which converts to NaN;
    // callers get 0 instead.
    return std::isnan(seconds) ? 0.0 : seconds;
}

double KZAVMediaPlayer::bufferedDuration() const {
    auto item = avPlayer_->currentItem();
    if (!item) return 0.0;
    double end = 0.0;
    // Takes the furthest end and not the sum: loaded ranges of 0 to 4 s and 10 to 12 s give 12.
    // Keeping `end` as the first argument of std::max also means that a NaN from an invalid range
    // is ignored.
    for (const auto& range : item->loadedTimeRanges()) end = std::max(end, CMTimeGetSeconds(CMTimeRangeGetEnd(range)));
    return end;
}

double KZAVMediaPlayer::currentPlaybackTime() const { return CMTimeGetSeconds(avPlayer_->currentTime()); }

void KZAVMediaPlayer::setCurrentPlaybackTime(double time) {
    // A position set while stopped would be lost anyway, since starting seeks to the initial time.
    if (playbackState_ == KZMediaPlaybackStateStopped) return;
    avPlayer_->seekToTime(CMTimeMakeWithSeconds(time, 1000), kCMTimeZero, kCMTimeZero);
}

std::vector<CMTimeRange> KZAVMediaPlayer::seekableTimeRanges() const {
    auto item = avPlayer_->currentItem();
    return item ? item->seekableTimeRanges() : std::vector<CMTimeRange>{};
}

// Finds the size as shown on screen. Each video track's rectangle is turned by its own transform
// and starts at the origin, so the union has the greatest width and height: 120 by 160 with 100 by
// 200 gives 120 by 200. The asset's own transform is applied to the result.
CGSize KZAVMediaPlayer::naturalSize() const {
    auto item = avPlayer_->currentItem();
    if (!item) return CGSize{};
    CGRect united;
    for (const auto& track : item->asset()->tracksWithMediaType(AVMediaTypeVideo))
        united = CGRectUnion(united, rectangleOf(track->naturalSize(), track->preferredTransform()));
    const CGRect turned = rectangleOf(united.size, item->asset()->preferredTransform());
    // Without video tracks that give a size, the union is empty and the size the item reports for
    // presentation is used.
    if (turned.size.width == 0 || turned.size.height == 0) return item->presentationSize();
    return turned.size;
}

// Collects the kinds found among the item's tracks as bit flags. A track that counts as audible is
// not tested for being visual; without an item the result is 0.
KZMediaTypes KZAVMediaPlayer::mediaTypes() const {
    auto item = avPlayer_->currentItem();
    if (!item) return 0;
    KZMediaTypes types = 0;
    for (const auto& track : item->tracks()) {
        if (track->hasMediaCharacteristic(AVMediaCharacteristicAudible))
            types |= KZMediaTypeAudio;
        else if (track->hasMediaCharacteristic(AVMediaCharacteristicVisual))
            types |= KZMediaTypeVideo;
    }
    return types;
}

// Judges by the asset's own URL and not by contentURL_, so a proxy in front of the asset does not
// change the answer. A URL without a scheme but with some text counts as a file.
KZMediaSourceType KZAVMediaPlayer::mediaSourceType() const {
    const auto& access = assetContentAccess();
    if (!access || !access->asset()) return KZMediaSourceTypeUnknown;
    const std::string scheme = access->asset()->URL().scheme();
    if (scheme.empty() && access->asset()->URL().absoluteString().empty()) return KZMediaSourceTypeUnknown;
    return scheme == "http" || scheme == "https" ? KZMediaSourceTypeStreaming : KZMediaSourceTypeFile;
}

void KZAVMediaPlayer::setScalingMode(KZMediaScalingMode mode) {
    avLayer_->setVideoGravity(mode == KZMediaScalingModeAspectFill ? AVLayerVideoGravityResizeAspectFill
                              : mode == KZMediaScalingModeAspectFit ? AVLayerVideoGravityResizeAspect
                                                                    : AVLayerVideoGravityResize);
}

// A proxied file still has the source type of a file, but its thumbnail URL is the proxy's, hence
// the second condition.
bool KZAVMediaPlayer::canGenerateThumbnails() const {
    return mediaSourceType() == KZMediaSourceTypeFile && !isProxied_;
}

// Answers each request through the handler, straight away with an error when there is no item or
// no URL to take pictures from, and otherwise when the generator is done.
void KZAVMediaPlayer::requestThumbnailImageWithSize(const CGSize& maximumSize, double time, int timeOption,
                                                    KZMediaPlayerThumbnailHandler completionHandler) {
    auto item = avPlayer_->currentItem();
    if (!item || !item->asset()) {
        if (completionHandler) completionHandler(time, nullptr, time, avPlayerPosixError(KZPOSIXErrorInvalidArgument));
        return;
    }
    // One generator serves all requests until the asset or the prepared video changes. The
    // reference path is set right after creation, before the first picture is asked for.
    if (!imageGenerator_) {
        if (!visualAssetURL_) {
            if (completionHandler) completionHandler(time, nullptr, time, avPlayerPosixError(KZPOSIXErrorInvalidArgument));
            return;
        }
        imageGenerator_ = KZAVImageGenerator::create(*visualAssetURL_);
        if (!visualDataReferencePath_.empty()) imageGenerator_->setAllowedDataReferencePath(visualDataReferencePath_);
    }
    // Exact requests allow no deviation; for other options any frame near the time will do, which
    // spares the generator an exact decode.
    const double tolerance = timeOption == KZMediaThumbnailTimeOptionExact ? 0.0 : KZImageGeneratorUnlimitedTolerance;
    imageGenerator_->setRequestedTimeToleranceBefore(tolerance);
    imageGenerator_->setRequestedTimeToleranceAfter(tolerance);
    imageGenerator_->setMaximumSize(maximumSize);
    // The lambda captures the caller's handler but not the engine, so an answer can arrive after
    // the engine is gone. It runs on the generator's threads, so a caller that updates views has
    // to hop to the main queue itself.
    imageGenerator_->generateCGImageAsynchronouslyForTime(
        time, [completionHandler = std::move(completionHandler)](double requestedTime, const CGImageRef& image,
                                                                  double actualTime, const NSErrorPtr& error) {
            if (completionHandler)
                completionHandler(requestedTime, image ? UIImage::imageWithCGImage(image) : nullptr, actualTime, error);
        });
}

// Cancelled requests still reach their handlers, without a picture and with the cancellation
// error.
void KZAVMediaPlayer::cancelAllThumbnailImageRequests() {
    if (imageGenerator_) imageGenerator_->cancelAllCGImageGeneration();
}

// A null error is how the controller is told of a normal end; failures use the same notification
// with an error.
void KZAVMediaPlayer::postMoviePlaybackDidFinish() {
    if (auto controller = playerController()) controller->postPlaybackDidFinishNotificationWithError(nullptr, this);
}

void KZAVMediaPlayer::postMoviePlaybackDidFailWithError(const NSErrorPtr& error) {
    if (auto controller = playerController()) controller->postPlaybackDidFinishNotificationWithError(error, this);
}

void KZAVMediaPlayer::stopVideoProxying() {
    if (!isProxied_ || !contentURL_) return;
    const auto& access = assetContentAccess();
    // The proxy was started for the asset's URL and answered with contentURL_, so both are given
    // to name it. This must run while the access and the URL still belong to that proxy.
    KZHLSProxyServer::stopProxyingTargetURL(access && access->asset() ? access->asset()->URL() : *contentURL_, *contentURL_);
}

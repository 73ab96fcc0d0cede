/*
 * Turns the controller's commands into preroll, rate, seek and pause calls on the framework
 * player, and turns the framework's answers back into reports to the controller. Play from the
 * stopped, unprepared state goes through a preroll: the wanted state waits in
 * prepareToPlayTargetPlaybackState_ until the completion reaches the main queue, where
 * finishPrepareToPlay starts playback. State changes pass through setLoadState and
 * setPlaybackState, which report only real changes. Thumbnails take a separate path through a
 * generator that is made on first use and dropped when the content changes.
 */
#include "app/MediaPlayer/KZVortaneMediaPlayer.h"

#include <limits>
#include <mutex>

#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "platform/dispatch/queue.h"
#include "platform/uikit/ui_image.h"

namespace {

constexpr float vortaneSeekingRate = 2.0f;

// One load serves all engines in the process; call_once also holds a second caller back until the
// first load has returned.
void loadVortaneLibOnce() {
    static std::once_flag once;
    std::call_once(once, [] { vortane::loadVortaneLib(); });
}

}  // namespace

KZVortaneMediaPlayer::KZVortaneMediaPlayer(std::weak_ptr<KZMediaPlayerController> controller)
    : KZMediaPlayer(std::move(controller)), vortanePlayer_(vortane::makePlayer()), view_(std::make_shared<KZVideoView>()) {
    loadVortaneLibOnce();
    const CALayerPtr& layer = vortanePlayer_->layer();
    // A null action for a key switches off the implicit animation Core Animation would run for it,
    // so the video follows size and position changes of its view at once.
    layer->setActions({{kCAOnOrderIn, nullptr},
                       {kCAOnOrderOut, nullptr},
                       {"bounds", nullptr},
                       {"position", nullptr},
                       {"transform", nullptr},
                       {"anchorPoint", nullptr}});
    view_->setContentLayer(layer);
    observeVortanePlayer();
}

// stop() can still report the stopped state if the controller is alive. The observer blocks hold a
// plain this pointer, so they have to be removed before the object goes.
KZVortaneMediaPlayer::~KZVortaneMediaPlayer() {
    cancelAllThumbnailImageRequests();
    stop();
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void KZVortaneMediaPlayer::registerEngine() {
    if (!vortane::isClientKitInstalled()) return;
    KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::Vortane, [](const std::shared_ptr<KZMediaPlayerController>& c) {
        return std::make_shared<KZVortaneMediaPlayer>(c);
    });
}

// Empty while the constructor runs, because no shared_ptr owns the object yet. The engine must be
// held by a shared_ptr, or the work queued through this pointer is silently dropped.
std::weak_ptr<KZVortaneMediaPlayer> KZVortaneMediaPlayer::weakSelf() {
    return std::static_pointer_cast<KZVortaneMediaPlayer>(weak_from_this().lock());
}

// Only this engine's own framework player is heard: another engine's end is not this one's.
void KZVortaneMediaPlayer::observeVortanePlayer() {
    auto& center = NSNotificationCenter::defaultCenter();
    const Value sender(std::static_pointer_cast<NSObject>(vortanePlayer_));
    const std::pair<const char*, void (KZVortaneMediaPlayer::*)()> handlers[] = {
        {vortane::PlayerDurationAvailableNotification, &KZVortaneMediaPlayer::movieDurationAvailable},
        {vortane::PlayerNaturalSizeAvailableNotification, &KZVortaneMediaPlayer::movieNaturalSizeAvailable},
        {vortane::PlayerDidPlayToEndTimeNotification, &KZVortaneMediaPlayer::postMoviePlaybackDidFinish},
        {vortane::PlayerFailedToPlayToEndNotification, &KZVortaneMediaPlayer::postMoviePlaybackDidFail},
        {vortane::PlayerLoadStatusDidChangeNotification, &KZVortaneMediaPlayer::movieLoadStatusDidChange}};
    // The block may run on whatever thread posts the notification, so it only queues the handler.
    // The member pointer is copied into the block because the loop variable ends with its
    // iteration.
    for (const auto& [name, work] : handlers)
        center.addObserver(this, name, sender, [this, work = work](const NSNotification&) { onMainQueue(work); });
}

void KZVortaneMediaPlayer::onMainQueue(void (KZVortaneMediaPlayer::*work)()) {
    // The queued block holds the engine weakly: a notification that was waiting when the engine
    // was released does nothing and does not prolong its life.
    DispatchQueue::main()->async([weak = weakSelf(), work] {
        if (auto self = weak.lock()) ((*self).*work)();
    });
}

void KZVortaneMediaPlayer::setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> assetContentAccess) {
    // Setting the same access again keeps the generator and leaves the framework's content
    // untouched.
    if (assetContentAccess == this->assetContentAccess()) return;
    cancelAllThumbnailImageRequests();
    // The generator is bound to the old asset's URL, so the next thumbnail request has to make a
    // new one.
    assetImageGenerator_.reset();
    std::optional<NSURL> url;
    // The URL is read before the access is moved into the base class, since the parameter is empty
    // afterwards. Without an asset the framework gets no URL.
    if (assetContentAccess && assetContentAccess->asset()) url = assetContentAccess->asset()->URL();
    KZMediaPlayer::setAssetContentAccess(std::move(assetContentAccess));
    vortanePlayer_->setContentURL(url);
}

void KZVortaneMediaPlayer::prepareToPlay() {
    prepareToPlayWithTargetPlaybackState(KZMediaPlaybackStateStopped);
}

void KZVortaneMediaPlayer::prepareToPlayWithTargetPlaybackState(KZMediaPlaybackState target) {
    if (!assetContentAccess() || playbackState_ != KZMediaPlaybackStateStopped) return;
    // One target is kept, not a queue: a further call before the completion replaces it, so
    // prepareToPlay followed by play starts playback when the preroll ends.
    prepareToPlayTargetPlaybackState_ = target;
    vortanePlayer_->prerollWithCompletionHandler([weak = weakSelf()](bool finished) {
        DispatchQueue::main()->async([weak, finished] {
            auto self = weak.lock();
            if (!self) return;
            if (finished) {
                self->finishPrepareToPlay();
                return;
            }
            // The media did not open: the engine stays stopped and unprepared; the framework's
            // failure report follows.
            self->prepareToPlayTargetPlaybackState_ = -1;
        });
    });
}

void KZVortaneMediaPlayer::finishPrepareToPlay() {
    const KZMediaPlaybackState target = prepareToPlayTargetPlaybackState_;
    // The target is used up here, so a second completion finds -1 and starts nothing. -1 stands
    // for no pending target.
    prepareToPlayTargetPlaybackState_ = -1;
    prepared_ = true;
    if (auto controller = playerController()) {
        // Source type and media types are reported before the load state, and the playback state
        // comes last, so a listener that reacts to playing has already had the others.
        controller->postMediaSourceTypeAvailableNotificationFromPlayer(this);
        controller->postMediaTypesAvailableNotificationFromPlayer(this);
    }
    setLoadState(KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK);
    // A plain prepareToPlay has the stopped target and leaves below, prepared but not running. For
    // a seek, playbackRate_ was set to 2 by beginSeeking before the preroll began.
    float rate = 0;
    if (target == KZMediaPlaybackStatePlaying)
        rate = 1.0f;
    else if (target == KZMediaPlaybackStateSeekingForward || target == KZMediaPlaybackStateSeekingBackward)
        rate = playbackRate_;
    else
        return;
    if (playbackState_ == KZMediaPlaybackStateStopped) seekToInitialPlaybackTime();
    vortanePlayer_->setRate(rate);
    setPlaybackState(target);
}

void KZVortaneMediaPlayer::seekToInitialPlaybackTime() {
    // A negative time means none was set: the default -1 seeks to 0, while 12.5 seeks to 12.5.
    vortanePlayer_->seekToTime(initialPlaybackTime_ < 0 ? 0 : initialPlaybackTime_);
}

// Has three ways in: stopped and unprepared defers to the preroll, stopped and prepared rewinds to
// the initial time, and paused resumes in place. While playing or seeking it does nothing.
void KZVortaneMediaPlayer::play() {
    if (playbackState_ == KZMediaPlaybackStateStopped) {
        if (!prepared_) {
            prepareToPlayWithTargetPlaybackState(KZMediaPlaybackStatePlaying);
            return;
        }
        seekToInitialPlaybackTime();
    } else if (playbackState_ == KZMediaPlaybackStatePaused) {
        vortanePlayer_->resume();
    } else {
        return;
    }
    vortanePlayer_->setRate(playbackRate_);
    setPlaybackState(KZMediaPlaybackStatePlaying);
}

void KZVortaneMediaPlayer::pause() {
    if (playbackState_ != KZMediaPlaybackStatePlaying) return;
    vortanePlayer_->pause();
    setPlaybackState(KZMediaPlaybackStatePaused);
}

void KZVortaneMediaPlayer::stop() {
    if (playbackState_ == KZMediaPlaybackStateStopped) return;
    vortanePlayer_->setRate(0);
    setPlaybackState(KZMediaPlaybackStateStopped);
    // A seek may have left the rate at 2; putting it back to 1 keeps the next play at normal
    // speed. Clearing prepared_ makes that play preroll again.
    playbackRate_ = 1.0f;
    prepared_ = false;
}

void KZVortaneMediaPlayer::beginSeeking(KZMediaPlaybackState seekingState, KZMediaPlaybackState oppositeState) {
    if (playbackState_ == seekingState) return;
    // The state and rate are saved for endSeeking. Turning from backward to forward saves the
    // backward seek itself, not the playback before it.
    playbackStatePriorToSeeking_ = playbackState_;
    playbackRatePriorToSeeking_ = vortanePlayer_->rate();
    if (playbackState_ == KZMediaPlaybackStateStopped) {
        // The rate has to be set before the preparation, because finishPrepareToPlay reads it when
        // the seek finally starts.
        playbackRate_ = vortaneSeekingRate;
        prepareToPlayWithTargetPlaybackState(seekingState);
    } else if (playbackState_ == KZMediaPlaybackStatePlaying || playbackState_ == KZMediaPlaybackStatePaused ||
               playbackState_ == oppositeState) {
        // The framework plays at any non-zero rate, so backward seeking uses a positive rate too.
        playbackRate_ = vortaneSeekingRate;
        vortanePlayer_->setRate(vortaneSeekingRate);
        setPlaybackState(seekingState);
    }
}

void KZVortaneMediaPlayer::beginSeekingForward() {
    beginSeeking(KZMediaPlaybackStateSeekingForward, KZMediaPlaybackStateSeekingBackward);
}

void KZVortaneMediaPlayer::beginSeekingBackward() {
    beginSeeking(KZMediaPlaybackStateSeekingBackward, KZMediaPlaybackStateSeekingForward);
}

void KZVortaneMediaPlayer::endSeeking() {
    if (playbackState_ != KZMediaPlaybackStateSeekingForward && playbackState_ != KZMediaPlaybackStateSeekingBackward)
        return;
    // Both the stored and the framework's rate go back, so that a seek begun while playing at rate
    // 1 ends at rate 1 and a later resume uses it too.
    playbackRate_ = playbackRatePriorToSeeking_;
    vortanePlayer_->setRate(playbackRatePriorToSeeking_);
    setPlaybackState(playbackStatePriorToSeeking_);
}

void KZVortaneMediaPlayer::setCurrentPlaybackTime(double seconds) {
    if (playbackState_ == KZMediaPlaybackStateStopped) return;
    vortanePlayer_->seekToTime(seconds);
}

KZMediaTypes KZVortaneMediaPlayer::mediaTypes() const {
    const int mask = vortanePlayer_->mediaTypeMask();
    KZMediaTypes types = 0;
    if (mask & vortane::PlayerMediaTypeVideo) types |= KZMediaTypeVideo;
    if (mask & vortane::PlayerMediaTypeAudio) types |= KZMediaTypeAudio;
    return types;
}

void KZVortaneMediaPlayer::setScalingMode(KZMediaScalingMode mode) {
    // The requested mode is stored as given, so the getter returns 7 after setting 7, although the
    // framework receives the fill mode.
    scalingMode_ = mode;
    vortanePlayer_->setScalingMode(mode == KZMediaScalingModeAspectFit || mode == KZMediaScalingModeAspectFill
                                       ? mode
                                       : KZMediaScalingModeFill);
}

void KZVortaneMediaPlayer::setLoadState(KZMediaLoadState state) {
    if (state == loadState_) return;
    // The new value is stored before the report goes out, so a listener that asks the controller
    // gets the new state.
    loadState_ = state;
    if (auto controller = playerController()) controller->postLoadStateDidChangeNotificationFromPlayer(this);
}

void KZVortaneMediaPlayer::setPlaybackState(KZMediaPlaybackState state) {
    if (state == playbackState_) return;
    playbackState_ = state;
    if (auto controller = playerController()) controller->postPlaybackStateDidChangeNotificationFromPlayer(this);
}

void KZVortaneMediaPlayer::movieDurationAvailable() {
    if (auto controller = playerController()) controller->postMediaDurationAvailableNotificationFromPlayer(this);
}

void KZVortaneMediaPlayer::movieNaturalSizeAvailable() {
    if (auto controller = playerController()) controller->postNaturalMovieSizeAvailableNotificationFromPlayer(this);
}

// A prepared presentation whose framework player stands to refill its buffers is stalled until they
// hold enough again; before the preparation ends the load state is the preparation's to set.
void KZVortaneMediaPlayer::movieLoadStatusDidChange() {
    if (!prepared_) return;
    // The status is read when the queued work runs, not when it was posted, so quick changes in
    // between may collapse into the latest one. Any other status leaves the load state as it is.
    const int status = vortanePlayer_->loadStatus();
    if (status == vortane::PlayerLoadStatusStalled)
        setLoadState(KZMediaLoadStatePlayable | KZMediaLoadStateStalled);
    else if (status == vortane::PlayerLoadStatusPlayable)
        setLoadState(KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK);
}

void KZVortaneMediaPlayer::postMoviePlaybackDidFinish() {
    if (auto controller = playerController()) controller->postPlaybackDidFinishNotificationWithError(nullptr, this);
}

// Ends in the same report as a normal finish; the framework's error in place of null tells them
// apart.
void KZVortaneMediaPlayer::postMoviePlaybackDidFail() {
    if (auto controller = playerController())
        controller->postPlaybackDidFinishNotificationWithError(vortanePlayer_->error(), this);
}

void KZVortaneMediaPlayer::requestThumbnailImageWithSize(const CGSize& maximumSize, double time, int timeOption,
                                                         KZMediaPlayerThumbnailHandler completionHandler) {
    // Without content, or without the framework's generator, there is no picture and no answer.
    const auto& access = assetContentAccess();
    if (!access || !access->asset()) return;
    // One generator serves all requests for the same content.
    if (!assetImageGenerator_) assetImageGenerator_ = vortane::makeImageGenerator(access->asset()->URL());
    if (!assetImageGenerator_) return;
    // An exact request allows no deviation from the given time. Otherwise the unlimited tolerance
    // lets the generator take a picture from any distance. Both are set anew each time, because
    // the shared generator keeps those of the previous request.
    const double tolerance = timeOption == KZMediaThumbnailTimeOptionExact ? 0 : std::numeric_limits<double>::max();
    assetImageGenerator_->setRequestedTimeToleranceBefore(tolerance);
    assetImageGenerator_->setRequestedTimeToleranceAfter(tolerance);
    assetImageGenerator_->setMaximumSize(maximumSize);
    assetImageGenerator_->generateCGImagesAsynchronuouslyForTimes(
        {time}, [completionHandler = std::move(completionHandler)](double requestedTime, const CGImageRef& image,
                                                                   double actualTime, const NSErrorPtr& error) {
            // The handler is called directly from the generator's callback, with no passage to the
            // main queue. A missing image is passed on as null together with the error.
            completionHandler(requestedTime, image ? UIImage::imageWithCGImage(image) : nullptr, actualTime, error);
        });
}

void KZVortaneMediaPlayer::cancelAllThumbnailImageRequests() {
    if (assetImageGenerator_) assetImageGenerator_->cancelAllCGImageGeneration();
}

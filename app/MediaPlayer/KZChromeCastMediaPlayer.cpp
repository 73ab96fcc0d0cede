/*
 * Turns play, pause, seek and volume calls into commands on the selected cast session, and turns
 * the cast controller's notifications back into state, duration and size posts on the player
 * controller. prepareToPlay() starts a load, playerReady() marks the engine prepared, and from
 * then on receiverStateChanged() acts on reports, reading 1 as paused, 2 as playing and other
 * values as stopped. The flags reset in prepareToPlay() and stop() carry facts from one report to
 * the next, so the order of the steps in receiverStateChanged() matters.
 */
#include "app/MediaPlayer/KZChromeCastMediaPlayer.h"

#include "app/ApplicationSupport/KZApplicationSleepTimer.h"
#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "app/MediaPlayer/KZMediaPlayerNotifications.h"
#include "app/TranscodingManager/KZAssetConversionManager.h"

namespace {
// The sender library's volume scale.
constexpr double kCastVolumeMinimum = 0.0;
// With a range of 0 to 1 the conversions in volume() and setVolume() leave values as they are:
// 0.25 stays 0.25. Both use these bounds, so they stay inverse if the range changes.
constexpr double kCastVolumeMaximum = 1.0;
}  // namespace

KZChromeCastMediaPlayer::KZChromeCastMediaPlayer(std::weak_ptr<KZMediaPlayerController> controller)
    : KZMediaPlayer(std::move(controller)) {}

KZChromeCastMediaPlayer::~KZChromeCastMediaPlayer() {
    // Observers are keyed by the raw pointer, so they must go before this address can belong to
    // another object.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (!disposed_) {
        if (auto cast = castController()) {
            cast->removeLoadCompletionBlock(loadCompletionToken_);
            cast->removePlayer(this);
        }
    }
}

void KZChromeCastMediaPlayer::registerEngine() {
    KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::ChromeCast, [](const std::shared_ptr<KZMediaPlayerController>& c) {
        auto engine = std::make_shared<KZChromeCastMediaPlayer>(c);
        // Called here and not in the constructor, because shared_from_this() throws until a shared
        // pointer owns the engine.
        engine->observe();
        return engine;
    });
}

std::shared_ptr<KZChromeCastController> KZChromeCastMediaPlayer::castController() const {
    return KZChromeCastController::sharedChromeCastController();
}

std::shared_ptr<KZChromeSession> KZChromeCastMediaPlayer::session() const {
    auto cast = castController();
    // Null without a controller or a selected session. Callers then answer 0 for time, volume and
    // duration, and drop commands.
    return cast ? cast->selectedChromeCastDeviceSession() : nullptr;
}

// Registers with the controller and hears its reports (once the engine is held by a shared pointer).
void KZChromeCastMediaPlayer::observe() {
    if (observing_) return;
    observing_ = true;
    auto cast = castController();
    if (!cast) return;
    cast->addPlayer(std::static_pointer_cast<KZChromeCastMediaPlayer>(shared_from_this()));
    // The blocks hold the engine weakly. A strong capture would keep it alive through its own
    // observers, and the destructor that removes them would not run.
    std::weak_ptr<KZChromeCastMediaPlayer> weak = std::static_pointer_cast<KZChromeCastMediaPlayer>(shared_from_this());
    auto& center = NSNotificationCenter::defaultCenter();
    // Naming the cast controller as the object limits the observers to notifications posted by
    // that controller.
    const Value object(std::static_pointer_cast<NSObject>(cast));
    center.addObserver(this, KZChromeCastPlayerReadyNotification, object, [weak](const NSNotification& note) {
        if (auto self = weak.lock()) self->playerReady(note.userInfo.count("reattaching") && note.userInfo.at("reattaching").boolValue());
    });
    center.addObserver(this, KZChromeCastPlayerStateDidChangeNotification, object, [weak](const NSNotification& note) {
        auto at = note.userInfo.find("playerState");
        // A note without a state is dropped instead of being read as 0, which can end playback.
        if (auto self = weak.lock(); self && at != note.userInfo.end()) self->receiverStateChanged(static_cast<int>(at->second.integerValue()));
    });
    center.addObserver(this, KZChromeCastVideoSizeAvailableNotification, object, [weak](const NSNotification& note) {
        auto at = note.userInfo.find("videoSize");
        if (auto self = weak.lock()) self->sizeAvailable(at == note.userInfo.end() ? Value() : at->second);
    });
    center.addObserver(this, KZChromeCastVolumeDidChangeNotification, object, [weak](const NSNotification&) {
        if (auto self = weak.lock()) self->mediaPlayerVolumeDidChange();
    });
    center.addObserver(this, KZChromeCastStreamPositionDidChangeNotification, object, [weak](const NSNotification&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto controller = self->playerController()) controller->postCurrentPlaybackTimeDidChangeNotificationFromPlayer(self.get());
    });
}

void KZChromeCastMediaPlayer::dispose() {
    // Repeated calls do nothing, and the destructor uses the same flag to skip its own cast
    // controller cleanup.
    if (disposed_) return;
    if (auto cast = castController()) {
        cast->removeLoadCompletionBlock(loadCompletionToken_);
        cast->removePlayer(this);
    }
    loadCompletionToken_ = nullptr;
    KZMediaPlayer::dispose();
    disposed_ = true;
}

void KZChromeCastMediaPlayer::setAssetContentAccess(std::shared_ptr<KZAssetContentAccess> assetContentAccess) {
    // Setting the same access again is not a new load, so a load under way keeps its preparing_
    // flag.
    if (assetContentAccess == this->assetContentAccess()) return;
    cancelAllThumbnailImageRequests();
    // A new content access is a new load: the next prepareToPlay may start one.
    preparing_ = false;
    KZMediaPlayer::setAssetContentAccess(std::move(assetContentAccess));
}

void KZChromeCastMediaPlayer::prepareToPlay() {
    // play() comes here whenever the engine is stopped and unprepared, so without this check a
    // second press during loading would request another load.
    if (prepared_ || preparing_) return;
    auto cast = castController();
    if (!cast) return;
    preparing_ = true;
    duration_ = 0;
    naturalSize_ = {0, 0};
    reattaching_ = hasDuration_ = volumeKickstarted_ = pausedOnSeek_ = false;
    syncState_ = true;
    // The force flag and the URL are handed over first, because loadWhenReadyWithCompletion()
    // takes neither as an argument.
    cast->setForceNextLoad(forceLoad());
    auto access = assetContentAccess();
    cast->setUrlToLoad(access && access->asset() ? std::optional<NSURL>(access->asset()->URL()) : std::nullopt);
    // Sleep is held off only while loading; the completion block below ends it on success and on
    // failure.
    KZApplicationSleepTimer::sleepTimer()->disableSleepWithRequester(this);
    KZAssetConversionManager::sharedManager().cancelAllConvertersWithPurpose(KZAssetConverterPurposeChromeCast);
    std::weak_ptr<KZChromeCastMediaPlayer> weak = std::static_pointer_cast<KZChromeCastMediaPlayer>(shared_from_this());
    cast->loadWhenReadyWithCompletion(
        [weak](KZChromeSession::LoadToken token) {
            auto self = weak.lock();
            if (!self) return;
            // The old token's block is removed before the new token replaces it, so dispose() and
            // the destructor have just one to remove.
            if (auto controller = self->castController()) controller->removeLoadCompletionBlock(self->loadCompletionToken_);
            self->loadCompletionToken_ = std::move(token);
        },
        [weak](bool success) {
            auto self = weak.lock();
            if (!self) return;
            KZApplicationSleepTimer::sleepTimer()->enableSleepWithRequester(self.get());
            // Success sets nothing here, since preparation ends in playerReady(). A failure clears
            // preparing_ so that prepareToPlay() can be tried again.
            if (!success) {
                self->preparing_ = false;
                self->setLoadState(KZMediaLoadStateFailed);
            }
        });
}

// Resumes when paused and starts when stopped but prepared. When stopped and unprepared it only
// loads, so a further play() is needed to start. When already playing it does nothing.
void KZChromeCastMediaPlayer::play() {
    bool plays = false;
    if (playbackState_ == KZMediaPlaybackStatePaused) {
        plays = true;
    } else if (playbackState_ == KZMediaPlaybackStateStopped) {
        if (prepared_) plays = true;
        else prepareToPlay();
    }
    // -1 means no initial time. The flag only schedules the seek, which waits for the receiver's
    // first active report.
    if (initialPlaybackTime_ != -1.0 && playbackState_ == KZMediaPlaybackStateStopped) applyInitialPlaybackTime_ = true;
    // While reattaching, the receiver's own state is about to be taken over, so no command may
    // disturb it.
    if (plays && !reattaching_) {
        // Must come before cc_play(), which picks its command from playbackState_ and so sends
        // resume().
        setPlaybackState(KZMediaPlaybackStatePlaying);
        cc_play();
    }
}

void KZChromeCastMediaPlayer::pause() {
    if (playbackState_ != KZMediaPlaybackStatePlaying) return;
    setPlaybackState(KZMediaPlaybackStatePaused);
    cc_stop();
}

void KZChromeCastMediaPlayer::stop() {
    if (playbackState_ == KZMediaPlaybackStateStopped) return;
    cc_stop();
    setPlaybackState(KZMediaPlaybackStateStopped);
    duration_ = 0;
    initialPlaybackTime_ = -1.0;
    naturalSize_ = {0, 0};
    // Clearing prepared_ makes receiverStateChanged() ignore reports until the next playerReady(),
    // and sends the next play() through prepareToPlay().
    reattaching_ = prepared_ = nonIdle_ = hasDuration_ = volumeKickstarted_ = pausedOnSeek_ = false;
    // A later play loads again.
    preparing_ = false;
    syncState_ = true;
}

void KZChromeCastMediaPlayer::setCurrentPlaybackTime(double time, bool ignoreStoppedPlaybackState) {
    // The one-argument override passes true, so outside callers can't seek a stopped engine. The
    // initial time passes false, because the engine may still be stopped when it is applied.
    if (ignoreStoppedPlaybackState && playbackState_ == KZMediaPlaybackStateStopped) return;
    // Keeps the playback state as it is until a later active report turns syncing on again.
    // Otherwise a report of 3 during a seek while paused would set Stopped.
    if (playbackState_ != KZMediaPlaybackStatePlaying) syncState_ = false;
    cc_seekTo(time);
}

double KZChromeCastMediaPlayer::currentPlaybackTime() const {
    auto s = session();
    return s ? s->streamPosition() : 0.0;
}

float KZChromeCastMediaPlayer::volume() const {
    auto s = session();
    if (!s) return 0.0f;
    return static_cast<float>((s->volume() - kCastVolumeMinimum) / (kCastVolumeMaximum - kCastVolumeMinimum));
}

void KZChromeCastMediaPlayer::setVolume(float volume) {
    if (auto s = session()) s->setVolume(kCastVolumeMinimum + volume * (kCastVolumeMaximum - kCastVolumeMinimum));
    mediaPlayerVolumeDidChange();
}

void KZChromeCastMediaPlayer::notifyVolumeChanges(bool notify) {
    // Later volume changes arrive through the observer in observe() whatever this flag says, so
    // turning it off has nothing to undo.
    if (!notify) return;
    mediaPlayerVolumeDidChange();
    NSNotificationCenter::defaultCenter().postNotificationName(
        KZMediaPlayerVolumeSinkDidChangeNotification, Value(shared_from_this()),
        {{KZMediaPlayerVolumeSinkDidChangeNotification_UserInfoVolumeSinkKey, Value(2)}});
}

void KZChromeCastMediaPlayer::shutdown() {
    if (auto controller = playerController()) controller->postPlaybackDidFinishNotificationWithError(nullptr, this);
}

// ---- Receiver commands ----

void KZChromeCastMediaPlayer::cc_play() {
    auto s = session();
    if (!s) return;
    if (playbackState_ != KZMediaPlaybackStateStopped) s->resume();
    else s->play();
}

void KZChromeCastMediaPlayer::cc_stop() {
    if (auto s = session()) s->stop();
}

// Seeking plays the receiver from the given time, so an engine that is not playing must stop it
// again. Paused at 4 and seeking to 50 gives playFrom(50), then stop(), with pausedOnSeek_ marking
// the brief playing in between.
void KZChromeCastMediaPlayer::cc_seekTo(double time) {
    auto s = session();
    if (!s) return;
    pausedOnSeek_ = playbackState_ != KZMediaPlaybackStatePlaying;
    s->playFrom(time);
    if (pausedOnSeek_) s->stop();
}

double KZChromeCastMediaPlayer::cc_duration() const {
    auto s = session();
    return s ? s->streamDuration() : 0.0;
}

// ---- State ----

void KZChromeCastMediaPlayer::setPlaybackState(KZMediaPlaybackState state) {
    if (state == playbackState_) return;
    // Stored before the post, so an observer that asks playbackState() gets the new value.
    playbackState_ = state;
    if (pausedOnSeek_ && state == KZMediaPlaybackStatePlaying) {
        // The receiver's brief playing after a paused seek is not shown.
        pausedOnSeek_ = false;
        return;
    }
    if (auto controller = playerController()) controller->postPlaybackStateDidChangeNotificationFromPlayer(this);
    pausedOnSeek_ = false;
}

void KZChromeCastMediaPlayer::setLoadState(KZMediaLoadState state) {
    if (state == loadState_) return;
    loadState_ = state;
    if (auto controller = playerController()) controller->postLoadStateDidChangeNotificationFromPlayer(this);
}

void KZChromeCastMediaPlayer::playerReady(bool reattaching) {
    reattaching_ = reattaching;
    prepared_ = true;
    // Playback can finish only after an active report. A report of 0 straight after ready is no
    // end, while 2 followed by 0 is.
    nonIdle_ = false;
    preparing_ = false;
    if (auto controller = playerController()) {
        controller->postMediaSourceTypeAvailableNotificationFromPlayer(this);
        controller->postMediaTypesAvailableNotificationFromPlayer(this);
    }
    setLoadState(KZMediaLoadStatePlayable);
}

void KZChromeCastMediaPlayer::receiverStateChanged(int r) {
    if (!prepared_) return;
    if (r == 0 && nonIdle_) {
        if (auto controller = playerController()) controller->postPlaybackDidFinishNotificationWithError(nullptr, this);
        return;
    }
    // Takes the receiver's state directly. A reattached receiver that is paused would otherwise
    // leave the engine Stopped, since the sync step below follows a pause only once nonIdle_ is
    // set.
    if (reattaching_ && !attachAsLoad())
        setPlaybackState(r == 1 ? KZMediaPlaybackStatePaused : r == 2 ? KZMediaPlaybackStatePlaying : KZMediaPlaybackStateStopped);
    reattaching_ = false;
    const bool active = r == 1 || r == 2;
    if (active) {
        // A duration of 0 means not known yet, so it is asked for again at each active report
        // until it is positive, and posted once.
        if (!hasDuration_) {
            duration_ = cc_duration();
            if (duration_ > 0) {
                hasDuration_ = true;
                if (auto controller = playerController()) controller->postMediaDurationAvailableNotificationFromPlayer(this);
            }
        }
        if (!volumeKickstarted_) {
            volumeKickstarted_ = true;
            mediaPlayerVolumeDidChange();
        }
    }
    if (r == 1) {
        // A pause keeps a load state that already includes Playable, so PlaythroughOK from earlier
        // playing survives it.
        if (!(loadState_ & KZMediaLoadStatePlayable)) setLoadState(KZMediaLoadStatePlayable);
        if (attachAsLoad() && initialPlaybackTime_ != -1.0) applyInitialPlaybackTime_ = true;
    } else if (r == 2) {
        setLoadState(KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK);
    } else {
        setLoadState(KZMediaLoadStateUnknown);
    }
    if (active) {
        // The seek happens once: with 30 set, the first active report seeks to 30, then the flag
        // and the time are cleared. If the engine is not playing, the seek also turns syncState_
        // off, so this report does not change the playback state.
        if (applyInitialPlaybackTime_) {
            setCurrentPlaybackTime(initialPlaybackTime_, false);
            applyInitialPlaybackTime_ = false;
            initialPlaybackTime_ = -1.0;
        } else {
            syncState_ = true;
        }
    }
    if (syncState_) {
        if (r != 1) setPlaybackState(r == 2 ? KZMediaPlaybackStatePlaying : KZMediaPlaybackStateStopped);
        else if (nonIdle_) setPlaybackState(KZMediaPlaybackStatePaused);
    }
    // Set last, because the steps above need the value from before this report: of two paused
    // reports in a row, only the second sets Paused.
    if (active) nonIdle_ = true;
}

void KZChromeCastMediaPlayer::sizeAvailable(const Value& size) {
    naturalSize_ = size.isDictionary() ? CGSize{size["width"].doubleValue(), size["height"].doubleValue()} : CGSize{0, 0};
    // A size of 0 by 0 is stored but not posted; it also stands for a report without a size.
    if (naturalSize_.width == 0 && naturalSize_.height == 0) return;
    if (auto controller = playerController()) controller->postNaturalMovieSizeAvailableNotificationFromPlayer(this);
}

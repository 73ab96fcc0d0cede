// The video player screen's watch over playback: the player's notifications and the purpose timers.
#include <algorithm>
#include <cmath>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/MediaPlayer/KZMediaPlayerNotifications.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "app/UI/Player/KZPlayerScreenText.h"
#include "app/UI/Player/KZVideoPlayerViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "platform/foundation/ns_bundle.h"

// ---- Timers ----

void KZVideoPlayerViewController::scheduleProgressTimer() {
    auto self = weakSelf();
    // The callback holds a weak pointer, so a tick that comes after the screen is gone does
    // nothing. The -1 set below stands for "no earlier sample": the first progressUpdate then
    // takes whatever time it reads as progress, not as a stall.
    if (progressTimer_.schedule(0.5, true, [self] { if (auto s = self.lock()) s->progressUpdate(); })) {
        progressWatchdogLastCurrentTime_ = -1;
        progressWatchdogStalledCounter_ = 0;
        // The next whole second may come before the first update: the label turns there too.
        scheduleElapsedTimeTurn(player_->currentPlaybackTime());
    }
}

// Stops the half-second update and the label's own one-shot together, since elapsedTimeTurned goes
// on only while the progress timer is held.
void KZVideoPlayerViewController::invalidateProgressTimer() {
    progressTimer_.invalidate();
    elapsedTimeTimer_.invalidate();
    progressWatchdogLastCurrentTime_ = -1;
    progressWatchdogStalledCounter_ = 0;
    // While a stall is running its start time must survive, because progressUpdate measures the
    // rebuffering from it once the time moves again. Outside a stall, 0 means that nothing is
    // being measured.
    if (!flags_.stalling) rebufferTimeStart_ = 0;
}

void KZVideoPlayerViewController::scheduleBufferedDurationTimer() {
    auto self = weakSelf();
    bufferedDurationTimer_.schedule(0.5, true, [self] { if (auto s = self.lock()) s->bufferedDurationUpdate(); });
}

void KZVideoPlayerViewController::invalidateBufferedDurationTimer() {
    bufferedDurationTimer_.invalidate();
    // With -1 here, the next bufferedDurationUpdate has no earlier sample to compare, so it will
    // not start the connection check on that tick. updateAvailableDuration clamps the value to 0
    // before showing it.
    bufferedDurationLastDuration_ = -1;
}

void KZVideoPlayerViewController::scheduleBufferingTimeoutTimer() {
    auto self = weakSelf();
    // One shot after 15 s. The buffered length is noted only when schedule() reports success, so
    // that bufferingTimeout compares against the moment its own countdown began.
    if (bufferingTimeoutTimer_.schedule(15, false, [self] { if (auto s = self.lock()) s->bufferingTimeout(); }))
        bufferingDurationAtTimeoutTimerStart_ = player_->bufferedDuration();
}

void KZVideoPlayerViewController::invalidateBufferingTimeoutTimer() {
    bufferingTimeoutTimer_.invalidate();
    // A negative start makes bufferingTimeout give up without raising the alert.
    bufferingDurationAtTimeoutTimerStart_ = -1;
}

void KZVideoPlayerViewController::scheduleBufferingWatchdogDelayTimer() {
    auto self = weakSelf();
    // The connection check runs in two stages: a delay of 1 s, then a window of 4 s. Buffered
    // length and position are sampled when the window opens, not when the delay starts, so that
    // bufferingRateCheck can divide by the 4 s alone.
    bufferingWatchdogDelayTimer_.schedule(1, false, [self] {
        auto s = self.lock();
        if (!s) return;
        if (s->bufferingWatchdogTimer_.schedule(4, false, [self] { if (auto t = self.lock()) t->bufferingRateCheck(); })) {
            s->bufferingDurationAtWatchdogTimerStart_ = s->player_->bufferedDuration();
            s->playbackPositionAtWatchdogTimerStart_ = s->player_->currentPlaybackTime();
        }
    });
}

void KZVideoPlayerViewController::invalidateBufferingWatchdogTimers() {
    // Both stages have to go: a delay left running would open a new window after this call.
    bufferingWatchdogDelayTimer_.invalidate();
    bufferingWatchdogTimer_.invalidate();
    bufferingDurationAtWatchdogTimerStart_ = -1;
    playbackPositionAtWatchdogTimerStart_ = -1;
}

void KZVideoPlayerViewController::scheduleStallTimer() {
    auto self = weakSelf();
    // Checks once a second for as long as the stall lasts. stallingStartTime_ lets stallCheck see
    // when more than 5 s have gone by.
    if (stallTimer_.schedule(1, true, [self] { if (auto s = self.lock()) s->stallCheck(); })) stallingStartTime_ = now();
}

void KZVideoPlayerViewController::invalidateStallTimer() {
    stallTimer_.invalidate();
    stallingStartTime_ = -1;
}

void KZVideoPlayerViewController::scheduleInitialPositioningTimer() {
    auto self = weakSelf();
    // Polls every 0.05 s, so that the picture and controls come back soon after the player settles
    // at the start position. The time noted here is the first sample that initialPositioningCheck
    // compares with.
    if (initialPositioningTimer_.schedule(0.05, true, [self] { if (auto s = self.lock()) s->initialPositioningCheck(); }))
        initialPositioningWatchdogLastCurrentTime_ = player_->currentPlaybackTime();
}

void KZVideoPlayerViewController::invalidateInitialPositioningTimer() {
    initialPositioningTimer_.invalidate();
    initialPositioningWatchdogLastCurrentTime_ = -1;
}

void KZVideoPlayerViewController::scheduleScrubTimer() {
    auto self = weakSelf();
    if (scrubTimer_.schedule(0.1, true, [self] { if (auto s = self.lock()) s->scrubbingPositioningCheck(); }))
        scrubbingPositioningWatchdogLastCurrentTime_ = player_->currentPlaybackTime();
}

void KZVideoPlayerViewController::invalidateScrubTimer() {
    scrubTimer_.invalidate();
    scrubbingPositioningWatchdogLastCurrentTime_ = -1;
    // Ending the timer also ends the scrub itself, so a caller that still needs
    // videoDidPauseOnScrubbing has to read it before this call, as scrubbingPositioningCheck does.
    resetScrubbingState();
}

void KZVideoPlayerViewController::resetScrubbingState() {
    // scrubbingTargetTime_ is left as it is; notePlaybackDidStall still compares the position with
    // it.
    scrubbingStartTime_ = -1;
    flags_.videoDidPauseOnScrubbing = false;
    flags_.scrubbingPositioning = false;
}

void KZVideoPlayerViewController::invalidateAllTimers() {
    // Goes through the paired methods where there are such, so that the saved samples are reset
    // with their timers. The elapsed time label's timer is stopped by this first call.
    invalidateProgressTimer();
    invalidateBufferedDurationTimer();
    invalidateBufferingTimeoutTimer();
    streamSeekTimer_.invalidate();
    invalidateInitialPositioningTimer();
    invalidateScrubTimer();
    invalidateBufferingWatchdogTimers();
    invalidateStallTimer();
    sourceTimer_.invalidate();
}

// ---- Player notifications ----

void KZVideoPlayerViewController::prepareToPlayProgress(const NSNotification& notification) {
    // Stays at -1 when the notification carries no number, which leads to the spinner and the
    // message below.
    float progress = -1;
    auto it = notification.userInfo.find(KZMediaPlayerPrepareToPlayProgressUserInfoKey);
    if (it != notification.userInfo.end() && it->second.isNumber()) {
        progress = static_cast<float>(it->second.doubleValue());
        // A negative value means that the progress is unknown. For example, 0.4 shows a bar at 0.4
        // with the message, and 1 fills the bar without asking for the message again.
        if (progress < 0) {
            userInterface_->setProgressViewStyle(KZProgressViewStyleSpinner);
        } else {
            userInterface_->setProgressViewStyle(KZProgressViewStyleBar);
            userInterface_->setProgress(progress, true);
        }
    } else {
        userInterface_->setProgressViewStyle(KZProgressViewStyleSpinner);
    }
    if (progress < 1) showProgressWithMessage(NSLocalizedString("MP_PREPING_PLAYBACK"), false);
}

void KZVideoPlayerViewController::mediaLoadStateDidChange(const NSNotification&) {
    const KZMediaLoadState load = player_->loadState();
    const KZMediaPlaybackState state = player_->playbackState();
    // A failed load is handled here only while casting. An error already kept in lastError_ is
    // preferred; otherwise one is built with the device's name, or with null when the name is
    // empty.
    if ((load & KZMediaLoadStateFailed) && chromeCastPlaybackDevice_) {
        NSErrorPtr error = lastError_;
        if (!error) {
            const std::string name = KZPlayerScreenServices::shared().castDeviceFriendlyName(chromeCastPlaybackDevice_);
            error = NSError::errorWithDomain(KZChromeCastErrorDomain, -1, {{"deviceName", name.empty() ? Value::null() : Value(name)}});
        }
        // Cleared before the error is passed on, so that the next failure is not reported with
        // this one.
        lastError_.reset();
        noteChromecastError(error, initialPlaybackTime_ < 0);
        return;
    }
    // The stalled bit wins over the others: Playable together with Stalled is treated as a stall
    // and starts nothing.
    if (load & KZMediaLoadStateStalled) {
        notePlaybackDidStall();
        return;
    }
    bool startPlaying = false;
    // An exact comparison, not a bit test: playable but not yet able to play through. Playback is
    // started with the buffering message up, except during a seek, when the change is ignored
    // altogether.
    if (load == KZMediaLoadStatePlayable) {
        if (flags_.seeking) return;
        showHUD(false);
        showProgressWithMessage(NSLocalizedString(KZPlayerBufferingMessageKey), true);
        startPlaying = true;
    } else {
        notePlaybackDidUnstall();
        if (load == (KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK)) {
            // The interface is uncovered only when no positioning is under way and no alert is up.
            // During initial positioning the polling timer starts instead, and
            // initialPositioningCheck uncovers it later.
            if (!flags_.initialPositioning && !flags_.scrubbingPositioning && !bufferingRateAlertShowing_) {
                hideUI();
                startPlaying = true;
            } else if (flags_.initialPositioning) {
                scheduleInitialPositioningTimer();
            }
        }
        // Even when the interface stays covered, a playable item may start:
        // initialPositioningCheck needs the time to move, or the video to be paused, before it can
        // finish.
        if (!startPlaying) startPlaying = (load & KZMediaLoadStatePlayable) && !(load & KZMediaLoadStateStalled);
    }
    // The state was read at the top, before any of the calls above. A player that is merely paused
    // is left paused.
    if (startPlaying && (state == KZMediaPlaybackStateStopped || state == KZMediaPlaybackStateInterrupted)) {
        playMovie();
        showHUD(true);
    }
    // Something is presented over the player, so a start made just above is paused again. The flag
    // records that this pause came from there and not from the play button.
    if (presentedViewController()) {
        pause();
        flags_.videoDidPauseOnToolsAction = true;
    }
    if (bufferingRateAlertShowing_) pause();
    // The connection check is dropped once it has run, and is not wanted for cloud devices at all.
    if (bufferingRateChecked_ || (currentDevice_ && currentDevice_->type() == KZDeviceType_Cloud)) {
        bufferingRateCheckEnabled_ = false;
        invalidateBufferingWatchdogTimers();
    }
}

void KZVideoPlayerViewController::mediaPlaybackStateDidChange(const NSNotification&) {
    const KZMediaPlaybackState state = player_->playbackState();
    if (!flags_.done) informDeviceOfPlaybackStateChange(state);
    if (state == KZMediaPlaybackStateStopped || state == KZMediaPlaybackStatePaused || state == KZMediaPlaybackStateInterrupted) {
        // Clears playingBack, so that the next Playing state runs notePlaybackDidBegin in full
        // again.
        notePlaybackDidEnd();
        notePlaybackDidUnstall();
    }
    if (state == KZMediaPlaybackStatePlaying) {
        userInterface_->setPlayPauseButtonShowsPause(true);
        // During initial positioning a Playing state is not yet the beginning of playback.
        // initialPositioningCheck calls notePlaybackDidBegin itself once the position is right.
        if (!flags_.initialPositioning && !bufferingRateAlertShowing_) {
            setVideoControlsEnabled(true);
            if (flags_.scrubbingPositioning) flags_.videoDidPauseOnScrubbing = false;
            else if (!flags_.seeking) notePlaybackDidBegin();
        }
    } else if (state == KZMediaPlaybackStatePaused) {
        if (!flags_.scrubbing) {
            // After the automatic pause in the last half second, the position is moved to the very
            // end.
            if (flags_.autoPausedAtEnd) setPlaybackPosition(duration_);
            userInterface_->setPlayPauseButtonShowsPause(false);
        }
        if (!flags_.initialPositioning && !bufferingRateAlertShowing_) setVideoControlsEnabled(true);
        // The slider's own pause while it is dragged is no pause of the person's: the video plays on when
        // it is let go, and a cast switched meanwhile would start paused.
        if (!flags_.scrubbing) flags_.paused = true;
        testContiguousPlayback();
    } else {
        testContiguousPlayback();
    }
    // Kept for initialPositioningCheck, which has to know whether the player was already playing
    // when positioning ended.
    lastPlaybackState_ = state;
}

void KZVideoPlayerViewController::mediaPlaybackDidFinish(const NSNotification& notification) {
    // A notification without a reason counts as a normal end.
    int reason = KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded;
    auto it = notification.userInfo.find(KZMediaPlayerPlaybackDidFinishReasonUserInfoKey);
    if (it != notification.userInfo.end()) reason = static_cast<int>(it->second.doubleValue());
    NSErrorPtr error;
    auto found = notification.userInfo.find(KZMediaPlayerPlaybackDidFinishErrorUserInfoKey);
    if (found != notification.userInfo.end()) error = found->second.asObjectOf<NSError>();
    handleFinish(reason, error);
}

void KZVideoPlayerViewController::handleFinish(int reason, const NSErrorPtr& error) {
    // Read now because the flags are cleared further down, while the choice at the end still
    // depends on them.
    const bool seekingBackward = flags_.seeking && !flags_.seekDirection;
    // An error within 2 s of the end of a file longer than 5 s is an end.
    if (reason == KZMediaPlayerPlaybackDidFinishReasonPlaybackError && duration_ > 5 &&
        player_->currentPlaybackTime() >= duration_ - 2)
        reason = KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded;
    // An end reported while seeking backward is ignored: timers, flags and subscriptions all stay
    // as they are.
    if (reason == KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded && seekingBackward) return;
    const bool wasSkipping = flags_.skipping;
    informDeviceOfPlaybackStateChange(0);
    // Unsubscribed before the teardown, so that state changes it may cause do not come back
    // through the handlers above.
    unsubscribePlayerNotifications();
    notePlaybackDidEnd();
    testContiguousPlayback();
    invalidateProgressTimer();
    invalidateBufferedDurationTimer();
    invalidateBufferingTimeoutTimer();
    invalidateStallTimer();
    invalidateInitialPositioningTimer();
    invalidateScrubTimer();
    invalidateBufferingWatchdogTimers();
    if (userInterface_) userInterface_->setPlayPauseButtonShowsPause(false);
    // With haveDuration cleared, progressUpdate can no longer take a late position for the end of
    // the item.
    flags_.skipping = flags_.seeking = flags_.seekDirection = flags_.scrubbing = flags_.haveDuration = false;
    flags_.videoDidPauseOnScrubbing = false;
    currentDevice_.reset();
    // A cloud item deleted on the service while it played ends its play here, whatever the stream did
    // then: the person is told it was removed.
    const KZMediaItemPtr item = originalItem_ ? originalItem_ : currentItem();
    // Tested before the error branch, so that the removal is what lastError_ holds even if the
    // stream failed too.
    if (item && KZMediaItem::isCloudItem(*item) && !item->isValid()) {
        lastError_ = NSError::errorWithDomain(KZMediaPlayerControllerErrorDomain, KZMediaPlayerControllerErrorItemRemoved);
        done(nullptr);
    } else if (reason == KZMediaPlayerPlaybackDidFinishReasonPlaybackError) {
        lastError_ = error ? error : NSError::errorWithDomain(KZMediaPlayerControllerErrorDomain, -1);
        done(nullptr);
    } else if (!wasSkipping) {
        if (seekingBackward) done(nullptr);
        else advanceOnceShown();
    }
}

void KZVideoPlayerViewController::advanceOnceShown() {
    // How long a picture stays on screen at the least: a still's moment.
    constexpr double kStillSeconds = 2;
    // A negative time means that the screen has not appeared yet. The request is remembered in
    // advanceWhenShown_ and no timer is started.
    if (appearedAt_ < 0) {
        advanceWhenShown_ = true;
        return;
    }
    // If the screen appeared 0.5 s ago, 1.5 s are left; after 2 s or more it advances at once.
    const double left = kStillSeconds - (now() - appearedAt_);
    if (left <= 0) return advanceToNextItem();
    auto self = weakSelf();
    stillTimer_.invalidate();
    stillTimer_.schedule(left, false, [self] {
        if (auto s = self.lock()) {
            s->stillTimer_.invalidate();
            s->advanceToNextItem();
        }
    });
}

void KZVideoPlayerViewController::mediaDurationAvailable(const NSNotification&) {
    double duration = player_->duration();
    // A live recording may have no length of its own yet, so the asset's is tried. If the value is
    // still NaN, tests such as duration_ > 0 are false and no end is detected from it.
    if (flags_.isLiveRecording && std::isnan(duration))
        if (auto asset = player_->asset()) duration = asset->duration();
    flags_.haveDuration = true;
    duration_ = duration;
    userInterface_->setPlaybackDuration(duration);
    userInterface_->setPlaybackTime(0);
    updateAvailableDuration();
    // The timer is restarted so that its stall samples begin afresh with the new duration. Without
    // a running timer the label is set by hand, except during initial positioning, when it stays
    // at 0.
    if (flags_.playingBack) {
        invalidateProgressTimer();
        scheduleProgressTimer();
    } else if (!flags_.initialPositioning) {
        userInterface_->setPlaybackTime(player_->currentPlaybackTime());
    }
    if (player_->canSeek()) setSeekingControlsEnabled(true);
}

void KZVideoPlayerViewController::mediaNaturalMovieSizeAvailable(const NSNotification&) {
    userInterface_->setVideoNaturalSize(player_->naturalSize());
}

void KZVideoPlayerViewController::currentPlaybackTimeDidChange(const NSNotification&) {
    // While the slider is dragged, or the player is still moving to the chosen place, the reported
    // time would pull the slider back.
    if (!flags_.scrubbing && !flags_.scrubbingPositioning) userInterface_->setPlaybackTime(player_->currentPlaybackTime());
}

// ---- State notes ----

void KZVideoPlayerViewController::notePlaybackDidBegin() {
    // Comes before the early return, but records only the first call, since bufferTimeEnd_ is set
    // from then on.
    bufferingTracking();
    if (flags_.playingBack) return;
    flags_.playingBack = true;
    // A request that is used once: playback is paused as soon as it begins and the position shown.
    // Neither the progress timer nor the hiding of the controls is started.
    if (flags_.pauseOnPlayback) {
        flags_.pauseOnPlayback = false;
        pause();
        userInterface_->setPlaybackTime(player_->currentPlaybackTime());
        return;
    }
    autohideHUD(true);
    handleTransfers();
    scheduleProgressTimer();
    // For this pipeline the progress view stays up until progressUpdate has seen the time move.
    if (player_->activePlaybackPipeline() != 6) hideProgressAnimated(true);
    // Opens a new stretch for testContiguousPlayback, which measures from this position.
    contiguousPlaybackLimitPassedTested_ = false;
    contiguousPlaybackStartTime_ = player_->currentPlaybackTime();
}

void KZVideoPlayerViewController::notePlaybackDidEnd() {
    invalidateProgressTimer();
    invalidateBufferingWatchdogTimers();
    bufferingRateCheckEnabled_ = false;
    // While the player is moving to a scrubbed position, the progress view stays;
    // scrubbingPositioningCheck takes it down.
    if (!flags_.scrubbingPositioning) hideProgressAnimated(true);
    // Transfers are looked at again only on a real change from playing to not playing.
    if (flags_.playingBack) {
        flags_.playingBack = false;
        handleTransfers();
    }
}

void KZVideoPlayerViewController::notePlaybackDidStall() {
    if (!flags_.isStreaming || flags_.stalling) return;
    const double t = player_->currentPlaybackTime();
    // Standing still in the last half second is the end of the item, not a stall.
    if (t >= duration_ - 0.5) return;
    flags_.stalling = true;
    progressWatchdogLastCurrentTime_ = -1;
    bool stepped = false;
    // A lower quality is tried only away from a scrub target: within 1 s of it, waiting follows
    // from the jump and says little about the connection. A negative target means there is none.
    if (!player_->isAirPlayVideoActive() && (scrubbingTargetTime_ < 0 || std::fabs(t - scrubbingTargetTime_) > 1))
        stepped = autoAdjustPlaybackQualityDown();
    // A paused video shows no buffering message unless the quality has just been changed.
    if (stepped || !flags_.paused) showProgressWithMessage(NSLocalizedString(KZPlayerBufferingMessageKey), true);
    scheduleStallTimer();
}

void KZVideoPlayerViewController::notePlaybackDidUnstall() {
    // forceStallRecheck_ keeps the stall open through the pause and play that stallCheck makes.
    if (forceStallRecheck_ || !flags_.stalling) return;
    invalidateStallTimer();
    invalidateBufferingTimeoutTimer();
    // At position 0 nothing has played yet, so the progress view stays up.
    if (player_->currentPlaybackTime() > 0 && !flags_.scrubbingPositioning) hideProgressAnimated(true);
    flags_.stalling = false;
}

bool KZVideoPlayerViewController::autoAdjustPlaybackQualityDown() {
    const auto qualities = player_->availablePlaybackQualities();
    if (qualities.size() < 2) return false;
    auto it = std::find(qualities.begin(), qualities.end(), player_->currentPlaybackQuality());
    // Moves one entry along the list, so it relies on the list running from better to worse. It
    // returns false when the current quality is not listed or is already the last.
    if (it == qualities.end() || it + 1 == qualities.end()) return false;
    player_->setCurrentPlaybackQuality(*(it + 1));
    return true;
}

void KZVideoPlayerViewController::stallCheck() {
    const double moment = now();
    const double buffered = player_->bufferedDuration();
    const double t = player_->currentPlaybackTime();
    // Taking the new time restarts the count, so a long stall gets this treatment again each time
    // more than 5 s have passed.
    if (moment - stallingStartTime_ > 5) {
        stallingStartTime_ = moment;
        if (player_->activePlaybackPipeline() == 6) {
            // Must be set before pause(): the Paused state calls notePlaybackDidUnstall, which
            // would otherwise end the stall and stop this timer.
            forceStallRecheck_ = true;
            player_->pause();
            player_->play();
            return;
        }
    }
    if (chromeCastPlaybackDevice_) return;
    // The player has run out of data: the buffer is not growing, is not complete, and the position
    // is within 2 s of its edge. With 42 s buffered, that holds from 40 s on. A reachable host
    // gets the 15 s timeout; an unreachable one raises the alert at once.
    if (!flags_.buffering && buffered < duration_ && t >= buffered - 2) {
        auto asset = player_->asset();
        const std::string host = asset ? asset->URL().host() : std::string();
        if (KZPlayerScreenServices::shared().isHostReachable(host)) scheduleBufferingTimeoutTimer();
        else notePlaybackDidLoseStreamConnection();
        return;
    }
    // Here the data is present, either complete or more than 5 s ahead, yet the time stands still.
    // For these devices a pause and play sets the player going again. The type is tested as a bit
    // mask.
    if ((buffered == duration_ || t < buffered - 5) && currentDevice_ && (currentDevice_->type() & KZDeviceType_Facebook)) {
        pause();
        play();
    }
}

void KZVideoPlayerViewController::bufferingTimeout() {
    const double start = bufferingDurationAtTimeoutTimerStart_;
    const double buffered = player_->bufferedDuration();
    // The countdown is dropped if its start was cleared, if the buffer has grown since, or if
    // everything is loaded. If the stall lasts, stallCheck can start another one.
    if (start < 0 || buffered > start || buffered == player_->duration()) {
        invalidateBufferingTimeoutTimer();
        return;
    }
    notePlaybackDidLoseStreamConnection();
}

void KZVideoPlayerViewController::notePlaybackDidLoseStreamConnection() {
    // The stall timer may ask again every second while the alert is up; one alert is enough.
    if (showingConnectionAlert_) return;
    auto item = currentItem();
    auto device = item ? item->device() : nullptr;
    const std::string name = device ? device->name() : std::string();
    pause();
    showingConnectionAlert_ = true;
    auto self = weakSelf();
    showAlert(NSLocalizedString("MP_PLAYBACK_ERROR_TITLE"), KZLocalizedFormat("MP_CONNECTION_LOST_ERROR", {Value(name)}),
              NSLocalizedString("SH_LEAVE"), {NSLocalizedString("SH_RETRY")}, [self](long index) {
                  auto screen = self.lock();
                  if (!screen) return;
                  // Stopped first, so that after a retry a new stall gets its full 15 s.
                  screen->invalidateBufferingTimeoutTimer();
                  screen->showingConnectionAlert_ = false;
                  // Index 0 is the leave button; the other choice is to retry.
                  if (index == 0) {
                      screen->done(nullptr);
                  } else {
                      screen->scheduleBufferedDurationTimer();
                      screen->play();
                  }
              });
}

void KZVideoPlayerViewController::bufferedDurationUpdate() {
    const double buffered = player_->bufferedDuration();
    const double last = bufferedDurationLastDuration_;
    // With a tick every 0.5 s, this means the buffer changed by more than about one second per
    // second, in either direction. On the first tick the last value is -1, so an empty buffer
    // already differs by 1 and counts as buffering.
    flags_.buffering = std::fabs(buffered - last) > 0.5;
    const unsigned type = currentDevice_ ? currentDevice_->type() : 0;
    const double playerDuration = player_->duration();
    // The connection check starts once data is seen arriving: there must be an earlier sample and
    // a different one now, with more than 0.25 s still to load. Neither of the two stages may be
    // under way already.
    if (!bufferingRateChecked_ && bufferingRateCheckEnabled_ && playerDuration != 0 && playerDuration - buffered > 0.25 &&
        (type & (KZDeviceType_Mobile | KZDeviceType_Ruzizo)) && buffered != last && last != -1 &&
        !bufferingWatchdogDelayTimer_.isHeld() && !bufferingWatchdogTimer_.isHeld())
        scheduleBufferingWatchdogDelayTimer();
    handleTransfers();
    if (!flags_.initialPositioning && (flags_.stalling || flags_.scrubbingPositioning) && (type & KZDeviceType_Mobile)) {
        // A waiting player is set going again once 10 s are loaded ahead, or everything up to the
        // end. At 30 s of a 35 s video the limit is 35, not 40. The player is called directly, not
        // through the screen's own pause and play.
        if (buffered >= std::min(player_->currentPlaybackTime() + 10, duration_)) {
            player_->pause();
            player_->play();
        }
    }
    // Stored only after the comparisons above, and before updateAvailableDuration, which shows
    // this value.
    bufferedDurationLastDuration_ = buffered;
    updateAvailableDuration();
}

void KZVideoPlayerViewController::bufferingRateCheck() {
    // Set before any of the returns below, so the check is not started again whatever the outcome.
    bufferingRateChecked_ = true;
    const double buffered = player_->bufferedDuration();
    // Seconds of video loaded per second of the 4 s window: growing from 10 to 12 s gives 0.5.
    const float rate = static_cast<float>((buffered - bufferingDurationAtWatchdogTimerStart_) * 0.25);
    const double t = player_->currentPlaybackTime();
    // If nearly the whole window was played without a break, the connection is good enough
    // whatever the rate.
    if (flags_.playingBack && static_cast<float>(t - playbackPositionAtWatchdogTimerStart_) >= 3.9f) return;
    if (rate >= 1) return;
    // With 6 s left and a rate of 0.5, loading takes 12 s and is let pass; 60 s left would take
    // 120 s and raises the alert. A rate of 0 with time left divides to infinity and raises it
    // too.
    if (std::max(0.0, player_->duration() - t) / rate < 15) return;
    showInadequateConnectionAlert();
}

void KZVideoPlayerViewController::showInadequateConnectionAlert() {
    if (bufferingRateAlertShowing_) return;
    auto item = currentItem();
    bool downloading = false;
    if (item)
        for (const auto& transfer : KZDeviceMediaTransferManager::sharedManager()->transfersForSourceMediaItem(item))
            downloading = downloading || transfer->type() == KZDeviceMediaTransferTypeDownload;
    auto self = weakSelf();
    const std::string title = NSLocalizedString("MP_INADEQUATE_CONNECTION_TITLE");
    // An item already downloaded or on its way offers no second download, just the button that
    // closes the screen.
    if (mediaItemDownloaded_ || downloading) {
        showAlert(title, NSLocalizedString("MP_INADEQUATE_CONNECTION_WHILE_DOWNLOADING_MESSAGE"), NSLocalizedString("SH_OK"), {},
                  [self](long) {
                      if (auto screen = self.lock()) {
                          screen->bufferingRateAlertShowing_ = false;
                          screen->done(nullptr);
                      }
                  });
    } else {
        showAlert(title, NSLocalizedString("MP_INADEQUATE_CONNECTION_MESSAGE"), NSLocalizedString("SH_CANCEL"),
                  {NSLocalizedString("SH_DOWNLOAD")}, [self, item](long index) {
                      auto screen = self.lock();
                      if (!screen) return;
                      // The screen is closed whichever button was pressed; index 1 then starts the
                      // download, after done().
                      screen->bufferingRateAlertShowing_ = false;
                      screen->done(nullptr);
                      if (index == 1 && item)
                          KZMediaActionUtils::performDownloadAction(KZMediaEntityActionSet::actionSetWithEntities({item}));
                  });
    }
    // Raised before pause(), because the handler of the Paused state would otherwise switch the
    // controls on again.
    bufferingRateAlertShowing_ = true;
    pause();
    if (currentDevice_ && currentDevice_->type() == KZDeviceType_Cloud) setVideoAndVideoControlsEnabled(false);
    else setVideoControlsEnabled(false);
    hideProgressAnimated(false);
}

void KZVideoPlayerViewController::scheduleElapsedTimeTurn(double time) {
    elapsedTimeTimer_.invalidate();
    // No turn is awaited when the player is not playing or the time is NaN, infinite or negative.
    if (player_->playbackState() != KZMediaPlaybackStatePlaying || !std::isfinite(time) || time < 0) return;
    // A little past the turn, so that the time read then is in the new second.
    constexpr double kPastTheTurn = 0.01;
    // At 12.3 s the wait is 0.7 s, and at exactly 12 s a whole second, each with the small margin
    // added.
    const double untilTurn = std::floor(time) + 1 - time;
    auto self = weakSelf();
    elapsedTimeTimer_.schedule(untilTurn + kPastTheTurn, false, [self] {
        if (auto s = self.lock()) s->elapsedTimeTurned();
    });
}

void KZVideoPlayerViewController::elapsedTimeTurned() {
    elapsedTimeTimer_.invalidate();
    // Returning here breaks the chain of turns; the next progressUpdate that is not held back
    // starts it again.
    if (!progressTimer_.isHeld() || flags_.scrubbing || flags_.initialPositioning || flags_.scrubbingPositioning ||
        bufferingRateAlertShowing_)
        return;
    const double t = player_->currentPlaybackTime();
    userInterface_->setPlaybackTime(t);
    scheduleElapsedTimeTurn(t);
}

void KZVideoPlayerViewController::progressUpdate() {
    if (flags_.scrubbing || flags_.initialPositioning || flags_.scrubbingPositioning || bufferingRateAlertShowing_) return;
    const double t = player_->currentPlaybackTime();
    const double last = progressWatchdogLastCurrentTime_;
    userInterface_->setPlaybackTime(t);
    // Replaces the pending turn on every tick, so that drift or a jump in the position is
    // corrected within half a second.
    scheduleElapsedTimeTurn(t);
    // Only a known length has an end: a cast receiver may report none, and its video plays on.
    if (flags_.haveDuration && duration_ > 0 && t > duration_ + 0.5) {
        handleFinish(KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded, nullptr);
        return;
    }
    // Any difference counts as movement, also a jump backward.
    if (last == -1 || t != last) {
        progressWatchdogStalledCounter_ = 0;
        if (last > 0) hideProgressAnimated(true);
        if (last != -1) {
            if (flags_.stalling) {
                // The start was stamped at the last moving tick, so up to one tick of 0.5 s was
                // still playback and is taken off.
                rebufferingTrackingWithAdjustment(-0.5);
                notePlaybackDidUnstall();
                forceStallRecheck_ = false;
            } else {
                // Stamped again on every moving tick, so that a stall is later measured from the
                // last time the video was seen to move.
                rebufferTimeStart_ = now();
            }
        }
    } else {
        showProgressWithMessage(NSLocalizedString(KZPlayerBufferingMessageKey), true);
        // The counter is tested before it is raised. In mid-video the fourth still tick, after
        // about 2 s, reports a stall; at position 0, where loading takes longer, it is the
        // twenty-second, after about 11 s.
        if (progressWatchdogStalledCounter_ > (t > 0 ? 2 : 20)) {
            progressWatchdogStalledCounter_ = 0;
            notePlaybackDidStall();
            // Leaves before the last time is stored, so that the -1 set by notePlaybackDidStall is
            // kept.
            return;
        }
        ++progressWatchdogStalledCounter_;
    }
    progressWatchdogLastCurrentTime_ = t;
    if (t > duration_ - 0.5 && duration_ > 0) tryPauseAtEnd();
}

bool KZVideoPlayerViewController::tryPauseAtEnd() {
    auto item = currentItem();
    // The pause at the end is for the last item in the list alone, and not while casting;
    // otherwise the player runs on to its normal finish.
    if (chromeCastPlaybackDevice_ || currentItemIndex_ + 1 != static_cast<int>(mediaItems_.size()) || !item) return false;
    const Value location = item->valueForProperty(KZMediaItemPropertyLocalFileLocation);
    if (!location.isNumber() || !(static_cast<long long>(location.doubleValue()) & 8)) return false;
    // Set before pause(), since the handler of the Paused state reads it to move to the very end.
    flags_.autoPausedAtEnd = true;
    pause();
    userInterface_->setActionListEnabled(true);
    showHUD(false);
    return true;
}

void KZVideoPlayerViewController::initialPositioningCheck() {
    const double t = player_->currentPlaybackTime();
    const double last = initialPositioningWatchdogLastCurrentTime_;
    // Three things must hold: the time moves or the video is paused, it is within 3 s of the
    // wanted start, and it changed by less than 1 s since the last look. For a start at 120, going
    // from 0 to 119.95 is still the jump; the next sample, 120, settles it.
    if ((t != last || flags_.paused) && std::fabs(t - initialPlaybackTime_) < 3 && std::fabs(t - last) < 1) {
        // Cleared first, as handleTransfers, reached through notePlaybackDidBegin below, reads it.
        flags_.initialPositioning = false;
        initialPlaybackPositionOverride_ = -1;
        contiguousPlaybackStartTime_ = initialPlaybackTime_;
        setVideoAndVideoControlsEnabled(true);
        hideUI();
        invalidateInitialPositioningTimer();
        // The Playing state arrived during positioning and was not noted then, so it is made up
        // for here.
        if (lastPlaybackState_ == KZMediaPlaybackStatePlaying) notePlaybackDidBegin();
        return;
    }
    initialPositioningWatchdogLastCurrentTime_ = t;
}

void KZVideoPlayerViewController::scrubbingPositioningCheck() {
    const double t = player_->currentPlaybackTime();
    const double target = scrubbingTargetTime_;
    const double last = scrubbingPositioningWatchdogLastCurrentTime_;
    if (std::fabs(t - target) < 4) {
        // The player has arrived but stands paused, and not by choice: it is started, and a later
        // tick decides.
        if (player_->canPlayAfterScrubbing() && !flags_.videoDidPauseOnScrubbing &&
            player_->playbackState() == KZMediaPlaybackStatePaused) {
            play();
            scrubbingPositioningWatchdogLastCurrentTime_ = t;
            return;
        }
        // Unless the video is meant to stay paused, wait for a small, steady step. An unchanged
        // time means it is not playing yet, and a step of 1 s or more that it is still jumping.
        if (!flags_.videoDidPauseOnScrubbing && (t == last || std::fabs(t - last) >= 1)) {
            scrubbingPositioningWatchdogLastCurrentTime_ = t;
            return;
        }
        hideProgressAnimated(true);
        // The flag has to be read before invalidateScrubTimer clears it.
        if (!flags_.videoDidPauseOnScrubbing) notePlaybackDidBegin();
        invalidateScrubTimer();
        return;
    }
    scrubbingPositioningWatchdogLastCurrentTime_ = t;
}

void KZVideoPlayerViewController::testContiguousPlayback() {
    // Tested once per stretch, until notePlaybackDidBegin opens a new one. Once the limit has been
    // passed, no further stretch is measured.
    if (contiguousPlaybackLimitPassedTested_ || contiguousPlaybackLimitPassed_) return;
    double t = player_->currentPlaybackTime();
    if (std::isnan(t)) t = duration_;
    // A stretch from 10 to 15 s passes; one from 10 to 14 s does not.
    contiguousPlaybackLimitPassed_ = t - contiguousPlaybackStartTime_ >= 5;
    contiguousPlaybackLimitPassedTested_ = true;
}

void KZVideoPlayerViewController::handleTransfers() {
    // Being paused during positioning is only passing, so it does not release the transfers.
    const bool pausedOutsidePositioning = flags_.paused && !flags_.initialPositioning && !flags_.scrubbingPositioning;
    const bool bufferedToEnd = flags_.haveDuration && duration_ - bufferedDurationLastDuration_ <= 0.25;
    // Other transfers give way while a stream still needs the connection. With 59.8 of 60 s
    // buffered it no longer does, and they resume.
    const bool shouldPause = flags_.isStreaming && !flags_.done && !pausedOutsidePositioning && !bufferedToEnd;
    // The service is called on a change only, so repeated ticks do not pause or resume twice in a
    // row.
    if (shouldPause == flags_.didPauseAllTransfers) return;
    flags_.didPauseAllTransfers = shouldPause;
    if (shouldPause) KZPlayerScreenServices::shared().pauseAllTransfers();
    else KZPlayerScreenServices::shared().resumeAllTransfers();
}

void KZVideoPlayerViewController::updateAvailableDuration() {
    if (bufferingRateAlertShowing_ || !userInterface_) return;
    if (KZApplicationSettings::sharedInstance()->bufferingProgressBarEnabled())
        userInterface_->setAvailableDuration(std::max(0.0, bufferedDurationLastDuration_));
    else userInterface_->setAvailableDuration(flags_.isLiveRecording ? lastSeekablePosition() : duration_);
}

double KZVideoPlayerViewController::lastSeekablePosition() const {
    double last = 0;
    // Takes the furthest end of the ranges, whatever their order; with no range the result is 0.
    for (const auto& range : player_->seekableTimeRanges())
        last = std::max(last, CMTimeGetSeconds(range.start) + CMTimeGetSeconds(range.duration));
    return last;
}

void KZVideoPlayerViewController::videoUISourceOverlayShown() {
    auto self = weakSelf();
    if (sourceTimer_.schedule(2, false, [self] {
            if (auto screen = self.lock()) {
                // The overlay stays for at least 2 s. If buffering has not finished by then,
                // tryHideSource returns false and has to be called again once it has.
                screen->sourceTimerFired_ = true;
                screen->tryHideSource();
            }
        }))
        sourceTimerFired_ = false;
}

bool KZVideoPlayerViewController::tryHideSource() {
    if (!sourceTimerFired_ || !sourceBufferingFinished_ || !userInterface_ || !userInterface_->isSourceVisible()) return false;
    hideSource();
    return true;
}

void KZVideoPlayerViewController::bufferingTracking() {
    // 0 means that playback has not begun yet. Only the first beginning is measured; later waits
    // count as rebuffering, which is tracked from here on.
    if (bufferTimeEnd_ != 0) return;
    bufferTimeEnd_ = now();
    bufferTime_ = bufferTimeEnd_ - bufferTimeStart_;
    trackRebuffering_ = true;
}

void KZVideoPlayerViewController::rebufferingTrackingWithAdjustment(double adjustment) {
    if (!trackRebuffering_ || rebufferTimeStart_ == 0) return;
    // Started at 100 s and ended at 103.2 s with an adjustment of -0.5, this adds 2.7 s. A result
    // of 0 or less is not counted as a rebuffering.
    const double d = now() - rebufferTimeStart_ + adjustment;
    if (d > 0) {
        ++rebufferCount_;
        rebufferTime_ += d;
    }
    // Back to 0, so that the same wait is not counted twice.
    rebufferTimeStart_ = 0;
}

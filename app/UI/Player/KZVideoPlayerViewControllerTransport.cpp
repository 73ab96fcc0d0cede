// The video player screen's transport: play and pause, seek buttons, skipping, scrubbing, thumbnails,
// volume and remote-control events.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/ApplicationSupport/KZOnce.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/Player/KZPlayerScreenText.h"
#include "app/UI/Player/KZVideoPlayerViewController.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_touch.h"

namespace {

// Seconds between two steps of a held seek on a stream. While playing, each step is 4 seconds, so
// holding the button covers about 14 seconds of video per second; while paused, the half-second
// steps give just under 2.
constexpr double kPlayerStreamSeekInterval = 0.28;

}  // namespace

// Starts or resumes according to the player's own state, not flags_.paused. A stopped player has
// its current item loaded again through playItemAtIndex; a paused or seeking one only continues.
// When it is already playing, nothing changes.
void KZVideoPlayerViewController::play(const NSObjectPtr&) {
    switch (player_->playbackState()) {
    case KZMediaPlaybackStateStopped:
        setVideoControlsEnabled(false);
        playItemAtIndex(currentItemIndex_);
        if (userInterface_) userInterface_->setPlayPauseButtonShowsPause(true);
        flags_.paused = flags_.autoPausedAtEnd = false;
        if (userInterface_) {
            disableAndHideActionList();
            showHUD(false);
        }
        break;
    case KZMediaPlaybackStatePaused:
    case KZMediaPlaybackStateSeekingForward:
    case KZMediaPlaybackStateSeekingBackward:
        // After an automatic pause at the end, playing restarts from the beginning. This must come
        // before the flags are cleared below, or the rewind would be lost.
        if (flags_.autoPausedAtEnd) setPlaybackPosition(0);
        player_->play();
        if (userInterface_) userInterface_->setPlayPauseButtonShowsPause(true);
        flags_.paused = flags_.autoPausedAtEnd = false;
        if (userInterface_) disableAndHideActionList();
        break;
    default: break;
    }
}

// The buffering timers and the rate check stop before the state is looked at, so they end even
// when the player is stopped and the method then returns early. Only a pause that goes through
// sets flags_.paused and changes the button.
void KZVideoPlayerViewController::pause(const NSObjectPtr&) {
    // A pause while a scrub is still landing is kept as the viewer's choice; a further scrub begun
    // in that time reads it back in videoUIProgressSliderStart.
    if (flags_.scrubbingPositioning) flags_.videoDidPauseOnScrubbing = true;
    rebufferingTrackingWithAdjustment(0);
    if (userInterface_) showHUD(false);
    invalidateBufferingTimeoutTimer();
    invalidateBufferingWatchdogTimers();
    bufferingRateCheckEnabled_ = false;
    switch (player_->playbackState()) {
    case KZMediaPlaybackStatePlaying: break;
    case KZMediaPlaybackStatePaused:
        // During a landing scrub the player may already be paused by the scrub itself, so the flag
        // and the button still have to be brought in line.
        if (!flags_.scrubbingPositioning) return;
        break;
    // A running seek is ended first, so its flags and timer do not outlive the pause. For a
    // backward seek begun less than half a second ago, this also returns to the start of the item.
    case KZMediaPlaybackStateSeekingForward: endSeekingForward(nullptr); break;
    case KZMediaPlaybackStateSeekingBackward: endSeekingBackward(nullptr); break;
    default: return;
    }
    flags_.paused = true;
    player_->pause();
    if (userInterface_) userInterface_->setPlayPauseButtonShowsPause(false);
}

// ---- Seek buttons ----

void KZVideoPlayerViewController::beginSeeking(bool forward) {
    if (flags_.seeking) return;
    flags_.seeking = true;
    flags_.seekDirection = forward;
    flags_.autoPausedAtEnd = false;
    if (player_->mediaSourceType() == KZMediaSourceTypeFile) {
        if (forward) player_->beginSeekingForward();
        else player_->beginSeekingBackward();
    } else {
        // The timer callback holds the screen weakly, so a running seek does not keep it alive and
        // a late tick does nothing.
        auto self = weakSelf();
        streamSeekTimer_.schedule(kPlayerStreamSeekInterval, true, [self] { if (auto s = self.lock()) s->streamSeekStep(); });
    }
}

// Moves the playhead one step in the seek direction. Reaching either end does not stop the timer;
// later ticks simply return until endSeeking. With a duration of 100 and the playhead at 98, a
// playing forward step aims at 102, is cut to 100, and the next tick returns at the first test.
void KZVideoPlayerViewController::streamSeekStep() {
    const double step = flags_.paused ? 0.5 : 4.0;
    const double epsilon = std::numeric_limits<double>::epsilon();
    const double t = player_->currentPlaybackTime();
    double target;
    if (flags_.seekDirection) {
        if (t >= duration_ - epsilon) return;
        target = t + step;
    } else {
        if (t <= epsilon) return;
        target = t - step;
    }
    // The upper bound is kept at 0 or more because std::clamp requires that it is not below the
    // lower one.
    player_->setCurrentPlaybackTime(std::clamp(target, 0.0, std::max(0.0, duration_)));
}

// Without a running seek this returns at once, so an end event with no matching begin is harmless
// here.
void KZVideoPlayerViewController::endSeeking() {
    if (!flags_.seeking) return;
    flags_.seeking = flags_.seekDirection = false;
    if (player_->mediaSourceType() == KZMediaSourceTypeFile) {
        player_->endSeeking();
    } else {
        streamSeekTimer_.invalidate();
        // The steps may have left the buffered part of a stream, so the buffering message appears
        // unless the player reports that it can play through.
        if (!(player_->loadState() & KZMediaLoadStatePlaythroughOK)) {
            showHUD(false);
            showProgressWithMessage(NSLocalizedString(KZPlayerBufferingMessageKey), true);
        }
    }
}

void KZVideoPlayerViewController::beginSeekingForward(const NSObjectPtr&) { beginSeeking(true); }

void KZVideoPlayerViewController::endSeekingForward(const NSObjectPtr&) { endSeeking(); }

void KZVideoPlayerViewController::beginSeekingBackward(const NSObjectPtr&) {
    // Taken before the seek starts, so that endSeekingBackward can tell a tap from a hold.
    seekStart_ = now();
    beginSeeking(false);
}

// A stream released after 0.3 seconds has already stepped back once, but still goes to 0; released
// after 0.6 seconds, it stays where the steps left it.
void KZVideoPlayerViewController::endSeekingBackward(const NSObjectPtr&) {
    endSeeking();
    // A tap on the backward button restarts the item.
    if (now() - seekStart_ < 0.5) player_->setCurrentPlaybackTime(0);
}

// ---- Skipping ----

void KZVideoPlayerViewController::skipBackward(const NSObjectPtr&) {
    // The first item has none before it, so skipping back from there ends the screen instead.
    if (currentItemIndex_ <= 0) {
        done(nullptr);
        return;
    }
    flags_.skipping = true;
    flags_.seeking = flags_.autoPausedAtEnd = false;
    playItemAtIndex(currentItemIndex_ - 1);
}

void KZVideoPlayerViewController::skipForward(const NSObjectPtr&) {
    // The cast keeps the comparison signed. With three items, index 2 gives 3 >= 3 and ends the
    // screen; an empty list ends it as well.
    if (currentItemIndex_ + 1 >= static_cast<int>(mediaItems_.size())) {
        done(nullptr);
        return;
    }
    flags_.skipping = flags_.seekDirection = true;
    flags_.autoPausedAtEnd = false;
    playItemAtIndex(currentItemIndex_ + 1);
}

// ---- Scrubbing ----

void KZVideoPlayerViewController::videoUIProgressSliderStart(double) {
    invalidateProgressTimer();
    invalidateBufferingTimeoutTimer();
    invalidateBufferingWatchdogTimers();
    bufferingRateCheckEnabled_ = false;
    rebufferingTrackingWithAdjustment(0);
    flags_.scrubbing = true;
    flags_.autoPausedAtEnd = false;
    // Read before the player is paused below, since afterwards it would always look paused. A
    // scrub begun during a landing leaves the flag alone for the same reason.
    if (!flags_.scrubbingPositioning) flags_.videoDidPauseOnScrubbing = player_->playbackState() != KZMediaPlaybackStatePlaying;
    // The player is paused directly, not through pause(), so flags_.paused and the button do not
    // treat the scrub as the viewer's pause.
    player_->pause();
    const bool landing = flags_.scrubbingPositioning;
    const bool pausedOnScrubbing = flags_.videoDidPauseOnScrubbing;
    const double start = player_->currentPlaybackTime();
    if (scrubTimer_.isHeld()) invalidateScrubTimer();
    // A scrub that begins while the last one still lands keeps that one's pause choice.
    if (landing) flags_.videoDidPauseOnScrubbing = pausedOnScrubbing;
    scrubbingStartTime_ = start;
}

// Dragging only changes the displayed time; the player is not moved until
// videoUIProgressSliderEnd.
void KZVideoPlayerViewController::videoUIProgressSliderMoved(double time) {
    invalidateProgressTimer();
    if (userInterface_) userInterface_->setPlaybackTime(time);
}

void KZVideoPlayerViewController::videoUIProgressSliderEnd(double position) {
    flags_.scrubbingPositioning = true;
    // The limit applies only when a seekable end is known. A drop at 95 with a limit of 60 lands
    // at 60; with a limit of 0 it stays at 95.
    const double target = std::min(position, lastSeekablePosition() > 0 ? lastSeekablePosition() : position);
    scrubbingTargetTime_ = target;
    player_->cancelAllThumbnailImageRequests();
    if (!player_->canPlayAfterScrubbing() && !flags_.videoDidPauseOnScrubbing) player_->play();
    contiguousPlaybackLimitPassedTested_ = false;
    contiguousPlaybackStartTime_ = target;
    flags_.scrubbing = false;
    // tryPauseAtEnd is asked only for a drop in the last half second, for example 99.6 of 100. If
    // it succeeds, neither the seek nor the buffering wait takes place.
    if (!(target > duration_ - 0.5 && tryPauseAtEnd())) {
        setPlaybackPosition(target);
        // A stream waits after a jump of more than 4 seconds, unless it can play after scrubbing
        // and the target lies ahead within the buffer. From 10 with 40 buffered, 30 goes on at
        // once, 60 waits, 5 waits, and 7 does not.
        if (flags_.isStreaming &&
            (!player_->canPlayAfterScrubbing() || !(target > scrubbingStartTime_) || !(target < player_->bufferedDuration())) &&
            std::fabs(target - scrubbingStartTime_) > 4) {
            showProgressWithMessage(NSLocalizedString(KZPlayerBufferingMessageKey), true);
            scheduleScrubTimer();
            // Returning here leaves scrubbingPositioning set; that is the landing state which
            // pause() and the next scrub test for.
            return;
        }
    }
    if (!flags_.autoPausedAtEnd && !flags_.videoDidPauseOnScrubbing) {
        notePlaybackDidBegin();
        if (player_->canPlayAfterScrubbing()) player_->play();
    }
    resetScrubbingState();
}

void KZVideoPlayerViewController::videoUINeedsThumbnailsWithSize(const CGSize& size, double time, int options) {
    // Thumbnails arrive later, when the overlay may be gone. The weak pointer is locked only on
    // the main queue, where the image is handed over.
    std::weak_ptr<KZVideoPlaybackUserInterface> overlay = userInterface_;
    player_->requestThumbnailImageWithSize(size, time, options, [overlay](double requested, const UIImagePtr& image, double actual,
                                                                         const NSErrorPtr& error) {
        DispatchQueue::main()->async([overlay, requested, image, actual, error] {
            if (auto shown = overlay.lock()) shown->addThumbnailImage(image, requested, actual, error);
        });
    });
}

// ---- Volume ----

void KZVideoPlayerViewController::showVolumePopoverAnimated(bool animated) {
    if (!userInterface_) return;
    auto button = userInterface_->volumeButton();
    volumePopoverController_->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionDown,
                                                     supportedInterfaceOrientations(), animated);
}

void KZVideoPlayerViewController::hideVolumePopoverAnimated(bool animated) { volumePopoverController_->dismissPopoverAnimated(animated); }

void KZVideoPlayerViewController::videoUIHideVolumePopoverAnimated(bool animated, std::function<void()> completion) {
    volumePopoverController_->dismissPopoverAnimated(animated, std::move(completion));
}

void KZVideoPlayerViewController::videoUIVolumeSwypeStart() { initialSwypeVolume_ = player_->volume(); }

void KZVideoPlayerViewController::videoUIVolumeSwypeUpdate(double change) {
    // The change counts from the volume at the start of the swipe, not from the last update.
    // Starting at 0.6, a change of 0.5 gives 1 and a change of -0.2 gives 0.4.
    player_->setVolume(static_cast<float>(std::clamp(static_cast<double>(initialSwypeVolume_) + change, 0.0, 1.0)));
}

void KZVideoPlayerViewController::changeVolumeToValue(float value) { player_->setVolume(value); }

void KZVideoPlayerViewController::popoverControllerDidDismissPopover(KZPopoverController&) {
    // After an automatic pause at the end the controls stay up.
    if (!flags_.autoPausedAtEnd) autohideHUD(true);
}

void KZVideoPlayerViewController::videoUIVisibilityStateChangedOnTap(bool visible) {
    if (!visible) return;
    KZOnce::sharedInstance()->executeBlock(
        [] { KZNotificationManager::showNotificationWithMessage(NSLocalizedString("TIP_PLAYER_PINCH_ZOOM"), 4); }, "videoPlayerTapped");
}

// ---- Remote control ----

void KZVideoPlayerViewController::remoteControlReceivedWithEvent(UIEvent* event) {
    if (!event || event->type() != UIEventTypeRemoteControl) return;
    const KZMediaPlaybackState state = player_->playbackState();
    const bool playingOrPaused = state == KZMediaPlaybackStatePlaying || state == KZMediaPlaybackStatePaused;
    // Both neighbours must be enabled. If either button is disabled, the track events and the seek
    // events are ignored, and so they are without an overlay.
    const bool skipEnabled = userInterface_ && userInterface_->isPrevEnabled() && userInterface_->isNextEnabled();
    const bool stoppedOrPaused = state == KZMediaPlaybackStateStopped || state == KZMediaPlaybackStatePaused;
    switch (event->subtype()) {
    case UIEventSubtypeRemoteControlPlay:
        if (stoppedOrPaused) play();
        break;
    case UIEventSubtypeRemoteControlPause:
        if (state == KZMediaPlaybackStatePlaying) pause();
        break;
    case UIEventSubtypeRemoteControlTogglePlayPause:
        if (stoppedOrPaused) play();
        else if (state == KZMediaPlaybackStatePlaying) pause();
        break;
    case UIEventSubtypeRemoteControlNextTrack:
        if (skipEnabled && state == KZMediaPlaybackStatePlaying) skipForward(nullptr);
        break;
    case UIEventSubtypeRemoteControlPreviousTrack:
        if (skipEnabled && state == KZMediaPlaybackStatePlaying) skipBackward(nullptr);
        break;
    case UIEventSubtypeRemoteControlBeginSeekingBackward:
        if (skipEnabled && playingOrPaused) beginSeekingBackward(nullptr);
        break;
    case UIEventSubtypeRemoteControlEndSeekingBackward:
        // No state is required here, because the player may report a seeking state by the time the
        // end event arrives.
        if (skipEnabled) endSeekingBackward(nullptr);
        break;
    case UIEventSubtypeRemoteControlBeginSeekingForward:
        if (skipEnabled && playingOrPaused) beginSeekingForward(nullptr);
        break;
    case UIEventSubtypeRemoteControlEndSeekingForward:
        if (skipEnabled) endSeekingForward(nullptr);
        break;
    default: break;
    }
}

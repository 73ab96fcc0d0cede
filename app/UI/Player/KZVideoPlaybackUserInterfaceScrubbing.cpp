/*
 * Turns seek-bar events into a scrub: the begin, moved and end handlers track the finger, tell the
 * delegate, and show or hide the bubble with its time label and picture. Pictures come from a
 * cache addressed on a time grid; a lookup that finds no good frame sends the delegate one request
 * at a time, and addThumbnailImage stores the answer and refreshes the bubble. The last displayed
 * time and the finger's direction decide which cached frames may appear. configureThumbnailCache
 * has to set the grid step before a lookup, since thumbnailAtTime divides by it.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Categories/NSString+KZ.h"
#include "app/UI/Player/KZVideoPlaybackUserInterface.h"
#include "platform/foundation/ns_run_loop.h"

namespace {

constexpr double kScrubUnbounded = DBL_MAX;
constexpr double kScrubAutoShowDelay = 0.5;
// Lower bound of the grid step; it also keeps the step above zero for a clip of zero duration,
// which thumbnailAtTime needs for its division.
constexpr double kScrubMinimumResolution = 1.0 / 30;
constexpr double kScrubMinimumTolerance = 1.0 / 60;
constexpr double kScrubBubbleLift = 10;
constexpr double kScrubBubbleMargin = 5;
constexpr int kScrubEIO = 5;

double scrubSeconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

void KZVideoPlaybackUserInterface::updateScrubParametersFromSettings() {
    auto settings = KZApplicationSettings::sharedInstance();
    scrubLabelDisplayMsecs_ = settings->videoPlayerPreviewDisplayMsecs();
    scrubStickyFilterEnabled_ = settings->videoPlayerPreviewStickyFilterEnabled();
    scrubImageMovementTimerDuration_ = std::clamp(settings->videoPlayerPreviewHoverDelayMsecs(), 0.01, 1.0);
}

// Modes 0 to 2 spread a limited number of points over the whole clip and let all of them be
// anchors. Modes 3 to 5 take the step from the track: 3600 s on 300 points is 12 s per point,
// giving steps of 24, 12 and 6 s, with 70 % of the capacity for anchors.
void KZVideoPlaybackUserInterface::configureThumbnailCache() {
    const double D = playbackDuration();
    unsigned mode = KZApplicationSettings::sharedInstance()->videoPlayerPreviewMode();
    if (mode > 5) mode = 2;
    scrubPrecisionMode_ = mode >= 3;
    const unsigned level = mode % 3;
    const double base = KZPlayerIsPhoneIdiom() ? 100 : 200;
    const double width = controlView_->seekbar()->trackRect().size.width;
    const double perPoint = width > 0 ? D / width : 0;
    double resolution;
    double capacity, anchors;
    if (scrubPrecisionMode_) {
        resolution = std::max(perPoint * (level == 0 ? 2 : level == 1 ? 1 : 0.5), kScrubMinimumResolution);
        capacity = base;
        anchors = std::ceil(base * 70 / 100);
    } else {
        // n counts steps, one fewer than points. On a phone level 0 has ceil(99 * 0.6) = 60 steps,
        // so 600 s gives a 10 s grid.
        const double n = level == 0 ? std::ceil((base - 1) * 0.6) : level == 1 ? std::ceil((base - 1) * 0.8) : base - 1;
        resolution = std::max(D / n, kScrubMinimumResolution);
        // One more than the steps, to count both ends: 61 for the 10 s grid. The clamp gives an
        // empty clip 2 entries and absorbs a quotient that rounds up past base.
        capacity = anchors = std::clamp(std::ceil(D / resolution) + 1, 2.0, base);
    }
    thumbnailTimeResolution_ = resolution;
    thumbnailDiscreteTimeComparisonTolerance_ = std::max(resolution / 2, kScrubMinimumTolerance);
    thumbnailCache_->configureWithTotalDuration(D, static_cast<std::uint32_t>(capacity), static_cast<std::uint32_t>(anchors));
    thumbnailCache_->setOverflowPurgeFactor(0.2f);
    thumbnailCache_->setPurgeOnEnterBackground(true);
    thumbnailCache_->setPurgeAnchorsOnEnterBackground(false);
    thumbnailCache_->setPurgeOnMemoryWarning(true);
    thumbnailCache_->setPurgeAnchorsOnMemoryWarning(true);
    thumbnailRequestTotalCount_ = thumbnailRequestFailureCount_ = thumbnailRequestSerialFailureCount_ = 0;
}

void KZVideoPlaybackUserInterface::setShowsPreviewWhileScrubbing(bool shows) {
    if (shows == showsPreviewWhileScrubbing_) return;
    showsPreviewWhileScrubbing_ = shows;
    if (shows) {
        setScrubImageSizeFromNaturalVideoSize(videoNaturalSize_);
        return;
    }
    thumbnailImageSize_ = CGSizeZero;
    if (thumbnailView_) thumbnailView_->setThumbnailSize(CGSizeZero);
}

void KZVideoPlaybackUserInterface::setScrubImageSizeFromNaturalVideoSize(const CGSize& size) {
    const double M = KZPlayerIsPhoneIdiom() ? 160 : 200;
    const double w = size.width, h = size.height;
    if (w > 0 && h > 0) thumbnailImageSize_ = w >= h ? CGSizeMake(M, std::ceil(M * h / w)) : CGSizeMake(std::ceil(M * w / h), M);
    else thumbnailImageSize_ = CGSizeZero;
    if (!thumbnailView_) return;
    thumbnailView_->setThumbnailSize(thumbnailImageSize_);
    thumbnailView_->sizeToFit();
    repositionThumbnailView();
}

// Makes a one-shot timer that clears its slot and then calls fire. The caller has to store the
// result in that same slot, or the callback takes the timer for a replaced one and does nothing.
std::shared_ptr<NSTimer> KZVideoPlaybackUserInterface::scrubTimer(double seconds, void (Self::*fire)(),
                                                                  std::shared_ptr<NSTimer> Self::*slot) {
    std::weak_ptr<NSObject> weak = weak_from_this();
    // The callback has to recognise its own timer, which doesn't exist until scheduling returns,
    // so a shared holder is filled afterwards. It is weak to keep the timer from owning itself
    // through its callback.
    auto timer = std::make_shared<std::weak_ptr<NSTimer>>();
    auto made = NSTimer::scheduledTimerWithTimeInterval(seconds, false, [weak, fire, slot, timer](NSTimer&) {
        auto self = std::static_pointer_cast<Self>(weak.lock());
        // Only the timer still registered counts.
        if (!self || (*self).*slot != timer->lock()) return;
        (*self).*slot = nullptr;
        ((*self).*fire)();
    });
    *timer = made;
    return made;
}

void KZVideoPlaybackUserInterface::stopScrubTimers() {
    for (auto* timer : {&scrubImageMovementTimer_, &scrubImageAutoShowTimer_}) {
        if (*timer) (*timer)->invalidate();
        *timer = nullptr;
    }
}

void KZVideoPlaybackUserInterface::resetScrubState() {
    isScrubbing_ = false;
    scrubbingMoveEventCounter_ = 0;
    // -1 means none, as 0 is a valid position. With no displayed time, the first lookup of a scrub
    // accepts a frame at any distance.
    scrubPositionLastDisplayed_ = scrubPositionPrev_ = scrubPositionCurr_ = -1;
    scrubPositionDiff_ = scrubPositionStickyDiff_ = 0;
    scrubLastMovementDate_.reset();
}

void KZVideoPlaybackUserInterface::progressSliderBegin() {
    if (isScrubbing_) progressSliderEnd();
    stopScrubTimers();
    resetScrubState();
    isScrubbing_ = true;
    scrubPositionCurr_ = controlView_->seekbar()->currentTime();
    stopAutoHideTimer();
    if (auto d = delegate()) d->videoUIProgressSliderStart(scrubPositionCurr_);
    scrubImageAutoShowTimer_ = scrubTimer(kScrubAutoShowDelay, &Self::scrubAutoShowTimerFired, &Self::scrubImageAutoShowTimer_);
    // The result is ignored; the lookup is made for the request it may send, half a second before
    // the hold timer shows the bubble.
    if (showsPreviewWhileScrubbing_) thumbnailAtTime(scrubPositionCurr_, true);
}

void KZVideoPlaybackUserInterface::progressSliderMoved() {
    if (!isScrubbing_) return;
    ++scrubbingMoveEventCounter_;
    scrubPositionPrev_ = scrubPositionCurr_;
    scrubPositionCurr_ = controlView_->seekbar()->currentTime();
    scrubPositionDiff_ = scrubPositionCurr_ - scrubPositionPrev_;
    // Keeps the last real direction: positions 50, 53, 53 leave the plain difference at 0 but this
    // one at 3.
    if (scrubPositionDiff_ != 0) scrubPositionStickyDiff_ = scrubPositionDiff_;
    if (auto d = delegate()) d->videoUIProgressSliderMoved(scrubPositionCurr_);
    stopScrubTimers();
    if (scrubbingMoveEventCounter_ < 2) return;
    scrubLastMovementDate_ = NSRunLoop::now();
    showScrubImageForTime(scrubPositionCurr_);
    if (scrubPositionDiff_ != 0)
        scrubImageMovementTimer_ = scrubTimer(scrubImageMovementTimerDuration_, &Self::scrubMovementTimerFired, &Self::scrubImageMovementTimer_);
}

void KZVideoPlaybackUserInterface::scrubAutoShowTimerFired() { showScrubImageForTime(scrubPositionCurr_); }

void KZVideoPlaybackUserInterface::forceScrubPositionToRest() {
    scrubPositionPrev_ = scrubPositionCurr_;
    scrubPositionDiff_ = 0;
    // Without the date, addThumbnailImage doesn't take the same rest for a new one. The sticky
    // difference stays, so with the filter on the direction outlives the rest.
    scrubLastMovementDate_.reset();
}

void KZVideoPlaybackUserInterface::scrubMovementTimerFired() {
    forceScrubPositionToRest();
    showScrubImageForTime(scrubPositionCurr_);
}

void KZVideoPlaybackUserInterface::progressSliderEnd() {
    stopScrubTimers();
    if (thumbnailView_) thumbnailView_->setHiddenAnimated(true, true);
    // thumbnailTimeBeingRequested_ isn't reset here: the request is still out, and a picture that
    // arrives after the scrub is cached all the same.
    resetScrubState();
    if (auto d = delegate()) d->videoUIProgressSliderEnd(controlView_->seekbar()->currentTime());
    scheduleAutoHideTimer();
}

void KZVideoPlaybackUserInterface::showScrubImageForTime(double time) {
    if (!thumbnailView_) {
        thumbnailView_ = std::make_shared<KZVideoThumbnailView>();
        thumbnailView_->setPopoverLayoutMargins(UIEdgeInsetsMake(kScrubBubbleMargin, kScrubBubbleMargin, kScrubBubbleMargin, kScrubBubbleMargin));
        thumbnailView_->setPermittedArrowDirections(UIPopoverArrowDirectionDown);
        thumbnailView_->setThumbnailSize(thumbnailImageSize_);
        // The qualified call bypasses any override, so the new bubble starts hidden without
        // animation, and the check at the end of this method brings it in.
        thumbnailView_->UIView::setHidden(true);
        addSubview(thumbnailView_);
        thumbnailView_->sizeToFit();
    }
    if (showsPreviewWhileScrubbing_) {
        auto found = thumbnailAtTime(time, true);
        // A hidden bubble is updated even with null, which removes the picture of an earlier
        // scrub. A visible one keeps its picture when nothing fits, so it doesn't go blank in
        // mid-drag.
        if (thumbnailView_->isHidden() || found) updateThumbnailView(found);
    }
    if (scrubLabelDisplayMsecs_) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", time);
        thumbnailView_->setLabelText(text);
    } else {
        thumbnailView_->setLabelText(stringFromTimeInterval(time));
    }
    repositionThumbnailView();
    if (thumbnailView_->isHidden()) {
        bringSubviewToFront(thumbnailView_);
        thumbnailView_->setHiddenAnimated(false, true);
    }
}

void KZVideoPlaybackUserInterface::repositionThumbnailView() {
    if (!thumbnailView_) return;
    const auto& seekbar = controlView_->seekbar();
    CGRect anchor = convertRectFromView(seekbar->thumbRect(), seekbar.get());
    anchor.origin.y -= kScrubBubbleLift;
    thumbnailView_->positionRelativeToRect(anchor, bounds());
    thumbnailView_->layoutIfNeeded();
}

double KZVideoPlaybackUserInterface::scrubDirection() const {
    return scrubStickyFilterEnabled_ ? scrubPositionStickyDiff_ : scrubPositionDiff_;
}

void KZVideoPlaybackUserInterface::updateThumbnailView(const KZVideoThumbnailPtr& thumbnail) {
    if (!thumbnail) {
        thumbnailView_->setVideoThumbnail(nullptr);
        scrubPositionLastDisplayed_ = -1;
        return;
    }
    const double direction = scrubDirection();
    const double actual = thumbnail->actualTime();
    // Never against the finger: forward shows nothing earlier than what is shown, backward nothing later.
    if (scrubPositionLastDisplayed_ >= 0 &&
        ((direction > 0 && actual < scrubPositionLastDisplayed_) || (direction < 0 && actual > scrubPositionLastDisplayed_)))
        return;
    thumbnailView_->setVideoThumbnail(thumbnail);
    scrubPositionLastDisplayed_ = actual;
}

// Limits how far from the grid time a cached frame may lie. Moving forward with 50 displayed and a
// grid time of 52, any earlier frame will do but no later one; with 52 displayed and a grid time
// of 51, both limits stay 0.
void KZVideoPlaybackUserInterface::computeTolerancesForGridTime(double gridTime) {
    if (scrubPositionLastDisplayed_ < 0) {
        thumbnailCacheRetrievalToleranceBefore_ = thumbnailCacheRetrievalToleranceAfter_ = kScrubUnbounded;
        return;
    }
    thumbnailCacheRetrievalToleranceBefore_ = thumbnailCacheRetrievalToleranceAfter_ = 0;
    const double direction = scrubDirection();
    if (direction == 0) thumbnailCacheRetrievalToleranceBefore_ = thumbnailCacheRetrievalToleranceAfter_ = kScrubUnbounded;
    else if (direction > 0 && scrubPositionLastDisplayed_ < gridTime) thumbnailCacheRetrievalToleranceBefore_ = kScrubUnbounded;
    else if (direction < 0 && scrubPositionLastDisplayed_ > gridTime) thumbnailCacheRetrievalToleranceAfter_ = kScrubUnbounded;
}

KZVideoThumbnailPtr KZVideoPlaybackUserInterface::thumbnailAtTime(double time, bool allowRequest) {
    const double D = playbackDuration();
    // Rounds to the nearest grid point, 27 to 30 on a 10 s grid, so nearby positions share a cache
    // entry.
    double grid = thumbnailTimeResolution_ * std::round(time / thumbnailTimeResolution_);
    grid = std::min(grid, D);
    // Written as a negation so that NaN also becomes 0.
    if (!(grid > 0)) grid = 0;
    computeTolerancesForGridTime(grid);
    auto found = thumbnailCache_->cachedThumbnailClosestToActualTime(grid, thumbnailCacheRetrievalToleranceBefore_,
                                                                     thumbnailCacheRetrievalToleranceAfter_, true, true);
    if (allowRequest) {
        const bool onGrid = found && std::abs(found->actualTime() - grid) <= thumbnailDiscreteTimeComparisonTolerance_;
        // A video may answer with a frame far from the time asked, say 56 for 60. The second
        // lookup goes by requested time, so a point answered that way isn't requested again and
        // again.
        if (!onGrid && !thumbnailCache_->cachedThumbnailForRequestedTime(grid, false, false))
            requestThumbnailAtTime(grid, thumbnailRequestFirstTryTimeOption_);
    }
    return found;
}

void KZVideoPlaybackUserInterface::requestThumbnailAtTime(double time, int timeOption) {
    auto d = delegate();
    if (!d || thumbnailTimeBeingRequested_ >= 0 || time < 0) return;
    // Set before the delegate is called, since an answer given inside that call clears it; set
    // afterwards, it would block further requests.
    thumbnailTimeBeingRequested_ = time;
    if (++thumbnailRequestTotalCount_ == 0) {
        thumbnailRequestFailureCount_ = thumbnailRequestSerialFailureCount_ = 0;
        thumbnailRequestTotalCount_ = 1;
    }
    d->videoUINeedsThumbnailsWithSize(thumbnailImageSize_, time, timeOption);
}

void KZVideoPlaybackUserInterface::addThumbnailImage(const UIImagePtr& image, double requestedTime, double actualTime,
                                                     const NSErrorPtr& reported) {
    // Cleared first, because the lookup at the end may send the next request, which is refused
    // while one is outstanding.
    const double outstanding = thumbnailTimeBeingRequested_;
    thumbnailTimeBeingRequested_ = -1;
    NSErrorPtr error = reported;
    if (!image && !error) error = NSError::errorWithDomain(NSPOSIXErrorDomain, kScrubEIO);
    if (error) {
        if (!isScrubbing_) return;
        ++thumbnailRequestFailureCount_;
        ++thumbnailRequestSerialFailureCount_;
        const bool tooManyInARow = thumbnailRequestSerialFailureCount_ > 4;
        // 2 failures in 10 requests reach the limit, 2 in 11 do not.
        const bool tooManyShare = thumbnailRequestTotalCount_ >= 10 &&
                                  static_cast<double>(thumbnailRequestFailureCount_) / thumbnailRequestTotalCount_ >= 0.2;
        if (thumbnailRequestFirstTryTimeOption_ != 0 && (tooManyInARow || tooManyShare)) thumbnailRequestFirstTryTimeOption_ = 0;
    } else {
        thumbnailRequestSerialFailureCount_ = 0;
        // Filed under the grid time that was asked for, whatever time the answer names, so that
        // the check by requested time in thumbnailAtTime finds it.
        thumbnailCache_->cacheThumbnail(
            std::make_shared<KZVideoThumbnail>(image, outstanding >= 0 ? outstanding : requestedTime, actualTime));
    }
    if (!thumbnailView_ || thumbnailView_->isHidden()) return;
    bool allowRequest = false;
    // The answer may arrive when the finger has rested long enough but the hover timer hasn't
    // fired yet. This does the timer's work and allows a request for the grid point; while the
    // finger still moves, the next movement asks instead.
    if (scrubLastMovementDate_ && scrubSeconds(NSRunLoop::now() - *scrubLastMovementDate_) >= scrubImageMovementTimerDuration_) {
        if (scrubImageMovementTimer_) scrubImageMovementTimer_->invalidate();
        scrubImageMovementTimer_ = nullptr;
        forceScrubPositionToRest();
        allowRequest = true;
    }
    if (auto found = thumbnailAtTime(scrubPositionCurr_, allowRequest)) updateThumbnailView(found);
}

/*
 * Puts one class in front of a set of subviews. Many setters write straight into the top bar, the
 * control bar or the progress view and the matching getters read the value back, so those views
 * hold that state, while flags, timers and scrub positions live here. Control events and gestures
 * enter through private handlers and leave as calls on a weakly held delegate. Scrub previews make
 * a round trip: the overlay asks the delegate for a frame at a time, and the answer comes back
 * later through addThumbnailImage. Bar visibility and scrubbing each rest on timers kept in
 * members.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ArtworkSupport/KZArtwork.h"
#include "app/UI/Player/KZChromeCastView.h"
#include "app/UI/Player/KZIconTextView.h"
#include "app/UI/Player/KZVideoActionsView.h"
#include "app/UI/Player/KZVideoPlaybackControlView.h"
#include "app/UI/Player/KZVideoPlaybackSourceView.h"
#include "app/UI/Player/KZVideoPlaybackUserInterfaceDelegate.h"
#include "app/UI/Player/KZVideoScrollView.h"
#include "app/UI/Player/KZVideoThumbnailCache.h"
#include "app/UI/Player/KZVideoThumbnailView.h"
#include "app/UI/Player/KZVideoTopBarView.h"
#include "app/UI/View/KZArtworkView.h"
#include "app/UI/View/KZProgressView.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_timer.h"
#include "platform/uikit/ui_gesture_recognizer.h"

// The video player's whole visible face over the zoomable video: the top bar, the control bar with the
// seek bar, the progress indicator, the source and sink notices, the action list, the poster or the
// cast view and the scrub preview bubble. It shows and hides the bars (tap, 5 s auto-hide, 0.18 s
// slides), recognises the gestures and turns every user action into one call of its delegate; it
// decides nothing about playback. Main thread only; timers and animations run on the main run loop.
class KZVideoPlaybackUserInterface : public UIView, public UIGestureRecognizerDelegate {
public:
    static constexpr double kAutoHideDelay = 5.0;
    static constexpr double kSlideDuration = 0.18;
    // How long an animated hide waits for the delegate's volume popover before it slides anyway.
    static constexpr double kPopoverHideGuard = 0.5;

    // Build with create, so that the controls can be wired to the overlay.
    explicit KZVideoPlaybackUserInterface(const CGRect& frame);
    // Returns a shared_ptr, which is what lets others hold the overlay weakly, as a thumbnail
    // answer that may arrive after the overlay is gone has to.
    static std::shared_ptr<KZVideoPlaybackUserInterface> create(const CGRect& frame);
    ~KZVideoPlaybackUserInterface() override;

    // Locks the weak reference for each use, so the result is null once the owner has released the
    // delegate, or when none was set. Keep the returned pointer for the length of a call instead
    // of locking twice.
    std::shared_ptr<KZVideoPlaybackUserInterfaceDelegate> delegate() const { return delegate_.lock(); }
    // Does not keep the delegate alive: the caller must hold its own shared_ptr for as long as it
    // wants to hear from the overlay.
    void setDelegate(std::weak_ptr<KZVideoPlaybackUserInterfaceDelegate> delegate) { delegate_ = std::move(delegate); }

    // Content.
    const std::string& title() const { return topBarView_->title(); }
    void setTitle(const std::string& title) { topBarView_->setTitle(title); }
    const UIViewPtr& videoView() const { return videoScrollView_->videoView(); }
    void setVideoView(UIViewPtr view) { videoScrollView_->setVideoView(std::move(view)); }
    const CGSize& videoNaturalSize() const { return videoNaturalSize_; }
    void setVideoNaturalSize(const CGSize& size);
    const KZArtworkPtr& posterArtwork() const { return posterArtwork_; }
    void setPosterArtwork(const KZArtworkPtr& artwork);
    const std::shared_ptr<KZArtworkView>& posterArtworkView() const { return posterArtworkView_; }

    // Playback display.
    double playbackTime() const { return controlView_->playbackTime(); }
    // Only moves the display. It makes no delegate call, so feeding the player's clock in here
    // cannot loop back as a seek.
    void setPlaybackTime(double time) { controlView_->setPlaybackTime(time); }
    double playbackDuration() const { return controlView_->duration(); }
    void setPlaybackDuration(double duration);
    double availableDuration() const { return controlView_->availableDuration(); }
    void setAvailableDuration(double duration) { controlView_->setAvailableDuration(duration); }
    bool playPauseButtonShowsPause() const { return controlView_->playPauseButtonShowsPause(); }
    void setPlayPauseButtonShowsPause(bool showsPause) { controlView_->setPlayPauseButtonShowsPause(showsPause); }
    bool isPlayPauseEnabled() const { return playPauseEnabled_; }
    // Play/pause starts disabled, unlike seeking, so a new overlay needs this call before its play
    // button is of use.
    void setPlayPauseEnabled(bool enabled);
    bool isSeekEnabled() const { return seekEnabled_; }
    void setSeekEnabled(bool enabled);
    bool isPrevEnabled() const { return prevEnabled_; }
    // Stores the flag and touches no view, as do the setters for next and scaling. Code that
    // depends on these flags has to read them at the time of the action.
    void setPrevEnabled(bool enabled) { prevEnabled_ = enabled; }
    bool isNextEnabled() const { return nextEnabled_; }
    void setNextEnabled(bool enabled) { nextEnabled_ = enabled; }
    bool isScalingEnabled() const { return scalingEnabled_; }
    void setScalingEnabled(bool enabled) { scalingEnabled_ = enabled; }
    bool isZoomedToFit() const { return isZoomedToFit_; }

    // Bars.
    const UIButtonPtr& volumeButton() const { return controlView_->volumeButton(); }
    const UIButtonPtr& toolsButton() const { return topBarView_->toolsButton(); }
    bool showsToolsButton() const { return topBarView_->showsToolsButton(); }
    void setShowsToolsButton(bool shows);
    const KZChromeCastViewPtr& chromeCastView() const { return topBarView_->chromeCastView(); }
    const KZMediaItemTransferProgressViewPtr& transferProgressView() const { return topBarView_->transferProgressView(); }
    bool showsTransferProgressView() const { return topBarView_->showsTransferProgressView(); }
    void setShowsTransferProgressView(bool shows);
    double statusBarHeight() const { return statusBarHeight_; }
    void setStatusBarHeight(double height);

    // Visibility of the bars.
    bool visible() const { return !controlView_->isHidden(); }
    void setVisible(bool visible) { setVisible(visible, false, nullptr); }
    void setVisible(bool visible, bool animated) { setVisible(visible, animated, nullptr); }
    // The shorter overloads pass nullptr as the completion, so an empty function is a normal
    // argument here. Calling an empty std::function throws, so it has to be tested before it is
    // run.
    void setVisible(bool visible, bool animated, std::function<void()> completion);
    bool hidingEnabled() const { return hidingEnabled_; }
    // Only stores. Turning hiding off while the bars are away leaves them away;
    // hidingEnabledShowingBars is the variant that brings them back.
    void setHidingEnabled(bool enabled) { hidingEnabled_ = enabled; }
    // Stores, and shows the bars at once when hiding is off.
    void hidingEnabledShowingBars(bool enabled);
    bool autoHidingEnabled() const { return autoHidingEnabled_; }
    // Auto-hiding is off in a new overlay. Once it is on and nothing else happens, the bars are
    // gone after kAutoHideDelay: enabled at 0 s, they no longer count as visible at 5.1 s.
    void setAutoHidingEnabled(bool enabled);
    bool isAnimatingVisibility() const { return isAnimatingVisibility_; }
    // The timer pointer doubles as the flag, so the pointer has to be cleared both when the timer
    // is stopped and when it has fired; a spent timer left in place would still read as scheduled.
    bool isAutoHideScheduled() const { return autoHideTimer_ != nullptr; }

    // Progress indicator.
    bool isProgressVisible() const { return !progressView_->isHidden(); }
    void setProgressVisible(bool visible) { setProgressVisible(visible, false); }
    void setProgressVisible(bool visible, bool animated);
    KZProgressViewStyle progressViewStyle() const { return progressView_->progressViewStyle(); }
    void setProgressViewStyle(KZProgressViewStyle style) { progressView_->setProgressViewStyle(style); }
    std::string progressMessage() const { return progressView_->message(); }
    void setProgressMessage(const std::string& message);
    UIColorPtr progressViewBackgroundColor() const { return progressView_->backgroundColor(); }
    void setProgressViewBackgroundColor(UIColorPtr color) { progressView_->setBackgroundColor(std::move(color)); }
    void setProgress(float progress, bool animated) { progressView_->setProgress(progress, animated); }
    void setProgressAnimation(bool animating);

    // Source and sink notices.
    bool isSourceVisible() const { return !sourceView_->isHidden(); }
    void setSourceVisible(bool visible) { setSourceVisible(visible, false); }
    void setSourceVisible(bool visible, bool animated);
    // The source notice wraps an icon and text view next to its optimised mark, hence the extra
    // step through iconTextView. The sink notice is such a view itself and is read directly.
    const std::string& sourceText() const { return sourceView_->iconTextView()->text(); }
    void setSourceText(const std::string& text);
    const UIImagePtr& sourceImage() const { return sourceView_->iconTextView()->image(); }
    void setSourceImage(UIImagePtr image);
    bool optimoOptimizedVisible() const { return sourceView_->optimoOptimizedVisible(); }
    void setOptimoOptimizedVisible(bool visible);
    bool isSinkVisible() const { return !sinkView_->isHidden(); }
    void setSinkVisible(bool visible) { setSinkVisible(visible, false); }
    void setSinkVisible(bool visible, bool animated);
    const std::string& sinkText() const { return sinkView_->text(); }
    void setSinkText(const std::string& text);
    const UIImagePtr& sinkImage() const { return sinkView_->image(); }
    void setSinkImage(UIImagePtr image);

    // Cast mode.
    bool useChromecastUI() const { return useChromecastUI_; }
    void setUseChromecastUI(bool use);
    void setChromecastDeviceName(const std::string& name);
    const KZChromeCastPlayerViewPtr& chromecastUI() const { return chromecastUI_; }

    // Action list.
    bool actionListEnabled() const { return actionListEnabled_; }
    void setActionListEnabled(bool enabled) { actionListEnabled_ = enabled; }
    void setActionListVisible(bool visible, bool animated);
    void setUploadEnabled(bool enabled);
    void setUploadUploading(bool uploading);
    void setUploadUploaded(bool uploaded);
    void setShareEnabled(bool enabled);
    void setUploadProgress(float progress) { actionListView_->setUploadProgress(progress); }

    // Tools and rotation.
    void notifyToolsDidDisappear();
    bool isShowingTools() const { return isShowingTools_; }
    void noteScreenOrientationDidChange();

    // Scrubbing with previews.
    bool showsPreviewWhileScrubbing() const { return showsPreviewWhileScrubbing_; }
    void setShowsPreviewWhileScrubbing(bool shows);
    // The delegate's answer to a thumbnail request.
    void addThumbnailImage(const UIImagePtr& image, double requestedTime, double actualTime, const NSErrorPtr& error);
    const CGSize& thumbnailImageSize() const { return thumbnailImageSize_; }
    double thumbnailTimeResolution() const { return thumbnailTimeResolution_; }
    double thumbnailDiscreteTimeComparisonTolerance() const { return thumbnailDiscreteTimeComparisonTolerance_; }
    int thumbnailRequestFirstTryTimeOption() const { return thumbnailRequestFirstTryTimeOption_; }
    double thumbnailTimeBeingRequested() const { return thumbnailTimeBeingRequested_; }
    bool isScrubbing() const { return isScrubbing_; }
    double scrubImageMovementTimerDuration() const { return scrubImageMovementTimerDuration_; }
    // Dereferences the owning pointer without a check, so the cache must exist whenever this can
    // be called. The reference is read-only and must not outlive the overlay.
    const KZVideoThumbnailCache& thumbnailCache() const { return *thumbnailCache_; }
    const KZVideoThumbnailViewPtr& thumbnailView() const { return thumbnailView_; }

    // The subviews.
    const KZVideoScrollViewPtr& videoScrollView() const { return videoScrollView_; }
    const KZVideoTopBarViewPtr& topBarView() const { return topBarView_; }
    const KZVideoPlaybackControlViewPtr& controlView() const { return controlView_; }
    const std::shared_ptr<KZProgressView>& progressView() const { return progressView_; }
    const KZVideoPlaybackSourceViewPtr& sourceView() const { return sourceView_; }
    const KZIconTextViewPtr& sinkView() const { return sinkView_; }
    const KZVideoActionsViewPtr& actionListView() const { return actionListView_; }
    const UITapGestureRecognizerPtr& tapRecognizer() const { return tapRecognizer_; }

    // Returning false makes the recognizer fail for the current touch, which leaves that touch to
    // the other recognizers and controls.
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;
    bool isTapOnUI(const CGPoint& location) const;
    void layoutSubviews() override;

private:
    using Self = KZVideoPlaybackUserInterface;

    void wireControls();
    void installGestures();
    void installAutoHideEventHandlersForControl(UIControl& control);
    // Turns a member function into an action that a control can store. The template has no body
    // here, so it can be used only where its definition is visible.
    template <class Method>
    UIControl::Action action(Method method);

    // Visibility.
    void applyBarsHidden(bool hidden);
    void animateShow(std::function<void()> completion);
    // Two things can start the slide after this: the delegate's word that the popover is gone, or
    // kPopoverHideGuard running out. With a popover that takes 0.2 s to close the bars move at 0.2
    // s; with one that takes 0.7 s they move at 0.5 s.
    void animateHide(std::function<void()> completion);
    void slideBarsAway(std::function<void()> completion);
    void scheduleAutoHideTimer();
    void stopAutoHideTimer();
    void scale();
    void toolsButtonTapped();
    void handleTapGesture();
    void handleLongPressGesture(UIGestureRecognizer& recognizer);
    void handlePanGesture(UIPanGestureRecognizer& recognizer);
    void createPosterViewIfNeeded();
    // The place of a notice depends on whether the bars are there. The state comes as an argument,
    // so a caller can ask for the position the notice will need at the end of a slide, before the
    // bars' own flags have changed.
    void positionSourceView(bool barsHidden);
    void positionSinkView(bool barsHidden);
    void layoutBars();

    // Scrubbing.
    void updateScrubParametersFromSettings();
    void configureThumbnailCache();
    void setScrubImageSizeFromNaturalVideoSize(const CGSize& size);
    void progressSliderBegin();
    void progressSliderMoved();
    void progressSliderEnd();
    void resetScrubState();
    void stopScrubTimers();
    void forceScrubPositionToRest();
    void showScrubImageForTime(double time);
    void repositionThumbnailView();
    void updateThumbnailView(const KZVideoThumbnailPtr& thumbnail);
    // Takes no time and changes nothing, so it answers from the recorded scrub positions alone;
    // they have to be up to date before the call.
    double scrubDirection() const;
    void computeTolerancesForGridTime(double gridTime);
    // A cached frame can be returned at once, but a requested one never can, since the delegate
    // answers later through addThumbnailImage. Callers must therefore cope with a null result and
    // refresh the bubble when the answer comes.
    KZVideoThumbnailPtr thumbnailAtTime(double time, bool allowRequest);
    void requestThumbnailAtTime(double time, int timeOption);
    // One builder serves both scrub timers: fire names the handler to run and slot the member that
    // holds the timer, given as pointers to members so that the builder can reach the right one on
    // this object.
    std::shared_ptr<NSTimer> scrubTimer(double seconds, void (Self::*fire)(), std::shared_ptr<NSTimer> Self::*slot);
    void scrubAutoShowTimerFired();
    void scrubMovementTimerFired();

    KZVideoScrollViewPtr videoScrollView_;
    KZVideoTopBarViewPtr topBarView_;
    KZVideoPlaybackControlViewPtr controlView_;
    std::shared_ptr<KZProgressView> progressView_;
    std::shared_ptr<KZArtworkView> posterArtworkView_;
    KZVideoThumbnailViewPtr thumbnailView_;
    KZChromeCastPlayerViewPtr chromecastUI_;
    KZVideoPlaybackSourceViewPtr sourceView_;
    KZIconTextViewPtr sinkView_;
    KZVideoActionsViewPtr actionListView_;
    std::weak_ptr<KZVideoPlaybackUserInterfaceDelegate> delegate_;
    CGSize videoNaturalSize_;

    // Unsigned, so running past the largest value wraps to 0 instead of being undefined behaviour.
    std::uint32_t scrubbingMoveEventCounter_ = 0;
    bool isScrubbing_ = false;
    bool scrubPrecisionMode_ = false;
    bool scrubLabelDisplayMsecs_ = false;
    bool scrubStickyFilterEnabled_ = false;
    double scrubImageMovementTimerDuration_ = 0.01;
    std::shared_ptr<NSTimer> scrubImageMovementTimer_;
    // Empty means that no movement has been noted, which a plain time point could not express. The
    // steady clock is used because intervals measured with it are not upset when the system time
    // is changed.
    std::optional<std::chrono::steady_clock::time_point> scrubLastMovementDate_;
    std::shared_ptr<NSTimer> scrubImageAutoShowTimer_;
    // The -1 in these positions lies outside any movie and stands for no position yet; 0 could not
    // do so, because it is the valid first moment.
    double scrubPositionLastDisplayed_ = -1;
    double scrubPositionPrev_ = -1;
    double scrubPositionCurr_ = -1;
    double scrubPositionDiff_ = 0;
    double scrubPositionStickyDiff_ = 0;
    // Previews work on a grid of 1/30 s, about 0.0333 s.
    double thumbnailTimeResolution_ = 1.0 / 30;
    // Half a grid step. Measured by distance, 1.000 and 1.010 s fall together (0.010 is below
    // 0.0167), while the neighbouring steps 1.000 and 1.033 s stay apart. Change it together with
    // the resolution, or neighbours could merge or equal times fail to match.
    double thumbnailDiscreteTimeComparisonTolerance_ = 1.0 / 60;
    double thumbnailCacheRetrievalToleranceBefore_ = 0;
    double thumbnailCacheRetrievalToleranceAfter_ = 0;

    bool showsPreviewWhileScrubbing_ = false;
    bool playPauseEnabled_ = false;
    bool seekEnabled_ = true;
    bool prevEnabled_ = false;
    bool nextEnabled_ = false;
    bool scalingEnabled_ = false;
    bool autoHidingEnabled_ = false;
    bool isZoomedToFit_ = true;
    bool isShowingTools_ = false;
    bool shouldHideWhenToolIsDone_ = false;
    std::shared_ptr<NSTimer> autoHideTimer_;
    double statusBarHeight_ = 0;

    CGSize thumbnailImageSize_;
    std::uint32_t thumbnailRequestTotalCount_ = 0;
    std::uint32_t thumbnailRequestFailureCount_ = 0;
    std::uint32_t thumbnailRequestSerialFailureCount_ = 0;
    int thumbnailRequestFirstTryTimeOption_ = 1;
    // Starts at -1, as the scrub positions do, since a request for time 0 is legitimate.
    double thumbnailTimeBeingRequested_ = -1;
    std::unique_ptr<KZVideoThumbnailCache> thumbnailCache_;

    bool hidingEnabled_ = true;
    bool isAnimatingVisibility_ = false;
    bool useChromecastUI_ = false;
    bool actionListEnabled_ = false;
    KZArtworkPtr posterArtwork_;

    UITapGestureRecognizerPtr doubleTapRecognizer_;
    UITapGestureRecognizerPtr tapRecognizer_;
    UILongPressGestureRecognizerPtr longPressRecognizer_;
    UIPanGestureRecognizerPtr panRecognizer_;
};

using KZVideoPlaybackUserInterfacePtr = std::shared_ptr<KZVideoPlaybackUserInterface>;

#include "app/UI/Player/KZVideoPlaybackUserInterface.h"

#include <algorithm>
#include <cmath>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "platform/uikit/ui_touch.h"

namespace {

constexpr double kOverlaySourceMinGap = 10;
constexpr double kOverlaySourceMaxGap = 50;
constexpr double kOverlaySinkMinGap = 5;
constexpr double kOverlaySinkMaxGap = 50;
constexpr double kOverlayVolumeSwipeArea = 0.75;
constexpr double kOverlayVolumeSwipeScale = 0.8;

void setOverlayHidden(UIView& view, bool hidden) { view.UIView::setHidden(hidden); }

}  // namespace

KZVideoPlaybackUserInterface::KZVideoPlaybackUserInterface(const CGRect& frame) : UIView(frame) {
    setBackgroundColor(UIColor::colorWithWhite(0.09, 1));
    setOpaque(true);
    videoScrollView_ = std::make_shared<KZVideoScrollView>(bounds());
    topBarView_ = std::make_shared<KZVideoTopBarView>();
    controlView_ = std::make_shared<KZVideoPlaybackControlView>();
    controlView_->setPlaybackTime(0);
    controlView_->setDuration(0);
    controlView_->setForwardTouchEvents(false);
    progressView_ = std::make_shared<KZProgressView>(KZProgressViewStyleSpinner);
    progressView_->setFadeDuration(0.25);
    progressView_->setHidden(true, false);
    sourceView_ = std::make_shared<KZVideoPlaybackSourceView>();
    sourceView_->setBackgroundColor(UIColor::colorWithWhite(0.06, 0.7));
    sourceView_->layer()->setCornerRadius(8);
    if (KZPlayerIsPhoneIdiom()) sourceView_->iconTextView()->setFontSize(14);
    setOverlayHidden(*sourceView_, true);
    sinkView_ = std::make_shared<KZIconTextView>();
    sinkView_->setBackgroundColor(UIColor::colorWithWhite(0.06, 0.7));
    setOverlayHidden(*sinkView_, true);
    actionListView_ = std::make_shared<KZVideoActionsView>();
    setOverlayHidden(*actionListView_, true);
    for (const UIViewPtr& view : std::initializer_list<UIViewPtr>{videoScrollView_, topBarView_, controlView_, progressView_,
                                                                  sourceView_, sinkView_, actionListView_})
        addSubview(view);
    thumbnailCache_ = std::make_unique<KZVideoThumbnailCache>();
    updateScrubParametersFromSettings();
}

std::shared_ptr<KZVideoPlaybackUserInterface> KZVideoPlaybackUserInterface::create(const CGRect& frame) {
    auto overlay = std::make_shared<KZVideoPlaybackUserInterface>(frame);
    overlay->wireControls();
    overlay->installGestures();
    return overlay;
}

KZVideoPlaybackUserInterface::~KZVideoPlaybackUserInterface() {
    for (auto* timer : {&autoHideTimer_, &scrubImageMovementTimer_, &scrubImageAutoShowTimer_})
        if (*timer) (*timer)->invalidate();
}

template <class Method>
UIControl::Action KZVideoPlaybackUserInterface::action(Method method) {
    std::weak_ptr<NSObject> weak = weak_from_this();
    return [weak, method](UIControl&, UIEvent*) {
        if (auto self = std::static_pointer_cast<Self>(weak.lock())) method(*self);
    };
}

void KZVideoPlaybackUserInterface::wireControls() {
    auto self = weak_from_this();
    auto withDelegate = [this](auto call) {
        return action([call](Self& overlay) {
            if (auto delegate = overlay.delegate()) call(overlay, *delegate);
        });
    };
    topBarView_->doneButton()->addTarget(self, withDelegate([](Self&, auto& d) { d.videoUIDone(); }), UIControlEventTouchUpInside);
    topBarView_->toolsButton()->addTarget(self, action([](Self& o) { o.toolsButtonTapped(); }), UIControlEventTouchUpInside);
    controlView_->playPauseButton()->addTarget(self, withDelegate([](Self& o, auto& d) {
        if (o.playPauseButtonShowsPause()) d.videoUIPause();
        else d.videoUIPlay();
    }), UIControlEventTouchUpInside);
    controlView_->volumeButton()->addTarget(self, action([](Self& o) {
        if (auto d = o.delegate()) d->videoUIShowVolumePopover(o.volumeButton());
        o.scheduleAutoHideTimer();
    }), UIControlEventTouchUpInside);
    auto& seekbar = *controlView_->seekbar();
    seekbar.addTarget(self, action([](Self& o) { o.progressSliderBegin(); }), UIControlEventTouchDown);
    seekbar.addTarget(self, action([](Self& o) { o.progressSliderMoved(); }), UIControlEventValueChanged);
    seekbar.addTarget(self, action([](Self& o) { o.progressSliderEnd(); }),
                      UIControlEventTouchUpInside | UIControlEventTouchUpOutside | UIControlEventTouchCancel);
    actionListView_->uploadButton()->addTarget(self, withDelegate([](Self&, auto& d) { d.videoUIUpload(); }), UIControlEventTouchUpInside);
    actionListView_->shareButton()->addTarget(self, withDelegate([](Self&, auto& d) { d.videoUIShare(); }), UIControlEventTouchUpInside);
    for (UIControl* control : {static_cast<UIControl*>(topBarView_->doneButton().get()), static_cast<UIControl*>(toolsButton().get()),
                               static_cast<UIControl*>(controlView_->playPauseButton().get()), static_cast<UIControl*>(volumeButton().get())})
        installAutoHideEventHandlersForControl(*control);
}

void KZVideoPlaybackUserInterface::installAutoHideEventHandlersForControl(UIControl& control) {
    auto self = weak_from_this();
    control.addTarget(self, action([](Self& o) { o.stopAutoHideTimer(); }), UIControlEventTouchDown);
    control.addTarget(self, action([](Self& o) { o.scheduleAutoHideTimer(); }), UIControlEventTouchUpOutside);
}

void KZVideoPlaybackUserInterface::installGestures() {
    auto self = std::static_pointer_cast<Self>(shared_from_this());
    std::weak_ptr<NSObject> weak = self;
    auto gesture = [weak](auto handler) {
        return [weak, handler](UIGestureRecognizer& recognizer) {
            if (auto overlay = std::static_pointer_cast<Self>(weak.lock())) handler(*overlay, recognizer);
        };
    };
    doubleTapRecognizer_ = std::make_shared<UITapGestureRecognizer>(gesture([](Self& o, UIGestureRecognizer&) { o.scale(); }));
    doubleTapRecognizer_->setNumberOfTapsRequired(2);
    tapRecognizer_ = std::make_shared<UITapGestureRecognizer>(gesture([](Self& o, UIGestureRecognizer&) { o.handleTapGesture(); }));
    tapRecognizer_->requireGestureRecognizerToFail(doubleTapRecognizer_);
    longPressRecognizer_ = std::make_shared<UILongPressGestureRecognizer>(
        gesture([](Self& o, UIGestureRecognizer& r) { o.handleLongPressGesture(r); }));
    longPressRecognizer_->requireGestureRecognizerToFail(doubleTapRecognizer_);
    longPressRecognizer_->requireGestureRecognizerToFail(tapRecognizer_);
    panRecognizer_ = std::make_shared<UIPanGestureRecognizer>(
        gesture([](Self& o, UIGestureRecognizer& r) { o.handlePanGesture(static_cast<UIPanGestureRecognizer&>(r)); }));
    panRecognizer_->setMaximumNumberOfTouches(1);
    for (const UIGestureRecognizerPtr& required : std::initializer_list<UIGestureRecognizerPtr>{doubleTapRecognizer_, tapRecognizer_, longPressRecognizer_})
        panRecognizer_->requireGestureRecognizerToFail(required);
    for (const UIGestureRecognizerPtr& recognizer :
         std::initializer_list<UIGestureRecognizerPtr>{doubleTapRecognizer_, tapRecognizer_, longPressRecognizer_, panRecognizer_}) {
        recognizer->setCancelsTouchesInView(false);
        recognizer->setDelegate(self);
        addGestureRecognizer(recognizer);
    }
}

// Content and display.

void KZVideoPlaybackUserInterface::setVideoNaturalSize(const CGSize& size) {
    if (size == videoNaturalSize_) return;
    videoNaturalSize_ = size;
    videoScrollView_->setNaturalVideoSize(size);
    if (showsPreviewWhileScrubbing_) setScrubImageSizeFromNaturalVideoSize(size);
}

void KZVideoPlaybackUserInterface::createPosterViewIfNeeded() {
    if (posterArtworkView_) return;
    posterArtworkView_ = std::make_shared<KZArtworkView>(bounds());
    posterArtworkView_->setContentMode(UIViewContentModeScaleAspectFit);
    insertSubviewAtIndex(posterArtworkView_, 0);
}

void KZVideoPlaybackUserInterface::setPosterArtwork(const KZArtworkPtr& artwork) {
    posterArtwork_ = artwork;
    if (!posterArtworkView_ && !artwork) return;
    if (useChromecastUI_ && chromecastUI_) {
        chromecastUI_->contentView()->setArtwork(artwork);
        return;
    }
    createPosterViewIfNeeded();
    posterArtworkView_->updateArtwork(artwork, bounds().size);
}

void KZVideoPlaybackUserInterface::setPlaybackDuration(double duration) {
    if (duration == playbackDuration()) return;
    controlView_->setDuration(duration);
    updateScrubParametersFromSettings();
    configureThumbnailCache();
}

void KZVideoPlaybackUserInterface::setPlayPauseEnabled(bool enabled) {
    playPauseEnabled_ = enabled;
    controlView_->playPauseButton()->setEnabled(enabled);
}

void KZVideoPlaybackUserInterface::setSeekEnabled(bool enabled) {
    seekEnabled_ = enabled;
    controlView_->seekbar()->setEnabled(enabled);
}

void KZVideoPlaybackUserInterface::setShowsToolsButton(bool shows) {
    topBarView_->setShowsToolsButton(shows);
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setShowsTransferProgressView(bool shows) {
    topBarView_->setShowsTransferProgressView(shows);
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setStatusBarHeight(double height) {
    statusBarHeight_ = height;
    setNeedsLayout();
}

// Visibility.

void KZVideoPlaybackUserInterface::applyBarsHidden(bool hidden) {
    setOverlayHidden(*topBarView_, hidden);
    setOverlayHidden(*controlView_, hidden);
}

void KZVideoPlaybackUserInterface::setVisible(bool requested, bool animated, std::function<void()> completion) {
    const bool target = hidingEnabled_ ? requested : true;
    stopAutoHideTimer();
    if (target && actionListEnabled_ && actionListView_->isHidden()) {
        if (!animated) {
            setOverlayHidden(*actionListView_, false);
        } else {
            actionListView_->setAlpha(0);
            setOverlayHidden(*actionListView_, false);
            layoutIfNeeded();
            auto list = actionListView_;
            UIView::animateWithDuration(kSlideDuration, [list] { list->setAlpha(1); });
        }
    }
    const bool changed = target != visible();
    if (!animated) {
        applyBarsHidden(!target);
        if (auto d = delegate()) d->videoUIHideVolumePopoverAnimated(false, nullptr);
        setNeedsLayout();
        layoutIfNeeded();
        if (target && autoHidingEnabled_) scheduleAutoHideTimer();
        if (completion) completion();
        if (changed)
            if (auto d = delegate()) d->videoUIVisibilityStateChanged(target);
        return;
    }
    if (!changed) {
        if (completion) completion();
        return;
    }
    if (target) animateShow(std::move(completion));
    else animateHide(std::move(completion));
}

void KZVideoPlaybackUserInterface::animateShow(std::function<void()> completion) {
    const double H = bounds().size.height;
    const CGSize top = topBarView_->frame().size, bar = controlView_->frame().size;
    isAnimatingVisibility_ = true;
    applyBarsHidden(false);
    auto self = std::static_pointer_cast<Self>(shared_from_this());
    UIView::animateWithDuration(kSlideDuration, [this, top, bar, H] {
        topBarView_->setFrame(CGRect{CGPointMake(0, statusBarHeight_), top});
        controlView_->setFrame(CGRect{CGPointMake(0, H - bar.height), bar});
        positionSourceView(false);
        positionSinkView(false);
    }, [self, completion](bool) {
        self->isAnimatingVisibility_ = false;
        if (auto d = self->delegate()) d->videoUIVisibilityAnimated(true);
        if (self->autoHidingEnabled_) self->scheduleAutoHideTimer();
        if (completion) completion();
    });
    if (auto d = delegate()) d->videoUIVisibilityStateChanged(true);
}

// The slide runs once: when the delegate's popover is gone, or when it never says so, after the guard
// time; without a delegate at once. A late or second answer changes nothing.
void KZVideoPlaybackUserInterface::animateHide(std::function<void()> completion) {
    isAnimatingVisibility_ = true;
    auto self = std::static_pointer_cast<Self>(shared_from_this());
    auto slid = std::make_shared<bool>(false);
    auto guard = std::make_shared<std::shared_ptr<NSTimer>>();
    auto slide = [self, slid, guard, completion]() {
        if (*slid) return;
        *slid = true;
        if (*guard) (*guard)->invalidate();
        self->slideBarsAway(completion);
    };
    auto d = delegate();
    if (!d) {
        slide();
        return;
    }
    *guard = NSTimer::scheduledTimerWithTimeInterval(kPopoverHideGuard, false, [slide](NSTimer&) { slide(); });
    d->videoUIHideVolumePopoverAnimated(true, slide);
    if (auto current = delegate()) current->videoUIVisibilityStateChanged(false);
}

void KZVideoPlaybackUserInterface::slideBarsAway(std::function<void()> completion) {
    const double H = bounds().size.height;
    const CGSize top = topBarView_->frame().size, bar = controlView_->frame().size;
    auto self = std::static_pointer_cast<Self>(shared_from_this());
    UIView::animateWithDuration(kSlideDuration, [this, top, bar, H] {
        topBarView_->setFrame(CGRect{CGPointMake(0, statusBarHeight_ - top.height), top});
        controlView_->setFrame(CGRect{CGPointMake(0, H), bar});
        positionSourceView(true);
        positionSinkView(true);
    }, [self, completion](bool) {
        self->isAnimatingVisibility_ = false;
        if (auto d = self->delegate()) d->videoUIVisibilityAnimated(false);
        self->applyBarsHidden(true);
        if (completion) completion();
    });
}

void KZVideoPlaybackUserInterface::hidingEnabledShowingBars(bool enabled) {
    hidingEnabled_ = enabled;
    if (!enabled) setVisible(true, false, nullptr);
}

void KZVideoPlaybackUserInterface::setAutoHidingEnabled(bool enabled) {
    autoHidingEnabled_ = hidingEnabled_ && enabled;
    if (!autoHidingEnabled_) stopAutoHideTimer();
    else if (visible()) scheduleAutoHideTimer();
}

void KZVideoPlaybackUserInterface::scheduleAutoHideTimer() {
    stopAutoHideTimer();
    std::weak_ptr<NSObject> weak = weak_from_this();
    autoHideTimer_ = NSTimer::scheduledTimerWithTimeInterval(kAutoHideDelay, false, [weak](NSTimer&) {
        auto self = std::static_pointer_cast<Self>(weak.lock());
        if (!self) return;
        self->autoHideTimer_ = nullptr;
        if (self->autoHidingEnabled_) self->setVisible(false, true, nullptr);
    });
}

void KZVideoPlaybackUserInterface::stopAutoHideTimer() {
    if (autoHideTimer_) autoHideTimer_->invalidate();
    autoHideTimer_ = nullptr;
}

// Gestures.

bool KZVideoPlaybackUserInterface::isTapOnUI(const CGPoint& location) const {
    for (const UIView* view : {static_cast<const UIView*>(controlView_.get()), static_cast<const UIView*>(progressView_.get()),
                               static_cast<const UIView*>(topBarView_.get()), static_cast<const UIView*>(actionListView_.get())}) {
        if (view->isHidden()) continue;
        if (CGRectContainsPoint(view->bounds(), view->convertPointFromView(location, this))) return true;
    }
    return false;
}

bool KZVideoPlaybackUserInterface::gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
    return !isTapOnUI(recognizer.locationInView(this));
}

void KZVideoPlaybackUserInterface::scale() {
    if (!scalingEnabled_) return;
    // After a pinch the current mode is restored; otherwise the mode turns over.
    if (!videoScrollView_->hasUserZoomed()) isZoomedToFit_ = !isZoomedToFit_;
    if (isZoomedToFit_) videoScrollView_->zoomToFit();
    else videoScrollView_->zoomToFill();
}

void KZVideoPlaybackUserInterface::handleTapGesture() {
    const bool before = visible();
    std::weak_ptr<NSObject> weak = weak_from_this();
    setVisible(!before, true, [weak, before] {
        auto self = std::static_pointer_cast<Self>(weak.lock());
        if (!self || self->visible() == before) return;
        if (auto d = self->delegate()) d->videoUIVisibilityStateChangedOnTap(self->visible());
    });
}

void KZVideoPlaybackUserInterface::handleLongPressGesture(UIGestureRecognizer& recognizer) {
    if (recognizer.state() != UIGestureRecognizerStateBegan || isShowingTools_) return;
    isShowingTools_ = true;
    shouldHideWhenToolIsDone_ = !visible();
    std::weak_ptr<NSObject> weak = weak_from_this();
    setVisible(true, true, [weak] {
        auto self = std::static_pointer_cast<Self>(weak.lock());
        if (!self) return;
        if (auto d = self->delegate()) d->videoUIShowTools(self->toolsButton());
    });
}

void KZVideoPlaybackUserInterface::handlePanGesture(UIPanGestureRecognizer& recognizer) {
    auto d = delegate();
    if (!d) return;
    if (recognizer.state() == UIGestureRecognizerStateBegan) {
        d->videoUIVolumeSwypeStart();
        return;
    }
    const CGPoint now = recognizer.locationInView(this);
    const CGPoint moved = recognizer.translationInView(this);
    const CGPoint start = CGPointMake(now.x - moved.x, now.y - moved.y);
    const double W = bounds().size.width, H = bounds().size.height;
    auto inRightQuarter = [&](const CGPoint& p) { return p.x >= kOverlayVolumeSwipeArea * W && p.x <= W && p.y >= 0 && p.y <= H; };
    if (inRightQuarter(start) && inRightQuarter(now) && H > 0) d->videoUIVolumeSwypeUpdate(-moved.y / (kOverlayVolumeSwipeScale * H));
}

void KZVideoPlaybackUserInterface::toolsButtonTapped() {
    if (isShowingTools_) return;
    isShowingTools_ = true;
    if (auto d = delegate()) d->videoUIShowTools(toolsButton());
}

void KZVideoPlaybackUserInterface::notifyToolsDidDisappear() {
    if (shouldHideWhenToolIsDone_) {
        shouldHideWhenToolIsDone_ = false;
        setVisible(false, true, nullptr);
    } else {
        setAutoHidingEnabled(true);
    }
    isShowingTools_ = false;
}

void KZVideoPlaybackUserInterface::noteScreenOrientationDidChange() {
    videoScrollView_->setFrame(bounds());
    videoScrollView_->noteScreenOrientationDidChange();
    isZoomedToFit_ = true;
}

// Progress indicator and notices.

void KZVideoPlaybackUserInterface::setProgressVisible(bool shown, bool animated) {
    if (shown == isProgressVisible()) return;
    if (shown) bringSubviewToFront(progressView_);
    progressView_->setHidden(!shown, animated);
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setProgressMessage(const std::string& message) {
    progressView_->setMessage(message);
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setProgressAnimation(bool animating) {
    if (animating) progressView_->startAnimating();
    else progressView_->stopAnimating();
}

void KZVideoPlaybackUserInterface::setSourceVisible(bool shown, bool animated) {
    if (shown == isSourceVisible()) return;
    if (shown) bringSubviewToFront(sourceView_);
    std::weak_ptr<NSObject> weak = weak_from_this();
    sourceView_->setHiddenAnimated(!shown, animated, [weak, shown] {
        auto self = std::static_pointer_cast<Self>(weak.lock());
        if (!self || !shown) return;
        if (auto d = self->delegate()) d->videoUISourceOverlayShown();
    });
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setSourceText(const std::string& text) {
    sourceView_->iconTextView()->setText(text);
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setSourceImage(UIImagePtr image) {
    sourceView_->iconTextView()->setImage(std::move(image));
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setOptimoOptimizedVisible(bool shown) {
    sourceView_->setOptimoOptimizedVisible(shown);
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setSinkVisible(bool shown, bool animated) {
    if (shown == isSinkVisible()) return;
    if (shown) bringSubviewToFront(sinkView_);
    sinkView_->setHiddenAnimated(!shown, animated, nullptr);
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setSinkText(const std::string& text) {
    sinkView_->setText(text);
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setSinkImage(UIImagePtr image) {
    sinkView_->setImage(std::move(image));
    setNeedsLayout();
}

// Cast mode and actions.

void KZVideoPlaybackUserInterface::setUseChromecastUI(bool use) {
    useChromecastUI_ = use;
    if (use && !chromecastUI_) {
        if (posterArtworkView_) posterArtworkView_->removeFromSuperview();
        posterArtworkView_ = nullptr;
        chromecastUI_ = std::make_shared<KZChromeCastPlayerView>();
        chromecastUI_->setClipsToBounds(true);
        chromecastUI_->setBackgroundColor(UIColor::clearColor());
        chromecastUI_->setAutoresizesSubviews(true);
        chromecastUI_->contentView()->setArtwork(posterArtwork_);
        addSubview(chromecastUI_);
        sendSubviewToBack(chromecastUI_);
    } else if (!use && chromecastUI_) {
        chromecastUI_->removeFromSuperview();
        chromecastUI_ = nullptr;
    }
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setChromecastDeviceName(const std::string& name) {
    if (chromecastUI_) chromecastUI_->setChromecastName(name);
}

void KZVideoPlaybackUserInterface::setActionListVisible(bool shown, bool animated) {
    if (shown && !actionListEnabled_) return;
    actionListView_->setHiddenAnimated(!shown, animated);
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setUploadEnabled(bool enabled) {
    actionListView_->setUploadEnabled(enabled);
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setUploadUploading(bool uploading) {
    actionListView_->setUploadUploading(uploading);
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setUploadUploaded(bool uploaded) {
    actionListView_->setUploadUploaded(uploaded);
    setNeedsLayout();
}

void KZVideoPlaybackUserInterface::setShareEnabled(bool enabled) {
    actionListView_->setShareEnabled(enabled);
    setNeedsLayout();
}

// Layout.

void KZVideoPlaybackUserInterface::layoutSubviews() {
    const CGSize size = bounds().size;
    const double W = size.width, H = size.height;
    if (!actionListView_->isHidden()) {
        actionListView_->layoutIfNeeded();
        const CGSize list = actionListView_->sizeThatFits(size);
        actionListView_->setFrame(CGRectMake((W - list.width) / 2, (H - list.height) / 2, list.width, list.height));
    }
    if (isAnimatingVisibility_) return;
    layoutBars();
    videoScrollView_->setFrame(bounds());
    if (posterArtworkView_) posterArtworkView_->setFrame(bounds());
    if (useChromecastUI_ && chromecastUI_ && W > 0 && H > 0) {
        const double top = topBarView_->frame().size.height, bar = controlView_->frame().size.height;
        const bool portrait = W / H < 1;
        const double wanted = portrait ? 0.7 * W : 0.6 * H;
        const double free = H - statusBarHeight_ - top - bar;
        double height = wanted, width, centreY = H / 2;
        if (wanted <= free) {
            width = portrait ? std::floor(height) : std::floor(7.0 / 6.0 * height);
        } else {
            height = free;
            width = std::floor(W / 2);
            centreY += (statusBarHeight_ + top - bar) / 2;
        }
        chromecastUI_->setFrame(CGRectMake((W - width) / 2, centreY - height / 2, width, height));
    }
    if (!progressView_->isHidden()) {
        const CGSize fitted = progressView_->sizeThatFits(size);
        progressView_->setFrame(CGRectMake((W - fitted.width) / 2, (H - fitted.height) / 2, fitted.width, fitted.height));
    }
    if (!sourceView_->isHidden()) positionSourceView(topBarView_->isHidden());
    if (!sinkView_->isHidden()) positionSinkView(controlView_->isHidden());
}

void KZVideoPlaybackUserInterface::layoutBars() {
    const double W = bounds().size.width, H = bounds().size.height;
    const CGSize top = topBarView_->sizeThatFits(CGSizeMake(W, 0));
    const bool hidden = topBarView_->isHidden();
    topBarView_->setFrame(CGRectMake(0, hidden ? statusBarHeight_ - top.height : statusBarHeight_, top.width, top.height));
    const double bar = controlView_->sizeThatFits(CGSizeMake(W, 0)).height;
    controlView_->setFrame(CGRectMake(0, controlView_->isHidden() ? H : H - bar, W, bar));
}

void KZVideoPlaybackUserInterface::positionSourceView(bool barsHidden) {
    const double W = bounds().size.width, H = bounds().size.height;
    const CGSize fitted = sourceView_->sizeThatFits(bounds().size);
    const double S = fitted.height, T = topBarView_->frame().size.height;
    const double B = barsHidden ? statusBarHeight_ : statusBarHeight_ + T;
    const double P = (H - progressView_->sizeThatFits(bounds().size).height) / 2;
    double y;
    if (!chromecastUI_) {
        y = std::clamp((T + P - S) / 2, T + kOverlaySourceMinGap, T + kOverlaySourceMaxGap);
        if (barsHidden) y = std::min(y, (B + P - S) / 2);
    } else {
        const CGRect cast = chromecastUI_->frame();
        const double gap = cast.origin.y - B;
        y = S < gap ? B + (gap - S) / 2 : cast.origin.y + cast.size.height / 16;
    }
    sourceView_->setFrame(CGRectMake((W - fitted.width) / 2, y, fitted.width, S));
}

void KZVideoPlaybackUserInterface::positionSinkView(bool barsHidden) {
    const double W = bounds().size.width, H = bounds().size.height;
    const CGSize fitted = sinkView_->sizeThatFits(bounds().size);
    const double S = fitted.height;
    const double C = H - controlView_->frame().size.height;
    const double Q = (H + progressView_->sizeThatFits(bounds().size).height) / 2;
    double bottom = std::clamp((S + C + Q) / 2, C - kOverlaySinkMaxGap, C - kOverlaySinkMinGap);
    if (barsHidden) bottom = std::max(bottom, (S + Q + H) / 2);
    sinkView_->setFrame(CGRectMake((W - fitted.width) / 2, bottom - S, fitted.width, S));
}

/*
 * Runs a timed title through one-shot timers: viewDidAppear starts the fade-in and the drift and
 * arms a timer for fadeOut, which arms another for presentNextViewController. touchesBegan cancels
 * what is pending and takes a shorter path to the same method. Where the title leads is left to
 * the overrides of presentNextViewController. The timer callbacks hold the controller weakly, so
 * one that fires after it has gone does nothing.
 */
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAnimatedTitleViewController.h"

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunIdentifiers.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"
#include "platform/foundation/ns_bundle.h"

void KZFirstRunAnimatedTitleViewController::loadView() {
    auto view = KZFirstRunScreenView();
    const CGRect column = KZFirstRunColumn(view->bounds());
    messageLbl_ = KZFirstRunLabel(view, CGRectMake(column.origin.x, view->bounds().size.height * 0.3, column.size.width, 120),
                                  NSLocalizedString(messageKey()), KZFirstRunIsTablet() ? 34 : 26, true);
    // Starts transparent so that the fade-in in viewDidAppear has something to animate from.
    messageLbl_->setAlpha(0);
    setView(view);
}

void KZFirstRunAnimatedTitleViewController::viewDidAppear(bool animated) {
    KZViewController::viewDidAppear(animated);
    // The animation blocks capture the label itself, so they still have it after viewDidUnload
    // clears messageLbl_.
    auto label = messageLbl_;
    std::weak_ptr<KZFirstRunAnimatedTitleViewController> weak =
        std::static_pointer_cast<KZFirstRunAnimatedTitleViewController>(shared_from_this());
    // The label fades in, stays, then fades out; the platform ends an animation block on the next
    // turn, so the fade-in's length is part of the fade-out timer rather than a completion.
    UIView::animateWithDuration(fadeInDuration(), [label] { label->setAlpha(1); });
    // The view can appear more than once; dropping the earlier timer keeps a single fade-out
    // pending. With the default timings the new one fires after 0.5 + 2.0 = 2.5 seconds.
    if (titleFadeOutTimer_) titleFadeOutTimer_->invalidate();
    titleFadeOutTimer_ = NSTimer::scheduledTimerWithTimeInterval(fadeInDuration() + fadeOutDelay(), false, [weak](NSTimer&) {
        if (auto title = weak.lock()) title->fadeOut();
    });
    // The label's top edge ends at the view's lower edge. The default drift of 18 seconds far
    // outlasts the title, so the label fades while it is still moving.
    const double bottom = view()->bounds().size.height;
    UIView::animateWithDuration(driftDuration(), 0, UIViewAnimationOptionCurveLinear, [label, bottom] {
        CGRect frame = label->frame();
        frame.origin.y = bottom;
        label->setFrame(frame);
    }, nullptr);
}

void KZFirstRunAnimatedTitleViewController::invalidateTimers() {
    if (titleFadeOutTimer_) titleFadeOutTimer_->invalidate();
    if (tourFadeInTimer_) tourFadeInTimer_->invalidate();
    if (touchFadeOutTimer_) touchFadeOutTimer_->invalidate();
}

void KZFirstRunAnimatedTitleViewController::fadeOut() {
    auto label = messageLbl_;
    UIView::animateWithDuration(2.0, [label] { label->setAlpha(0); });
    // Has to come before tourFadeInTimer_ is set below, or it would cancel the new timer as well.
    invalidateTimers();
    std::weak_ptr<KZFirstRunAnimatedTitleViewController> weak =
        std::static_pointer_cast<KZFirstRunAnimatedTitleViewController>(shared_from_this());
    // Shorter than the 2 second fade, so the next screen is asked for with half a second of the
    // fade left.
    tourFadeInTimer_ = NSTimer::scheduledTimerWithTimeInterval(1.5, false, [weak](NSTimer&) {
        if (auto title = weak.lock()) title->presentNextViewController();
    });
}

void KZFirstRunAnimatedTitleViewController::touchesBegan(const UITouchSet&, UIEvent*) {
    invalidateTimers();
    auto label = messageLbl_;
    std::weak_ptr<KZFirstRunAnimatedTitleViewController> weak =
        std::static_pointer_cast<KZFirstRunAnimatedTitleViewController>(shared_from_this());
    // The label fades for half a second and the next screen follows when it is gone (the platform
    // ends an animation block on the next turn, so the half second is a timer of its own).
    UIView::animateWithDuration(0.5, [label] { label->setAlpha(0); });
    touchFadeOutTimer_ = NSTimer::scheduledTimerWithTimeInterval(0.5, false, [weak](NSTimer&) {
        if (auto title = weak.lock()) title->presentNextViewController();
    });
}

void KZFirstRunAnimatedTitleViewController::presentNextViewController() {
    if (tourFadeInTimer_) tourFadeInTimer_->invalidate();
}

void KZFirstRunAnimatedTitleViewController::viewDidUnload() {
    messageLbl_ = nullptr;
    KZViewController::viewDidUnload();
}

void KZFirstRunPreTourViewController::presentNextViewController() {
    KZFirstRunPresent(std::static_pointer_cast<UIViewController>(shared_from_this()), KZTourViewControllerIdentifier);
}

void KZFirstRunPostTourViewController::presentNextViewController() {
    KZFirstRunAnimatedTitleViewController::presentNextViewController();
    KZUIFlowManager::sharedInstance()->loadMainStoryboardFromView(view());
}

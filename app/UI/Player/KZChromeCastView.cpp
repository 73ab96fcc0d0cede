/*
 * Provides the cast button and the view that covers the player during a cast. The button registers
 * itself with the shared cast controller, whose callbacks about receivers and casting fade it in
 * or out, mark it selected and close its chooser. A tap opens a fresh chooser in a popover, held
 * in one of two members depending on whether the device is a tablet. Showing and hiding, of the
 * chooser and of the button when animated, are passed on to a weakly held delegate. The player
 * view is separate and only lays out a poster with a banner over it.
 */
#include "app/UI/Player/KZChromeCastView.h"

#include <algorithm>
#include <utility>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/Categories/UIViewController+KZ.h"
#include "app/UI/Player/KZChromeCastSelectionViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_font.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_window.h"

namespace {

// In seconds, for both the fade in and the fade out.
constexpr double kChromeCastFadeDuration = 0.33;

bool chromeCastOnTablet() { return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad; }

// The button shows while receivers are around, and while a cast goes on whose receiver is no longer
// announced, so that cast can still be stopped.
bool chromeCastButtonShown(const KZChromeCastControllerPtr& cast, unsigned receivers) {
    return receivers > 0 || (cast && cast->isChromeCasting());
}

// A missing controller counts as no receivers, which keeps the button hidden.
unsigned chromeCastReceiverCount(const KZChromeCastControllerPtr& cast) {
    return cast ? static_cast<unsigned>(cast->chromeCastDeviceManager()->devices().size()) : 0;
}

}  // namespace

// Set-up runs after make_shared because commonInit calls shared_from_this, which throws inside a
// constructor, before a shared_ptr owns the object. A button made directly through the constructor
// is not registered and has no tap action.
std::shared_ptr<KZChromeCastView> KZChromeCastView::create(const CGRect& frame) {
    auto view = std::make_shared<KZChromeCastView>(frame);
    view->commonInit();
    return view;
}

KZChromeCastView::KZChromeCastView(const CGRect& frame) : UIButton(frame) {}

void KZChromeCastView::commonInit() {
    auto cast = KZChromeCastController::sharedChromeCastController();
    auto self = std::static_pointer_cast<KZChromeCastView>(shared_from_this());
    if (cast) cast->addView(self);
    std::weak_ptr<KZChromeCastView> weak = self;
    // The button stores this action itself, so a strong capture would form a cycle and the button
    // would never be freed.
    addTarget(weak, [weak](UIControl&, UIEvent*) {
        if (auto view = weak.lock()) view->showDeviceSelector(true);
    }, UIControlEventTouchUpInside);
    setImage(UIImage::imageNamed("icon-chromecast-normal"), UIControlStateNormal);
    setImage(UIImage::imageNamed("icon-chromecast-highlight"), UIControlStateHighlighted);
    setImage(UIImage::imageNamed("icon-chromecast-select"), UIControlStateSelected);
    // The starting state is set without animation.
    setHidden(!chromeCastButtonShown(cast, chromeCastReceiverCount(cast)), false);
    setSelected(cast && cast->isChromeCasting());
}

KZChromeCastView::~KZChromeCastView() {
    // Passes the raw pointer, since shared_from_this no longer works once destruction has begun.
    if (auto cast = KZChromeCastController::sharedChromeCastController()) cast->removeView(this);
    removeTarget(nullptr, UIControlEventTouchUpInside);
    if (selectionKZPopoverController_) selectionKZPopoverController_->dismissPopoverAnimated(false);
    if (selectionPopoverController_) selectionPopoverController_->dismissPopoverAnimated(false);
}

void KZChromeCastView::didChangeChromeCastDeviceCount(unsigned count) {
    // A count of 0 does not always hide the button: during a cast it stays, and so does an open
    // chooser.
    if (chromeCastButtonShown(KZChromeCastController::sharedChromeCastController(), count)) {
        setHidden(false, true);
    } else {
        setHidden(true, true);
        dismissSelectionPopover(true);
    }
    // The parent may arrange its other views around the button, so it is asked to lay out again in
    // either case.
    if (auto parent = superview()) parent->setNeedsLayout();
}

void KZChromeCastView::didChangeChromeCasting(bool casting) {
    setSelected(casting);
    // A cast ended after its receiver went: the button goes with it.
    auto cast = KZChromeCastController::sharedChromeCastController();
    // The test fails only when there are no receivers and no cast, so the 0 passed on is the real
    // count.
    if (!casting && !chromeCastButtonShown(cast, chromeCastReceiverCount(cast))) didChangeChromeCastDeviceCount(0);
}

// Sets visibility at once or with a fade. isHidden() already answers true during a fade-out, so a
// second animated hide does nothing, while an animated show can still turn the fade around. A call
// that asks for the current state starts no animation and does not tell the delegate.
void KZChromeCastView::setHidden(bool hidden, bool animated) {
    if (!animated) {
        // Also cancels a fade-out in progress: its completion sees the cleared flag and leaves the
        // button as set here.
        isHiding_ = false;
        UIButton::setHidden(hidden);
        return;
    }
    std::weak_ptr<KZChromeCastView> weak = std::static_pointer_cast<KZChromeCastView>(shared_from_this());
    if (hidden && !isHidden()) {
        isHiding_ = true;
        UIView::animateWithDuration(
            kChromeCastFadeDuration,
            [weak] {
                auto view = weak.lock();
                if (!view) return;
                view->setAlpha(0);
                // Called inside the animation block, so view changes the delegate makes here
                // animate together with the fade.
                if (auto delegate = view->delegate()) delegate->chromeCastViewWillHideWithAnimation(*view, true);
            },
            [weak](bool) {
                auto view = weak.lock();
                // The button may have been shown again meanwhile. If a hide starts at 0 s and a
                // show comes at 0.1 s, isHiding_ is false when the hide completes, and the button
                // stays visible.
                if (!view || !view->isHiding_) return;
                view->UIButton::setHidden(true);
                view->isHiding_ = false;
            });
    } else if (!hidden && isHidden()) {
        // The button has to be unhidden for the fade to be seen, so it is made transparent first
        // and does not flash at full opacity.
        setAlpha(0);
        UIButton::setHidden(false);
        isHiding_ = false;
        UIView::animateWithDuration(kChromeCastFadeDuration, [weak] {
            auto view = weak.lock();
            if (!view) return;
            view->setAlpha(1);
            if (auto delegate = view->delegate()) delegate->chromeCastViewWillHideWithAnimation(*view, false);
        });
    }
}

void KZChromeCastView::showDeviceSelector(bool animated) {
    // On the tablet, a second call while the chooser is held would otherwise present another one.
    if (selectionPopoverController_) return;
    auto chooser = std::make_shared<KZChromeCastSelectionViewController>();
    auto self = std::static_pointer_cast<KZChromeCastView>(shared_from_this());
    if (chromeCastOnTablet()) {
        selectionPopoverController_ = std::make_shared<UIPopoverController>(chooser);
        selectionPopoverController_->setDelegate(std::static_pointer_cast<UIPopoverControllerDelegate>(self));
        selectionPopoverController_->presentPopoverFromRect(bounds(), self, UIPopoverArrowDirectionAny, animated);
    } else {
        selectionKZPopoverController_ = std::make_shared<KZPopoverController>(chooser);
        selectionKZPopoverController_->setDelegate(std::static_pointer_cast<KZPopoverControllerDelegate>(self));
        UIInterfaceOrientationMask orientations = UIInterfaceOrientationMaskAll;
        // The phone's popover takes the orientations of the topmost presented controller; without
        // a key window or a root controller, all are allowed.
        if (auto window = UIApplication::sharedApplication()->keyWindow(); window && window->rootViewController())
            orientations = topPresentedViewController(window->rootViewController())->supportedInterfaceOrientations();
        selectionKZPopoverController_->presentPopoverFromRect(bounds(), self, UIPopoverArrowDirectionAny, orientations, true);
    }
    if (auto delegate = this->delegate()) delegate->didShowDeviceSelectorForChromeCastView(*this);
}

void KZChromeCastView::dismissSelectionPopover(bool animated) {
    // Read before the dismissals below change it. The delegate hears of a hide only if a chooser
    // was really on screen.
    const bool wasVisible = (selectionPopoverController_ && selectionPopoverController_->isPopoverVisible()) ||
                            (selectionKZPopoverController_ && selectionKZPopoverController_->isPopoverVisible());
    // The member is emptied before the dismissal, so a callback from this popover no longer
    // matches it and the hide is not reported twice.
    if (auto tablet = std::exchange(selectionPopoverController_, nullptr)) tablet->dismissPopoverAnimated(animated);
    if (selectionKZPopoverController_) {
        // The app's popover tells its delegate of every dismissal; this one is told below, once.
        selectionKZPopoverController_->setDelegate(std::weak_ptr<KZPopoverControllerDelegate>());
        selectionKZPopoverController_->dismissPopoverAnimated(animated);
    }
    if (wasVisible)
        if (auto delegate = this->delegate()) delegate->didHideDeviceSelectorForChromeCastView(*this);
}

void KZChromeCastView::popoverControllerDidDismissPopover(KZPopoverController& popover) {
    // Only the popover held now counts; a late message from an earlier one is ignored.
    if (&popover == selectionKZPopoverController_.get()) selectionPopoverDismissedByUser();
}

void KZChromeCastView::popoverControllerDidDismissPopover(UIPopoverController& popover) {
    if (&popover == selectionPopoverController_.get()) selectionPopoverDismissedByUser();
}

// The popover is already gone, so nothing is dismissed here. Emptying the tablet's member lets the
// next tap get past the check in showDeviceSelector.
void KZChromeCastView::selectionPopoverDismissedByUser() {
    selectionPopoverController_ = nullptr;
    if (auto delegate = this->delegate()) delegate->didHideDeviceSelectorForChromeCastView(*this);
}

void KZChromeCastView::setFrame(const CGRect& frame) {
    // The new frame goes in first, because showDeviceSelector anchors the popover to the button's
    // bounds.
    UIButton::setFrame(frame);
    // The tablet's popover follows the button to its new place.
    if (selectionPopoverController_ && selectionPopoverController_->isPopoverVisible()) {
        // The popover is closed and built anew without animation, so the delegate gets a hide
        // followed by a show for each such move.
        dismissSelectionPopover(false);
        showDeviceSelector(false);
    }
}

// ---- Player view ----

KZChromeCastPlayerView::KZChromeCastPlayerView(const CGRect& frame) : UIView(frame) {
    contentView_ = std::make_shared<KZArtworkView>();
    contentView_->setContentMode(UIViewContentModeScaleAspectFill);
    // Aspect fill scales the poster until it covers the view, so the part that spills over the
    // edges has to be cut off.
    contentView_->setClipsToBounds(true);
    addSubview(contentView_);
    // Kept as a member because layoutSubviews also needs its height.
    chromecastImage_ = UIImage::imageNamed("icon-chromecast-white");
    targetView_ = std::make_shared<KZUIButton>();
    targetView_->setBackgroundColor(KZAppearanceManager::KZBlueColor()->colorWithAlphaComponent(0.75));
    targetView_->setImage(chromecastImage_, UIControlStateNormal);
    targetView_->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    targetView_->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentCenter);
    // The title sits 10 points right of the icon without losing width.
    targetView_->setTitleEdgeInsets(UIEdgeInsetsMake(0, 10, 0, -10));
    targetView_->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    targetView_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    targetView_->setIPadFontSize(24);
    // Added after the poster, so the banner is drawn on top, and its 0.75 alpha lets the poster
    // show through.
    addSubview(targetView_);
}

void KZChromeCastPlayerView::setChromecastName(const std::string& name) {
    chromecastName_ = name;
    targetView_->setTitle(KZStringWithFormat(NSLocalizedString("MP_CASTING_TO"), {Value(name)}), UIControlStateNormal);
}

void KZChromeCastPlayerView::layoutSubviews() {
    const CGRect area = bounds();
    contentView_->setFrame(area);
    const double iconHeight = chromecastImage_ ? chromecastImage_->size().height : 0;
    // The banner takes an eighth of the height but is never lower than the icon. With a 24-point
    // icon, a view 480 high gets a banner of 60 starting at y = 420; at 180 high, 22.5 is too
    // little, so it is 24 starting at 156. A missing icon counts as height 0.
    const double bannerHeight = std::max(area.size.height / 8, iconHeight);
    targetView_->setFrame(CGRectMake(0, area.size.height - bannerHeight, area.size.width, bannerHeight));
}

/*
 * Sizes and centres the container that UIKit puts around a form sheet. The state is the wanted
 * bounds and the last keyboard frame; a new size, a layout pass or a keyboard notification leads
 * to centerFormSheetView, which works the position out afresh from both. Layout and centring first
 * check isShownAsFormSheet, so in another presentation style only the stored state changes.
 * Keyboard watching starts when the view loads and needs the screen to be owned by a shared_ptr.
 */
#include "app/UI/ViewController/KZModalPresentationFormSheetViewController.h"

#include "platform/uikit/ui_keyboard.h"
#include "platform/uikit/ui_navigation_controller.h"
#include "platform/uikit/ui_screen.h"
#include "platform/uikit/ui_window.h"

namespace {
constexpr double kLayoutDuration = 0.25;
}  // namespace

KZModalPresentationFormSheetViewController::~KZModalPresentationFormSheetViewController() {
    if (observing_) NSNotificationCenter::defaultCenter().removeObserver(this);
}

void KZModalPresentationFormSheetViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    observeNotifications(true);
    // A size set before the view loads is replaced here by the view's own bounds, so callers
    // choose theirs after loading.
    formSheetBounds_ = view()->bounds();
}

void KZModalPresentationFormSheetViewController::viewWillLayoutSubviews() {
    KZViewController::viewWillLayoutSubviews();
    layoutFormSheetViewAnimated(false);
}

void KZModalPresentationFormSheetViewController::setFormSheetBounds(const CGRect& bounds, bool animated) {
    formSheetBounds_ = bounds;
    layoutFormSheetViewAnimated(animated);
}

UIViewControllerPtr KZModalPresentationFormSheetViewController::formSheetViewController() {
    if (auto navigation = navigationController()) return navigation;
    return std::static_pointer_cast<UIViewController>(shared_from_this());
}

UIViewPtr KZModalPresentationFormSheetViewController::formSheetView() {
    auto controller = formSheetViewController();
    // Calling view() on an unloaded controller would load it, so the check keeps a mere query from
    // creating the view.
    return controller->isViewLoaded() ? controller->view()->superview() : nullptr;
}

// The sheet container exists only for a form-sheet presentation on the tablet; a screen shown full
// screen has the window itself as superview, which is never moved.
bool KZModalPresentationFormSheetViewController::isShownAsFormSheet() {
    if (formSheetViewController()->modalPresentationStyle() != UIModalPresentationFormSheet) return false;
    auto sheet = formSheetView();
    return sheet && !std::dynamic_pointer_cast<UIWindow>(sheet);
}

void KZModalPresentationFormSheetViewController::layoutFormSheetViewAnimated(bool animated) {
    if (!isShownAsFormSheet()) return;
    auto sheet = formSheetView();
    // Size and centre change in one block so that they move together; a duration of 0 applies them
    // at once.
    UIView::animateWithDuration(animated ? kLayoutDuration : 0, [&] {
        sheet->setBounds(formSheetBounds_);
        centerFormSheetView();
    });
}

void KZModalPresentationFormSheetViewController::centerFormSheetView() {
    if (!isShownAsFormSheet()) return;
    auto sheet = formSheetView();
    // A null view means window coordinates. In the sheet's own coordinates, width and height
    // follow the sheet's orientation.
    const CGRect a = sheet->convertRectFromView(UIScreen::mainScreen()->applicationFrame(), nullptr);
    const CGRect k = sheet->convertRectFromView(keyboardFrame_, nullptr);
    const double freeHeight = a.size.height - k.size.height;
    const double sheetWidth = formSheetBounds_.size.width;
    const double sheetHeight = formSheetBounds_.size.height;
    double x = a.origin.x + a.size.width / 2;
    if (sheetWidth > a.size.width) x += (sheetWidth - a.size.width) / 2;
    double y = a.origin.y + freeHeight / 2;
    // Shifts an overlong sheet down by half its excess, which pins its top. With the frame at y
    // 20, 400 points free and a sheet of 600, the centre goes from 220 to 320, so the top is at
    // 320 - 300 = 20.
    if (sheetHeight > freeHeight) y += (sheetHeight - freeHeight) / 2;
    // A view's centre is expressed in its superview's coordinates, hence the conversion back.
    sheet->setCenter(sheet->convertPointToView(CGPoint{x, y}, sheet->superview().get()));
}

void KZModalPresentationFormSheetViewController::observeNotifications(bool observe) {
    auto& center = NSNotificationCenter::defaultCenter();
    if (!observe) {
        if (observing_) center.removeObserver(this);
        observing_ = false;
        return;
    }
    // A second start must not register the handlers twice.
    if (observing_) return;
    observing_ = true;
    // The notification center keeps the closures, so a strong pointer in them would keep the
    // screen alive.
    std::weak_ptr<UIViewController> weak = std::static_pointer_cast<UIViewController>(shared_from_this());
    auto deliver = [weak](void (KZModalPresentationFormSheetViewController::*handler)(const NSNotification&)) {
        return [weak, handler](const NSNotification& notification) {
            auto self = std::static_pointer_cast<KZModalPresentationFormSheetViewController>(weak.lock());
            if (self) ((*self).*handler)(notification);
        };
    };
    center.addObserver(this, UIKeyboardWillShowNotification, Value(),
                       deliver(&KZModalPresentationFormSheetViewController::keyboardWillShowNotification));
    center.addObserver(this, UIKeyboardWillHideNotification, Value(),
                       deliver(&KZModalPresentationFormSheetViewController::keyboardWillHideNotification));
}

void KZModalPresentationFormSheetViewController::keyboardWillShowNotification(const NSNotification& notification) {
    auto it = notification.userInfo.find(UIKeyboardFrameEndUserInfoKey);
    // A notification without a frame counts as no keyboard.
    keyboardFrame_ = it != notification.userInfo.end() ? CGRectFromString(it->second.stringValue()) : CGRectZero;
    centerFormSheetView();
}

void KZModalPresentationFormSheetViewController::keyboardWillHideNotification(const NSNotification&) {
    keyboardFrame_ = CGRectZero;
    centerFormSheetView();
}

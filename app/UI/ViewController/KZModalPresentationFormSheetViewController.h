#pragma once

#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/ns_notification_center.h"

// A screen shown as a form sheet on the tablet: it chooses the size of its sheet and keeps the sheet
// centred in the part of the application frame the keyboard leaves free (a sheet taller than that has
// its top at the top of the free part). Nothing happens unless the screen (or the navigation controller
// holding it) is presented in the form-sheet style inside a sheet container.
class KZModalPresentationFormSheetViewController : public KZViewController {
public:
    using KZViewController::KZViewController;
    ~KZModalPresentationFormSheetViewController() override;

    const CGRect& formSheetBounds() const { return formSheetBounds_; }
    void setFormSheetBounds(const CGRect& bounds) { setFormSheetBounds(bounds, false); }
    void setFormSheetBounds(const CGRect& bounds, bool animated);
    const CGRect& keyboardFrame() const { return keyboardFrame_; }

    // Gives the sheet formSheetBounds and centres it (inside a 0.25 s animation when animated).
    void layoutFormSheetViewAnimated(bool animated);
    void centerFormSheetView();
    // The navigation controller holding the screen, else the screen.
    UIViewControllerPtr formSheetViewController();
    // The sheet container: the superview of that screen's view.
    UIViewPtr formSheetView();
    // Starts (or stops) watching the keyboard's will-show and will-hide notifications.
    void observeNotifications(bool observe);
    void keyboardWillShowNotification(const NSNotification& notification);
    void keyboardWillHideNotification(const NSNotification& notification);

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    bool isShownAsFormSheet();

    CGRect formSheetBounds_;
    CGRect keyboardFrame_;
    bool observing_ = false;
};

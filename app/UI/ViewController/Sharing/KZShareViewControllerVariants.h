#pragma once

#include "app/UI/ViewController/Sharing/KZShareViewController.h"

// The tablet's dialog: a form sheet whose height follows the e-mail channel.
class KZShareViewController_iPad : public KZShareViewController {
public:
    using KZShareViewController::KZShareViewController;

    void viewDidLoad() override;
    void updateUIForMailBtnState(int state) override;
    void keyboardWillShowNotification(const NSNotification& notification) override;
    void keyboardWillHideNotification(const NSNotification& notification) override;
    void updateRecentContactsCollectionViewHeight(double height);
    // The people picker in a popover from the contact-add button, which stays shown while it is up.
    void presentPeoplePickerNavigationController(const ABPeoplePickerNavigationControllerPtr& picker,
                                                 const UIViewPtr& anchor) override;
    void dismissPeoplePickerNavigationController() override;
    void updateRightViewModeForTokenField(WQTokenField& field) override;
    bool popoverControllerShouldDismissPopover(UIPopoverController& popover) override;
    void didDismissPopover() override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;

    double defaultFormSheetHeight() const { return defaultFormSheetHeight_; }
    double keyboardTopPosition() const { return keyboardTopPosition_; }

private:
    double defaultFormSheetHeight_ = 0;
    double keyboardTopPosition_ = 0;
    double recentContactsCollectionViewHeight_ = 0;
};

// The phone's dialog: the message view grows into the recipient area's room and up to the keyboard.
class KZShareViewController_iPhone : public KZShareViewController {
public:
    using KZShareViewController::KZShareViewController;

    void viewDidLoad() override;
    void updateUIForMailBtnState(int state) override;
    void textViewDidBeginEditing(UIPlaceholderTextView& view) override;
    bool textFieldShouldBeginEditing(UITextField& field) override;
    void keyboardWillShowNotification(const NSNotification& notification) override;
    void keyboardWillHideNotification(const NSNotification& notification) override;
    void resizeView(const UIViewPtr& view, double keyboardTop, double animationDuration);

    const CGRect& messageTxtViewInitialFrame() const { return messageTxtViewInitialFrame_; }

private:
    double messageTxtViewHeight_ = 0;
    CGRect messageTxtViewInitialFrame_;
    double keyboardTop_ = 0;
    double animationDuration_ = 0;
};

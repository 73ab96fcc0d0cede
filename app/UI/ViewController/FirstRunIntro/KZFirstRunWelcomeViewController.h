#pragma once

#include <memory>
#include <string>

#include "app/UI/ViewController/KZViewController.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_gesture_recognizer.h"
#include "platform/uikit/ui_label.h"

// The first screen of the sequence: the way to the sign-in and create-account forms and a hidden corner
// whose long press offers the cloud environments.
class KZFirstRunWelcomeViewController : public KZViewController {
public:
    const UIViewPtr& hiddenGestureBottomLeftView() const { return hiddenGestureBottomLeftView_; }
    const std::shared_ptr<UILongPressGestureRecognizer>& hiddenLongPressGestureRecognizer() const { return longPress_; }
    const UIButtonPtr& signInButton() const { return signInBtn_; }
    const UIButtonPtr& createAccountButton() const { return createAccountBtn_; }

    bool showLoginWhenPresented() const { return showLoginWhenPresented_; }
    void setShowLoginWhenPresented(bool show) { showLoginWhenPresented_ = show; }

    // Acts on a press inside the hidden view whose finger moves (the changed report), once per press.
    void hiddenLongPressGestureRecognizerAction(UIGestureRecognizer& recognizer);
    void showEnvironmentSelectionSheet();
    void updateCloudEnvironmentWithURL(const std::string& host);

    void loadView() override;
    void viewWillLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;

private:
    void openForm(const std::string& identifier);

    UIViewPtr hiddenGestureBottomLeftView_;
    std::shared_ptr<UILongPressGestureRecognizer> longPress_;
    UIButtonPtr signInBtn_;
    UIButtonPtr createAccountBtn_;
    UILabelPtr titleLbl_;
    UILabelPtr messageLbl_;
    // The size the parts were last laid out for.
    CGSize laidOutSize_{};
    bool showLoginWhenPresented_ = false;
};

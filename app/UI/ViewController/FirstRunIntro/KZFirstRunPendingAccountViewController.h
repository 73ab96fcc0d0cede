#pragma once

#include <memory>

#include "app/UI/View/KZModalLoadingView.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/View/KZUILabel.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunTurningLayout.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_alert_view.h"

// The screen of an account that waits for approval: it checks the account's status when the app has
// launched and each time it comes back to the foreground, showing the veil for at least 1.8 seconds
// (a network error ends the check at once), and moves on once the account is active or approved.
class KZFirstRunPendingAccountViewController : public KZViewController, public UIAlertViewDelegate {
public:
    ~KZFirstRunPendingAccountViewController() override;

    const std::shared_ptr<KZUILabel>& userInfoLbl() const { return userInfoLbl_; }
    const std::shared_ptr<KZUILabel>& accountStatusLbl() const { return accountStatusLbl_; }
    const UIViewPtr& messageView() const { return messageView_; }
    const std::shared_ptr<KZUIButton>& signInDifferentAccountBtn() const { return signInDifferentAccountBtn_; }
    const std::shared_ptr<KZUILabel>& greetingLbl() const { return greetingLbl_; }
    const UIButtonPtr& backBtn() const { return backBtn_; }
    bool statusChecked() const { return statusChecked_; }
    bool delayPassed() const { return delayPassed_; }
    bool operationFinished() const { return operationFinished_; }
    bool statusCheckInitiated() const { return statusCheckInitiated_; }
    // The veil while one is up.
    const KZModalLoadingViewPtr& currentModalLoadingView() const { return modalLoadingView_; }

    void backBtnPressed();
    void signInDifferentAccountBtnPressed();
    void alertViewClickedButtonAtIndex(UIAlertView& alert, long buttonIndex) override;
    void applicationDidFinishLaunching(const NSNotification& notification);
    void applicationWillEnterForeground(const NSNotification& notification);
    void applicationDidEnterBackground(const NSNotification& notification);
    void applicationDidBecomeActive();
    void checkStatus();
    void updateUI();
    void updateUIForced();
    KZModalLoadingViewPtr modalLoadingView();
    void showModalLoadingView();
    void dismissModalLoadingView();
    void dismiss();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidUnload() override;

private:
    void fillLabels();
    void showMessage(bool shown);

    std::shared_ptr<KZUILabel> userInfoLbl_;
    std::shared_ptr<KZUILabel> accountStatusLbl_;
    UIViewPtr messageView_;
    std::shared_ptr<KZUIButton> signInDifferentAccountBtn_;
    std::shared_ptr<KZUILabel> greetingLbl_;
    UIButtonPtr backBtn_;
    bool statusChecked_ = false;
    bool delayPassed_ = false;
    bool operationFinished_ = false;
    bool statusCheckInitiated_ = false;
    KZModalLoadingViewPtr modalLoadingView_;
    KZFirstRunTurningLayout layout_;
};

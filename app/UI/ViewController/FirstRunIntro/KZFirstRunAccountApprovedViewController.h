#pragma once

#include <memory>

#include "app/UI/View/KZModalLoadingView.h"
#include "app/UI/View/KZUILabel.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunTurningLayout.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/uikit/ui_button.h"

// The screen of an approved account: "get started" provisions the account and, once it is active, the
// first run counts as passed and the tour follows.
class KZFirstRunAccountApprovedViewController : public KZViewController {
public:
    const std::shared_ptr<KZUILabel>& userInfoLbl() const { return userInfoLbl_; }
    const std::shared_ptr<KZUILabel>& accountStatusLbl() const { return accountStatusLbl_; }
    const UIButtonPtr& getStartedBtn() const { return getStartedBtn_; }
    const KZModalLoadingViewPtr& currentModalLoadingView() const { return modalLoadingView_; }

    void backBtnPressed();
    void getStartedBtnPressed();
    void activateCurrentUser();
    void updateUI();
    KZModalLoadingViewPtr modalLoadingView();
    void showModalLoadingView();
    void dismissModalLoadingView();
    void dismiss();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewDidUnload() override;

private:
    std::shared_ptr<KZUILabel> userInfoLbl_;
    std::shared_ptr<KZUILabel> accountStatusLbl_;
    UIButtonPtr getStartedBtn_;
    KZModalLoadingViewPtr modalLoadingView_;
    KZFirstRunTurningLayout layout_;
};

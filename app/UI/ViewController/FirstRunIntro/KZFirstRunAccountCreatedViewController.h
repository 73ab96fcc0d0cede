#pragma once

#include <memory>

#include "app/UI/View/KZUILabel.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunTurningLayout.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_image_view.h"

// The greeting of a freshly created or activated account with its cloud space; coming on screen marks
// the first run as passed. Its "continue" leads to the pre-tour title.
class KZFirstRunAccountCreatedViewController : public KZViewController {
public:
    ~KZFirstRunAccountCreatedViewController() override;

    const std::shared_ptr<KZUILabel>& welcomeLbl() const { return welcomeLbl_; }
    const std::shared_ptr<KZUILabel>& cloudSpaceLbl() const { return cloudSpaceLbl_; }
    const UIViewPtr& headerView() const { return headerView_; }
    const UIImageViewPtr& cloudImageView() const { return cloudImageView_; }
    const UIButtonPtr& continueBtn() const { return continueBtn_; }

    double maxStorage() const;
    void updateUIWithSpaceStorage(double bytes);
    void cloudDeviceStorageStatsDidChange();
    void continueBtnPressed();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

private:
    std::shared_ptr<KZUILabel> welcomeLbl_;
    std::shared_ptr<KZUILabel> cloudSpaceLbl_;
    UIViewPtr headerView_;
    UIImageViewPtr cloudImageView_;
    UIButtonPtr continueBtn_;
    KZFirstRunTurningLayout layout_;
};

#pragma once

#include <memory>

#include "app/UI/View/KZUIButton.h"
#include "app/UI/ViewController/KZAboutSettingsViewController.h"
#include "app/UI/ViewController/KZNetworkSettingsViewController.h"
#include "app/UI/ViewController/KZSharingSettingsViewController.h"
#include "app/UI/ViewController/KZVideoQualitySettingsViewController.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/uikit/ui_bar_button_item.h"

// The root of the settings: four buttons that open the privacy, network, video quality and about
// pages, made once when the view loads and kept. The phone pushes a page onto the settings stack; the
// tablet shows it in a popover beside the pressed button, which stays selected while it is open.
class KZSettingsViewController : public KZViewController {
public:
    // The tablet variant when the idiom is not the phone, else the phone variant.
    static std::shared_ptr<KZSettingsViewController> settingsViewController();

    KZSettingsViewController();

    // Layout outlets: the four buttons.
    std::shared_ptr<KZUIButton> sharingBtn, networkBtn, videoQualityBtn, aboutBtn;

    const std::shared_ptr<KZUIButton>& currentlyActiveBtn() const { return currentlyActiveBtn_; }
    const std::shared_ptr<KZSharingSettingsViewController>& sharingSettingsViewController() const { return sharing_; }
    const std::shared_ptr<KZNetworkSettingsViewController>& networkSettingsViewController() const { return network_; }
    const std::shared_ptr<KZVideoQualitySettingsViewController>& videoQualitySettingsViewController() const { return videoQuality_; }
    const std::shared_ptr<KZAboutSettingsViewController>& aboutSettingsViewController() const { return about_; }

    void viewDidLoad() override;
    void updateCurrentlyActiveBtn(const std::shared_ptr<KZUIButton>& button) { currentlyActiveBtn_ = button; }
    // The layout's actions.
    void sharingBtnPressed(const std::shared_ptr<KZUIButton>& sender);
    void networkBtnPressed(const std::shared_ptr<KZUIButton>& sender);
    void videoQualityBtnPressed(const std::shared_ptr<KZUIButton>& sender);
    void aboutBtnPressed(const std::shared_ptr<KZUIButton>& sender);
    // Each variant shows the page.
    virtual void sharingBtnPressed() {}
    virtual void networkBtnPressed() {}
    virtual void videoQualityBtnPressed() {}
    virtual void aboutBtnPressed() {}

private:
    std::shared_ptr<KZUIButton> currentlyActiveBtn_;
    std::shared_ptr<KZSharingSettingsViewController> sharing_;
    std::shared_ptr<KZNetworkSettingsViewController> network_;
    std::shared_ptr<KZVideoQualitySettingsViewController> videoQuality_;
    std::shared_ptr<KZAboutSettingsViewController> about_;
};

using KZSettingsViewControllerPtr = std::shared_ptr<KZSettingsViewController>;

class KZSettingsViewController_iPad : public KZSettingsViewController {
public:
    void sharingBtnPressed() override { showPage(sharingSettingsViewController()); }
    void networkBtnPressed() override { showPage(networkSettingsViewController()); }
    void videoQualityBtnPressed() override { showPage(videoQualitySettingsViewController()); }
    void aboutBtnPressed() override { showPage(aboutSettingsViewController()); }
    void didDismissPopover() override;
    using KZSettingsViewController::aboutBtnPressed;
    using KZSettingsViewController::networkBtnPressed;
    using KZSettingsViewController::sharingBtnPressed;
    using KZSettingsViewController::videoQualityBtnPressed;

private:
    void showPage(const UIViewControllerPtr& page);
};

class KZSettingsViewController_iPhone : public KZSettingsViewController {
public:
    KZSettingsViewController_iPhone();

    const UIBarButtonItemPtr& doneBarBtn() const { return doneBarBtn_; }
    void viewDidLoad() override;
    void sharingBtnPressed() override { showPage(sharingSettingsViewController()); }
    void networkBtnPressed() override { showPage(networkSettingsViewController()); }
    void videoQualityBtnPressed() override { showPage(videoQualitySettingsViewController()); }
    void aboutBtnPressed() override { showPage(aboutSettingsViewController()); }
    // The settings stack that was presented goes, animated.
    void doneBtnPressed();
    using KZSettingsViewController::aboutBtnPressed;
    using KZSettingsViewController::networkBtnPressed;
    using KZSettingsViewController::sharingBtnPressed;
    using KZSettingsViewController::videoQualityBtnPressed;

private:
    void showPage(const UIViewControllerPtr& page);

    UIBarButtonItemPtr doneBarBtn_;
};

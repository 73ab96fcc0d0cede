#pragma once

#include <memory>

#include "app/UI/View/KZUILabel.h"
#include "app/UI/ViewController/KZSettingsPageViewController.h"

// The about page: the app's version, the device's network address and the hub server's port (a
// horizontal bar while it does not serve), refreshed whenever the page comes on screen; it opens the
// help page and the terms of service.
class KZAboutSettingsViewController : public KZSettingsPageViewController {
public:
    explicit KZAboutSettingsViewController(std::string nibName = "KZAboutSettingsViewController");

    // Layout outlets.
    std::shared_ptr<KZUILabel> versionLbl, deviceIPAddressLbl, mediaServerPortLbl;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void updateMediaServerAddressInfo();
    void supportBtnPressed();
    void termsButtonPressed();
};

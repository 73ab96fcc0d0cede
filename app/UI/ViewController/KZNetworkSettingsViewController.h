#pragma once

#include <memory>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/UI/ViewController/KZSettingsPageViewController.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_switch.h"

// The network page: five switches over the settings of cellular prompts, background transfers,
// interruption notices and network sharing. Each switch writes its setting at once; every announced
// setting change sets all five again.
class KZNetworkSettingsViewController : public KZSettingsPageViewController {
public:
    explicit KZNetworkSettingsViewController(std::string nibName = "KZNetworkSettingsViewController");
    ~KZNetworkSettingsViewController() override;

    // Layout outlets.
    UISwitchPtr promptForNonWifiTransfersSwitch, transferInBackgroundSwitch, notifyWhenInterruptedSwitch,
        promptForNonWifiStreamingSwitch, enableNetworkSharingSwitch;

    const std::shared_ptr<KZApplicationSettings>& appSettings() const { return appSettings_; }
    bool setupSwitchesBeforeAppearance() const { return setupSwitchesBeforeAppearance_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setupSwitchStatesFromAppSettings(const std::shared_ptr<KZApplicationSettings>& settings);
    void applicationSettingsDidChange(const NSNotification& notification);

    void promptForNonWifiTransferSwitchValueChanged(UISwitch& sender);
    void promptForNonWifiStreamSwitchValueChanged(UISwitch& sender);
    void transferInBackgroundSwitchValueChanged(UISwitch& sender);
    void notifyWhenInterruptedSwitchValueChanged(UISwitch& sender);
    void enableNetworkSharingSwitchValueChanged(UISwitch& sender);

private:
    std::shared_ptr<KZApplicationSettings> appSettings_;
    bool setupSwitchesBeforeAppearance_ = false;
};

/*
 * Connects five switches to the shared application settings in both directions. A flipped switch
 * goes through its handler straight into a setter, while loading, reappearing and the
 * settings-changed notification go through setupSwitchStatesFromAppSettings, which copies the
 * settings back to the switches. The outlets may be null, so wiring and copying test each one.
 */
#include "app/UI/ViewController/KZNetworkSettingsViewController.h"

#include "app/UI/ViewController/KZSettingsLayouts.h"
#include "platform/foundation/ns_bundle.h"

KZNetworkSettingsViewController::KZNetworkSettingsViewController(std::string nibName)
    : KZSettingsPageViewController(std::move(nibName)), appSettings_(KZApplicationSettings::sharedInstance()) {
    KZRegisterSettingsLayouts();
    setTitle(NSLocalizedString("SV_NETWORK_NAVIGATION_TITLE"));
    // The page lives in the settings screen's hands; the observation ends with it.
    NSNotificationCenter::defaultCenter().addObserver(this, KZApplicationSettingsDidChange, Value(), [this](const NSNotification& note) {
        applicationSettingsDidChange(note);
    });
}

// The observer closure holds a plain this pointer, so it must not outlive the page.
KZNetworkSettingsViewController::~KZNetworkSettingsViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void KZNetworkSettingsViewController::viewDidLoad() {
    KZSettingsPageViewController::viewDidLoad();
    using Handler = void (KZNetworkSettingsViewController::*)(UISwitch&);
    // Pairs each outlet with its handler, so that one loop can wire them all; a new switch needs a
    // row here and a line in setupSwitchStatesFromAppSettings.
    const std::pair<UISwitchPtr, Handler> wiring[] = {
        {promptForNonWifiTransfersSwitch, &KZNetworkSettingsViewController::promptForNonWifiTransferSwitchValueChanged},
        {transferInBackgroundSwitch, &KZNetworkSettingsViewController::transferInBackgroundSwitchValueChanged},
        {notifyWhenInterruptedSwitch, &KZNetworkSettingsViewController::notifyWhenInterruptedSwitchValueChanged},
        {promptForNonWifiStreamingSwitch, &KZNetworkSettingsViewController::promptForNonWifiStreamSwitchValueChanged},
        {enableNetworkSharingSwitch, &KZNetworkSettingsViewController::enableNetworkSharingSwitchValueChanged},
    };
    for (const auto& [toggle, handler] : wiring) {
        if (!toggle) continue;
        // The init-capture copies the handler, because before C++20 a lambda cannot capture a
        // structured binding by name.
        toggle->addTarget(shared_from_this(), [this, handler = handler](UIControl& sender, UIEvent*) {
            (this->*handler)(static_cast<UISwitch&>(sender));
        }, UIControlEventValueChanged);
    }
    // In UIKit, setOn from code sends no value-changed event, so filling the switches does not
    // write the settings back.
    setupSwitchStatesFromAppSettings(appSettings_);
}

void KZNetworkSettingsViewController::viewWillAppear(bool animated) {
    KZSettingsPageViewController::viewWillAppear(animated);
    // viewDidLoad has just filled the switches before the first appearance, so only later
    // appearances read the settings again.
    if (setupSwitchesBeforeAppearance_) setupSwitchStatesFromAppSettings(appSettings_);
    setupSwitchesBeforeAppearance_ = true;
}

void KZNetworkSettingsViewController::setupSwitchStatesFromAppSettings(const std::shared_ptr<KZApplicationSettings>& settings) {
    if (!settings) return;
    if (promptForNonWifiTransfersSwitch) promptForNonWifiTransfersSwitch->setOn(settings->promptForNonWifiTransfers(), false);
    if (promptForNonWifiStreamingSwitch) promptForNonWifiStreamingSwitch->setOn(settings->promptForNonWifiStreaming(), false);
    if (transferInBackgroundSwitch) transferInBackgroundSwitch->setOn(settings->infiniteBackgroundTaskEnabled(), false);
    if (notifyWhenInterruptedSwitch) notifyWhenInterruptedSwitch->setOn(settings->notifyWhenTransferInterrupted(), false);
    if (enableNetworkSharingSwitch) enableNetworkSharingSwitch->setOn(settings->networkSharingEnabled(), false);
}

void KZNetworkSettingsViewController::applicationSettingsDidChange(const NSNotification&) {
    // An unloaded page has nothing to update; viewDidLoad reads the current settings when it runs.
    if (isViewLoaded()) setupSwitchStatesFromAppSettings(appSettings_);
}

void KZNetworkSettingsViewController::promptForNonWifiTransferSwitchValueChanged(UISwitch& sender) {
    appSettings_->setPromptForNonWifiTransfers(sender.isOn());
}

void KZNetworkSettingsViewController::promptForNonWifiStreamSwitchValueChanged(UISwitch& sender) {
    appSettings_->setPromptForNonWifiStreaming(sender.isOn());
}

// The setting behind this switch goes by another name, infiniteBackgroundTaskEnabled, which is
// also what the switch is filled from.
void KZNetworkSettingsViewController::transferInBackgroundSwitchValueChanged(UISwitch& sender) {
    appSettings_->setInfiniteBackgroundTaskEnabled(sender.isOn());
}

void KZNetworkSettingsViewController::notifyWhenInterruptedSwitchValueChanged(UISwitch& sender) {
    appSettings_->setNotifyWhenTransferInterrupted(sender.isOn());
}

void KZNetworkSettingsViewController::enableNetworkSharingSwitchValueChanged(UISwitch& sender) {
    appSettings_->setNetworkSharingEnabled(sender.isOn());
}

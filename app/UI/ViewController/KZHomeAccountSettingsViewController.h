#pragma once

#include <memory>

#include "app/UI/View/KZUILabel.h"
#include "app/UI/View/KZUIProgressView.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_button.h"
#include "platform/uikit/ui_view_controller.h"

class KZDevice;
class KZSettingsViewController;

// The home screen's account panel: signed in or not, the user's name and e-mail, the cloud storage used
// (a bar, a percentage and a sentence, with the over-quota colours) and whether the cloud is reached. It
// opens the cloud account screen, the free-space screen and the invitation of friends. The tablet's
// panel also shows the free local storage and embeds the settings screen.
class KZHomeAccountSettingsViewController : public UIViewController {
public:
    // Where the over-quota gradient layer is kept on the percentage view's layer.
    static constexpr const char* kGradientLayerKey = "gradient.layer";

    // The panel of the idiom: the tablet's from the layout "KZHomeAccountSettingsViewController", else
    // the phone's (its layout found by the class name).
    static std::shared_ptr<KZHomeAccountSettingsViewController> homeAccountSettingsViewController();
    // A new panel of the idiom with the two requests the home screen makes of it.
    static KZBrowsingServices::AccountPanel accountPanel();

    KZHomeAccountSettingsViewController();
    explicit KZHomeAccountSettingsViewController(const std::string& nibName);
    ~KZHomeAccountSettingsViewController() override;

    UIViewPtr accountStatusContainerView;
    UIViewPtr accountStatusSignedOutView;
    UIViewPtr accountStatusSignedInView;
    UIButtonPtr signedInUserButton;
    std::shared_ptr<UILabel> accountEmailLabel;
    UIViewPtr cloudStatusContainerView;
    KZUIProgressViewPtr storageUsedProgressView;
    std::shared_ptr<UILabel> storageUsedPercentLabel;
    UIViewPtr storageUsedPercentView;
    std::shared_ptr<UILabel> storageUsedLabel;
    std::shared_ptr<UILabel> noConnectionLabel;

    // The screen the panel reports to, held weakly: the home screen owns the panel.
    std::shared_ptr<KZHomeAccountSettingsViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KZHomeAccountSettingsViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    void viewDidLoad() override;
    std::string defaultNibName() const override;

    // Shows the signed-in or the signed-out view as the cloud's user is.
    void setupCloudViews();
    // Fills the signed-in view from the cloud device.
    void updateUIForSignedInView();
    static std::string storageUsedText(double used, double maxStorage);
    // The bar's image for the figures (none for nothing of nothing), adding or removing the gradient.
    UIImagePtr progressImageForUsedStorage(double used, double available);
    void updateUIForCloudDeviceStateChange(const std::shared_ptr<KZDevice>& device);
    // Opens the cloud account screen in the context the cloud's state asks for (nothing while disconnected).
    void showCloudViewController();
    void showCloudAccountViewControllerWithContext(int context);
    void showInviteFriendsViewController();
    void showGetFreeSpaceViewController();

    // The layout's actions.
    void signInToCloudBtnPressed() { showCloudViewController(); }
    void cloudInfoBtnPressed() { showCloudViewController(); }
    void touchedSignOutButton() { showCloudViewController(); }
    void touchedCloseButton();

    void observeCloudDeviceNotifications(bool observe);

private:
    std::shared_ptr<KZHomeAccountSettingsViewController> self();
    void deviceStateDidChange(const NSNotification& notification);

    std::weak_ptr<KZHomeAccountSettingsViewControllerDelegate> delegate_;
    bool observing_ = false;
};

using KZHomeAccountSettingsViewControllerPtr = std::shared_ptr<KZHomeAccountSettingsViewController>;

// The tablet's panel: it also shows the free local storage and embeds the settings screen while it is on
// screen.
class KZHomeAccountSettingsViewController_iPad : public KZHomeAccountSettingsViewController {
public:
    KZHomeAccountSettingsViewController_iPad();

    std::shared_ptr<KZSettingsViewController> settingsViewController;
    UIViewPtr settingsContainerView;
    std::shared_ptr<KZUILabel> localAvailableStorageInfoLabel;

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void updateLocalStorageInfo();
    void showSettingsViewController(bool show);
};

// The panels' layouts: "KZHomeAccountSettingsViewController" (the tablet's) and the phone panel's under
// its class name; registering again changes nothing.
void KZRegisterHomeAccountSettingsLayouts();

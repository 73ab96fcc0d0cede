/*
 * Keeps the account panel in step with the cloud device and opens the account, free-space and
 * invitation screens from it. Device notifications lead to setupCloudViews, which swaps the
 * signed-in and signed-out views and refreshes the storage figures, while a plain state change
 * touches just the connection label. The views come from the layout and are checked before use, as
 * an outlet may be unset. Screens report back through blocks that hold the panel weakly. The
 * tablet class adds the settings screen as a child while it is visible, together with the device's
 * free space.
 */
#include "app/UI/ViewController/KZHomeAccountSettingsViewController.h"

#include <cmath>

#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/UI/ViewController/KZCloudAccountViewController.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZGetFreeSpaceViewController.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZSettingsServices.h"
#include "app/UI/ViewController/KZSettingsViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/graphics/ca_gradient_layer.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_navigation_controller.h"

namespace {

constexpr unsigned kSettingsTrigger = 5;
constexpr int kInviteShareOption = 32;

// Null when there is no cloud device or it is of another class, so callers check the result.
std::shared_ptr<KZCloudDevice> cloudDevice() {
    return std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice());
}

// Zero cap insets leave no fixed border, so the whole image stretches. A missing image gives null,
// which is passed on to the progress view.
UIImagePtr resizable(const char* name) {
    auto image = UIImage::imageNamed(name);
    return image ? image->resizableImageWithCapInsets(UIEdgeInsetsZero) : nullptr;
}

// Puts the view into the container at its bounds unless it sits there already; the other view goes.
bool showIn(const UIViewPtr& container, const UIViewPtr& shown, const UIViewPtr& gone) {
    if (!container || !shown) return false;
    // setupCloudViews runs on each storage or sign-in notification, and this stops it from taking
    // out and adding back a view that is already in place.
    if (shown->superview().get() == container.get()) return false;
    if (gone) gone->removeFromSuperview();
    container->addSubview(shown);
    // The layout built the view at a fixed size, while the container may have been resized since.
    shown->setFrame(container->bounds());
    return true;
}

}  // namespace

std::shared_ptr<KZHomeAccountSettingsViewController> KZHomeAccountSettingsViewController::homeAccountSettingsViewController() {
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad)
        return std::make_shared<KZHomeAccountSettingsViewController_iPad>();
    return std::make_shared<KZHomeAccountSettingsViewController>();
}

// Wraps a new panel for a caller that knows it just as a view controller and three blocks. The
// viewController member is the owning reference; once the panel is released, the blocks do
// nothing.
KZBrowsingServices::AccountPanel KZHomeAccountSettingsViewController::accountPanel() {
    auto panel = homeAccountSettingsViewController();
    std::weak_ptr<KZHomeAccountSettingsViewController> weak = panel;
    KZBrowsingServices::AccountPanel made;
    made.viewController = panel;
    made.showCloudViewController = [weak] {
        if (auto shown = weak.lock()) shown->showCloudViewController();
    };
    made.updateUIForSignedInView = [weak] {
        if (auto shown = weak.lock()) shown->updateUIForSignedInView();
    };
    made.setDelegate = [weak](std::weak_ptr<KZHomeAccountSettingsViewControllerDelegate> delegate) {
        if (auto shown = weak.lock()) shown->setDelegate(std::move(delegate));
    };
    return made;
}

// The phone's panel has no layout name: the platform finds its layout by the class name.
KZHomeAccountSettingsViewController::KZHomeAccountSettingsViewController() : KZHomeAccountSettingsViewController(std::string()) {}

// The phone comes here with an empty name and the tablet with the layout's name, because its own
// class name is not registered. Both end at the same layout function.
KZHomeAccountSettingsViewController::KZHomeAccountSettingsViewController(const std::string& nibName) : UIViewController(nibName) {
    KZRegisterHomeAccountSettingsLayouts();
}

KZHomeAccountSettingsViewController::~KZHomeAccountSettingsViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

// Must match the name used in KZRegisterHomeAccountSettingsLayouts.
std::string KZHomeAccountSettingsViewController::defaultNibName() const { return "KZHomeAccountSettingsViewController"; }

// Needs a panel owned by a shared_ptr, so it can't be used in the constructor or destructor, where
// shared_from_this has no owner to share.
std::shared_ptr<KZHomeAccountSettingsViewController> KZHomeAccountSettingsViewController::self() {
    return std::static_pointer_cast<KZHomeAccountSettingsViewController>(shared_from_this());
}

void KZHomeAccountSettingsViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (storageUsedProgressView) {
        auto track = resizable("bg_editmenu track");
        storageUsedProgressView->setTrackImage(track);
        // The bar takes the height of its track image; without the image it keeps the height from
        // the layout.
        if (track) {
            CGRect frame = storageUsedProgressView->frame();
            frame.size.height = track->size().height;
            storageUsedProgressView->setFrame(frame);
        }
    }
    observeCloudDeviceNotifications(true);
    // Notifications report later changes only, so the present account state is read once here.
    setupCloudViews();
}

void KZHomeAccountSettingsViewController::observeCloudDeviceNotifications(bool observe) {
    auto& center = NSNotificationCenter::defaultCenter();
    if (!observe) {
        // Removes what was registered under this panel, so observing_ is cleared to let a later
        // call subscribe again.
        center.removeObserver(this);
        observing_ = false;
        return;
    }
    // A second subscription would run the handlers twice for one notification.
    if (observing_) return;
    observing_ = true;
    std::weak_ptr<KZHomeAccountSettingsViewController> weak = self();
    center.addObserver(this, KZDeviceStateDidChangeNotification, Value(), [weak](const NSNotification& note) {
        if (auto panel = weak.lock()) panel->deviceStateDidChange(note);
    });
    // These three can change the figures or which account view belongs on screen, so they refresh
    // everything; a state change above takes the shorter path.
    for (const char* name : {KZCloudDeviceStorageStatsDidChangeNotification, KZCloudDeviceUserSignedInToCloudNotification,
                             KZCloudDeviceUserSignedOutFromCloudNotification}) {
        center.addObserver(this, name, Value(), [weak](const NSNotification&) {
            if (auto panel = weak.lock()) panel->setupCloudViews();
        });
    }
}

void KZHomeAccountSettingsViewController::deviceStateDidChange(const NSNotification& notification) {
    auto device = std::dynamic_pointer_cast<KZDevice>(notification.object.asObject());
    // The connection label sits in the signed-in view, so a change while signed out has nothing to
    // update.
    if (!device || device->type() != KZDeviceType_Cloud || !KZDeviceUIUtils::isUserSignedInToCloud()) return;
    updateUIForCloudDeviceStateChange(device);
}

void KZHomeAccountSettingsViewController::setupCloudViews() {
    if (KZDeviceUIUtils::isUserSignedInToCloud()) {
        showIn(accountStatusContainerView, accountStatusSignedInView, accountStatusSignedOutView);
        // Runs even if the view was already in place, which is how a storage notification reaches
        // the labels.
        updateUIForSignedInView();
    } else {
        showIn(accountStatusContainerView, accountStatusSignedOutView, accountStatusSignedInView);
    }
}

void KZHomeAccountSettingsViewController::updateUIForSignedInView() {
    auto cloud = cloudDevice();
    if (!cloud) return;
    const double used = static_cast<double>(cloud->usedStorage());
    const double total = static_cast<double>(cloud->maxStorage());
    if (storageUsedProgressView) {
        // With a maximum of 0 the division is skipped and the bar keeps its earlier progress.
        if (total != 0) storageUsedProgressView->setProgress(static_cast<float>(used / total));
        // The percent is read back from the bar, so text and bar agree, and the cast cuts off the
        // fraction: a progress of 0.996 reads as 99, not 100.
        const auto percent = static_cast<unsigned long>(storageUsedProgressView->progress() * 100);
        if (storageUsedPercentLabel) storageUsedPercentLabel->setText(KZLocalizedFormat("HASVC_STORAGE_USED_PERCENT", {Value(percent)}));
    }
    if (storageUsedLabel) storageUsedLabel->setText(storageUsedText(used, total));
    updateUIForCloudDeviceStateChange(cloud);
    if (storageUsedProgressView) storageUsedProgressView->setProgressImage(progressImageForUsedStorage(used, total));
    if (signedInUserButton) signedInUserButton->setTitle(KZDeviceUIUtils::cloudDisplayName().value_or(""), UIControlStateNormal);
    // The names come joined by a space: a space alone is no names.
    const auto names = KZDeviceUIUtils::cloudFirstAndLastName();
    if (names && names->find_first_not_of(' ') != std::string::npos) {
        if (accountEmailLabel) {
            accountEmailLabel->setText(KZDeviceUIUtils::cloudEmail().value_or(""));
            accountEmailLabel->setHidden(false);
        }
        return;
    }
    // The display name carries the account alone: the storage area moves up to the middle of the e-mail line.
    if (cloudStatusContainerView && accountEmailLabel) {
        const CGRect line = accountEmailLabel->frame();
        CGRect frame = cloudStatusContainerView->frame();
        // In the layout the e-mail line spans 30 to 50, so the storage area moves from 58 to 50 -
        // 10 = 40. The position is derived from the e-mail line, not from the area's own, so
        // repeating the step gives the same result.
        frame.origin.y = CGRectGetMaxY(line) - line.size.height / 2;
        cloudStatusContainerView->setFrame(frame);
    }
    if (signedInUserButton) {
        UIEdgeInsets insets = signedInUserButton->titleEdgeInsets();
        insets.top += 4;
        signedInUserButton->setTitleEdgeInsets(insets);
    }
    if (accountEmailLabel) accountEmailLabel->setHidden(true);
}

std::string KZHomeAccountSettingsViewController::storageUsedText(double used, double maxStorage) {
    // Converting a negative double to an unsigned integer is undefined in C++, so a negative
    // figure is shown as 0.
    const auto bytes = [](double figure) { return static_cast<std::uint64_t>(figure < 0 ? 0 : figure); };
    return KZLocalizedFormat("HASVC_STORAGE_USED", {Value(KZStorageUIUtils::storageFormattedFromBytes(bytes(used))),
                                                    Value(KZStorageUIUtils::storageFormattedFromBytes(bytes(maxStorage)))});
}

// Picks the bar's image by fill level and also switches the red gradient behind the percent label.
// Of 1000, 849 used gives blue, 850 gives yellow, and 1000 gives yellow with the gradient. With 0
// available, any use divides to infinity and counts as full, while 0 of 0 is NaN, which fails each
// comparison and reaches the end.
UIImagePtr KZHomeAccountSettingsViewController::progressImageForUsedStorage(double used, double available) {
    const double percent = used / available * 100;
    CALayerPtr layer = storageUsedPercentView ? storageUsedPercentView->layer() : nullptr;
    const auto removeGradient = [&layer] {
        if (!layer) return;
        if (auto gradient = std::dynamic_pointer_cast<CALayer>(layer->objectForKey(kGradientLayerKey))) gradient->removeFromSuperlayer();
        // The key has to go along with the layer: the full case inserts a gradient only while the
        // key is empty.
        layer->setObjectForKey(nullptr, kGradientLayerKey);
    };
    if (percent < 85) {
        removeGradient();
        return resizable("bg_editmenu_progress_blue");
    }
    if (percent < 100) {
        removeGradient();
        return resizable("bg_editmenu_progress_yellow");
    }
    if (percent >= 100 || available < used) {
        // The key marks a gradient already in place, so repeated refreshes at full storage don't
        // stack layers.
        if (layer && !layer->objectForKey(kGradientLayerKey)) {
            auto gradient = std::make_shared<CAGradientLayer>();
            gradient->setFrame(storageUsedPercentView->bounds());
            gradient->setColors({CGColorCreate(205.0 / 255, 0, 0, 1), CGColorCreate(180.0 / 255, 0, 0, 1)});
            // Index 0 puts it beneath the percent label's layer, so the text stays readable.
            layer->insertSublayer(gradient, 0);
            layer->setObjectForKey(gradient, kGradientLayerKey);
        }
        return resizable("bg_editmenu_progress_yellow");
    }
    // Nothing used of nothing: no image.
    return nullptr;
}

void KZHomeAccountSettingsViewController::updateUIForCloudDeviceStateChange(const std::shared_ptr<KZDevice>& device) {
    // Hidden only for a connected device; a null device shows the label too.
    if (noConnectionLabel) noConnectionLabel->setHidden(device && device->state() == KZDeviceState_Connected);
}

// Chooses the context from the device state. When the device is unreachable the state doesn't tell
// whether someone is signed in, so the current user decides. Other states open nothing.
void KZHomeAccountSettingsViewController::showCloudViewController() {
    auto cloud = cloudDevice();
    if (!cloud) return;
    switch (cloud->state()) {
        case KZDeviceState_Reachable: showCloudAccountViewControllerWithContext(KZCloudAccountContextSignIn); break;
        case KZDeviceState_Connected: showCloudAccountViewControllerWithContext(KZCloudAccountContextSignOut); break;
        case KZDeviceState_Unreachable:
            showCloudAccountViewControllerWithContext(cloud->currentUser() ? KZCloudAccountContextSignOut : KZCloudAccountContextSignIn);
            break;
        default: break;
    }
}

void KZHomeAccountSettingsViewController::showCloudAccountViewControllerWithContext(int context) {
    std::weak_ptr<KZHomeAccountSettingsViewController> weak = self();
    auto screen = KZCloudAccountViewController::cloudAccountViewControllerWithContext(context, [weak](int result) {
        if (result == KZCloudAccountResultCancelled) return;
        // The result isn't used to choose the view: setupCloudViews asks for the sign-in state
        // itself. Cancelling leaves the panel as it is.
        if (auto panel = weak.lock()) panel->setupCloudViews();
    });
    if (!screen) return;
    screen->setModalPresentationStyle(UIModalPresentationFormSheet);
    // Placed after the null check, so an account action begins only if there is a screen to show.
    KZEventTracker::sharedTracker()->beginAccountActionWithTrigger(kSettingsTrigger, firstAvailableUIContextInfo(self()));
    presentViewController(screen, true);
}

void KZHomeAccountSettingsViewController::showInviteFriendsViewController() {
    const auto& makeDialog = KZSettingsServices::shareViewController();
    // The maker may be unset or return nothing; in both cases no sheet opens.
    auto dialog = makeDialog ? makeDialog(kInviteShareOption) : nullptr;
    if (!dialog) return;
    auto navigation = UINavigationController::initWithRootViewController(dialog);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    presentViewController(navigation, true);
}

void KZHomeAccountSettingsViewController::showGetFreeSpaceViewController() {
    if (auto cloud = cloudDevice()) cloud->updateStorageOfferingPlans();
    std::weak_ptr<KZHomeAccountSettingsViewController> weak = self();
    auto screen = KZGetFreeSpaceViewController::getFreeSpaceViewControllerWithCompletionBlock([weak](int result) {
        auto panel = weak.lock();
        if (!panel) return;
        // Both answers close the sheet. The invitation waits for the end of the dismissal, because
        // a view controller can't present a second screen while it is still presenting the first;
        // leaving out the animation shortens that wait.
        panel->dismissViewControllerAnimated(false, [weak, result] {
            auto shown = weak.lock();
            if (shown && result == KZGetFreeSpaceResultInviteFriends) shown->showInviteFriendsViewController();
        });
    });
    auto navigation = UINavigationController::initWithRootViewController(screen);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    presentViewController(navigation, true);
}

// The panel doesn't close itself: the delegate is told and decides, and without one the touch has
// no effect.
void KZHomeAccountSettingsViewController::touchedCloseButton() {
    if (auto target = delegate()) target->didFinishShowingAccountSettingsViewController(self());
}

// ---- Tablet ----

KZHomeAccountSettingsViewController_iPad::KZHomeAccountSettingsViewController_iPad()
    : KZHomeAccountSettingsViewController("KZHomeAccountSettingsViewController") {}

void KZHomeAccountSettingsViewController_iPad::viewWillAppear(bool animated) {
    KZHomeAccountSettingsViewController::viewWillAppear(animated);
    // The view is loaded by now, so the container from the layout exists to receive the settings
    // view.
    showSettingsViewController(true);
    updateLocalStorageInfo();
}

void KZHomeAccountSettingsViewController_iPad::viewWillDisappear(bool animated) {
    KZHomeAccountSettingsViewController::viewWillDisappear(animated);
    showSettingsViewController(false);
}

// Follows UIKit's containment order: add the child, add its view, then didMove; on the way out
// willMove with null, remove the view, then remove the child. A second call with the same value
// finds nothing to do.
void KZHomeAccountSettingsViewController_iPad::showSettingsViewController(bool show) {
    if (show) {
        if (settingsViewController) return;
        settingsViewController = KZSettingsViewController::settingsViewController();
        if (!settingsViewController) return;
        addChildViewController(settingsViewController);
        if (settingsContainerView) {
            settingsViewController->view()->setFrame(settingsContainerView->bounds());
            settingsContainerView->addSubview(settingsViewController->view());
        }
        settingsViewController->didMoveToParentViewController(this);
        return;
    }
    // Clears the member first while the local pointer keeps the screen alive through its removal;
    // the next appearance then makes a new one.
    auto leaving = std::exchange(settingsViewController, nullptr);
    if (!leaving) return;
    leaving->willMoveToParentViewController(nullptr);
    // Asking for view() would load a view that was never shown, merely to remove it.
    if (leaving->isViewLoaded()) leaving->view()->removeFromSuperview();
    leaving->removeFromParentViewController();
}

void KZHomeAccountSettingsViewController_iPad::updateLocalStorageInfo() {
    if (!localAvailableStorageInfoLabel) return;
    // Measured at the time of the call, so the text shows the free space as of the panel's latest
    // appearance.
    const std::string free = KZStorageUIUtils::storageFormattedFromBytes(KZDeviceStorageManager::remainingFileSystemSpaceInBytes());
    localAvailableStorageInfoLabel->setText(
        KZLocalizedFormat("HVC_LOCAL_AVAILABLE_STORAGE", {Value(KZDeviceUIUtils::deviceModelName(false)), Value(free)}));
}

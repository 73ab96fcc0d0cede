#include "app/UI/ViewController/KZSettingsViewController.h"

#include "app/UI/ViewController/KZSettingsLayouts.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_navigation_controller.h"

namespace {
// The arrow of a page's popover points left, at the button.
constexpr UIPopoverArrowDirection kPageArrowDirection = UIPopoverArrowDirectionLeft;
}  // namespace

std::shared_ptr<KZSettingsViewController> KZSettingsViewController::settingsViewController() {
    if (UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiom::Phone)
        return std::make_shared<KZSettingsViewController_iPad>();
    return std::make_shared<KZSettingsViewController_iPhone>();
}

KZSettingsViewController::KZSettingsViewController() : KZViewController(KZSettingsViewControllerLayoutName) {
    KZRegisterSettingsLayouts();
    setEdgesForExtendedLayout(UIRectEdgeNone);
}

void KZSettingsViewController::viewDidLoad() {
    KZViewController::viewDidLoad();
    setTitle(NSLocalizedString("SV_SETTINGS_NAVIGATION_TITLE"));
    sharing_ = std::make_shared<KZSharingSettingsViewController>("KZSharingSettingsViewController");
    network_ = std::make_shared<KZNetworkSettingsViewController>("KZNetworkSettingsViewController");
    videoQuality_ = std::make_shared<KZVideoQualitySettingsViewController>("KZVideoQualitySettingsViewController");
    about_ = std::make_shared<KZAboutSettingsViewController>("KZAboutSettingsViewController");
}

void KZSettingsViewController::sharingBtnPressed(const std::shared_ptr<KZUIButton>& sender) {
    updateCurrentlyActiveBtn(sender);
    sharingBtnPressed();
}

void KZSettingsViewController::networkBtnPressed(const std::shared_ptr<KZUIButton>& sender) {
    updateCurrentlyActiveBtn(sender);
    networkBtnPressed();
}

void KZSettingsViewController::videoQualityBtnPressed(const std::shared_ptr<KZUIButton>& sender) {
    updateCurrentlyActiveBtn(sender);
    videoQualityBtnPressed();
}

void KZSettingsViewController::aboutBtnPressed(const std::shared_ptr<KZUIButton>& sender) {
    updateCurrentlyActiveBtn(sender);
    aboutBtnPressed();
}

void KZSettingsViewController_iPad::showPage(const UIViewControllerPtr& page) {
    const auto& button = currentlyActiveBtn();
    if (!page || !button) return;
    button->setSelected(true);
    const CGRect frame = page->view()->frame();
    page->setContentSizeForViewInPopover(frame.size);
    presentPopoverFromView(button, page, kPageArrowDirection);
}

void KZSettingsViewController_iPad::didDismissPopover() {
    KZSettingsViewController::didDismissPopover();
    if (const auto& button = currentlyActiveBtn()) button->setSelected(false);
}

KZSettingsViewController_iPhone::KZSettingsViewController_iPhone() {
    doneBarBtn_ = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, [this](UIBarButtonItem&) { doneBtnPressed(); });
}

void KZSettingsViewController_iPhone::viewDidLoad() {
    KZSettingsViewController::viewDidLoad();
    navigationItem()->setRightBarButtonItem(doneBarBtn_);
}

void KZSettingsViewController_iPhone::showPage(const UIViewControllerPtr& page) {
    if (auto navigation = navigationController(); navigation && page) navigation->pushViewController(page, true);
}

void KZSettingsViewController_iPhone::doneBtnPressed() {
    UIViewControllerPtr presented = navigationController();
    if (!presented) presented = std::static_pointer_cast<UIViewController>(shared_from_this());
    presented->dismissViewControllerAnimated(true);
}

/*
 * Shows the storage earned by referrals and passes the pressed button's result to a completion
 * block. The amount is filled in once when the view loads and again whenever the cloud device
 * announces a change, both times through one update method. Bar button and observer hold the
 * screen weakly, so neither keeps it alive.
 */
#include "app/UI/ViewController/KZGetFreeSpaceViewController.h"

#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_bar_button_item.h"

void KZRegisterGetFreeSpaceLayout();

std::shared_ptr<KZGetFreeSpaceViewController> KZGetFreeSpaceViewController::getFreeSpaceViewControllerWithCompletionBlock(
    CompletionBlock block) {
    auto screen = std::make_shared<KZGetFreeSpaceViewController>();
    screen->setCompletionBlock(std::move(block));
    return screen;
}

KZGetFreeSpaceViewController::KZGetFreeSpaceViewController()
    : KZModalPresentationFormSheetViewController("KZGetFreeSpaceViewController") {
    // The layout name is already with the base class here; the registration has to be in place
    // before the view is loaded from it. A once_flag makes repeated construction harmless.
    KZRegisterGetFreeSpaceLayout();
    // The offer starts below the navigation bar, not under it.
    setEdgesForExtendedLayout(UIRectEdgeNone);
}

KZGetFreeSpaceViewController::~KZGetFreeSpaceViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void KZGetFreeSpaceViewController::viewDidLoad() {
    KZModalPresentationFormSheetViewController::viewDidLoad();
    setTitle(NSLocalizedString("GFS_HEADER_TITLE"));
    // shared_from_this needs a screen owned by a shared_ptr, as the factory's make_shared
    // provides.
    std::weak_ptr<KZGetFreeSpaceViewController> weak = std::static_pointer_cast<KZGetFreeSpaceViewController>(shared_from_this());
    navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemCancel, [weak](UIBarButtonItem&) {
        if (auto screen = weak.lock()) screen->cancelBarButtonItemPressed();
    }));
    updateUIWithReferralStorageInfoFromCloudDevice(
        std::dynamic_pointer_cast<KZCloudDevice>(KZDeviceManager::deviceManager()->cloudDevice()));
    NSNotificationCenter::defaultCenter().addObserver(this, KZCloudDeviceRefferalStorageAmountDidChangeNotification, Value(),
                                                      [weak](const NSNotification& note) {
                                                          if (auto screen = weak.lock()) screen->referralStorageAmountDidChange(note);
                                                      });
}

void KZGetFreeSpaceViewController::updateUIWithReferralStorageInfoFromCloudDevice(const std::shared_ptr<KZCloudDevice>& device) {
    if (!referralStorageAmountLabel) return;
    std::uint64_t amount = 0;
    if (device) {
        const Value figure = device->referralStorageAmount();
        // A negative figure cast to unsigned would turn huge (-1 becomes 18446744073709551615), so
        // it counts as 0, as does a boolean or a value that is no number.
        if (figure.isNumber() && !figure.isBool() && figure.integerValue() > 0) amount = static_cast<std::uint64_t>(figure.integerValue());
    }
    referralStorageAmountLabel->setText(KZStorageUIUtils::storageFormattedFromBytes(amount, true, true));
}

void KZGetFreeSpaceViewController::callCompletionBlockWithContext(int result) {
    if (completionBlock_) completionBlock_(result);
}

void KZGetFreeSpaceViewController::referralStorageAmountDidChange(const NSNotification& notification) {
    // The subscription names no object, so the sender is checked here; the cast yields null for
    // other types.
    auto device = std::dynamic_pointer_cast<KZCloudDevice>(notification.object.asObject());
    if (!device || device->type() != KZDeviceType_Cloud) return;
    updateUIWithReferralStorageInfoFromCloudDevice(device);
}

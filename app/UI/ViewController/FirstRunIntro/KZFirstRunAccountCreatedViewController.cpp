/*
 * Greets the account by name, shows its cloud space and marks the first run as passed as soon as
 * the screen appears. If the storage size is known by then, the header is filled at once.
 * Otherwise the screen observes the storage notification and fills the header when that arrives.
 * The observer is keyed by the screen's address and is removed when the screen disappears or is
 * destroyed.
 */
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunAccountCreatedViewController.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunIdentifiers.h"
#include "app/UI/ViewController/FirstRunIntro/KZFirstRunSupport.h"
#include "app/UI/ViewController/KZDeviceUIUtils.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_image.h"

KZFirstRunAccountCreatedViewController::~KZFirstRunAccountCreatedViewController() {
    // Covers a screen destroyed without having disappeared first, since the centre would otherwise
    // keep an entry under a dead address.
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void KZFirstRunAccountCreatedViewController::loadView() {
    auto view = KZFirstRunScreenView();
    const CGRect column = KZFirstRunColumn(view->bounds());
    const double x = column.origin.x;
    const double width = column.size.width;
    // The header's children use coordinates relative to it, and the layout gets the header as one
    // item, so greeting, space text and icon move together.
    headerView_ = std::make_shared<UIView>(CGRectMake(x, 80, width, 110));
    welcomeLbl_ = KZFirstRunLabel(headerView_, CGRectMake(0, 0, width, 44), "", KZFirstRunIsTablet() ? 32 : 26, true);
    cloudSpaceLbl_ = KZFirstRunLabel(headerView_, CGRectMake(0, 60, width, 30), "", 17);
    // One line is needed because updateUIWithSpaceStorage() fits the label to its text and
    // right-aligns it by the resulting width.
    cloudSpaceLbl_->setNumberOfLines(1);
    cloudImageView_ = std::make_shared<UIImageView>(UIImage::imageNamed("icon-status-cloud"));
    // Centres the icon on the label: 60 + 30 / 2 and 63 + 24 / 2 both give 75.
    cloudImageView_->setFrame(CGRectMake(0, 63, 24, 24));
    headerView_->addSubview(cloudImageView_);
    view->addSubview(headerView_);
    layout_ = {};
    layout_.addText(headerView_);
    layout_.addText(KZFirstRunLabel(view, CGRectMake(x, 210, width, 90), NSLocalizedString("FR_CLOUD_ACCOUNT_CREATED_MESSAGE"), 16));
    auto screen = std::static_pointer_cast<UIViewController>(shared_from_this());
    std::weak_ptr<KZFirstRunAccountCreatedViewController> weak = std::static_pointer_cast<KZFirstRunAccountCreatedViewController>(screen);
    continueBtn_ = KZFirstRunButton(view, CGRectMake(x, 320, width, 46), "FR_CLOUD_ACCOUNT_CREATED_CONTINUE_BUTTON_TITLE", screen, [weak] {
        if (auto created = weak.lock()) created->continueBtnPressed();
    });
    layout_.addButton(continueBtn_);
    setView(view);
}

void KZFirstRunAccountCreatedViewController::viewWillLayoutSubviews() {
    KZViewController::viewWillLayoutSubviews();
    layout_.layOut(view()->bounds());
}

void KZFirstRunAccountCreatedViewController::viewWillAppear(bool animated) {
    KZViewController::viewWillAppear(animated);
    // Set on appearing and not on "continue", so the first run counts as passed even if the user
    // goes no further.
    KZApplicationSettings::sharedInstance()->setFirstRunSequencePassed(true);
    const double storage = maxStorage();
    // Zero stands both for no cloud device and for a size not yet known. In either case the labels
    // stay as they are until the notification comes.
    if (storage != 0) {
        updateUIWithSpaceStorage(storage);
        return;
    }
    std::weak_ptr<KZFirstRunAccountCreatedViewController> weak =
        std::static_pointer_cast<KZFirstRunAccountCreatedViewController>(shared_from_this());
    NSNotificationCenter::defaultCenter().addObserver(this, KZCloudDeviceStorageStatsDidChangeNotification, Value(),
                                                      [weak](const NSNotification&) {
                                                          if (auto created = weak.lock()) created->cloudDeviceStorageStatsDidChange();
                                                      });
}

void KZFirstRunAccountCreatedViewController::viewWillDisappear(bool animated) {
    KZViewController::viewWillDisappear(animated);
    // Pairs with the registration in viewWillAppear(), so coming back to the screen does not add a
    // second observer.
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

void KZFirstRunAccountCreatedViewController::viewDidUnload() {
    welcomeLbl_ = nullptr;
    cloudSpaceLbl_ = nullptr;
    headerView_ = nullptr;
    cloudImageView_ = nullptr;
    layout_ = {};
    KZViewController::viewDidUnload();
}

double KZFirstRunAccountCreatedViewController::maxStorage() const {
    auto cloud = KZFirstRunCloudDevice();
    return cloud ? static_cast<double>(cloud->maxStorage()) : 0;
}

// Asks the cloud for the size again, as the notification's content is not used. The observer stays
// on, so later changes redraw the header too.
void KZFirstRunAccountCreatedViewController::cloudDeviceStorageStatsDidChange() { updateUIWithSpaceStorage(maxStorage()); }

// Needs a loaded view, because it writes to the labels, header and icon that viewDidUnload()
// clears. The size must not be negative, as it is cast to an unsigned integer.
void KZFirstRunAccountCreatedViewController::updateUIWithSpaceStorage(double bytes) {
    const std::string name = KZDeviceUIUtils::cloudDisplayName().value_or("");
    welcomeLbl_->setText(KZFirstRunIsTablet() ? NSLocalizedString("FR_CLOUD_USER_GREETING_PREFIX") + ", " + name : name);
    cloudSpaceLbl_->setText(KZLocalizedFormat("FR_CLOUD_USER_CLOUD_SPACE_MESSAGE_FORMAT",
                                              {Value(KZStorageUIUtils::storageFormattedFromBytes(static_cast<std::uint64_t>(bytes)))}));
    cloudSpaceLbl_->sizeToFit();
    CGRect label = cloudSpaceLbl_->frame();
    // Right-aligns the fitted text with the icon 5 points to its left. In a header 300 wide, a
    // text of 180 starts at 120 and the 24-wide icon at 120 - 24 - 5 = 91.
    label.origin.x = headerView_->frame().size.width - label.size.width;
    cloudSpaceLbl_->setFrame(label);
    CGRect image = cloudImageView_->frame();
    image.origin.x = label.origin.x - image.size.width - 5;
    cloudImageView_->setFrame(image);
}

void KZFirstRunAccountCreatedViewController::continueBtnPressed() {
    KZFirstRunPresent(std::static_pointer_cast<UIViewController>(shared_from_this()), KZPreTourViewControllerIdentifier);
}

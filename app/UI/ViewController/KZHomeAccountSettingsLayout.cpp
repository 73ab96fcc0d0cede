// The account panel's layouts (the phone's menu area and the tablet's side panel, both dark) and the
// free-space screen's layout.
#include <mutex>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/View/KZUIButton.h"
#include "app/UI/View/KZUILabel.h"
#include "app/UI/ViewController/KZGetFreeSpaceViewController.h"
#include "app/UI/ViewController/KZHomeAccountSettingsViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_nib.h"
#include "platform/uikit/ui_view_controller.h"

void KZRegisterGetFreeSpaceLayout();

namespace {

using Panel = KZHomeAccountSettingsViewController;

std::shared_ptr<KZUILabel> makeLabel(const UIViewPtr& parent, const CGRect& frame, const std::string& text, double size,
                                     const UIColorPtr& color, NSTextAlignment alignment = NSTextAlignmentLeft) {
    return KZUILabelInView(parent, frame, text, size, color, alignment);
}

// Owner is deduced from both the object and the method pointer, so the two must name the same
// class: a tablet panel has to be passed as Panel to bind a Panel method.
template <class Owner>
std::shared_ptr<KZUIButton> makeButton(const UIViewPtr& parent, const CGRect& frame, const std::string& title,
                                       const std::shared_ptr<Owner>& owner, void (Owner::*action)(), bool filled) {
    auto button = std::make_shared<KZUIButton>(frame);
    button->setTitle(title, UIControlStateNormal);
    if (filled) {
        button->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        button->setNormalBackgroundColor(KZAppearanceManager::KZBlueColor());
        button->setHighlightedBackgroundColor(UIColor::colorWithRGBA(0, 0.45, 0.75, 1));
        button->layer()->setCornerRadius(5);
    } else {
        button->setTitleColor(KZAppearanceManager::KZBlueColor(), UIControlStateNormal);
    }
    // The owner holds the view tree that contains this button, so a strong pointer in the block
    // would close a ring and keep the owner alive. With the weak one, a touch after the owner is
    // gone does nothing.
    std::weak_ptr<Owner> weak = owner;
    button->addTarget(owner, [weak, action](UIControl&, UIEvent*) {
        if (auto target = weak.lock()) ((*target).*action)();
    }, UIControlEventTouchUpInside);
    parent->addSubview(button);
    return button;
}

// The signed-out and signed-in views of the width, and the container holding one of them.
void buildAccountViews(const std::shared_ptr<Panel>& panel, const UIViewPtr& parent, double y, double width, double height) {
    // The panel must not be null, since its outlets are written without a check. The phone passes
    // a width of 278, which leaves an inner width of 238; the tablet passes 320, which leaves 280.
    const double margin = 20, inner = width - 2 * margin;
    auto light = UIColor::colorWithWhite(0.93, 1);
    auto grey = UIColor::colorWithWhite(0.62, 1);
    panel->accountStatusContainerView = std::make_shared<UIView>(CGRectMake(0, y, width, height));
    parent->addSubview(panel->accountStatusContainerView);

    // This view and the signed-in one are only stored in the panel, not added to the container.
    // setupCloudViews later puts in the one that fits the account state and sizes it to the
    // container.
    auto signedOut = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    auto pitch = makeLabel(signedOut, CGRectMake(margin, 8, inner, 44), NSLocalizedString("HASVC_SIGNED_OUT_MESSAGE"), 14, light);
    pitch->setNumberOfLines(2);
    makeButton(signedOut, CGRectMake(margin, 60, inner, 36), NSLocalizedString("HASVC_SIGN_IN_BUTTON_TITLE"), panel,
               &Panel::signInToCloudBtnPressed, true);
    panel->accountStatusSignedOutView = signedOut;

    auto signedIn = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    // The title stays empty until updateUIForSignedInView sets the display name, and likewise the
    // e-mail, percent and storage labels below start without text.
    auto user = makeButton(signedIn, CGRectMake(margin, 2, inner, 28), "", panel, &Panel::cloudInfoBtnPressed, false);
    user->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    user->titleLabel()->setFont(KZAppearanceManager::defaultFontWithSize(18));
    user->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    panel->signedInUserButton = user;
    panel->accountEmailLabel = makeLabel(signedIn, CGRectMake(margin, 30, inner, 20), "", 13, grey);

    // The storage area is a view of its own so that it can be moved as a whole:
    // updateUIForSignedInView shifts it up when the account has no first and last name. It spans
    // 58 to 128, which ends above the buttons on both devices (they start at 134 on the phone and
    // 138 on the tablet).
    auto status = std::make_shared<UIView>(CGRectMake(margin, 58, inner, 70));
    signedIn->addSubview(status);
    panel->cloudStatusContainerView = status;
    constexpr double percentWidth = 46;
    // Bar, gap of 8 and percent field share the inner width: at 238 the bar gets 184 and the field
    // starts at 192.
    panel->storageUsedProgressView = std::make_shared<KZUIProgressView>(CGRectMake(0, 5, inner - percentWidth - 8, 9));
    status->addSubview(panel->storageUsedProgressView);
    auto percentView = std::make_shared<UIView>(CGRectMake(inner - percentWidth, 0, percentWidth, 19));
    percentView->layer()->setCornerRadius(4);
    // Clipping keeps the square gradient layer, which progressImageForUsedStorage inserts when
    // storage is full, inside the rounded corners.
    percentView->setClipsToBounds(true);
    status->addSubview(percentView);
    panel->storageUsedPercentView = percentView;
    panel->storageUsedPercentLabel =
        makeLabel(percentView, percentView->bounds(), "", 12, UIColor::whiteColor(), NSTextAlignmentCenter);
    panel->storageUsedLabel = makeLabel(status, CGRectMake(0, 24, inner, 18), "", 12, grey);
    // Its visibility follows the device state through updateUIForCloudDeviceStateChange.
    panel->noConnectionLabel =
        makeLabel(status, CGRectMake(0, 44, inner, 18), NSLocalizedString("HASVC_NO_CONNECTION"), 12, UIColor::colorWithRGBA(1, 0.62, 0.2, 1));
    // Two equal buttons with a gap of 8 between them: an inner width of 238 gives 115 each, at x
    // 20 and 143.
    const double half = (inner - 8) / 2;
    makeButton(signedIn, CGRectMake(margin, height - 38, half, 32), NSLocalizedString("HASVC_GET_FREE_SPACE_BUTTON_TITLE"), panel,
               &Panel::showGetFreeSpaceViewController, true);
    auto signOut = makeButton(signedIn, CGRectMake(margin + half + 8, height - 38, half, 32), NSLocalizedString("HASVC_SIGN_OUT_BUTTON_TITLE"),
                              panel, &Panel::touchedSignOutButton, false);
    signOut->layer()->setBorderWidth(1);
    signOut->layer()->setBorderColor(KZAppearanceManager::KZBlueColor()->CGColor());
    signOut->layer()->setCornerRadius(5);
    panel->accountStatusSignedInView = signedIn;
}

// Serves both panel classes under one registered name and tells them apart by the owner's type. It
// fills the owner's outlets, hands it the root as its view and returns the root as the sole
// top-level object.
std::vector<NSObjectPtr> accountPanelLayout(const NSObjectPtr& owner, const ValueDictionary&) {
    auto panel = std::dynamic_pointer_cast<Panel>(owner);
    // The tablet class is asked for first because it is also a Panel; in the general branch it
    // would get the phone's view and lack its settings container.
    if (auto pad = std::dynamic_pointer_cast<KZHomeAccountSettingsViewController_iPad>(owner)) {
        constexpr double width = 320, height = 1024;
        auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
        root->setBackgroundColor(UIColor::colorWithWhite(0.22, 1));
        // The height alone is flexible, so the side panel keeps its width of 320.
        root->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
        makeLabel(root, CGRectMake(20, 20, width - 84, 44), NSLocalizedString("HASVC_ACCOUNT_TITLE"), 20, UIColor::whiteColor());
        auto close = makeButton(root, CGRectMake(width - 52, 20, 44, 44), "\u2715", panel, &Panel::touchedCloseButton, false);
        close->setTitleColor(UIColor::colorWithWhite(0.8, 1), UIControlStateNormal);
        // The account area spans 68 to 244; the local storage line at 252 and the settings
        // container at 284 are placed by hand below it, so a greater height here means moving
        // both.
        buildAccountViews(panel, root, 68, width, 176);
        pad->localAvailableStorageInfoLabel =
            makeLabel(root, CGRectMake(20, 252, width - 40, 20), "", 12, UIColor::colorWithWhite(0.62, 1));
        pad->settingsContainerView = std::make_shared<UIView>(CGRectMake(0, 284, width, height - 284));
        // The container takes up the change when the root's height changes, starting from 1024 -
        // 284 = 740. showSettingsViewController fills it with the settings screen's view.
        pad->settingsContainerView->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
        root->addSubview(pad->settingsContainerView);
        pad->setView(root);
        return {root};
    }
    // The phone's panel fills the account area of the menu.
    constexpr double width = 278, height = 172;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, height));
    root->setBackgroundColor(UIColor::clearColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // An owner of another type gets the bare root: there are no outlets to fill and no target for
    // the buttons.
    if (!panel) return {root};
    buildAccountViews(panel, root, 0, width, height);
    panel->setView(root);
    return {root};
}

using FreeSpace = KZGetFreeSpaceViewController;

// Builds the offer as one fixed column inside a root that follows the sheet's size.
std::vector<NSObjectPtr> freeSpaceLayout(const NSObjectPtr& owner, const ValueDictionary&) {
    const CGSize size = UIFormSheetSize;
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, size.width, size.height));
    root->setBackgroundColor(UIColor::colorWithRGBA(0.94, 0.94, 0.96, 1));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto screen = std::dynamic_pointer_cast<FreeSpace>(owner);
    // Without a matching screen the column is left out, because its button and label need an
    // owner.
    if (!screen) return {root};
    constexpr double column = 280;
    // The column is centred by its starting x (a sheet 540 wide would put it at 130), and the
    // flexible margins on both sides keep it centred when the width changes.
    auto offer = std::make_shared<UIView>(CGRectMake((size.width - column) / 2, 40, column, 260));
    offer->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    root->addSubview(offer);
    auto grey = UIColor::colorWithWhite(0.4, 1);
    auto intro = makeLabel(offer, CGRectMake(0, 0, column, 44), NSLocalizedString("GFS_OFFER_TEXT"), 16, grey, NSTextAlignmentCenter);
    intro->setNumberOfLines(2);
    // Left empty here; the screen's viewDidLoad writes the amount into it, so the outlet has to be
    // set by the time the view is loaded.
    screen->referralStorageAmountLabel =
        makeLabel(offer, CGRectMake(0, 52, column, 56), "", 44, KZAppearanceManager::KZBlueColor(), NSTextAlignmentCenter);
    auto each = makeLabel(offer, CGRectMake(0, 112, column, 44), NSLocalizedString("GFS_OFFER_DETAIL_TEXT"), 14, grey, NSTextAlignmentCenter);
    each->setNumberOfLines(2);
    makeButton(offer, CGRectMake(0, 176, column, 44), NSLocalizedString("GFS_INVITE_FRIENDS_BUTTON_TITLE"), screen,
               &FreeSpace::inviteFriendsButtonPressed, true);
    screen->freeSpaceContainerView = offer;
    screen->setView(root);
    return {root};
}

}  // namespace

// Called from the panel's constructor, so it runs once per panel made; call_once lets the first
// call register and the later ones pass.
void KZRegisterHomeAccountSettingsLayouts() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib("KZHomeAccountSettingsViewController", accountPanelLayout); });
}

// Has its own flag, independent of the account panel's: either layout can be registered without
// the other.
void KZRegisterGetFreeSpaceLayout() {
    static std::once_flag once;
    std::call_once(once, [] { UINib::registerNib("KZGetFreeSpaceViewController", freeSpaceLayout); });
}

// The layouts of the settings screen and its pages: grouped rows on a grey page, as wide as the idiom's
// page (the phone's screen, the tablet's 416-point popover).
#include "app/UI/ViewController/KZSettingsLayouts.h"

#include <mutex>

#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/UI/ViewController/KZSettingsLayoutKit.h"
#include "app/UI/ViewController/KZSettingsViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_device.h"
#include "platform/uikit/ui_nib.h"

namespace {

// Any idiom other than the tablet gets the phone's 320.
double settingsLayoutPageWidth() {
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad ? KZSettingsPageViewController::kPadPageWidth : 320;
}

// Hands the layout's views to the page's outlets.
std::vector<NSObjectPtr> settingsLayoutFinishPage(KZSettingsLayout& layout, KZSettingsPageViewController& page) {
    // The content's height is read below, so it has to be final first.
    layout.finish();
    // KZSettingsPageViewController::viewDidLoad works on these two outlets: it sizes the scroll
    // area from them and, on the tablet, moves the content below the bar.
    page.scrollView = layout.scrollView();
    page.contentView = layout.content();
    CGRect frame = layout.root()->frame();
    // The root never gets shorter than its initial 480. The about page's content comes to 360 and
    // leaves it alone, while the video quality page's 744 stretches it.
    frame.size.height = std::max(frame.size.height, layout.content()->frame().size.height);
    layout.root()->setFrame(frame);
    page.setView(layout.root());
    return {layout.root()};
}

// The screen itself is laid out at 320 on both idioms, unlike its pages. It is not handled as a
// KZSettingsPageViewController here, so it gets only its four buttons and its view, not the scroll
// outlets that settingsLayoutFinishPage fills.
std::vector<NSObjectPtr> settingsLayoutRoot(const NSObjectPtr& owner, const ValueDictionary&) {
    auto screen = std::dynamic_pointer_cast<KZSettingsViewController>(owner);
    KZSettingsLayout layout(320);
    // A null owner or one of another class ends up here too, as the cast gives null for both; the
    // result is then a bare page without rows. The other layouts do the same.
    if (!screen) return {layout.root()};
    // The handlers hang on buttons inside the screen's own view. A strong pointer in them would
    // keep the screen alive through its own buttons.
    std::weak_ptr<KZSettingsViewController> weak = screen;
    using Action = void (KZSettingsViewController::*)(const std::shared_ptr<KZUIButton>&);
    // Builds one button, stores it in the screen's outlet and ties it to the given method. The
    // action passed to buttonRow is null because the method wants the button as its argument, and
    // that exists only once buttonRow has returned.
    auto add = [&](const char* key, std::shared_ptr<KZUIButton>& outlet, Action action) {
        outlet = layout.buttonRow(key, screen, nullptr);
        // Replaces the blue that buttonRow gives its titles.
        outlet->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
        // On the tablet a button stays selected while its popover is open, and this grey is what
        // shows it.
        outlet->setSelectedBackgroundColor(UIColor::colorWithWhite(0.85, 1));
        // The handler is stored with this very button, so a strong pointer here would make the
        // button own itself.
        std::weak_ptr<KZUIButton> button = outlet;
        outlet->addTarget(screen, [weak, button, action](UIControl&, UIEvent*) {
            auto target = weak.lock();
            auto sender = button.lock();
            if (target && sender) ((*target).*action)(sender);
        }, UIControlEventTouchUpInside);
    };
    // There is no header above these rows, so the gap alone sets them off from the top; the four
    // rows then run from 20 to 196.
    layout.gap(20);
    add("SV_SETTINGS_PRIVACY_BUTTON", screen->sharingBtn, &KZSettingsViewController::sharingBtnPressed);
    add("SV_SETTINGS_NETWORK_BUTTON", screen->networkBtn, &KZSettingsViewController::networkBtnPressed);
    add("SV_SETTINGS_VIDEO_QUALITY_BUTTON", screen->videoQualityBtn, &KZSettingsViewController::videoQualityBtnPressed);
    add("SV_SETTINGS_ABOUT_BUTTON", screen->aboutBtn, &KZSettingsViewController::aboutBtnPressed);
    layout.finish();
    screen->setView(layout.root());
    return {layout.root()};
}

std::vector<NSObjectPtr> settingsLayoutSharing(const NSObjectPtr& owner, const ValueDictionary&) {
    auto page = std::dynamic_pointer_cast<KZSharingSettingsViewController>(owner);
    KZSettingsLayout layout(settingsLayoutPageWidth());
    if (!page) return {layout.root()};
    layout.header("SV_PRIVACY_SENDERS_HEADER");
    // Room for five table rows of 56 points, 280 in all; it has to follow the row height set on
    // the table below.
    constexpr double listHeight = 5 * 56;
    // group() multiplies by 44 again, so the division yields about 6.36 rows and a container of
    // 280 points.
    auto list = layout.group(listHeight / KZSettingsLayout::kRowHeight);
    auto table = std::make_shared<KZTableView>(list->bounds(), UITableViewStylePlain);
    table->setRowHeight(56);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    list->setBackgroundColor(UIColor::whiteColor());
    list->addSubview(table);
    // Takes the list's frame, not its bounds, because it becomes the list's sibling in the content
    // view. It is added straight to the content, so y_ does not move and both share the same 280
    // points.
    auto notSignedIn = std::make_shared<UIView>(list->frame());
    notSignedIn->setBackgroundColor(UIColor::whiteColor());
    notSignedIn->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // Twenty points off each side: on a 320 by 280 area the message gets 280 by 240.
    auto message = std::make_shared<KZUILabel>(CGRectInset(notSignedIn->bounds(), 20, 20));
    message->setText(NSLocalizedString("SV_PRIVACY_NOT_SIGNED_IN"));
    message->setNumberOfLines(0);
    message->setTextAlignment(NSTextAlignmentCenter);
    message->setTextColor(KZAppearanceManager::tableCellTextColorForState(UIControlStateDisabled));
    message->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    notSignedIn->addSubview(message);
    // The list shows first; the page swaps the two through the outlets set below.
    notSignedIn->setHidden(true);
    // Added after the list, so it covers the list when it is shown.
    layout.content()->addSubview(notSignedIn);
    layout.header("SV_PRIVACY_HISTORY_HEADER");
    std::weak_ptr<KZSharingSettingsViewController> weak = page;
    // The button needs no outlet, since its only behaviour is this action. The page is captured
    // weakly because the button belongs to the page's own view.
    layout.buttonRow("SV_PRIVACY_RESET_ACTIVITY_HISTORY_BUTTON", page, [weak] {
        if (auto target = weak.lock()) target->clearAllHistoryButtonPressed();
    });
    layout.note(NSLocalizedString("SV_PRIVACY_RESET_ACTIVITY_HISTORY_NOTE"));
    page->tableView = table;
    page->sharingTableViewContainer = list;
    page->notSignedInViewContainer = notSignedIn;
    return settingsLayoutFinishPage(layout, *page);
}

// Only places the switches and hands them to the outlets. Their states and change handlers are not
// set here, so a switch added to this layout also needs code in the page to read and write its
// setting.
std::vector<NSObjectPtr> settingsLayoutNetwork(const NSObjectPtr& owner, const ValueDictionary&) {
    auto page = std::dynamic_pointer_cast<KZNetworkSettingsViewController>(owner);
    KZSettingsLayout layout(settingsLayoutPageWidth());
    if (!page) return {layout.root()};
    layout.header("SV_NETWORK_CELLULAR_HEADER");
    page->promptForNonWifiTransfersSwitch = layout.switchRow("SV_NETWORK_PROMPT_NON_WIFI_TRANSFERS");
    page->promptForNonWifiStreamingSwitch = layout.switchRow("SV_NETWORK_PROMPT_NON_WIFI_STREAMING");
    layout.header("SV_NETWORK_TRANSFERS_HEADER");
    page->transferInBackgroundSwitch = layout.switchRow("SV_NETWORK_TRANSFER_IN_BACKGROUND");
    page->notifyWhenInterruptedSwitch = layout.switchRow("SV_NETWORK_NOTIFY_WHEN_INTERRUPTED");
    layout.header("SV_NETWORK_SHARING_HEADER");
    page->enableNetworkSharingSwitch = layout.switchRow("SV_NETWORK_ENABLE_NETWORK_SHARING");
    layout.note(NSLocalizedString("SV_NETWORK_SHARING_NOTE"));
    return settingsLayoutFinishPage(layout, *page);
}

std::vector<NSObjectPtr> settingsLayoutVideoQuality(const NSObjectPtr& owner, const ValueDictionary&) {
    auto page = std::dynamic_pointer_cast<KZVideoQualitySettingsViewController>(owner);
    KZSettingsLayout layout(settingsLayoutPageWidth());
    if (!page) return {layout.root()};
    std::weak_ptr<KZVideoQualitySettingsViewController> weak = page;
    using Level = void (KZVideoQualitySettingsViewController::*)();
    using Group = void (KZVideoQualitySettingsViewController::*)(const KZButtonWithCheckmarkPtr&);
    // Makes one choice of a group. A press runs two page methods in a fixed order: first the
    // group's, which is given the pressed button, then the level's, which takes no argument. The
    // button is also appended to the group's collection, so every choice of a group must be made
    // with the same group method and the same collection.
    auto choice = [&](const char* key, Level level, Group group, std::vector<KZButtonWithCheckmarkPtr>& collection) {
        auto button = layout.checkRow(NSLocalizedString(key));
        // Held weakly, as the button itself stores the handler that uses it.
        std::weak_ptr<KZButtonWithCheckmark> weakButton = button;
        button->addTarget(page, [weak, weakButton, level, group](UIControl&, UIEvent*) {
            auto target = weak.lock();
            if (!target) return;
            ((*target).*group)(weakButton.lock());
            ((*target).*level)();
        }, UIControlEventTouchUpInside);
        // The order of the calls below becomes the order of the collection, and the tests compare
        // the checked states by position.
        collection.push_back(button);
        return button;
    };
    using V = KZVideoQualitySettingsViewController;
    layout.header("SV_VIDEO_QUALITY_UPLOAD_HEADER");
    // This has to be a reference: a copy would collect the buttons and leave the page's own
    // collection empty.
    auto& upload = page->uploadVideoButtonsCollection;
    page->uploadStandardBtn = choice("SV_VIDEO_QUALITY_UPLOAD_STANDARD", &V::uploadStandardBtnPressed, &V::buttonFromUploadCollectionPressed, upload);
    page->uploadEnhancedBtn = choice("SV_VIDEO_QUALITY_UPLOAD_ENHANCED", &V::uploadEnhancedBtnPressed, &V::buttonFromUploadCollectionPressed, upload);
    page->uploadHD720pBtn = choice("SV_VIDEO_QUALITY_UPLOAD_HD720", &V::uploadHighBtnPressed, &V::buttonFromUploadCollectionPressed, upload);
    page->uploadHDBtn = choice("SV_VIDEO_QUALITY_UPLOAD_HD", &V::uploadHighestBtnPressed, &V::buttonFromUploadCollectionPressed, upload);
    layout.header("SV_VIDEO_QUALITY_STREAM_CLOUD_HEADER");
    auto& cloud = page->streamingFromCloudButtonsCollection;
    // The cloud and PC groups use the same title keys, so their Low, Medium and High start with
    // equal texts. The differing rates, such as 3.7 Mbps for the cloud's High and 2.5 for the
    // PC's, are put into the titles later.
    page->streamCloudLowBtn = choice("SV_VIDEO_QUALITY_STREAM_LOW", &V::cloudStreamLowBtnPressed, &V::buttonFromCloudStreamCollectionPressed, cloud);
    page->streamCloudMediumButton =
        choice("SV_VIDEO_QUALITY_STREAM_MEDIUM", &V::cloudStreamMediumBtnPressed, &V::buttonFromCloudStreamCollectionPressed, cloud);
    page->streamCloudHighBtn = choice("SV_VIDEO_QUALITY_STREAM_HIGH", &V::cloudStreamHighBtnPressed, &V::buttonFromCloudStreamCollectionPressed, cloud);
    layout.header("SV_VIDEO_QUALITY_STREAM_PC_HEADER");
    auto& pc = page->streamingFromPCButtonsCollection;
    page->streamPCLowBtn = choice("SV_VIDEO_QUALITY_STREAM_LOW", &V::pcStreamLowBtnPressed, &V::buttonFromPCStreamCollectionPressed, pc);
    page->streamPCMediumBtn = choice("SV_VIDEO_QUALITY_STREAM_MEDIUM", &V::pcStreamMediumBtnPressed, &V::buttonFromPCStreamCollectionPressed, pc);
    page->streamPCHighBtn = choice("SV_VIDEO_QUALITY_STREAM_HIGH", &V::pcStreamHighBtnPressed, &V::buttonFromPCStreamCollectionPressed, pc);
    page->streamPCHighestBtn = choice("SV_VIDEO_QUALITY_STREAM_HIGHEST", &V::pcStreamHighestBtnPressed, &V::buttonFromPCStreamCollectionPressed, pc);
    layout.header("SV_VIDEO_QUALITY_QUICK_SHARE_HEADER");
    page->smsQuickShareSwitch = layout.switchRow("SV_VIDEO_QUALITY_SMS_QUICK_SHARE");
    // This row gets a container of its own so that it can be dimmed and blocked without touching
    // the quick share switch above it. The group moves y_ by 44 and the row inside it lies at
    // offset 0.
    auto enhance = layout.group(1);
    page->enhanceQuickSharePostUploadSwitch = layout.switchRow("SV_VIDEO_QUALITY_ENHANCE_AFTER_QUICK_SHARE", enhance);
    page->enhanceAfterQuickShareContainerView = enhance;
    return settingsLayoutFinishPage(layout, *page);
}

std::vector<NSObjectPtr> settingsLayoutAbout(const NSObjectPtr& owner, const ValueDictionary&) {
    auto page = std::dynamic_pointer_cast<KZAboutSettingsViewController>(owner);
    KZSettingsLayout layout(settingsLayoutPageWidth());
    if (!page) return {layout.root()};
    layout.header("SV_ABOUT_APP_HEADER");
    // The value labels of this page are left without text here; the page fills them through the
    // outlets.
    page->versionLbl = layout.valueRow("SV_ABOUT_VERSION");
    layout.header("SV_ABOUT_MEDIA_SERVER_HEADER");
    page->deviceIPAddressLbl = layout.valueRow("SV_ABOUT_IP_ADDRESS");
    page->mediaServerPortLbl = layout.valueRow("SV_ABOUT_PORT");
    layout.note(NSLocalizedString("SV_ABOUT_MEDIA_SERVER_NOTE"));
    std::weak_ptr<KZAboutSettingsViewController> weak = page;
    // The two buttons are reachable only through their actions, as no outlet keeps them.
    layout.buttonRow("SV_ABOUT_HELP_BUTTON", page, [weak] {
        if (auto target = weak.lock()) target->supportBtnPressed();
    });
    layout.buttonRow("SV_ABOUT_TERMS_BUTTON", page, [weak] {
        if (auto target = weak.lock()) target->termsButtonPressed();
    });
    return settingsLayoutFinishPage(layout, *page);
}

}  // namespace

// Ties each layout name to the function that builds it. The functions do not run now but when a
// layout of that name is loaded for an owner, so this call has to come before the first settings
// controller loads its view.
void KZRegisterSettingsLayouts() {
    static std::once_flag once;
    // Callers on other threads wait until the first call has finished, so none goes on with only
    // some of the names registered.
    std::call_once(once, [] {
        UINib::registerNib(KZSettingsViewControllerLayoutName, settingsLayoutRoot);
        UINib::registerNib("KZSharingSettingsViewController", settingsLayoutSharing);
        UINib::registerNib("KZNetworkSettingsViewController", settingsLayoutNetwork);
        UINib::registerNib("KZVideoQualitySettingsViewController", settingsLayoutVideoQuality);
        UINib::registerNib("KZAboutSettingsViewController", settingsLayoutAbout);
    });
}

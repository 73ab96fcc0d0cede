#include "app/UI/ViewController/ContentTabs/KZMainStoryboards.h"

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/UI/ViewController/ContentTabs/KZCollectionViewController.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabLayouts.h"
#include "app/UI/ViewController/ContentTabs/KZMediaPickerViewController.h"
#include "app/UI/ViewController/ContentTabs/KZHomeViewController_iPad.h"
#include "app/UI/ViewController/ContentTabs/KZHomeViewController_iPhone.h"
#include "app/UI/ViewController/ContentTabs/KZRecentViewControllerScreens.h"
#include "app/UI/ViewController/ContentTabs/KZSharedViewController.h"
#include "app/UI/ViewController/ContentTabs/KZVideoViewController.h"
#include "app/UI/ViewController/ContentTabs/KZWebVideoViewController.h"
#include "app/UI/ViewController/KZCustomActionMediaItemUtils.h"
#include "app/UI/View/KZBadgeView.h"
#include "app/UI/ViewController/KZFacebookFriendsFilterViewController.h"
#include "app/UI/ViewController/KZSharedBadgeController.h"
#include "app/UI/ViewController/KZBrowsingGridLayouts.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZHomeAccountSettingsViewController.h"
#include "app/UI/ViewController/KZMediaDetailsViewController.h"
#include "app/UI/ViewController/KZSettingsServices.h"
#include "app/UI/ViewController/KZSettingsViewController.h"
#include "platform/foundation/ns_class_registry.h"
#include "platform/uikit/ui_storyboard.h"

namespace {
const char* const kInitialIdentifier = "home";

// A storyboard of the name registered before (a stand-in of a test) is kept.
template <class Home>
void registerMain(const char* name) {
    if (UIStoryboard::storyboardWithName(name)) return;
    UIStoryboard::registerStoryboard(name, kInitialIdentifier, {{kInitialIdentifier, [] { return std::make_shared<Home>(); }}});
}
}  // namespace

void KZRegisterMainStoryboards() {
    KZRegisterBrowsingGridLayouts();
    KZBrowsingServices::isCustomActionMediaItem() = [](const KZMediaItemPtr& item) {
        return KZCustomActionMediaItemUtils::isCustomActionMediaItem(item);
    };
    KZBrowsingServices::actionImageForMediaItem() = &KZCustomActionMediaItemUtils::actionImageForMediaItem;
    // A picked search result opens the details sheet; its completion closes it.
    KZBrowsingServices::mediaDetailsViewController() = [](const KZMediaEntityPtr& entity, std::function<void()> completion) -> UIViewControllerPtr {
        auto sheet = KZMediaDetailsViewController::mediaDetailsViewControllerWithMediaEntity(entity);
        sheet->setActionButtonVerticalSpacing(8.0);
        sheet->setCompletion([completion](const NSObjectPtr&, bool) {
            if (completion) completion();
        });
        return sheet;
    };
    KZBrowsingServices::homeAccountSettingsViewController() = &KZHomeAccountSettingsViewController::accountPanel;
    // The Shared tab's badge counts the new items shared with the user.
    KZBrowsingServices::makeSharedBadge() = [](const UIViewPtr& anchor) {
        auto controller = KZSharedBadgeController::create();
        auto badge = KZBadgeView::initWithBadgeController(controller);
        badge->setAnchorView(anchor);
        return KZBrowsingServices::SharedBadge{badge, controller};
    };
    // The web-video tab's friend filter narrows by artist.
    KZBrowsingServices::facebookFriendsFilterViewController() = [](const KZMediaItemsQueryDescriptorPtr& descriptor,
                                                                   std::weak_ptr<KZPersonFilterViewControllerDelegate> delegate) -> UIViewControllerPtr {
        return KZFacebookFriendsFilterViewController::filterWithQueryDescriptor(descriptor, std::move(delegate));
    };
    KZBrowsingServices::personNamesFromQueryDescriptor() = [](const KZMediaItemsQueryDescriptorPtr& descriptor) {
        return KZFacebookFriendsFilterViewController::personNamesFromQueryDescriptor(descriptor).value_or(std::vector<std::string>{});
    };
    KZBrowsingServices::clearPersonNamesFromQueryDescriptor() = &KZFacebookFriendsFilterViewController::clearPersonNamesFromQueryDescriptor;
    KZBrowsingServices::settingsViewController() = []() -> UIViewControllerPtr { return KZSettingsViewController::settingsViewController(); };
    // The sharing settings' reset of the activity history is the Recent tab's.
    KZSettingsServices::resetCloudHistoryWithDate() = [](const NSDate& date, KZSettingsServices::ErrorHandler completion) {
        KZRecentActivityUtils::resetCloudHistoryWithDate(date, std::move(completion));
    };
    KZRegisterContentTabLayouts();
    NSClassRegistry::registerClass<KZRecentViewController_iPhone>("KZRecentViewController_iPhone");
    NSClassRegistry::registerClass<KZRecentViewController_iPad>("KZRecentViewController_iPad");
    NSClassRegistry::registerClass<KZVideoViewController_iPhone>("KZVideoViewController_iPhone");
    NSClassRegistry::registerClass<KZVideoViewController_iPad>("KZVideoViewController_iPad");
    NSClassRegistry::registerClass<KZWebVideoViewController_iPhone>("KZWebVideoViewController_iPhone");
    NSClassRegistry::registerClass<KZWebVideoViewController_iPad>("KZWebVideoViewController_iPad");
    NSClassRegistry::registerClass<KZSharedViewController_iPhone>("KZSharedViewController_iPhone");
    NSClassRegistry::registerClass<KZSharedViewController_iPad>("KZSharedViewController_iPad");
    NSClassRegistry::registerClass<KZCollectionViewController_iPhone>("KZCollectionViewController_iPhone");
    NSClassRegistry::registerClass<KZCollectionViewController_iPad>("KZCollectionViewController_iPad");
    NSClassRegistry::registerClass<KZMediaPickerViewController_iPhone>("KZMediaPickerViewController_iPhone");
    NSClassRegistry::registerClass<KZMediaPickerViewController_iPad>("KZMediaPickerViewController_iPad");
    NSClassRegistry::registerClass<KZMusicViewController_iPhone>("KZMusicViewController_iPhone");
    NSClassRegistry::registerClass<KZMusicViewController_iPad>("KZMusicViewController_iPad");
    registerMain<KZHomeViewController_iPhone>(KZMainStoryboardNamePhone);
    registerMain<KZHomeViewController_iPad>(KZMainStoryboardNameTablet);
}

#include "app/UI/ViewController/ContentTabs/KZMainStoryboards.h"

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/UI/ViewController/ContentTabs/KZContentTabLayouts.h"
#include "app/UI/ViewController/ContentTabs/KZHomeViewController_iPad.h"
#include "app/UI/ViewController/ContentTabs/KZHomeViewController_iPhone.h"
#include "app/UI/ViewController/ContentTabs/KZRecentViewControllerScreens.h"
#include "app/UI/ViewController/ContentTabs/KZCustomActionMediaItemUtils.h"
#include "app/UI/ViewController/KZBrowsingGridLayouts.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "platform/foundation/ns_class_registry.h"
#include "platform/uikit/ui_storyboard.h"

namespace {
const char* const kInitialIdentifier = "home";

template <class Home>
void registerMain(const char* name) {
    UIStoryboard::registerStoryboard(name, kInitialIdentifier, {{kInitialIdentifier, [] { return std::make_shared<Home>(); }}});
}
}  // namespace

void KZRegisterMainStoryboards() {
    KZRegisterBrowsingGridLayouts();
    KZBrowsingServices::actionImageForMediaItem() = &KZCustomActionMediaItemUtils::actionImageForMediaItem;
    KZRegisterContentTabLayouts();
    NSClassRegistry::registerClass<KZRecentViewController_iPhone>("KZRecentViewController_iPhone");
    NSClassRegistry::registerClass<KZRecentViewController_iPad>("KZRecentViewController_iPad");
    registerMain<KZHomeViewController_iPhone>(KZMainStoryboardNamePhone);
    registerMain<KZHomeViewController_iPad>(KZMainStoryboardNameTablet);
}

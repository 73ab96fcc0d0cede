/*
 * Fills the registries that the app's screens are later looked up in by name: grid and tab
 * layouts, the tab screen classes of both idioms and the two main storyboards. It also connects
 * the settings' history reset to the code that carries it out. Both idioms are registered whatever
 * the device is, so the choice between them is made by the name that is asked for.
 */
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
#include "app/UI/ViewController/KZBrowsingGridLayouts.h"
#include "app/UI/ViewController/KZSettingsServices.h"
#include "platform/foundation/ns_class_registry.h"
#include "platform/uikit/ui_storyboard.h"

namespace {
// Serves both as the initial scene's identifier and as the key of its factory in registerMain. The
// two must stay equal for the initial scene to be found.
const char* const kInitialIdentifier = "home";

// A storyboard of the name registered before (a stand-in of a test) is kept.
template <class Home>
void registerMain(const char* name) {
    // The check also means that a repeated call of KZRegisterMainStoryboards leaves the first home
    // factories in place.
    if (UIStoryboard::storyboardWithName(name)) return;
    // Registers a factory, not a screen: a Home is made when the factory runs, and each run makes
    // a new one.
    UIStoryboard::registerStoryboard(name, kInitialIdentifier, {{kInitialIdentifier, [] { return std::make_shared<Home>(); }}});
}
}  // namespace

void KZRegisterMainStoryboards() {
    KZRegisterBrowsingGridLayouts();
    // The sharing settings' reset of the activity history is the Recent tab's.
    KZSettingsServices::resetCloudHistoryWithDate() = [](const NSDate& date, KZSettingsServices::ErrorHandler completion) {
        // The completion is moved because this closure has no further use for it; the callee takes
        // over calling it.
        KZRecentActivityUtils::resetCloudHistoryWithDate(date, std::move(completion));
    };
    KZRegisterContentTabLayouts();
    // The string is the lookup key and the compiler does not check it against the type. When a
    // class is renamed, its string and the places that ask for that name must change together.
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
    // The home type given here must match the idiom of the name, since registerMain has no means
    // to compare them.
    registerMain<KZHomeViewController_iPhone>(KZMainStoryboardNamePhone);
    registerMain<KZHomeViewController_iPad>(KZMainStoryboardNameTablet);
}

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UI/ViewController/KZFoundNewMediaItemsViewController.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZMediaItemsCollectionViewSection.h"
#include "app/UI/ViewController/KZMediaItemsQueryDescriptor.h"
#include "app/UI/ViewController/KZMediaLibraryNotificationController.h"
#include "app/UI/ViewController/camera_test_world.h"
#include "platform/foundation/ns_class_registry.h"
#include "tests/support/browsing_services_stand_in.h"
#include "tests/support/registered_test_devices.h"

// The home screen over the real library with a test tab that shows the phone's newest items in a grid
// section: an insertion requeries it, a rename redraws one item, the search lists the library's and the
// web's results and opens the chosen item, and a recording with the stand-in camera lands in the camera
// roll, is imported and opens the sheet of new videos.
namespace {

using camera_test::pumpUntil;

// A tab with one grid section that follows the library while it is on screen, as the content grid does.
class SectionTab : public KZHomeContentViewController,
                   public KZMediaItemsCollectionViewSectionDelgate,
                   public KZMediaLibraryNotificationControllerDelegate {
public:
    void viewDidAppear(bool animated) override {
        KZHomeContentViewController::viewDidAppear(animated);
        if (!section) {
            section = std::make_shared<KZMediaItemsCollectionViewSection>(std::make_shared<KZMediaItemsQueryDescriptor>());
            section->setDelegate(std::static_pointer_cast<SectionTab>(shared_from_this()));
            notifications.setDelegate(std::static_pointer_cast<SectionTab>(shared_from_this()));
        }
        section->requeryMediaItems();
    }
    void mediaLibraryControllerMediaLibraryDidChange(KZMediaLibraryNotificationController&, const NSNotification& notification) override {
        if (view()->window()) section->requeryMediaItemsWithMediaLibraryDidChangeNotification(&notification);
    }
    void mediaItemsChangedInSection(KZMediaItemsCollectionViewSection&) override { ++changes; }
    void mediaItemsUpdatedInSection(const std::vector<KZMediaItemPtr>& items, KZMediaItemsCollectionViewSection&) override {
        updates.push_back(items);
    }
    void didFinishRequeryMediaItemsInSection(KZMediaItemsCollectionViewSection&) override {}
    void didChangeGroupInQueryDescriptorInSection(KZMediaItemsCollectionViewSection&) override {}

    std::vector<std::string> titles() const {
        std::vector<std::string> shown;
        if (section && section->mediaItems())
            for (const auto& entity : *section->mediaItems())
                if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) shown.push_back(item->title().value_or("?"));
        return shown;
    }

    KZMediaItemsCollectionViewSectionPtr section;
    KZMediaLibraryNotificationController notifications;
    int changes = 0;
    std::vector<std::vector<KZMediaItemPtr>> updates;
};

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(HomeEndToEndTest, GridSearchAndCameraOverTheRealLibrary) {
    camera_test::CameraWorld camera("home-end-to-end");
    auto& world = camera.world;
    for (const char* name : {"KZRecentViewController_iPhone", "KZRecentViewController_iPad"})
        NSClassRegistry::registerClass<SectionTab>(name);
    // The web search of the scripted service stands in for the world's web-video device.
    unregisterTestDevice(KZDeviceManager::deviceManager(), world.webVideo->identifier());
    auto web = std::make_shared<browsing_stand_in::ScriptedWebSearchDevice>();
    registerTestDevice(KZDeviceManager::deviceManager(), web);
    web->setState(KZDeviceState_Connected);
    std::vector<KZMediaEntityPtr> detailsShown;
    KZBrowsingServices::mediaDetailsViewController() = [&](const KZMediaEntityPtr& entity, std::function<void()>) {
        detailsShown.push_back(entity);
        return std::make_shared<UIViewController>();
    };

    auto home = std::make_shared<KZHomeViewController>();
    auto window = UITestEnvironment::showWithRoot(home);
    auto tab = std::dynamic_pointer_cast<SectionTab>(home->currentContentViewController());
    ASSERT_TRUE(tab);
    ASSERT_TRUE(pumpUntil([&] { return tab->changes > 0 && !tab->section->queryInProgress(); }));

    // An inserted video requeries the shown section; a rename redraws that item alone.
    bool stored = false;
    world.library->insertItemsWithProperties({{{KZMediaItemPropertyTitle, Value("Harbour walk")},
                                               {KZMediaItemPropertyPersistentID, Value("pid.harbour")},
                                               {KZMediaItemPropertyGlobalPersistentID, Value("g.harbour")},
                                               {KZMediaItemPropertyDeviceID, Value(world.phone->identifier())},
                                               {KZMediaItemPropertyMediaType, Value(0x100)}}},
                                             [&](const std::vector<KZMediaItemPtr>&, const NSErrorPtr&) {
                                                 world.library->saveWithCompletion([&](const NSErrorPtr&) { stored = true; });
                                             });
    ASSERT_TRUE(pumpUntil([&] { return stored && contains(tab->titles(), "Harbour walk"); }));
    ASSERT_TRUE(pumpUntil([&] { return !tab->section->queryInProgress(); }));
    const int changes = tab->changes;
    auto walk = std::dynamic_pointer_cast<KZMediaItem>(tab->section->mediaItems()->front());
    walk->setValue("Harbour at night", KZMediaItemPropertyTitle);
    bool saved = false;
    world.library->saveWithCompletion([&](const NSErrorPtr&) { saved = true; });
    ASSERT_TRUE(pumpUntil([&] { return saved && !tab->updates.empty(); }));
    ASSERT_EQ(tab->updates.back().size(), 1u);
    EXPECT_EQ(tab->updates.back()[0]->title(), "Harbour at night");
    UITestEnvironment::drainMainRunLoop();
    EXPECT_EQ(tab->changes, changes) << "a rename is no new query";

    // The search lists the library's item, then the web's, and opens the chosen one.
    home->searchBar = home->createSearchBar();
    home->searchBar->setFrame(CGRectMake(0, 0, home->view()->bounds().size.width, 44));
    home->topBarView->addSubview(home->searchBar);
    home->searchController = KZMediaSearchDisplayController::initWithSearchBar(home->searchBar, home);
    home->searchController->setMediaSearchDelegate(home);
    home->searchBar->setText("harb");
    ASSERT_EQ(web->requests.size(), 1u);
    web->answer(0, {KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyTitle, Value("Harbour at night (web)")},
                                                          {KZMediaItemPropertyGlobalPersistentID, Value("g.harbour")}}),
                    KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyTitle, Value("Harbour seals")},
                                                          {KZMediaItemPropertyGlobalPersistentID, Value("g.seals")}})});
    auto rows = [&] {
        std::vector<std::string> names;
        for (const auto& row : home->searchController->searchResults())
            if (const auto* item = std::get_if<KZMediaItemPtr>(&row)) names.push_back((*item)->title().value_or("?"));
        return names;
    };
    ASSERT_TRUE(pumpUntil([&] { return rows() == std::vector<std::string>{"Harbour at night", "Harbour seals"}; }))
        << testing::PrintToString(rows());
    home->searchController->didSelectRowAtIndexPath(*home->searchController->searchResultsTableView(), NSIndexPath{0, 1});
    EXPECT_FALSE(home->searchController->isActive());
    ASSERT_EQ(detailsShown.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<KZMediaItem>(detailsShown[0])->title(), "Harbour seals");
    ASSERT_TRUE(std::dynamic_pointer_cast<UINavigationController>(home->presentedViewController()));
    home->dismissViewControllerAnimated(false);

    // A recording with the stand-in camera is saved to the camera roll, imported and offered in the sheet.
    ASSERT_TRUE(camera.grantAccess());
    browsing_stand_in::CameraInstallation installed(
        std::make_shared<browsing_stand_in::StandInCamera>(camera_test::recordingFixture(), camera.folder + "-captures"));
    home->showCameraViewController();
    auto picker = std::dynamic_pointer_cast<UIImagePickerController>(home->presentedViewController());
    ASSERT_TRUE(picker);
    picker->recordVideo();
    auto sheet = [&]() -> KZFoundNewMediaItemsViewControllerPtr {
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(home->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<KZFoundNewMediaItemsViewController>(navigation->visibleViewController()) : nullptr;
    };
    ASSERT_TRUE(pumpUntil([&] { return sheet() && sheet()->mediaItems().size() == 1; }));
    EXPECT_EQ(camera_test::filesIn(camera.folder), std::vector<std::string>{"capture-1.mov"});
    EXPECT_TRUE(sheet()->recordedInApp());
    EXPECT_EQ(sheet()->mediaItems()[0]->mediaType() & 0x4000, 0x4000);
    sheet()->touchedCancelButton();
    ASSERT_TRUE(pumpUntil([&] { return !home->presentedViewController(); }));
    EXPECT_EQ(home->currentContentViewController(), tab) << "the sheet's end shows Recent";
    // The import's insertion requeried the grid: it shows the recording once its query has answered.
    ASSERT_TRUE(pumpUntil([&] { return !tab->section->queryInProgress() && tab->titles().size() == 2; }));

    camera.waitIdle();
    KZBrowsingServices::reset();
    // The scripted device keeps every search handler it was given, and through them the search's items.
    web->requests.clear();
    unregisterTestDevice(KZDeviceManager::deviceManager(), web->identifier());
    std::filesystem::remove_all(camera.folder + "-captures");
}

}  // namespace

#pragma once

// The content grid as its tests use it: the real library in a temporary home with scripted devices, a
// test tab over the grid (registered as the Recent tab of both idioms) shown in the home container,
// the action flows and the action menu recorded, and helpers to tap and press on cells.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZMediaButtonPopupMenu.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewController.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/browsing_library_test_support.h"
#include "platform/foundation/ns_class_registry.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/stand_in_reachability.h"

namespace grid_test {

using browsing_test::pumpUntil;

// A tab as the tab screens make one: its page context, its own empty-grid text, an optional extension
// of the spinner, and what the grid told it.
class TestGridTab : public KZMediaItemsContentCollectionViewController {
public:
    std::optional<ValueDictionary> UIContextInfo() const override { return UIContextInfoWithPage(2); }
    std::optional<ValueDictionary> configurationOptionsForMediaContentOverlayWithType(int type) override {
        if (type == KZMediaContentOverlayTypeNoContent)
            return ValueDictionary{{kKZMediaContentOverlayKey_Title, Value("No videos here yet")},
                                   {kKZMediaContentOverlayKey_Message, Value("Videos you add appear here.")}};
        return KZMediaItemsContentCollectionViewController::configurationOptionsForMediaContentOverlayWithType(type);
    }
    double timeToExtendDeviceRefreshingProcessBy() override { return extension; }
    KZMediaItemsQueryDescriptorPtr defaultQueryDescriptorForKey(const Value& key) override {
        auto descriptor = KZMediaItemsContentCollectionViewController::defaultQueryDescriptorForKey(key);
        descriptor->setDeviceType(deviceType);
        descriptor->setQueryType(queryType);
        return descriptor;
    }
    std::vector<KZMediaItemsCollectionViewSectionPtr> createCollectionViewSections() override {
        if (noSections) return {};
        auto sections = KZMediaItemsContentCollectionViewController::createCollectionViewSections();
        for (const auto& section : sections) section->setAllowOffline(allowOffline);
        return sections;
    }
    void didFinishRequeryMediaItemsInSection(KZMediaItemsCollectionViewSection& section) override {
        ++finishedQueries;
        KZMediaItemsContentCollectionViewController::didFinishRequeryMediaItemsInSection(section);
    }
    void updateUIForChomeCastViewHidden(bool hidden) override { castHiddenStates.push_back(hidden); }
    void mediaItemsChangedInSection(KZMediaItemsCollectionViewSection& section) override {
        ++changes;
        KZMediaItemsContentCollectionViewController::mediaItemsChangedInSection(section);
    }

    std::vector<std::string> titles() const {
        auto section = currentSection();
        return section ? browsing_test::names(section->mediaItems()) : std::vector<std::string>{};
    }
    bool idle() const {
        auto section = currentSection();
        return section && section->mediaItems() && !section->queryInProgress();
    }

    // What the next tabs are made with.
    static inline bool noSections = false;
    static inline bool allowOffline = false;
    static inline unsigned deviceType = KZDeviceType_Local;
    static inline int queryType = 0;
    double extension = 0;
    int finishedQueries = 0;
    int changes = 0;
    std::vector<bool> castHiddenStates;
};

// Another tab to switch to.
class OtherTab : public KZHomeContentViewController {};

// The action menu as the grid drives it: visible from show to dismiss.
class RecordingMenu : public KZMediaButtonPopupMenu {
public:
    using KZMediaButtonPopupMenu::KZMediaButtonPopupMenu;
    void show() override { visible = true; }
    bool isVisible() const override { return visible; }
    void dismiss() override { visible = false; }
    bool visible = false;
};

// What the flows and menus were handed; a flow's completion is kept for the test to call.
struct FlowRecorder {
    FlowRecorder() {
        auto& flows = KZBrowsingActionFlows::shared();
        flows.showPlayerViewControllerForMediaItem = [this](const KZMediaItemPtr& item, bool resume, const UIViewControllerPtr&) {
            plays.emplace_back(item->title().value_or("?"), resume);
        };
        auto keep = [this](const std::string& name, const std::vector<KZMediaEntityPtr>& entities, KZBrowsingActionFlows::Completion completion) {
            calls.push_back(name);
            handed.push_back(entities);
            pending = std::move(completion);
        };
        flows.performCollectionAction = [keep](const KZMediaEntityActionSetPtr& set, const CGRect&, const UIViewPtr&, const UIViewControllerPtr&,
                                               const std::optional<ValueDictionary>&, const ValueDictionary&,
                                               KZBrowsingActionFlows::Completion completion) { keep("collection", set->entities(), completion); };
        flows.performDeleteAction = [this, keep](const KZMediaEntityActionSetPtr& set, const std::vector<KZDevicePtr>&, int option, bool,
                                                 bool confirm, const ValueDictionary& tracking, KZBrowsingActionFlows::Completion completion) {
            deleteOption = option;
            confirmed = confirm;
            trackingInfo = tracking;
            keep("delete", set->entities(), completion);
        };
        flows.performDeleteFromCollectionAction = [keep](const std::vector<KZMediaEntityPtr>& entities, const KZMediaItemGroupPtr& group,
                                                         KZBrowsingActionFlows::Completion completion) {
            keep("removeFrom:" + group->name().value_or("?"), entities, completion);
        };
        flows.performDeleteCollectionAction = [keep](const std::vector<KZMediaEntityPtr>& entities, KZBrowsingActionFlows::Completion completion) {
            keep("deleteCollections", entities, completion);
        };
        flows.performShareAction = [this](const KZMediaEntityActionSetPtr& set, const UIViewPtr&, const UIViewControllerPtr& screen,
                                          const ValueDictionary&, std::function<void(bool)>) {
            record("share", set, screen);
        };
        flows.performUnshareAction = [this](const KZMediaEntityActionSetPtr& set, const ValueDictionary& tracking) {
            trackingInfo = tracking;
            record("unshare", set, nullptr);
        };
        flows.performTransferAction = [this](const std::vector<KZMediaEntityPtr>& entities, const CGRect&, const UIViewPtr&,
                                             const UIViewControllerPtr&, const ValueDictionary&, std::function<void()> completion) {
            calls.push_back("transfer");
            handed.push_back(entities);
            pending = [completion](const NSErrorPtr&, bool) { completion(); };
        };
        flows.performUploadAndReUploadAction = [this](const KZMediaEntityActionSetPtr& set, const UIViewControllerPtr& screen, bool,
                                                      std::function<void(bool)>) { record("upload", set, screen); };
        flows.performDownloadAction = [this](const KZMediaEntityActionSetPtr& set) { record("download", set, nullptr); };
        KZMediaButtonPopupMenu::itemMenuFactory() = [this](const KZMediaItemPtr& item, const UIViewPtr& view, const UIViewControllerPtr&,
                                                           const std::vector<KZDevicePtr>&, const std::set<std::string>& allowed) {
            auto menu = std::make_shared<RecordingMenu>(item, nullptr, view);
            menus.push_back(menu);
            allowedActions = allowed;
            return menu;
        };
        KZMediaButtonPopupMenu::groupMenuFactory() = [this](const KZMediaItemGroupPtr& group, const UIViewPtr& view, const UIViewControllerPtr&) {
            auto menu = std::make_shared<RecordingMenu>(nullptr, group, view);
            menus.push_back(menu);
            return menu;
        };
    }
    ~FlowRecorder() {
        KZBrowsingActionFlows::reset();
        KZMediaButtonPopupMenu::itemMenuFactory() = nullptr;
        KZMediaButtonPopupMenu::groupMenuFactory() = nullptr;
    }
    FlowRecorder(const FlowRecorder&) = delete;
    FlowRecorder& operator=(const FlowRecorder&) = delete;

    void record(const std::string& name, const KZMediaEntityActionSetPtr& set, const UIViewControllerPtr&) {
        calls.push_back(name);
        handed.push_back(set->entities());
    }
    // Ends the flow that is waiting.
    void finish(bool cancelled) {
        auto completion = std::exchange(pending, nullptr);
        ASSERT_TRUE(completion) << "no flow is waiting";
        completion(nullptr, cancelled);
    }

    std::vector<std::pair<std::string, bool>> plays;
    std::vector<std::string> calls;
    std::vector<std::vector<KZMediaEntityPtr>> handed;
    KZBrowsingActionFlows::Completion pending;
    int deleteOption = 0;
    bool confirmed = false;
    ValueDictionary trackingInfo;
    std::vector<std::shared_ptr<RecordingMenu>> menus;
    std::set<std::string> allowedActions;
};

// The world of one grid test: the library with its phone, cloud and desktop devices, the network up,
// the recorders, and the home container showing the test tab.
class GridWorld {
public:
    explicit GridWorld(const std::string& name, UIUserInterfaceIdiom idiom = UIUserInterfaceIdiom::Phone) : library(name) {
        library.environment.setIdiom(idiom);
        KZReachability::setSharedMonitors(standInInternetReachability([this] { return online; }),
                                          standInInternetReachability([this] { return online; }));
        for (const char* tab : {"KZRecentViewController_iPhone", "KZRecentViewController_iPad"})
            NSClassRegistry::registerClass<TestGridTab>(tab);
        for (const char* tab : {"KZMediaPickerViewController_iPhone", "KZMediaPickerViewController_iPad"})
            NSClassRegistry::registerClass<OtherTab>(tab);
    }
    ~GridWorld() {
        if (window) window->setHidden(true);
        home.reset();
        window.reset();
        TestGridTab::noSections = false;
        TestGridTab::allowOffline = false;
        TestGridTab::deviceType = KZDeviceType_Local;
        TestGridTab::queryType = 0;
        KZBrowsingServices::reset();
        UITestEnvironment::drainMainRunLoop();
        // Banners the test raised run their course, so that none lies over the next test's screens.
        auto banners = KZNotificationManager::sharedNotificationManager();
        for (int step = 0; step < 100 && (banners->currentNotification() || !banners->queuedNotifications().empty() ||
                                          banners->notificationWindow());
             ++step)
            UITestEnvironment::advance(0.5);
        KZReachability::setSharedMonitors(nullptr, nullptr);
    }

    // Items of the phone, stored together; the library dates their insertion as it stores them, so the last stored lists first.
    std::vector<KZMediaItemPtr> storePhoneItems(const std::vector<std::string>& titles, ValueDictionary extra = {}) {
        std::vector<ValueDictionary> items;
        int day = static_cast<int>(titles.size()) + 10;
        for (const auto& title : titles) {
            auto values = extra;
            values[KZMediaItemPropertyGlobalPersistentID] = "g." + title;
            items.push_back(library.item(title, library.phone, 0x100, day--, values));
        }
        return library.store(items);
    }
    // Shows the home container with the test tab and waits for its first query.
    std::shared_ptr<TestGridTab> showHome() {
        home = std::make_shared<KZHomeViewController>();
        window = UITestEnvironment::showWithRoot(home);
        auto tab = std::dynamic_pointer_cast<TestGridTab>(home->currentContentViewController());
        EXPECT_TRUE(tab);
        if (!tab) return nullptr;
        if (!TestGridTab::noSections) {
            EXPECT_TRUE(pumpUntil([&] { return tab->idle(); }));
        }
        layout();
        return tab;
    }
    void layout() const {
        if (window) window->layoutIfNeeded();
        UITestEnvironment::drainMainRunLoop();
        if (window) window->layoutIfNeeded();
    }
    // The centre of an item's cell on the screen; none when it has no visible cell.
    static std::optional<CGPoint> screenPointOfItem(const KZMediaItemsContentCollectionViewController& grid, const NSIndexPath& path) {
        auto view = grid.mediaItemCollectionView();
        auto cell = view ? view->cellForItemAtIndexPath(path) : nullptr;
        if (!cell) return std::nullopt;
        const CGRect frame = cell->convertRectToView(cell->bounds(), nullptr);
        // Near the top-left corner, away from the cell's own buttons.
        return CGPointMake(frame.origin.x + 5, frame.origin.y + 18);
    }
    static void tap(const CGPoint& point) { UIApplication::sharedApplication()->tapAtPoint(point); }
    // Holds a touch past the long press's minimum duration on the run loop's clock, then lifts it.
    static void longPress(const CGPoint& point) {
        auto application = UIApplication::sharedApplication();
        application->beginTouchAtPoint(point);
        UITestEnvironment::advance(0.6);
        application->endTouch();
        UITestEnvironment::drainMainRunLoop();
    }

    browsing_test::LibraryWorld library;
    bool online = true;
    FlowRecorder flows;
    std::shared_ptr<KZHomeViewController> home;
    UIWindowPtr window;
};

}  // namespace grid_test

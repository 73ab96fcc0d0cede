/*
 * Assembles a complete app around one test and takes it apart again. A test usually makes a
 * TabsWorld, stores items, calls showHome, waits with settle, and then reads titles or the calls
 * kept by FlowLog. The library, reachability monitors, browsing services and action flows are
 * process-wide, so two worlds must not exist at once. Taps and layout drain the main run loop, so
 * work they queue there gets its turn before the test looks.
 */
#pragma once

// The content tabs as their tests use them: the real library in a temporary home with scripted
// devices (this phone, the cloud, a desktop-server user, the web-video service), the main layouts of
// the idiom registered, the action flows recorded, and the home screen shown from its storyboard.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "app/Device/KZUser.h"
#include "app/UI/ViewController/ContentTabs/KZMainStoryboards.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/UI/ViewController/KZBrowsingServices.h"
#include "app/UI/ViewController/KZHomeViewController.h"
#include "app/UI/ViewController/KZMediaContentOverlayView.h"
#include "app/UI/ViewController/KZMediaItemsContentCollectionViewController.h"
#include "app/UI/ViewController/browsing_library_test_support.h"
#include "platform/uikit/ui_image.h"
#include "platform/uikit/ui_storyboard.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/ui_snapshot.h"

namespace tabs_test {

using browsing_test::pumpUntil;
using browsing_test::RefreshCountingDevice;

// The web-video service as a scripted device that counts its refreshes.
class WebVideoDevice : public KZTessolanWebVideoDevice {
public:
    WebVideoDevice() : KZTessolanWebVideoDevice("KZTessolanWebVideoDevice") {}
    // Only notes the request and does not call the base class, so no real refresh starts.
    void beginRefreshWithOptions(int) override { refreshes.push_back("all"); }
    // Adds the group's name, or "?" when it has none, so a full refresh and then one of group
    // "Cats" reads "all", "Cats". Do not name a test group "all", as the two would look alike. The
    // group must not be null.
    void beginRefreshGroup(const std::shared_ptr<KZMediaItemGroup>& group, int) override { refreshes.push_back(group->name().value_or("?")); }
    std::vector<std::string> refreshes;
};

// What the flows were handed.
struct FlowLog {
    // The recorders capture this log by address, so it must stay in place for as long as they are
    // installed.
    FlowLog() {
        auto& flows = KZBrowsingActionFlows::shared();
        flows.showPlayerViewControllerForMediaItem = [this](const KZMediaItemPtr& item, bool resume, const UIViewControllerPtr&) {
            // Logs "resume:Clip" or "play:Clip" for an item titled "Clip", and "?" in place of a
            // missing title.
            calls.push_back(std::string(resume ? "resume:" : "play:") + item->title().value_or("?"));
        };
        flows.performShareAction = [this](const KZMediaEntityActionSetPtr& set, const UIViewPtr&, const UIViewControllerPtr&,
                                          const ValueDictionary& tracking, std::function<void(bool)>) {
            // Names just the first entity, so sharing three items logs one line. The set must not
            // be empty.
            calls.push_back("share:" + browsing_test::entityName(set->entities().front()));
            trackingInfo = tracking;
        };
        flows.performCollectionAction = [this](const KZMediaEntityActionSetPtr& set, const CGRect&, const UIViewPtr&,
                                               const UIViewControllerPtr&, const std::optional<ValueDictionary>& options,
                                               const ValueDictionary&, KZBrowsingActionFlows::Completion completion) {
            calls.push_back("collection");
            collectionOptions = options;
            collectionSet = set;
            // Stored before the callback below runs, so onCollectionAction can already finish the
            // flow by calling pending. Without a callback the flow stays open until the test calls
            // it.
            pending = std::move(completion);
            if (onCollectionAction) onCollectionAction(options);
        };
    }
    // Removes the recorders, which would otherwise write into a destroyed log.
    ~FlowLog() { KZBrowsingActionFlows::reset(); }
    // A copy would record nothing itself, yet its destructor would remove the recorders of the
    // original.
    FlowLog(const FlowLog&) = delete;
    FlowLog& operator=(const FlowLog&) = delete;

    std::vector<std::string> calls;
    ValueDictionary trackingInfo;
    std::optional<ValueDictionary> collectionOptions;
    KZMediaEntityActionSetPtr collectionSet;
    // Empty until a collection action has run; a later action overwrites it.
    KZBrowsingActionFlows::Completion pending;
    // Plays the add-to-collection flow when set.
    std::function<void(const std::optional<ValueDictionary>&)> onCollectionAction;
};

class TabsWorld {
public:
    explicit TabsWorld(const std::string& name, UIUserInterfaceIdiom idiom = UIUserInterfaceIdiom::Phone) : environment(name, idiom) {
        // The environment member is built before this body runs, so the library is created inside
        // the test's own surroundings.
        library = KZMediaLibrary::init();
        browsing_test::LibraryInstaller::install(library);
        // Both monitors answer true every time, so results do not depend on the network of the
        // machine running the tests.
        KZReachability::setSharedMonitors(standInInternetReachability([] { return true; }),
                                          standInInternetReachability([] { return true; }));
        phone = devices.add(std::make_shared<RefreshCountingDevice>(KZLocalDeviceIdentifier, KZDeviceType_Local));
        cloud = devices.add(std::make_shared<RefreshCountingDevice>("world.cloud", KZDeviceType_Cloud));
        desktop = devices.add(std::make_shared<RefreshCountingDevice>("world.desktop", KZDeviceType_PC));
        web = devices.add(std::make_shared<WebVideoDevice>());
        KZRegisterMainStoryboards();
    }
    ~TabsWorld() {
        // Null when the test never called showHome.
        if (window) window->setHidden(true);
        home.reset();
        window.reset();
        KZBrowsingServices::reset();
        // Runs work still queued on the main loop while the library is installed, so the next two
        // steps must stay after it.
        UITestEnvironment::drainMainRunLoop();
        browsing_test::LibraryInstaller::install(nullptr);
        KZReachability::setSharedMonitors(nullptr, nullptr);
    }
    TabsWorld(const TabsWorld&) = delete;
    TabsWorld& operator=(const TabsWorld&) = delete;

    // The home screen of the idiom's main layout, shown; Recent is its first tab.
    std::shared_ptr<KZHomeViewController> showHome() {
        // Follows the current device and not a parameter, so the idiom is chosen once, when the
        // world is created.
        const bool pad = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
        auto storyboard = UIStoryboard::storyboardWithName(pad ? KZMainStoryboardNameTablet : KZMainStoryboardNamePhone);
        EXPECT_TRUE(storyboard);
        home = std::dynamic_pointer_cast<KZHomeViewController>(storyboard->instantiateInitialViewController());
        EXPECT_TRUE(home);
        window = UITestEnvironment::showWithRoot(home);
        layout();
        return home;
    }
    // Null both when no home screen is shown and when the current tab is of another type, so check
    // the result before using it.
    template <class Tab>
    std::shared_ptr<Tab> currentTab() const {
        return std::dynamic_pointer_cast<Tab>(home ? home->currentContentViewController() : nullptr);
    }
    void layout() const {
        // Two layout passes with a drain between them: the first may queue work on the main loop,
        // and the second places whatever that work changed.
        if (window) window->layoutIfNeeded();
        UITestEnvironment::drainMainRunLoop();
        if (window) window->layoutIfNeeded();
    }
    // Waits until the grid's section has answered its query.
    static bool settle(const KZMediaItemsContentCollectionViewController& grid) {
        // A section that has items but is still querying does not count, so titles of the earlier
        // query are not taken for the new answer. Check the returned bool, as the wait can fail.
        return pumpUntil([&] {
            auto section = grid.currentSection();
            return section && section->mediaItems() && !section->queryInProgress();
        });
    }
    static std::vector<std::string> titles(const KZMediaItemsContentCollectionViewController& grid) {
        // Gives an empty list when there is no section, which looks the same as a query without
        // results; call settle first to tell them apart.
        auto section = grid.currentSection();
        return section ? browsing_test::names(section->mediaItems()) : std::vector<std::string>{};
    }

    // Items stored together and saved; the stored items in order.
    std::vector<KZMediaItemPtr> store(const std::vector<ValueDictionary>& items) { return browsing_test::storeItems(library, items); }
    // An item of the device; its last modification date some days after 1970 orders the Recent tab.
    static ValueDictionary item(const std::string& title, const KZDevicePtr& device, std::int64_t mediaType, int day,
                                ValueDictionary extra = {}) {
        // Both ids come from the title: "Clip" gets "pid.Clip" and "g.Clip". Give each item in a
        // test its own title, even across devices, or the ids coincide. The assignments here
        // overwrite equal keys in extra.
        extra[KZMediaItemPropertyTitle] = title;
        extra[KZMediaItemPropertyPersistentID] = "pid." + title;
        extra[KZMediaItemPropertyGlobalPersistentID] = "g." + title;
        extra[KZMediaItemPropertyDeviceID] = device->identifier();
        extra[KZMediaItemPropertyMediaType] = Value(static_cast<long long>(mediaType));
        // Day 2 is 172800 seconds, which is 3 January 1970 UTC.
        extra[KZMediaItemPropertyLibraryInsertionDate] = Value(NSDate::dateWithTimeIntervalSince1970(day * 86400.0));
        // The one date a caller can set through extra, for an item whose insertion and
        // modification days should differ.
        if (!extra.count(KZMediaItemPropertyLastModificationDate))
            extra[KZMediaItemPropertyLastModificationDate] = Value(NSDate::dateWithTimeIntervalSince1970(day * 86400.0));
        return extra;
    }
    // The cloud account: an active user, or nobody.
    void signInToCloud(bool signedIn) {
        // Stays null when signing out, and the null user is then what the cloud device receives.
        std::shared_ptr<KZUser> user;
        if (signedIn) {
            // Status and name are filled in before the device gets the user, so code reacting to
            // the change sees a complete account.
            user = std::make_shared<KZUser>("world-user-guid");
            user->setStatus(KZUserStatusActive);
            user->setUsername("world.user");
        }
        cloud->setCurrentUser(user);
    }
    static void tap(const UIViewPtr& view) {
        // Converting to a null view gives window coordinates, so the view must be in the shown
        // window. A frame at (20, 100) sized 80 by 40 is tapped at (60, 120). The tap goes to a
        // point and not to the view, so a view lying on top can receive it.
        const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
        UIApplication::sharedApplication()->tapAtPoint(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
        UITestEnvironment::drainMainRunLoop();
    }

    // Must stay the first member: it is then built before the library and devices and destroyed
    // after them.
    UITestEnvironment environment;
    std::shared_ptr<KZMediaLibrary> library;
    media_test::DeviceRegistration devices;
    std::shared_ptr<RefreshCountingDevice> phone, cloud, desktop;
    std::shared_ptr<WebVideoDevice> web;
    // Built before the constructor body, so the recorders are in place before a screen can start a
    // flow, and removed only after the destructor has released home and window.
    FlowLog flows;
    std::shared_ptr<KZHomeViewController> home;
    UIWindowPtr window;
};

// A view of the type in the tree under the view, the first in depth-first order; null when none.
template <class View>
std::shared_ptr<View> findView(const UIViewPtr& root, const std::function<bool(const View&)>& accept = nullptr) {
    // Ends the search at a null root, so a tab's view can be passed in without a check.
    if (!root) return nullptr;
    // The root itself can match, and a parent is found before its children. Without a filter the
    // first view of the type wins.
    if (auto view = std::dynamic_pointer_cast<View>(root); view && (!accept || accept(*view))) return view;
    for (const auto& child : root->subviews())
        if (auto found = findView<View>(child, accept)) return found;
    return nullptr;
}

// Checks that the overlay options show the named picture of the bundle, pixel for pixel.
inline void expectOverlayPicture(const ValueDictionary& options, const char* name) {
    auto found = options.find(kKZMediaContentOverlayKey_IndicatorImage);
    // A missing picture becomes null and fails the expectation below instead of being
    // dereferenced.
    auto shown = found == options.end() ? nullptr : found->second.asObjectOf<UIImage>();
    auto expected = UIImage::imageNamed(name);
    EXPECT_TRUE(expected) << name << " is in the bundle";
    EXPECT_TRUE(shown) << "the overlay shows a picture";
    // Expectations do not stop the test, hence the check for null. Pixels are compared because
    // equal pictures may be separate objects.
    if (expected && shown) EXPECT_EQ(shown->rgbaPixels(), expected->rgbaPixels()) << "the overlay shows " << name;
}

}  // namespace tabs_test

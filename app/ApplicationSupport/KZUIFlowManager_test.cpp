#include "app/ApplicationSupport/KZUIFlowManager.h"

#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/FacebookManager/KZFacebookManager.h"
#include "app/UI/ViewController/KZSplashScreenViewController.h"
#include "platform/services/install_attribution_tracker.h"
#include "platform/uikit/ui_storyboard.h"
#include "app/UI/Player/KZPlayerScreens.h"
#include "tests/support/link_player_in_window.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/ui_test_environment.h"

namespace {

// A screen of a registered layout, named by the layout and its identifier.
class NamedScreen : public UIViewController {
public:
    explicit NamedScreen(std::string name) : name(std::move(name)) {}
    const std::string name;
};

// Records the URLs handed to the social network and handles those of its own scheme.
class RecordingFacebookManager : public KZFacebookManager {
public:
    bool handleOpenURL(const NSURL& url) override {
        urls.push_back(url.absoluteString());
        return url.scheme() == "fb123";
    }
    std::vector<std::string> urls;
};

class FlowManagerTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {KZFirstRunStoryboardNamePhone, KZFirstRunStoryboardNameTablet, KZMainStoryboardNamePhone,
                                 KZMainStoryboardNameTablet}) {
            const std::string layout = name;
            UIStoryboard::registerStoryboard(
                layout, "start",
                {{"start", [layout] { return std::make_shared<NamedScreen>(layout + "/start"); }},
                 {KZPendingAccountViewControllerIdentifier, [layout] { return std::make_shared<NamedScreen>(layout + "/pending"); }}});
        }
        KZInstallPlayerScreens();
        KZApplicationSettings::sharedInstance()->setFirstRunSequencePassed(false);
        window_->setBackgroundColor(UIColor::blackColor());
    }
    void TearDown() override {
        KZFacebookManager::setSharedManager(nullptr);
        KZUIFlowManager::installPlayerScreens({});
        if (cloud_) unregisterTestDevice(KZDeviceManager::deviceManager(), cloud_->identifier());
    }
    std::string lastAttributionReport() const {
        auto actions = InstallAttributionTracker::sharedTracker()->measuredActions();
        return actions.empty() ? "" : actions.back();
    }
    // The screen the splash filling the main window presents, once it has appeared.
    std::shared_ptr<NamedScreen> presentedBySplash() {
        auto splash = std::dynamic_pointer_cast<KZSplashScreenViewController>(window_->rootViewController());
        if (!splash) return nullptr;
        window_->makeKeyAndVisible();
        UITestEnvironment::drainMainRunLoop();
        UITestEnvironment::advance(1);
        return std::dynamic_pointer_cast<NamedScreen>(splash->presentedViewController());
    }
    std::shared_ptr<NamedScreen> root() const { return std::dynamic_pointer_cast<NamedScreen>(window_->rootViewController()); }

    UITestEnvironment environment_{"flow-manager"};
    int syncRequests_ = 0;
    std::shared_ptr<KZUIFlowManager> flow_ =
        KZUIFlowManager::managerWithEnvironment({.requestCameraRollLibrarySync = [this] { ++syncRequests_; }});
    UIWindowPtr window_ = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<KZCloudDevice> cloud_;
};

TEST_F(FlowManagerTest, TheFirstRunShowsItsInitialScreenInASplashAndALaunchLinkInAPlayerWindowAbove) {
    EXPECT_FALSE(flow_->isAlternateFlowActive()) << "before the hand-over";
    EXPECT_FALSE(flow_->topWindow());
    const NSURL link = NSURL::URLWithString("kzcloud://share/abc");
    flow_->loadInitialStoryboardInWindow(window_, link);
    EXPECT_EQ(flow_->state(), KZUIFlowManager::StateFirstRun);
    EXPECT_EQ(lastAttributionReport(), "install");
    EXPECT_EQ(flow_->mainWindow(), window_);
    ASSERT_TRUE(flow_->isAlternateFlowActive());
    auto playerWindow = flow_->topWindow();
    EXPECT_TRUE(playerWindow->isKeyWindow());
    EXPECT_EQ(*playerWindow->backgroundColor(), *UIColor::clearColor());
    ASSERT_TRUE(linkPlayerInWindow(playerWindow));
    EXPECT_EQ(linkPlayerInWindow(playerWindow)->shareURL(), link);
    EXPECT_TRUE(KZMediaPlayerViewController::isPlayerViewControllerPresentedInWindow(playerWindow));
    EXPECT_EQ(syncRequests_, 0);

    auto first = presentedBySplash();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "FirstRunIntro_iPhone/start");

    // Closing the player takes its window away and gives the key back to the main window.
    closeLinkPlayerInWindow(playerWindow);
    EXPECT_TRUE(flow_->isAlternateFlowActive()) << "removed on a later turn of the main queue";
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(flow_->isAlternateFlowActive());
    EXPECT_TRUE(playerWindow->isHidden());
    EXPECT_TRUE(window_->isKeyWindow());
}

TEST_F(FlowManagerTest, APendingCloudAccountOpensThePendingAccountScreenOnTheTablet) {
    environment_.setIdiom(UIUserInterfaceIdiom::Pad);
    cloud_ = std::make_shared<KZCloudDevice>("cloud-flow");
    auto user = std::make_shared<KZUser>("guid");
    user->setStatus(KZUser::StatusPending);
    cloud_->setCurrentUser(user);
    registerTestDevice(KZDeviceManager::deviceManager(), cloud_);
    flow_->loadInitialStoryboardInWindow(window_, NSURL());
    EXPECT_FALSE(flow_->isAlternateFlowActive());
    auto first = presentedBySplash();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "FirstRunIntro_iPad/pending");
}

TEST_F(FlowManagerTest, AfterTheFirstRunTheMainLayoutLoadsOnceAndSyncsTheCameraRollOnce) {
    KZApplicationSettings::sharedInstance()->setFirstRunSequencePassed(true);
    flow_->loadInitialStoryboardInWindow(window_, NSURL());
    EXPECT_EQ(lastAttributionReport(), "update");
    EXPECT_EQ(flow_->state(), KZUIFlowManager::StateMain);
    ASSERT_TRUE(root());
    EXPECT_EQ(root()->name, "MainStoryboard_iPhone/start");
    EXPECT_EQ(syncRequests_, 1);
    auto main = root();
    flow_->loadMainStoryboardAndUpdateWindowRootViewController();
    EXPECT_EQ(root(), main);
    EXPECT_EQ(syncRequests_, 1);
}

TEST_F(FlowManagerTest, LeavingTheFirstRunTwiceFadesTheViewAndLoadsTheMainLayoutOnce) {
    flow_->loadInitialStoryboardInWindow(window_, NSURL());
    window_->makeKeyAndVisible();
    auto tour = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    window_->addSubview(tour);
    flow_->loadMainStoryboardFromView(tour);
    flow_->loadMainStoryboardFromView(tour);
    EXPECT_EQ(tour->alpha(), 0);
    EXPECT_EQ(flow_->state(), KZUIFlowManager::StateFirstRun) << "loaded when the fade has ended";
    UITestEnvironment::advance(0.6);
    EXPECT_EQ(flow_->state(), KZUIFlowManager::StateMain);
    ASSERT_TRUE(root());
    EXPECT_EQ(root()->name, "MainStoryboard_iPhone/start");
    EXPECT_EQ(syncRequests_, 1);
}

TEST_F(FlowManagerTest, ALinkWhileAPlayerWindowShowsReplacesItAndOtherURLsGoToTheSocialNetworkManager) {
    // The links wait: neither the cloud nor the web-video service can be reached.
    if (auto web = KZDeviceManager::deviceManager()->tessolanWebVideoDevice()) web->setState(KZDeviceState_Unreachable);
    KZApplicationSettings::sharedInstance()->setFirstRunSequencePassed(true);
    flow_->loadInitialStoryboardInWindow(window_, NSURL());
    window_->makeKeyAndVisible();
    ASSERT_TRUE(flow_->handleOpenURL(NSURL::URLWithString("kzcloud://share/one")));
    auto firstWindow = flow_->topWindow();
    auto firstPlayer = linkPlayerInWindow(firstWindow);
    ASSERT_TRUE(firstPlayer);
    ASSERT_TRUE(flow_->handleOpenURL(NSURL::URLWithString("kzweb://video/two")));
    UITestEnvironment::drainMainRunLoop();
    EXPECT_FALSE(firstPlayer->parentViewController()) << "the first link's player was closed";
    EXPECT_TRUE(firstWindow->isHidden());
    auto top = flow_->topWindow();
    EXPECT_NE(top, firstWindow);
    EXPECT_EQ(linkPlayerInWindow(top)->shareURL().absoluteString(), "kzweb://video/two");
    EXPECT_EQ(UIApplication::sharedApplication()->windows(), (std::vector<UIWindowPtr>{window_, top}));

    auto facebook = std::make_shared<RecordingFacebookManager>();
    KZFacebookManager::setSharedManager(facebook);
    for (const char* other : {"KZCLOUD://share/three", "fb123://authorize", "share/four"}) {
        EXPECT_EQ(flow_->handleOpenURL(NSURL::URLWithString(other)), std::string(other) == "fb123://authorize") << other;
    }
    EXPECT_EQ(facebook->urls, (std::vector<std::string>{"KZCLOUD://share/three", "fb123://authorize", "share/four"}));
    EXPECT_EQ(flow_->topWindow(), top);
    EXPECT_EQ(linkPlayerInWindow(top)->shareURL().absoluteString(), "kzweb://video/two") << "no other link was shown";

    flow_->setPendingURLToPlay(NSURL::URLWithString("kzweb://video/five"));
    flow_->showPlayerIfPendingURLExists();
    EXPECT_FALSE(flow_->pendingURLToPlay());
    EXPECT_EQ(linkPlayerInWindow(flow_->topWindow())->shareURL().absoluteString(), "kzweb://video/five");
    flow_->removePlayerWindow(window_);
    EXPECT_EQ(flow_->mainWindow(), window_) << "the main window stays";
}

TEST_F(FlowManagerTest, WithoutPlayerScreensALinkOpensNoWindow) {
    KZUIFlowManager::installPlayerScreens({});
    KZApplicationSettings::sharedInstance()->setFirstRunSequencePassed(true);
    flow_->loadInitialStoryboardInWindow(window_, NSURL::URLWithString("kzcloud://share/abc"));
    EXPECT_FALSE(flow_->isAlternateFlowActive());
    EXPECT_EQ(flow_->topWindow(), window_);
}

}  // namespace

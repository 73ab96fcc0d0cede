// The shared-link resolver between an app link and the player: waiting for its device, the cloud and
// web roads, the links it refuses, cancelling, a link the app is opened with and its overlay drawn.

#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/UI/Player/KZMediaPlayerSharedURLResolverViewController.h"
#include "app/UI/Player/KZPlayerScreens.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"
#include "tests/support/shared_link_stand_ins.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"

using Resolver = KZMediaPlayerSharedURLResolverViewController;

class SharedLinkResolverTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        // Installed before any link is shown, because the resolver looks up its hooks when it
        // resolves and presents.
        Resolver::installEnvironment(screens.resolverEnvironment());
        host = std::make_shared<UIViewController>();
        window = UITestEnvironment::showWithRoot(host);
        host->view()->setFrame(UIScreen::mainScreen()->bounds());
    }
    void TearDown() override {
        // Visible alerts are shared by the whole process, so one left open would be counted by the
        // next test.
        for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        // An empty environment keeps hooks made by this fixture's screens from outlasting it.
        Resolver::installEnvironment({});
    }

    std::shared_ptr<Resolver> show(const std::string& link) {
        // The completion captures the fixture and counts its runs, so 0 means the link is still
        // open and 2 would mean it ended twice.
        return Resolver::showPlayerForShareURL(NSURL::URLWithString(link), host, true, [this] { ++dismissed; });
    }
    static bool isShown(const std::shared_ptr<Resolver>& resolver) {
        // Both links are checked because the removal undoes them in separate steps: leaving the
        // parent controller and taking the view out of its superview.
        return resolver->parentViewController() != nullptr && resolver->view()->superview() != nullptr;
    }
    static KZMediaItemPtr item(const std::string& title) {
        return std::make_shared<KZMediaItem>(ValueDictionary{{KZMediaItemPropertyTitle, Value(title)}});
    }

    // Members are built in this order and destroyed in reverse, so the UI environment is there
    // before the devices and screens and goes after them.
    UITestEnvironment environment{"shared-link"};
    media_test::DeviceRegistration devices;
    SharedLinkScreensStandIn screens;
    UIViewControllerPtr host;
    UIWindowPtr window;
    int dismissed = 0;
};

TEST_F(SharedLinkResolverTest, ACloudLinkWaitsForAReachableCloudAndIsResolvedOnce) {
    // Registered as disconnected, so the attempt made while the link is being shown finds no ready
    // device and the resolver has to wait.
    auto cloud = devices.add(std::make_shared<media_test::StandInCloudDevice>("share.cloud"), KZDeviceState_Disconnected);
    auto resolver = show("kzcloud://share/t0k3n");
    ASSERT_TRUE(isShown(resolver));
    EXPECT_EQ(resolver->view()->frame(), host->view()->bounds());
    auto& overlay = *resolver->userInterface();
    // The overlay is the resolver's view itself, not a subview of it.
    EXPECT_EQ(resolver->view().get(), &overlay);
    EXPECT_TRUE(overlay.isProgressVisible());
    EXPECT_TRUE(overlay.isSourceVisible());
    EXPECT_EQ(overlay.sourceText(), NSLocalizedString("MP_PREPING_PLAYBACK"));
    EXPECT_FALSE(overlay.isPlayPauseEnabled());
    EXPECT_FALSE(overlay.isSeekEnabled());
    EXPECT_FALSE(overlay.volumeButton()->isEnabled());
    // 18 is flexible width (2) plus flexible height (16), so the overlay follows its parent when
    // that is resized.
    EXPECT_EQ(overlay.autoresizingMask(), 18u);

    // Disconnected and unreachable clouds are not asked.
    EXPECT_TRUE(screens.cloudRequests.empty());
    cloud->setState(KZDeviceState_Unreachable);
    EXPECT_TRUE(screens.cloudRequests.empty());
    EXPECT_FALSE(resolver->playerPresentingTriggered());
    // The state change reaches the resolver through its notification before setState returns, so
    // the request can be checked straight away.
    cloud->setState(KZDeviceState_Reachable);
    ASSERT_EQ(screens.cloudRequests.size(), 1u);
    EXPECT_EQ(screens.cloudRequests[0].url.absoluteString(), "kzcloud://share/t0k3n");
    EXPECT_EQ(screens.cloudRequests[0].device, cloud);
    // Two more state changes and a second appearance are the events that could start another
    // attempt; the count has to stay at one.
    cloud->setState(KZDeviceState_Connected);
    cloud->setState(KZDeviceState_Reachable);
    resolver->viewDidAppear(false);
    EXPECT_EQ(screens.cloudRequests.size(), 1u) << "resolved once";

    // The item goes to the player; the resolver goes once the player shows, the completion with the player.
    auto shared = item("Shared clip");
    // Answering in place of the cloud runs the whole presentation inside this call, including the
    // resolver's removal.
    screens.cloudRequests[0].completion(shared, nullptr);
    ASSERT_EQ(screens.presentations.size(), 1u);
    EXPECT_EQ(screens.presentations[0].item, shared);
    EXPECT_FALSE(screens.presentations[0].resumePlayback);
    EXPECT_FALSE(screens.presentations[0].animated);
    auto player = SharedLinkScreensStandIn::itemPlayerOf(host);
    ASSERT_TRUE(player);
    EXPECT_FALSE(isShown(resolver)) << "removed without animation";
    EXPECT_TRUE(resolver->playerWillCallDismissedCompletion());
    EXPECT_EQ(dismissed, 0) << "not before the player is dismissed";
    // The player screens own the completion by now, so the count moves from 0 to 1 here and not
    // when the resolver went.
    player->close();
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

TEST_F(SharedLinkResolverTest, AWebLinkBecomesAWebVideoOfTheWebDeviceOnceThatIsReady) {
    auto web = devices.add(std::make_shared<media_test::StandInWebVideoDevice>("share.web"), KZDeviceState_Disconnected);
    struct Case {
        const char* link;
        const char* played;
    };
    // The first link holds "kzweb" as scheme, path component and query value, and all three
    // change. The second shows that a numeric host and a port come through untouched.
    const Case cases[] = {
        {"kzweb://videos.example/kzweb/clip.mp4?from=kzweb", "http://videos.example/http/clip.mp4?from=http"},
        {"kzweb://127.0.0.1:8080/a", "http://127.0.0.1:8080/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // The fixture lives through both cases, so what the previous one recorded is cleared
        // first.
        screens.presentations.clear();
        dismissed = 0;
        auto resolver = show(c.link);
        EXPECT_TRUE(screens.presentations.empty()) << "the web device is not ready";
        web->setState(KZDeviceState_Connected);
        ASSERT_EQ(screens.presentations.size(), 1u);
        const auto& shown = screens.presentations[0].item;
        EXPECT_EQ(shown->valueForProperty(KZMediaItemPropertyAssetURL).asURL()->absoluteString(), c.played);
        // The literal pins the number behind KZMediaTypeVideoWeb, so a renumbered enumeration
        // fails here.
        EXPECT_EQ(shown->valueForProperty(KZMediaItemPropertyMediaType).integerValue(), 0x2000);
        EXPECT_EQ(shown->valueForProperty(KZMediaItemPropertyDeviceID).stringValue(), web->identifier());
        EXPECT_TRUE(screens.cloudRequests.empty());
        EXPECT_FALSE(isShown(resolver));
        auto player = SharedLinkScreensStandIn::itemPlayerOf(host);
        ASSERT_TRUE(player);
        player->close();
        EXPECT_EQ(dismissed, 1);
        // Disconnects the device again so that the next link also starts by waiting. The finished
        // resolver no longer observes and does not react.
        web->setState(KZDeviceState_Disconnected);
    }
}

TEST_F(SharedLinkResolverTest, UnusableLinksFadeOutWithTheUnavailableAlertAndEndOnce) {
    // No state is given for the devices here, and they count as ready: the last link below is
    // asked for as soon as it is shown. The other links are therefore refused for their form and
    // not for want of a device.
    auto cloud = devices.add(std::make_shared<media_test::StandInCloudDevice>("share.cloud"));
    devices.add(std::make_shared<media_test::StandInWebVideoDevice>("share.web"));
    struct Case {
        const char* why;
        const char* link;
        bool cloudAsked;
    };
    // The percent escapes show that the name is checked in decoded form: %20 is a space, %0A a
    // line feed and %C2%A0 two bytes above 0x7f. The last link is well formed, reaches the cloud
    // and fails on its answer.
    const Case cases[] = {
        {"another scheme", "http://videos.example/clip.mp4", false},
        {"a scheme differing in case", "KZCloud://share/t0k3n", false},
        {"an empty share name", "kzcloud://share/", false},
        {"no share name", "kzcloud://share", false},
        {"white space in the name", "kzcloud://share/t0%20k3n", false},
        {"a control character in the name", "kzcloud://share/t0%0Ak3n", false},
        {"a byte outside ASCII in the name", "kzcloud://share/t0%C2%A0k3n", false},
        {"a web link without a host", "kzweb:///clip.mp4", false},
        {"a web link that is not hierarchical", "kzweb:clip.mp4", false},
        {"a share the cloud does not know", "kzcloud://share/gone", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        screens.cloudRequests.clear();
        dismissed = 0;
        auto resolver = show(c.link);
        ASSERT_EQ(screens.cloudRequests.size(), c.cloudAsked ? 1u : 0u);
        // A null item stands for a share that was not found; it must lead to the same alert and
        // fade as a malformed link.
        if (c.cloudAsked) screens.cloudRequests[0].completion(nullptr, NSError::errorWithDomain("test", 404));
        EXPECT_TRUE(screens.presentations.empty());
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), NSLocalizedString("MP_NOT_AVAILABLE_TITLE"));
        EXPECT_EQ(alerts[0]->message(), NSLocalizedString("MP_UNAVAILABLE_VIDEO_ERROR"));
        ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
        EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), NSLocalizedString("SH_OK"));
        EXPECT_FALSE(alerts[0]->delegate());
        auto fade = resolver->view()->layer()->animationForKey("opacity");
        ASSERT_TRUE(fade) << "fading out";
        EXPECT_DOUBLE_EQ(fade->duration(), 1.0);
        EXPECT_TRUE(isShown(resolver));
        // While the fade runs the resolver is still in place and the link has not ended, although
        // the alert is already up.
        EXPECT_EQ(dismissed, 0);
        // 1.1 seconds takes the clock past the fade of 1.0, so its completion has removed the
        // resolver.
        UITestEnvironment::advance(1.1);
        EXPECT_FALSE(isShown(resolver));
        EXPECT_EQ(dismissed, 1);
        // Nothing more: no second end, no resolution on later device changes.
        cloud->setState(KZDeviceState_Reachable);
        cloud->setState(KZDeviceState_Connected);
        // Cancelling after the removal tries for a second end; the resolver's removed flag stops
        // it.
        resolver->removeFromParentViewControllerHierarchy();
        EXPECT_EQ(dismissed, 1);
        EXPECT_EQ(screens.cloudRequests.size(), c.cloudAsked ? 1u : 0u);
        // Closed so that the next case again finds exactly one alert.
        alerts[0]->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(SharedLinkResolverTest, ACancelBeforeTheCloudAnswersEndsOnceAndDropsTheAnswer) {
    devices.add(std::make_shared<media_test::StandInCloudDevice>("share.cloud"));
    struct Case {
        const char* who;
        bool faded;
        std::function<void(Resolver&)> cancel;
    };
    // The two ways to cancel differ in timing: Done fades, so the end comes a second later, while
    // the player screens remove the resolver, and so end the link, within the call.
    const Case cases[] = {
        {"the overlay's Done", true,
         [](Resolver& r) { r.userInterface()->topBarView()->doneButton()->sendActionsForControlEvents(UIControlEventTouchUpInside); }},
        {"the player screens", false, [](Resolver& r) { r.removeFromParentViewControllerHierarchy(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        screens.cloudRequests.clear();
        dismissed = 0;
        auto resolver = show("kzcloud://share/t0k3n");
        ASSERT_EQ(screens.cloudRequests.size(), 1u);
        c.cancel(*resolver);
        EXPECT_TRUE(resolver->playerPresentingCancelled());
        EXPECT_EQ(isShown(resolver), c.faded) << "a fade first, or removed at once";
        EXPECT_EQ(dismissed, c.faded ? 0 : 1);
        UITestEnvironment::advance(1.1);
        EXPECT_FALSE(isShown(resolver));
        EXPECT_EQ(dismissed, 1);
        // The test still holds the resolver, so its weak pointer can be locked; it is the
        // cancelled flag that drops this late answer.
        screens.cloudRequests[0].completion(item("Too late"), nullptr);
        EXPECT_TRUE(screens.presentations.empty());
        EXPECT_FALSE(SharedLinkScreensStandIn::itemPlayerOf(host));
        EXPECT_EQ(dismissed, 1);
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    }
}

TEST_F(SharedLinkResolverTest, ACancelWhileThePlayerPreparesStopsThePresentationAndEndsOnce) {
    devices.add(std::make_shared<media_test::StandInCloudDevice>("share.cloud"));
    auto resolver = show("kzcloud://share/t0k3n");
    ASSERT_EQ(screens.cloudRequests.size(), 1u);
    // Cancels between the request to present and the check just before presenting, when the
    // completion has already passed to the player screens.
    screens.duringPreparation = [&] { resolver->videoUIDone(); };
    screens.cloudRequests[0].completion(item("Shared clip"), nullptr);
    // The request was made and recorded, but the check returned false, so nothing was presented.
    ASSERT_EQ(screens.presentations.size(), 1u);
    EXPECT_FALSE(screens.presentations[0].presented);
    EXPECT_FALSE(SharedLinkScreensStandIn::itemPlayerOf(host));
    UITestEnvironment::advance(1.1);
    EXPECT_FALSE(isShown(resolver));
    // Two roads lead to an end here, the refused presentation and the finished fade. The resolver
    // leaves the completion to the first, so the count is 1 and not 2.
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

TEST_F(SharedLinkResolverTest, AWebLinkTheAppIsOpenedWithReachesThePlayerThroughThePlayerScreensAndTheResolver) {
    devices.add(std::make_shared<media_test::StandInWebVideoDevice>("share.web"));
    KZInstallPlayerScreens();
    // The item's presentation stays the stand-in's.
    Resolver::installEnvironment(screens.resolverEnvironment());

    // The link as the app is opened with it: a player window whose root the resolver lies over.
    auto flow = KZUIFlowManager::managerWithEnvironment({});
    // The web device is ready, so the link goes through the resolver to a presented player before
    // handleOpenURL returns.
    ASSERT_TRUE(flow->handleOpenURL(NSURL::URLWithString("kzweb://videos.example/kzweb/clip.mp4")));
    auto playerWindow = flow->topWindow();
    ASSERT_TRUE(playerWindow);
    auto root = playerWindow->rootViewController();
    auto player = SharedLinkScreensStandIn::itemPlayerOf(root);
    ASSERT_TRUE(player) << "presented through the resolver";
    EXPECT_EQ(player->item->valueForProperty(KZMediaItemPropertyAssetURL).asURL()->absoluteString(),
              "http://videos.example/http/clip.mp4");
    EXPECT_EQ(player->item->valueForProperty(KZMediaItemPropertyMediaType).integerValue(), 0x2000);
    EXPECT_TRUE(root->childViewControllers().empty()) << "the resolver has gone";

    // Closing the player ends the episode: the flow manager takes its window away.
    player->close();
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(playerWindow->isHidden());
    EXPECT_NE(flow->topWindow(), playerWindow);
    // TearDown clears the resolver's environment but not the flow manager's player screens, so
    // they are reset here.
    KZUIFlowManager::installPlayerScreens({});
}

TEST_F(SharedLinkResolverTest, TheWaitingOverlayIsDrawnOnBothIdioms) {
    // An unreachable cloud keeps the resolver waiting, so the overlay stays up long enough to be
    // drawn.
    devices.add(std::make_shared<media_test::StandInCloudDevice>("share.cloud"), KZDeviceState_Unreachable);
    for (auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad}) {
        const bool pad = idiom == UIUserInterfaceIdiom::Pad;
        SCOPED_TRACE(pad ? "pad" : "phone");
        environment.setIdiom(idiom);
        // The host and window are built anew after the idiom changes, so that they take the screen
        // bounds of that idiom.
        host = std::make_shared<UIViewController>();
        window = UITestEnvironment::showWithRoot(host);
        host->view()->setFrame(UIScreen::mainScreen()->bounds());
        auto resolver = show("kzcloud://share/t0k3n");
        window->layoutIfNeeded();
        auto& overlay = *resolver->userInterface();
        EXPECT_EQ(overlay.frame(), UIScreen::mainScreen()->bounds());
        EXPECT_FALSE(overlay.progressView()->isHidden());
        EXPECT_FALSE(overlay.sourceView()->isHidden());
        EXPECT_EQ(overlay.sourceView()->superview(), resolver->view());
        EXPECT_FALSE(overlay.topBarView()->doneButton()->isHidden());
        UISnapshotScreen(pad ? 1 : 2, std::string("SharedLinkResolver.Waiting.") + (pad ? "pad" : "phone"));
        resolver->removeFromParentViewControllerHierarchy();
        // The counter is not reset between the rounds: the phone comes first and leaves 1, the pad
        // then makes it 2.
        EXPECT_EQ(dismissed, pad ? 2 : 1);
    }
}

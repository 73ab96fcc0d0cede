/*
 * Checks how player screens are chosen, presented, refused and closed, and what the base class
 * publishes and looks up for an item. The presentation tests install their own services for the
 * receiver count and the web player, then open a player on the fixture's root screen. Since
 * opening crosses from a global queue to the main queue, they pump until the effect shows before
 * asserting. The installed services are shared state, so tests that depend on the web player's
 * answers set them before opening anything. The last two tests use a separate world of devices and
 * mark the main thread themselves.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/UI/Player/KZMediaPlayerSharedURLResolverViewController.h"
#include "app/UI/Player/KZPlayerScreens.h"
#include "app/UI/Player/KZVideoPlayerScreenTest.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/mp_now_playing_info_center.h"
#include "tests/support/action_test_world.h"

namespace {

// The web player as the choice sees it.
class StandInWebPlayer : public KZMediaPlayerViewController {
public:
    // The base constructor gets its playlist from playlistWithMediaItem, so a null item throws
    // here.
    explicit StandInWebPlayer(const KZMediaItemPtr& item) : KZMediaPlayerViewController(playlistWithMediaItem(item)) {}
};

class PlayerPresentationTest : public PlayerScreenTest {
protected:
    // Shared between the test and the service lambdas. The fields are atomic because the web check
    // writes from a global queue while the test's thread reads.
    struct Seen {
        std::atomic<bool> checkedOffMain{false};
        std::atomic<bool> madeOnMain{false};
    };
    // The lambdas hold their own reference to the record, so it stays alive for as long as the
    // services are installed, even after the loop pass that made it has ended.
    void installServices(int receivers, bool webCanPlay, std::shared_ptr<Seen> seen) {
        KZPlayerScreenServices services;
        services.castReceiverCount = [receivers] { return receivers; };
        services.webPlayerCanPlayMediaItem = [webCanPlay, seen](const KZMediaItemPtr&) {
            // Stays false when the check is not called at all, so it also tells whether the
            // question was asked off the main thread.
            seen->checkedOffMain = !DispatchQueue::isMainThread();
            return webCanPlay;
        };
        services.makeWebPlayerViewController = [seen](const KZMediaItemPtr& item) {
            seen->madeOnMain = DispatchQueue::isMainThread();
            return std::make_shared<StandInWebPlayer>(item);
        };
        KZPlayerScreenServices::setShared(services);
    }
};

TEST_F(PlayerPresentationTest, TheChoiceOfTheScreen) {
    // The idiom, receivers and webCanPlay are the inputs; webPlayer and direct are the expected
    // outcome.
    struct Case {
        const char* name;
        UIUserInterfaceIdiom idiom;
        int receivers;
        bool webCanPlay;
        bool webPlayer;
        bool direct;
    };
    // The web player's yes in the first two rows must have no effect: the tablet idiom overrules
    // it in one and the receiver in the other. Only the third row has a phone, 0 receivers and a
    // yes together.
    const Case cases[] = {
        {"a tablet plays a web video in the video screen", UIUserInterfaceIdiom::Pad, 0, true, false, false},
        {"a phone with a receiver plays the direct URL", UIUserInterfaceIdiom::Phone, 1, true, false, true},
        {"a phone without receivers uses the web player", UIUserInterfaceIdiom::Phone, 0, true, true, false},
        {"a phone without receivers and an item the web player refuses", UIUserInterfaceIdiom::Phone, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The idiom and the services are read while the choice is being made, so both have to be
        // in place before the player is opened.
        environment_.setIdiom(c.idiom);
        auto seen = std::make_shared<Seen>();
        installServices(c.receivers, c.webCanPlay, seen);
        int dismissed = 0;
        KZMediaPlayerViewController::showPlayerViewControllerForMediaItem(makeItem("Web clip"), true, root_, false, nullptr,
                                                                         [&] { ++dismissed; }, nullptr);
        // The call returns before anything is presented; pumping lets the main queue run the block
        // that makes and presents the screen.
        ASSERT_TRUE(pump([&] { return root_->presentedViewController() != nullptr; }));
        auto shown = std::dynamic_pointer_cast<KZMediaPlayerViewController>(root_->presentedViewController());
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->resumePlaying());
        EXPECT_TRUE(KZMediaPlayerViewController::isPlayerViewControllerPresentedInWindow(window_));
        if (c.webPlayer) {
            EXPECT_TRUE(std::dynamic_pointer_cast<StandInWebPlayer>(shown));
            EXPECT_TRUE(seen->madeOnMain) << "screens are made on the main thread";
            root_->dismissViewControllerAnimated(false);
        } else {
            auto video = std::dynamic_pointer_cast<KZVideoPlayerViewController>(shown);
            ASSERT_TRUE(video);
            EXPECT_EQ(video->shouldPlaybackWithDirectYouTubeURL(), c.direct);
            // The video screen is closed through the class operation, which passes the work to the
            // screen; the completion given at opening must then run once.
            KZMediaPlayerViewController::dismissCurrentPresentedPlayerViewControllerInWindow(window_, false, nullptr);
            ASSERT_TRUE(pump([&] { return dismissed == 1; })) << "the dismissal completion runs";
        }
        // Only these rows reach the web check. With a tablet or a receiver the choice is settled
        // earlier and the flag would still be false.
        if (c.idiom == UIUserInterfaceIdiom::Phone && c.receivers == 0) {
            EXPECT_TRUE(seen->checkedOffMain);
        }
        // The old screen must be gone before the next row, or that row's wait for a presented
        // screen would end at once on this one.
        ASSERT_TRUE(pump([&] { return !root_->presentedViewController(); }));
    }
}

TEST_F(PlayerPresentationTest, APresentationCheckThatSaysNoShowsNothing) {
    // Atomic because the check sets it on a global queue; the completion would run with the
    // presentation, so a plain bool does for that one.
    std::atomic<bool> asked{false};
    bool completed = false;
    KZMediaPlayerViewController::showPlayerViewControllerForMediaItem(makeItem("Held back"), false, root_, false,
                                                                     [&] { completed = true; }, nullptr, [&] {
                                                                         asked = true;
                                                                         return false;
                                                                     });
    ASSERT_TRUE(pump([&] { return asked.load(); }));
    // The condition is never true, so this keeps the main queue running for the full 100 ms. A
    // presentation queued in spite of the no would get its turn here and fail the expectations
    // below.
    pump([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_FALSE(completed);
}

TEST_F(PlayerPresentationTest, WhenNoScreenCanBeMadeTheAlertShowsAndTheWaitingEnds) {
    struct Case {
        const char* name;
        bool item;
    };
    // The two rows reach a null screen differently: one has nothing to play, the other has an item
    // whose chosen web player comes back as null.
    for (const Case c : {Case{"no item", false}, Case{"the web player cannot be made", true}}) {
        SCOPED_TRACE(c.name);
        KZPlayerScreenServices services;
        services.webPlayerCanPlayMediaItem = [](const KZMediaItemPtr&) { return true; };
        // A yes from the check followed by a null screen shows that the video screen is not tried
        // in its place.
        services.makeWebPlayerViewController = [](const KZMediaItemPtr&) { return KZMediaPlayerViewControllerPtr(); };
        KZPlayerScreenServices::setShared(services);
        int completed = 0;
        int dismissed = 0;
        // Counted atomically since the check, if it were called, would run off the main thread.
        std::atomic<int> asked{0};
        KZMediaPlayerViewController::showPlayerViewControllerForMediaItem(c.item ? makeItem("Gone clip") : nullptr, false, root_,
                                                                         false, [&] { ++completed; }, [&] { ++dismissed; },
                                                                         [&] {
                                                                             ++asked;
                                                                             return false;
                                                                         });
        ASSERT_TRUE(pump([&] { return topAlert() != nullptr; }));
        EXPECT_EQ(topAlert()->title(), NSLocalizedString("MP_NOT_AVAILABLE_TITLE"));
        EXPECT_EQ(topAlert()->message(), NSLocalizedString("MP_UNAVAILABLE_VIDEO_ERROR"));
        ASSERT_EQ(topAlert()->numberOfButtons(), 1);
        EXPECT_EQ(topAlert()->buttonTitleAtIndex(0), NSLocalizedString("SH_OK"));
        // No further pumping is needed: the alert and both completions belong to the same block on
        // the main queue, so they have run by the time the wait returns.
        EXPECT_EQ(completed, 1) << "the presentation's waiting ends";
        EXPECT_EQ(dismissed, 1) << "nothing is left to dismiss";
        EXPECT_EQ(asked.load(), 0) << "only a screen that was made is checked";
        EXPECT_FALSE(root_->presentedViewController());
        // Closes the alert so that the next row's wait starts without one and cannot be met by
        // this row's.
        topAlert()->tapButtonAtIndex(0);
    }
}

// Follows a failed player through the whole link path: the flow opens a window with a resolver as
// placeholder, no screen can be made, and the completions then have to clear away both.
TEST_F(PlayerPresentationTest, ALinkWhosePlayerCannotBeMadeTakesItsWindowAway) {
    devices_.add(std::make_shared<media_test::StandInWebVideoDevice>("share.web"));
    KZPlayerScreenServices services;
    services.webPlayerCanPlayMediaItem = [](const KZMediaItemPtr&) { return true; };
    services.makeWebPlayerViewController = [](const KZMediaItemPtr&) { return KZMediaPlayerViewControllerPtr(); };
    KZPlayerScreenServices::setShared(services);
    // Connects the flow and the resolver to the player screens, which has to happen before the
    // link is opened.
    KZInstallPlayerScreens();
    auto flow = KZUIFlowManager::managerWithEnvironment({});
    ASSERT_TRUE(flow->handleOpenURL(NSURL::URLWithString("kzweb://videos.example/clip.mp4")));
    auto playerWindow = flow->topWindow();
    ASSERT_TRUE(playerWindow);
    auto playerRoot = playerWindow->rootViewController();
    // The placeholder is already in the window when handleOpenURL returns, so it is checked
    // without pumping.
    ASSERT_TRUE(KZMediaPlayerViewController::sharedURLResolverViewControllerAsChildInViewController(playerRoot));

    ASSERT_TRUE(pump([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->title(), NSLocalizedString("MP_NOT_AVAILABLE_TITLE"));
    // Waits separately from the alert, since hiding the window may take further turns of the main
    // queue.
    ASSERT_TRUE(pump([&] { return playerWindow->isHidden(); })) << "the link's window goes";
    EXPECT_TRUE(playerRoot->childViewControllers().empty()) << "the placeholder has gone";
    EXPECT_NE(flow->topWindow(), playerWindow);
    topAlert()->tapButtonAtIndex(0);
    // Empties the hooks set by KZInstallPlayerScreens, which are static and would otherwise carry
    // over into later tests.
    KZUIFlowManager::installPlayerScreens({});
    KZMediaPlayerSharedURLResolverViewController::installEnvironment({});
}

TEST_F(PlayerPresentationTest, TheNowPlayingInformationOfAnItem) {
    // The playlist entry is deliberately a different item from those passed below: the information
    // comes from the argument, not from the entry being played.
    auto screen = KZVideoPlayerViewController::create({makeItem("Any")});
    auto& center = MPNowPlayingInfoCenter::defaultCenter();
    // 2 x 2 pixels with 4 bytes each make the 16 bytes.
    auto picture = std::make_shared<UIImage>(2, 2, std::vector<std::uint8_t>(16, 255));
    auto song = makeItem("Night Drive", "test.phone",
                         {{KZMediaItemPropertyAlbumTitle, Value("Coastlines")},
                          {KZMediaItemPropertyAlbumArtist, Value("The Harbour Lights")},
                          {KZMediaItemPropertyGenre, Value("Synthwave")},
                          {KZMediaItemPropertyPlaybackDuration, Value(245.5)},
                          {KZMediaItemPropertyComposer, Value("R. Vale")}});
    // The qualified name bypasses virtual dispatch, so the base version runs even if the video
    // screen overrides it.
    screen->KZMediaPlayerViewController::loadRemoteSongInfo(song, picture);
    auto info = center.nowPlayingInfo();
    // Compares the whole dictionary, so an extra key would fail as well as a missing one. The
    // album artist is expected under the artist key.
    EXPECT_EQ(info.values, (ValueDictionary{{MPMediaItemPropertyTitle, Value("Night Drive")},
                                            {MPMediaItemPropertyAlbumTitle, Value("Coastlines")},
                                            {MPMediaItemPropertyArtist, Value("The Harbour Lights")},
                                            {MPMediaItemPropertyGenre, Value("Synthwave")},
                                            {MPMediaItemPropertyPlaybackDuration, Value(245.5)},
                                            {MPMediaItemPropertyComposer, Value("R. Vale")}}));
    EXPECT_EQ(info.artwork, picture);

    // Another item replaces all of it; without a picture the app's icon is the artwork.
    screen->KZMediaPlayerViewController::loadRemoteSongInfo(makeItem("Voice memo"), nullptr);
    info = center.nowPlayingInfo();
    // This item has no album, artist, genre, duration or composer, and their keys must be absent,
    // not empty.
    EXPECT_EQ(info.values, (ValueDictionary{{MPMediaItemPropertyTitle, Value("Voice memo")}}));
    ASSERT_TRUE(info.artwork);
    EXPECT_EQ(info.artwork->size(), CGSizeMake(114, 114));
}

TEST_F(PlayerPresentationTest, ClosingThePlayerOfAWindow) {
    bool completed = false;
    KZMediaPlayerViewController::dismissCurrentPresentedPlayerViewControllerInWindow(window_, false, [&] { completed = true; });
    EXPECT_FALSE(completed) << "no player and no resolver: the completion does not run";
    EXPECT_FALSE(KZMediaPlayerViewController::isPlayerViewControllerPresentedInWindow(window_));

    auto resolver = KZMediaPlayerSharedURLResolverViewController::create(NSURL::URLWithString("kzcloud://share/abc"), root_);
    // The resolver is added as a child and never presented, so the root stays the top screen and
    // the resolver is found by the search through its children.
    root_->addChildViewController(resolver);
    EXPECT_TRUE(KZMediaPlayerViewController::isPlayerViewControllerPresentedInWindow(window_));
    KZMediaPlayerViewController::dismissCurrentPresentedPlayerViewControllerInWindow(window_, false, [&] { completed = true; });
    // True without pumping, because the resolver branch calls the completion before it returns.
    EXPECT_TRUE(completed);
    EXPECT_TRUE(root_->childViewControllers().empty()) << "the resolver left its parent";
}

TEST_F(PlayerPresentationTest, AnEmptyPlaylistOrNoItemIsRefused) {
    // The exception comes from the base constructor and passes out through create.
    EXPECT_THROW(KZVideoPlayerViewController::create({}), std::invalid_argument);
    EXPECT_THROW(KZMediaPlayerViewController::playlistWithMediaItem(nullptr), std::invalid_argument);
}

TEST(PlayerContextTest, ActionsStartedInThePlayerNameThePlayerPage) {
    // This test has no fixture to do it, and the world and the screen are used from this thread as
    // the main one.
    DispatchQueue::markMainThread();
    action_test::ActionTestWorld world("player-context");
    auto screen = KZVideoPlayerViewController::create({world.item(world.phone, "Any")});
    auto child = std::make_shared<UIViewController>();
    screen->addChildViewController(child);
    // The child is a plain view controller with no context of its own, so the page found for it
    // has to come from the player above it.
    const std::pair<const char*, UIViewControllerPtr> cases[] = {{"the player itself", screen}, {"a screen inside the player", child}};
    for (const auto& [name, start] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(UIContextPage(firstAvailableUIContextInfo(start)), KZUIContextPagePlayer);
    }
}

TEST(PlayerLocalCopyTest, TheLocalCopyOfAnItem) {
    DispatchQueue::markMainThread();
    action_test::ActionTestWorld world("player-local-copy");
    auto screen = KZVideoPlayerViewController::create({world.item(world.phone, "Any")});
    struct Case {
        const char* name;
        KZMediaItemPtr item;
        bool itself;
    };
    // The first two rows are answered before any query, each for its own reason: the device id
    // matches, or there is no global id. The third has a global id on another device and goes
    // through the library.
    const Case cases[] = {
        {"an item of the phone is its own copy", world.item(world.phone, "Mine", {{KZMediaItemPropertyGlobalPersistentID, Value("g1")}}), true},
        {"an item without a global id is taken as it is", world.item(world.desktop, "No id"), true},
        {"a remote item without a copy on the phone has none", world.item(world.desktop, "Remote", {{KZMediaItemPropertyGlobalPersistentID, Value("g2")}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool answered = false;
        KZMediaItemPtr found;
        NSErrorPtr error;
        // The handler writes to locals by reference, so the pass must not end before it has
        // answered; the wait below sees to that.
        screen->resolveLocalItemForRemoteMediaItem(c.item, [&](const KZMediaItemPtr& item, const NSErrorPtr& e) {
            found = item;
            error = e;
            answered = true;
        });
        ASSERT_TRUE(action_test::ActionTestWorld::pumpUntil([&] { return answered; }));
        // Compares pointers: the very same object has to come back, not an equal copy.
        EXPECT_EQ(found, c.itself ? c.item : nullptr);
        // Finding no local copy is an ordinary answer, a null item without an error.
        EXPECT_FALSE(error);
    }
}

}  // namespace

// Web videos end to end: a web-video item of the app's own web-video device, whose page on the loopback
// web-video service names a video of the video host, played through the player screens.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZTessolanWebVideoDeviceTest.h"
#include "app/UI/Player/KZPlayerScreenWebServices.h"
#include "app/UI/Player/KZVideoPlayerScreenTest.h"
#include "app/UI/Player/KZWebPlayerTestPage.h"
#include "app/UI/Player/KZWebPlayerViewController_iPhone.h"
#include "platform/network/reachability.h"
#include "tests/support/child_checks.h"

namespace {

// Joins the real device manager, web-video device and media library to a loopback service. The
// service answers both for the video's page and for the video host's information, so resolving an
// item runs through the app's own code.
class WebVideoPlaybackEndToEndTest : public PlayerScreenTest {
protected:
    void SetUp() override {
        PlayerScreenTest::SetUp();
        auto defaults = NSUserDefaults::standardUserDefaults();
        // Both host names must be set before the device cache is rebuilt below, so that the device
        // made there uses the loopback service.
        defaults->setObject(Value(service.hostAndPort()), KZTessolanWebVideoDeviceHostnameKey);
        defaults->setObject(Value(service.hostAndPort()), KZYouTubeVideoInfoHostKey);
        // Reports every host as reachable over Wi-Fi, so the device can connect whatever the
        // machine's network is.
        Reachability::setHostStatusHook([](const std::string&) -> std::optional<NetworkStatus> { return ReachableViaWiFi; });
        library = KZMediaLibrary::init();
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs; that is why it
        // checks web for null.
        ASSERT_TRUE(library);
        WebVideoSharedLibrary::install(library);
        auto manager = KZDeviceManager::deviceManager();
        manager->rebuildDeviceCache();
        web = std::dynamic_pointer_cast<KZTessolanWebVideoDevice>(manager->tessolanWebVideoDevice());
        ASSERT_TRUE(web);
        // Evaluating reachability sets off the connection; the state changes later, on the run
        // loop.
        web->webAPIReachability()->evaluate();
        ASSERT_TRUE(pump([&] { return web->state() == KZDeviceState_Connected; }));
        // The page leads to the video ID, and the ID to the stream, so the ID must be the same in
        // both entries.
        service.setPage("p1", LoopbackWebVideoService::pageWithVideoHostURL("http://www.youtube.com/watch?v=yt_ID-01"));
        service.setVideoInfo("yt_ID-01", LoopbackWebVideoService::videoInfo({{18, "http://127.0.0.1:9/sd?id=1"}}));
    }
    void TearDown() override {
        // The base class cleans up its player screens first, while the device and library they use
        // are still in place.
        PlayerScreenTest::TearDown();
        KZWebPlayerViewController_iPhone::setPlayerPageTemplate(std::nullopt);
        if (web) web->stopObservingNotifications();
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->removeObjectForKey(KZTessolanWebVideoDeviceHostnameKey);
        defaults->removeObjectForKey(KZYouTubeVideoInfoHostKey);
        Reachability::setHostStatusHook(nullptr);
        // Rebuilt after the host names are removed, so that later tests do not get a device tied
        // to this service. The library is taken out last.
        KZDeviceManager::deviceManager()->rebuildDeviceCache();
        WebVideoSharedLibrary::install(nullptr);
    }
    // The asset URL is that of the page, not of a video, so the video ID has to come from
    // resolving the page. No play count is set, which makes a first counted play read 1.
    KZMediaItemPtr pageItem() {
        return KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyTitle, Value("Harbour at dusk")},
                                                     {KZMediaItemPropertyPersistentID, Value("p1")},
                                                     {KZMediaItemPropertyGlobalPersistentID, Value(service.pageURL("p1"))},
                                                     {KZMediaItemPropertyMediaType, Value(0x2000)},
                                                     {KZMediaItemPropertyDeviceID, Value(web->identifier())},
                                                     {KZMediaItemPropertyGroupIDs, Value(ValueArray{Value("PIDKZGroupNameSports")})},
                                                     {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString(service.pageURL("p1")))}});
    }
    std::size_t playedOnWebCount() {
        NSErrorPtr error;
        auto results = library->executeQuery(
            *KZMediaQuery::queryForItemsInGroupsWithNames({KZMediaItemGroupNamePlayedOnWeb}, {web->identifier()}, ""), &error);
        // A failed query counts as 0, so a caller waiting for 1 goes on waiting instead of
        // crashing on a null result.
        return results ? results->size() : 0;
    }

    // Plays a stored web video and an item stored on the phone and in the cloud, each until its player is
    // presented and dismissed again.
    [[noreturn]] void playStoredItems() {
        // Runs in the child process of the last test. Failures are gathered in checks and reported
        // through the exit code, since the parent sees nothing else of the child's expectations.
        ChildChecks checks;
        KZInstallPlayerScreenWebServices();
        KZWebPlayerViewController_iPhone::setPlayerPageTemplate(std::string(kWebPlayerTestPage));
        assets_.configure = [](media_test::StandInAsset& asset) { asset.accessPipeline = 6; };
        // The library hands back the stored item through a completion, so the run loop is pumped
        // until it arrives. If the insertion fails the result stays null and is caught by the
        // check below.
        auto stored = [&](const ValueDictionary& properties) {
            KZMediaItemPtr item;
            library->insertItemWithProperties(properties, [&item](const KZMediaItemPtr& made, const NSErrorPtr&) { item = made; });
            pump([&] { return item != nullptr; });
            return item;
        };
        // Makes the same video for a given device. Only the device and the persistent ID differ,
        // for example "garden.KZCloudDevice" for the cloud.
        auto copy = [](const std::string& device) {
            return ValueDictionary{{KZMediaItemPropertyTitle, Value("Garden")},
                                   {KZMediaItemPropertyPersistentID, Value("garden." + device)},
                                   {KZMediaItemPropertyMediaType, Value(0x200)},
                                   {KZMediaItemPropertyDeviceID, Value(device)},
                                   {KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath("/nowhere/garden.mp4"))}};
        };
        // This local hides the fixture's device of the same name from here on; pageItem still
        // reads the member.
        auto web = stored(pageItem()->properties());
        auto phone = stored(copy(KZLocalDeviceIdentifier));
        auto cloud = stored(copy("KZCloudDevice"));
        checks.check(web && phone && cloud, "no stored items");
        // Leaves at once, because the cases below need the three items.
        if (!web || !phone || !cloud) checks.exit();
        struct Case {
            const char* name;
            KZMediaItemPtr item;
            // The pair of copies is joined into one virtual item and is expected to get the video
            // player, not the web one.
            bool webPlayer;
        } cases[] = {{"web video", web, true},
                     {"phone and cloud", KZMediaItemVirtual::virtualMediaItemFromItems({phone, cloud}, {}), false}};
        for (const auto& c : cases) {
            KZMediaPlayerViewController::showPlayerViewControllerForMediaItem(c.item, false, root_);
            UIViewControllerPtr shown;
            // The player is chosen away from the main queue, so it appears some time after the
            // call. The condition also stores what was presented for the checks that follow.
            checks.check(pump([&] { return (shown = root_->presentedViewController()) != nullptr; }),
                         std::string(c.name) + ": no player");
            const bool webPlayer = std::dynamic_pointer_cast<KZWebPlayerViewController_iPhone>(shown) != nullptr;
            checks.check(webPlayer == c.webPlayer, std::string(c.name) + ": the other player");
            if (auto player = std::dynamic_pointer_cast<KZMediaPlayerViewController>(shown)) player->done(nullptr);
            // The root must be free before the next case presents its player.
            checks.check(pump([&] { return !root_->presentedViewController(); }), std::string(c.name) + ": not dismissed");
        }
        checks.exit();
    }

    LoopbackWebVideoService service;
    std::shared_ptr<KZMediaLibrary> library;
    std::shared_ptr<KZTessolanWebVideoDevice> web;
};

TEST_F(WebVideoPlaybackEndToEndTest, ACastReceiverIsGivenTheStreamTheVideoInfoServiceNames) {
    KZPlayerScreenServices services;
    // One receiver that is already selected is what sends the item to the receiver as the screen
    // opens.
    services.castReceiverCount = [] { return 1; };
    services.selectedCastDevice = [this] { return receiver_; };
    std::vector<KZMediaItemPtr> cast;
    services.loadCastMediaItem = [&cast](const KZMediaItemPtr& item, int) { cast.push_back(item); };
    KZPlayerScreenServices::setShared(services);

    auto item = pageItem();
    auto screen = open({item});
    ASSERT_TRUE(engine());
    ASSERT_FALSE(assets_.made().empty());
    // The page gives yt_ID-01, the information for that ID gives the stream's URL, and the entry's
    // signature is added to it as a further parameter.
    EXPECT_EQ(assets_.made().back()->URL().absoluteString(), "http://127.0.0.1:9/sd?id=1&signature=S18");
    ASSERT_EQ(cast.size(), 1u);
    // The receiver is handed the very item that was opened, not a copy of it.
    EXPECT_EQ(cast[0], item);
    EXPECT_EQ(screen->chromeCastPlaybackDevice(), receiver_);
}

TEST_F(WebVideoPlaybackEndToEndTest, ThePhonesWebPlayerPlaysTheVideoAndAddsThePlayToThePlayedOnWebGroup) {
    // Installs the app's own services instead of recording ones, so the play really reaches the
    // library's group.
    KZInstallPlayerScreenWebServices();
    KZWebPlayerViewController_iPhone::setPlayerPageTemplate(std::string(kWebPlayerTestPage));
    assets_.configure = [](media_test::StandInAsset& asset) { asset.accessPipeline = 6; };

    auto item = pageItem();
    KZMediaPlayerViewController::showPlayerViewControllerForMediaItem(item, false, root_);
    std::shared_ptr<KZWebPlayerViewController_iPhone> player;
    ASSERT_TRUE(pump([&] {
        player = std::dynamic_pointer_cast<KZWebPlayerViewController_iPhone>(root_->presentedViewController());
        return player && player->isPlaying();
    }));
    // The filled ID is the video's, not the item's persistent ID "p1", which shows that the page
    // was resolved first.
    ASSERT_TRUE(pump([&] { return player->webView()->stringByEvaluatingJavaScriptFromString("wmpFilled.vid") == "yt_ID-01"; }));
    // Eight seconds into a 120-second video is long enough to count and to have its position
    // stored.
    player->webView()->stringByEvaluatingJavaScriptFromString(webPlayerTestPageReports(120, 8, 8));
    player->done(nullptr);
    ASSERT_TRUE(pump([&] { return !root_->presentedViewController(); }));
    EXPECT_EQ(item->playCount(), 1);
    EXPECT_DOUBLE_EQ(item->lastPlayedPosition(), 8);
    // The group is filled apart from the item's own values, so it is waited for instead of read
    // once.
    ASSERT_TRUE(pump([&] { return playedOnWebCount() == 1; }));
}

// Play on items of the library: a stored web video and an item stored both on the phone and in the cloud.
// The player is chosen away from the main queue from the item's values read on the main queue, the
// library's; the web video gets the web player and the other the video player. In a process of its own:
// a read off the library's queue ends the process.
TEST_F(WebVideoPlaybackEndToEndTest, StoredItemsChooseTheirPlayerFromValuesReadOnTheLibrarysQueue) {
    // In this style the child starts the test program anew and runs this test from SetUp, instead
    // of going on from a fork of a process that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(playStoredItems(), testing::ExitedWithCode(0), "");
}

}  // namespace

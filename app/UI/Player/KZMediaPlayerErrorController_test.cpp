#include <gtest/gtest.h>

#include "app/Device/KZMediaAPIClient.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/UI/Player/KZMediaPlayerErrorController.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/action_test_world.h"
#include "tests/support/stand_in_reachability.h"

namespace {

using action_test::ActionTestWorld;

class PlayerErrorAlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        UIApplication::sharedApplication()->setExternalURLHandler([](const NSURL&) { return true; });
        opened_ = UIApplication::sharedApplication()->openedExternalURLs().size();
    }
    std::vector<NSURL> openedSinceStart() const {
        auto all = UIApplication::sharedApplication()->openedExternalURLs();
        return {all.begin() + static_cast<long>(opened_), all.end()};
    }
    static std::vector<std::string> buttons(const UIAlertView& alert) {
        std::vector<std::string> titles;
        for (long i = 0; i < alert.numberOfButtons(); ++i) titles.push_back(alert.buttonTitleAtIndex(i));
        return titles;
    }
    static std::vector<std::string> keys(std::vector<std::string> names) {
        for (auto& name : names) name = NSLocalizedString(name);
        return names;
    }

    ActionTestWorld world_{"player-error-alerts"};
    std::size_t opened_ = 0;
};

TEST_F(PlayerErrorAlertTest, TheAlertForEachError) {
    auto web = [&](const std::string& url) {
        return world_.item(world_.webVideo, "Web " + url,
                           {{KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString(url))}});
    };
    struct Case {
        const char* name;
        NSErrorPtr error;
        KZMediaItemPtr item;
        std::function<void()> arrange;
        const char* title;
        const char* message;
        std::vector<std::string> buttons;
    };
    const auto phoneItem = world_.item(world_.phone, "Phone video");
    const std::vector<Case> cases = {
        {"414 for an item the user may download", NSError::errorWithDomain("hub", 414), world_.item(world_.desktop, "Big"),
         [&] { world_.phone->script.answers["canTransferMediaItem"] = [](const KZMediaItemPtr&) { return true; }; },
         "MP_DOWNLOAD_REQUIRED_TITLE", "MP_DOWNLOAD_REQUIRED_ERROR", {"SH_CANCEL", "SH_DOWNLOAD"}},
        {"414 for an item that cannot be downloaded", NSError::errorWithDomain("hub", 414), world_.item(world_.desktop, "Locked"),
         [&] { world_.phone->script.answers["canTransferMediaItem"] = [](const KZMediaItemPtr&) { return false; }; },
         "MP_DOWNLOAD_REQUIRED_TITLE", "MP_DOWNLOAD_REQUIRED_ERROR", {"SH_OK"}},
        {"an embedded-player refusal offers the page", NSError::errorWithDomain("com.youtube", 150), web("https://video.example/watch?v=1"),
         nullptr, "MP_PLAYBACK_ERROR_TITLE", "MP_UNAVAILABLE_VIDEO_ERROR", {"SH_CANCEL", "MP_WATCH_YT"}},
        {"another embedded-player error of a web video", NSError::errorWithDomain("com.youtube", 100), web("https://video.example/watch?v=3"),
         nullptr, "MP_UNPLAYABLE_PUBLIC_VIDEO_TITLE", "MP_UNPLAYABLE_PUBLIC_VIDEO_ERROR", {"SH_CANCEL", "MP_OPEN_ON_WEB"}},
        {"another embedded-player error of any other item", NSError::errorWithDomain("com.youtube", 2), phoneItem, nullptr,
         "MP_PLAYBACK_ERROR_TITLE", "MP_UNAVAILABLE_VIDEO_ERROR", {"SH_OK"}},
        {"unknown content of an uploadable item", NSError::errorWithDomain(KZMediaPlayerControllerErrorDomain, -10000), phoneItem,
         [&] { world_.cloud->script.answers["canTransferMediaItem"] = [](const KZMediaItemPtr&) { return true; }; },
         "MP_UPLOAD_REQUIRED_TITLE", "MP_UPLOAD_REQUIRED_ERROR", {"SH_CANCEL", "SH_UPLOAD"}},
        {"unknown content while it uploads", NSError::errorWithDomain(KZMediaPlayerControllerErrorDomain, -10000), phoneItem,
         [&] {
             world_.cloud->script.answers["canTransferMediaItem"] = [](const KZMediaItemPtr&) { return false; };
             KZDeviceMediaTransferManager::sharedManager()->enqueueTransfer(std::make_shared<KZDeviceMediaTransfer>(
                 KZDeviceMediaTransferTypeUpload, phoneItem, world_.phone, world_.cloud));
         },
         "MP_UPLOAD_REQUIRED_TITLE", "MP_UPLOADING_MESSAGE", {"SH_OK"}},
        {"a music item on a receiver", NSError::errorWithDomain(KZChromeCastErrorDomain, -3), phoneItem, nullptr,
         "MP_NONCASTABLE_TITLE", "MP_NONCASTABLE_MESSAGE_LOCAL", {"SH_OK"}},
        {"a media API error", NSError::errorWithDomain(KZMediaAPIClientErrorDomain, 7), phoneItem, nullptr,
         "MP_INADEQUATE_CONNECTION_TITLE", "MP_INADEQUATE_CONNECTION_VIDEO_ERROR", {"SH_OK"}},
        {"a web video", NSError::errorWithDomain("other", 1), web("http://video.example/v/2"), nullptr,
         "MP_UNPLAYABLE_PUBLIC_VIDEO_TITLE", "MP_UNPLAYABLE_PUBLIC_VIDEO_ERROR", {"SH_CANCEL", "MP_OPEN_ON_WEB"}},
        {"a web video whose page is no web page opens nothing", NSError::errorWithDomain("other", 1), web("file:///etc/passwd"), nullptr,
         "MP_UNPLAYABLE_PUBLIC_VIDEO_TITLE", "MP_UNPLAYABLE_PUBLIC_VIDEO_ERROR", {"SH_OK"}},
        {"a cloud video whose service cannot be reached",
         NSError::errorWithDomain("KZCloudDevice", 0,
                                  {{NSUnderlyingErrorKey, Value(NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCannotConnectToHost))}}),
         world_.item(world_.cloud, "Cloud video"), nullptr, "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_TITLE",
         "CLOUD_SIGN_IN_FAILED_CLOUD_UNAVAILABLE_MESSAGE", {"SH_OK"}},
        {"anything else", NSError::errorWithDomain("other", 1), phoneItem, nullptr, "MP_PLAYBACK_ERROR_TITLE",
         "MP_UNAVAILABLE_VIDEO_ERROR", {"SH_OK"}},
    };
    auto controller = KZMediaPlayerErrorController::sharedInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange) c.arrange();
        auto alert = controller->showError(c.error, c.item, 0, world_.root);
        ASSERT_TRUE(alert && alert->isVisible());
        EXPECT_EQ(alert->title(), NSLocalizedString(c.title));
        EXPECT_EQ(alert->message(), NSLocalizedString(c.message));
        EXPECT_EQ(buttons(*alert), keys(c.buttons));
        alert->tapButtonAtIndex(0);
        world_.phone->script.answers.clear();
        world_.cloud->script.answers.clear();
    }
}

TEST_F(PlayerErrorAlertTest, TheActionButtonsAct) {
    auto controller = KZMediaPlayerErrorController::sharedInstance();
    world_.phone->script.answers["canTransferMediaItem"] = [](const KZMediaItemPtr&) { return true; };
    auto big = world_.item(world_.desktop, "Big");
    // Without the screen that showed the player the download starts at once.
    controller->showError(NSError::errorWithDomain("hub", 414), big, 0, nullptr)->tapButtonAtIndex(1);
    ASSERT_EQ(world_.transfers.requests.size(), 1u);
    EXPECT_EQ(world_.transfers.requests[0].item, big);
    EXPECT_EQ(world_.transfers.requests[0].destination, world_.phone);

    auto page = world_.item(world_.webVideo, "Clip", {{KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("https://video.example/watch?v=9"))}});
    controller->showError(NSError::errorWithDomain("com.youtube", 101), page, 0, nullptr)->tapButtonAtIndex(1);
    ASSERT_EQ(openedSinceStart().size(), 1u);
    EXPECT_EQ(openedSinceStart()[0].absoluteString(), "https://video.example/watch?v=9");
}

TEST_F(PlayerErrorAlertTest, WithTheScreenThatShowedThePlayerTheTransferGoesThroughItsFlow) {
    // On a cellular network, with the warning asked for.
    KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::Cellular; }),
                                      standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::Cellular; }));
    NSUserDefaults::standardUserDefaults()->setBool(true, "promptNonWifiTransfers");
    world_.phone->script.answers["canTransferMediaItem"] = [](const KZMediaItemPtr&) { return true; };
    world_.cloud->script.answers["canTransferMediaItem"] = [](const KZMediaItemPtr&) { return true; };
    struct Case {
        const char* name;
        NSErrorPtr error;
        const char* warning;
    };
    for (const Case& c : {Case{"download", NSError::errorWithDomain("hub", 414), "NW_DOWNLOAD_TITLE"},
                          Case{"upload", NSError::errorWithDomain(KZMediaPlayerControllerErrorDomain, -10000), "NW_UPLOAD_TITLE"}}) {
        SCOPED_TRACE(c.name);
        auto item = c.error->code() == 414 ? world_.item(world_.desktop, std::string("Held ") + c.name)
                                           : world_.item(world_.phone, std::string("Held ") + c.name);
        auto alert = KZMediaPlayerErrorController::sharedInstance()->showError(c.error, item, 0, world_.root);
        ASSERT_EQ(alert->numberOfButtons(), 2);
        alert->tapButtonAtIndex(1);
        ASSERT_TRUE(ActionTestWorld::pumpUntil([&] {
            auto shown = UIAlertView::visibleAlerts();
            return !shown.empty() && shown.back()->title() == NSLocalizedString(c.warning);
        }));
        EXPECT_TRUE(world_.transfers.requests.empty()) << "nothing starts before the warning is answered";
        auto warning = UIAlertView::visibleAlerts().back();
        warning->tapButtonAtIndex(warning->cancelButtonIndex());
        ActionTestWorld::pump();
        EXPECT_TRUE(world_.transfers.requests.empty()) << "a declined warning starts nothing";
    }
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("promptNonWifiTransfers");
    KZReachability::setSharedMonitors(nullptr, nullptr);
    world_.phone->script.answers.clear();
    world_.cloud->script.answers.clear();
}

TEST_F(PlayerErrorAlertTest, AFacebookVideoOpensItsSharePage) {
    auto video = world_.item(world_.facebook, "Party",
                             {{KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("https://cdn.example/party.mp4"))},
                              {KZMediaItemPropertyShareURL, Value(NSURL::URLWithString("https://www.facebook.com/video/42"))}});
    auto alert = KZMediaPlayerErrorController::sharedInstance()->showError(NSError::errorWithDomain("other", 3), video, 0, nullptr);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), NSLocalizedString("MP_OPEN_ON_WEB"));
    alert->tapButtonAtIndex(1);
    ASSERT_EQ(openedSinceStart().size(), 1u);
    EXPECT_EQ(openedSinceStart()[0].absoluteString(), "https://www.facebook.com/video/42");
}

TEST_F(PlayerErrorAlertTest, EachAlertActsOnItsOwnItem) {
    auto controller = KZMediaPlayerErrorController::sharedInstance();
    world_.phone->script.answers["canTransferMediaItem"] = [](const KZMediaItemPtr&) { return true; };
    auto first = world_.item(world_.desktop, "First");
    auto second = world_.item(world_.webVideo, "Second", {{KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("https://video.example/2"))}});
    auto firstAlert = controller->showError(NSError::errorWithDomain("hub", 414), first, 0, nullptr);
    auto secondAlert = controller->showError(NSError::errorWithDomain("com.youtube", 150), second, 0, nullptr);
    EXPECT_EQ(controller->mediaItem(), second);
    firstAlert->tapButtonAtIndex(1);
    ASSERT_EQ(world_.transfers.requests.size(), 1u);
    EXPECT_EQ(world_.transfers.requests[0].item, first) << "the first alert downloads the first item";
    EXPECT_TRUE(openedSinceStart().empty());
    secondAlert->tapButtonAtIndex(1);
    ASSERT_EQ(openedSinceStart().size(), 1u);
    EXPECT_EQ(openedSinceStart()[0].absoluteString(), "https://video.example/2");
    EXPECT_EQ(controller->mediaItem(), nullptr);
}

}  // namespace

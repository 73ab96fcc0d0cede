// The player screen switching to and from a cast receiver, as the cast controller's notifications tell
// it: the start position of each switch, a pause kept across it, an item the receiver refuses, and the
// conversion that prepares a file for the receiver.

#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/ApplicationSupport/KZStorageUIUtils.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/Categories/NSDictionary+KZUIContext.h"
#include "app/Device/KZDevice.h"
#include "app/EventTracking/KZEventTracker.h"
#include "app/TranscodingManager/KZAssetConverter.h"
#include "app/UI/View/KZSpinnerView.h"
#include "app/UI/Player/KZVideoPlayerScreenTest.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_device.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/stand_in_transfers.h"

namespace {

// Each switch follows one pattern: take the raw pointer of the current engine, call
// selectReceiver(), then let preparedAgain() tell the new engine from that old one. After it,
// engine() is the new engine, so a state read before the switch no longer describes what plays.
// The raw pointer serves only as an identity.
class VideoPlayerCastingTest : public PlayerScreenTest {
protected:
    // Casts a fresh item of the phone, whose device answers the receiver's session URL.
    KZVideoPlayerViewControllerPtr castWithSession(const std::string& title, const std::string& session) {
        auto screen = open({makeItem(title)});
        ready(60);
        // The reply must be in place before the receiver is selected, because the switch asks the
        // phone for a URL the receiver can load. The screen takes its session ID from cc_sid in
        // that URL, and a conversion is later matched against that ID.
        phone_->reply.properties = ValueDictionary{
            {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("http://127.0.0.1:1/cast/" + pathOf(title) + ".mp4?cc_sid=" + session))}};
        const auto* local = engine().get();
        selectReceiver(receiver_);
        EXPECT_TRUE(preparedAgain(local));
        EXPECT_TRUE(pump([&] { return screen->chromeCastPlaybackDevice() == receiver_; }));
        return screen;
    }
    // The percentage the overlay's spinner shows (empty without a progress).
    static std::string spinnerText(const KZVideoPlayerViewControllerPtr& screen) {
        for (const auto& view : screen->userInterface()->progressView()->subviews())
            if (auto spinner = std::dynamic_pointer_cast<KZSpinnerView>(view)) return spinner->textLabel();
        // Without a spinner the failure is recorded before the empty text is returned, so a test
        // that expects an empty text still fails.
        ADD_FAILURE() << "no spinner";
        return "";
    }

};

// A conversion the test moves along; it tells the app as a real one does, on the main queue.
class ScriptedConversion : public KZAssetConverter {
public:
    // The identifier names the cast session the conversion belongs to, by which the screen picks
    // out its own. Broadcasting is switched on so that the moves below reach the app as
    // notifications.
    ScriptedConversion(KZAssetConverterPurpose purpose, const std::string& session)
        : KZAssetConverter(purpose, NSURL::URLWithString("file:///tmp/in.mov"), true, true, NSURL::URLWithString("file:///tmp/out.mp4"), 0) {
        setConversionIdentifier(session);
        setBroadcastsNotifications(true);
    }
    // The three moves go through the update functions of the real converter, so what the app hears
    // is produced by its code and not imitated here.
    void moveTo(KZAssetConverterStatus status, const NSErrorPtr& error = nullptr) { updateStatus(status, error, nullptr); }
    void rise(float progress) { updateProgress(progress, nullptr); }
    void missSpace(std::uint64_t bytes) { updateEstimatedOutputFileSize(0, bytes); }
};

TEST_F(VideoPlayerCastingTest, TheConversionForTheReceiverShowsOnTheOverlay) {
    auto screen = castWithSession("Camera clip", "s-42");
    EXPECT_EQ(screen->chromeCastPlaybackSessionID(), "s-42");
    const std::string buffering = screen->userInterface()->progressMessage();

    // Conversions of another session or for the hub leave the overlay alone.
    for (auto other : {std::make_shared<ScriptedConversion>(KZAssetConverterPurposeChromeCast, "s-7"),
                       std::make_shared<ScriptedConversion>(KZAssetConverterPurposeHubServer, "s-42")}) {
        // Each of the two differs from the screen's cast in one point, the first in its session
        // and the second in its purpose, so a match on just one of them would be caught here.
        other->moveTo(KZAssetConverterStatusConverting);
        other->rise(0.3f);
        // Without this turn of the main queue the notifications would not have been delivered yet,
        // and the checks would pass for the wrong reason.
        UITestEnvironment::drainMainRunLoop();
        EXPECT_EQ(screen->userInterface()->progressMessage(), buffering);
        EXPECT_EQ(spinnerText(screen), "");
    }

    auto conversion = std::make_shared<ScriptedConversion>(KZAssetConverterPurposeChromeCast, "s-42");
    conversion->moveTo(KZAssetConverterStatusConverting);
    ASSERT_TRUE(pump([&] { return screen->userInterface()->progressMessage() == NSLocalizedString("MP_OPTIMIZING_TO_CAST"); }));
    EXPECT_TRUE(screen->userInterface()->isProgressVisible());
    EXPECT_EQ(spinnerText(screen), "") << "the conversion starts at 0";
    conversion->rise(0.42f);
    ASSERT_TRUE(pump([&] { return !spinnerText(screen).empty(); }));
    EXPECT_EQ(spinnerText(screen), "42%");
    // Completion has to take away both the message and the percentage, or the overlay would go on
    // showing a finished conversion.
    conversion->moveTo(KZAssetConverterStatusCompleted);
    ASSERT_TRUE(pump([&] { return screen->userInterface()->progressMessage().empty(); }));
    EXPECT_EQ(spinnerText(screen), "");
    EXPECT_FALSE(screen->lastError());
}

TEST_F(VideoPlayerCastingTest, AFailedConversionIsToldWhenTheReceiverFailsToLoad) {
    // 3 * 2^30 = 3,221,225,472 bytes, 3 GiB. That does not fit a signed 32-bit integer, so the
    // literal needs its ull.
    constexpr std::uint64_t missing = 3ull << 30;
    struct Case {
        const char* name;
        long code;
        long castCode;
        const char* title;
    };
    // The code of the conversion's error is translated into a cast error: -8 becomes -6 with the
    // storage texts, and -1 becomes -5 with the general ones.
    const Case cases[] = {
        {"not enough storage", -8, -6, "MI_EXPORT_NO_STORAGE_TITLE"},
        {"any other failure", -1, -5, "MI_EXPORT_FAILED_TITLE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = castWithSession(std::string("Clip ") + c.name, "s-9");
        auto conversion = std::make_shared<ScriptedConversion>(KZAssetConverterPurposeChromeCast, "s-9");
        // Told before the failure, so that the number of missing bytes is known when the error
        // text is put together.
        conversion->missSpace(missing);
        conversion->moveTo(KZAssetConverterStatusConverting);
        conversion->moveTo(KZAssetConverterStatusFailed, NSError::errorWithDomain("KZ", c.code));
        // The error is only stored at this point. It stays in lastError() until the receiver
        // reports a failed load; then the alert shows its text and lastError() is empty again.
        ASSERT_TRUE(pump([&] { return screen->lastError() != nullptr; }));
        EXPECT_EQ(screen->lastError()->domain(), KZChromeCastErrorDomain);
        EXPECT_EQ(screen->lastError()->code(), c.castCode);
        const std::string message = screen->lastError()->userInfo().at(NSLocalizedDescriptionKey).stringValue();
        if (c.code == -8) {
            const std::string model = UIDevice::currentDevice()->model();
            // The second search starts behind the first hit, so the same occurrence is not counted
            // twice. The %@ check below makes sure that no placeholder was left unfilled.
            const auto first = message.find(model);
            ASSERT_NE(first, std::string::npos) << message;
            EXPECT_NE(message.find(model, first + model.size()), std::string::npos) << "the model is named twice: " << message;
            EXPECT_NE(message.find(KZStorageUIUtils::storageFormattedFromBytes(missing)), std::string::npos) << message;
            EXPECT_EQ(message.find("%@"), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, NSLocalizedString("MI_EXPORT_FAILED_MESSAGE"));
        }
        EXPECT_FALSE(topAlert()) << "told only when the receiver's load fails";

        engine()->postLoadState(KZMediaLoadStateFailed);
        ASSERT_TRUE(pump([&] { return topAlert() != nullptr; }));
        EXPECT_EQ(topAlert()->title(), NSLocalizedString(c.title));
        EXPECT_EQ(topAlert()->message(), message);
        EXPECT_FALSE(screen->lastError()) << "the error is told once";
        topAlert()->tapButtonAtIndex(0);
        UITestEnvironment::drainMainRunLoop();
        EXPECT_TRUE(isPresented()) << "the entry was prepared for the receiver at a start position: the screen stays";
        // The next case opens a player of its own, so this one has to be gone first.
        screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
    }
}

TEST_F(VideoPlayerCastingTest, StoppingACastResumesHereAtTheReceiversPosition) {
    devices_.add(std::make_shared<media_test::ScriptedDevice>("test.cloud", KZDeviceType_Cloud));
    struct Case {
        const char* name;
        const char* deviceID;
        double expectedStart;
    };
    // Both cases expect 57.3, the position handed over by the cast: neither restarts at 0,
    // wherever the item is stored.
    const Case cases[] = {
        {"a cloud item resumes where the receiver was", "test.cloud", 57.3},
        {"a local item resumes where the receiver was", "test.phone", 57.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = open({makeItem(std::string("Cast ") + c.deviceID, c.deviceID)});
        ready(120);
        const auto* local = engine().get();
        selectReceiver(receiver_);
        ASSERT_TRUE(preparedAgain(local));
        ASSERT_TRUE(pump([&] { return screen->chromeCastPlaybackDevice() == receiver_; }));
        ready(120);

        // The cast runs on an engine of its own, so a fresh pointer is needed to notice the switch
        // back.
        const auto* casting = engine().get();
        // A null receiver ends the cast; the number is the position it had reached, which lies
        // well within the 120 s of the item.
        selectReceiver(nullptr, 57.3);
        ASSERT_TRUE(preparedAgain(casting));
        EXPECT_FALSE(screen->chromeCastPlaybackDevice());
        EXPECT_NEAR(engine()->initialTime, c.expectedStart, 1e-4);
        screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
    }
}

TEST_F(VideoPlayerCastingTest, ALocalItemWithACloudCopyCastsTheCloudCopy) {
    devices_.add(std::make_shared<media_test::ScriptedDevice>("test.cloud", KZDeviceType_Cloud));
    const ValueDictionary same{{KZMediaItemPropertyGlobalPersistentID, Value("g-holiday")}};
    auto here = makeItem("Holiday", KZLocalDeviceIdentifier, same);
    auto cloud = makeItem("Holiday", "test.cloud", same);
    auto both = KZMediaItemVirtual::virtualMediaItemFromItems({here, cloud}, {});
    ASSERT_TRUE(both->isVirtual());
    auto screen = open({both});
    ready(60);

    const auto* local = engine().get();
    selectReceiver(receiver_);
    ASSERT_TRUE(preparedAgain(local));
    ASSERT_EQ(screen->mediaItems().size(), 1u);
    // During the cast the playlist holds the cloud copy in place of the virtual item; when the
    // cast ends the virtual item is put back, as the last check shows.
    auto casting = screen->mediaItems().front();
    EXPECT_NE(casting, both) << "the receiver gets the cloud copy";
    ASSERT_TRUE(casting->device());
    EXPECT_EQ(casting->device()->identifier(), "test.cloud");
    ready(60);

    const auto* cast = engine().get();
    selectReceiver(nullptr, 20);
    ASSERT_TRUE(preparedAgain(cast));
    EXPECT_EQ(screen->mediaItems().front(), both) << "the playlist shows the item again";
}

TEST_F(VideoPlayerCastingTest, APausedItemStaysPausedOnTheReceiver) {
    auto screen = open({makeItem("Paused clip")});
    ready(60);
    engine()->postTime(12);
    screen->videoUIPause();
    ASSERT_TRUE(screen->flags().paused);
    const auto* local = engine().get();
    selectReceiver(receiver_, 12);
    ASSERT_TRUE(preparedAgain(local));
    engine()->becomeReady(60);
    // Half a second after the engine is ready gives an unwanted start of playback the time to show
    // itself.
    UITestEnvironment::advance(0.5);
    EXPECT_EQ(screen->chromeCastPlaybackDevice(), receiver_);
    EXPECT_NE(engine()->state, KZMediaPlaybackStatePlaying);
    EXPECT_TRUE(screen->flags().paused);
    EXPECT_NEAR(engine()->initialTime, 12, 1e-4) << "the receiver starts where the phone paused";
}

// The slider pauses the receiver while it is dragged and plays it on when let go; the receiver may still be
// buffering at the new place when the cast stops. The video was never paused: it plays on here.
TEST_F(VideoPlayerCastingTest, AVideoSeekedOnTheReceiverPlaysOnHereWhenTheCastStops) {
    auto screen = open({makeItem("Seeked clip")});
    ready(60);
    const auto* local = engine().get();
    selectReceiver(receiver_);
    ASSERT_TRUE(preparedAgain(local));
    ready(60);
    // The seek is tried only once the receiver has got past its start position, which a time
    // report of 0.5 and some time bring about.
    engine()->postTime(0.5);
    advance(0.5);
    ASSERT_FALSE(screen->flags().initialPositioning);

    // The drag starts at 0.5 and is let go at 45. The state is checked right after it, with no
    // wait in between: letting go itself must set the receiver playing.
    screen->videoUIProgressSliderStart(0.5);
    screen->videoUIProgressSliderMoved(45);
    screen->videoUIProgressSliderEnd(45);
    ASSERT_EQ(engine()->state, KZMediaPlaybackStatePlaying) << "the receiver plays on from the seek";
    EXPECT_FALSE(screen->flags().paused);

    const auto* casting = engine().get();
    selectReceiver(nullptr, 45);
    ASSERT_TRUE(preparedAgain(casting));
    engine()->becomeReady(60);
    // Times just past 45 imitate playback moving on from the start position, after which the
    // screen has left its initial positioning. A pause wrongly carried over from the drag would
    // show in the state or in the paused flag.
    engine()->postTime(45.2);
    advance(0.5);
    engine()->postTime(45.6);
    advance(0.5);
    EXPECT_FALSE(screen->flags().initialPositioning);
    EXPECT_EQ(engine()->state, KZMediaPlaybackStatePlaying) << "the video plays on here";
    EXPECT_FALSE(screen->flags().paused);
    EXPECT_TRUE(screen->userInterface()->isPlayPauseEnabled());
}

TEST_F(VideoPlayerCastingTest, AMusicItemCannotBeCast) {
    KZPlayerScreenServices services;
    // The stub refuses any item and answers within the call, so it is the code -3 and not the
    // title of the item that makes this the music case.
    services.isCastableMediaItem = [](const KZMediaItemPtr&, std::function<void(const NSErrorPtr&)> handler) {
        handler(NSError::errorWithDomain(KZChromeCastErrorDomain, -3));
    };
    KZPlayerScreenServices::setShared(services);
    auto screen = open({makeItem("Song of the phone")});
    ready(200);
    const auto* local = engine().get();
    // A refused item leaves the engine in place, which is why this test waits for the alert and
    // not for preparedAgain().
    selectReceiver(receiver_);
    ASSERT_TRUE(pump([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->title(), NSLocalizedString("MP_NONCASTABLE_TITLE"));
    EXPECT_EQ(topAlert()->message(), NSLocalizedString("MP_NONCASTABLE_MESSAGE_LOCAL"));
    EXPECT_EQ(engine().get(), local) << "playback stays here";
    EXPECT_FALSE(screen->chromeCastPlaybackDevice());
    EXPECT_TRUE(screen->flags().paused) << "paused while the alert shows";
    // The pause belongs to the alert alone: answering it lifts the pause without a call to play
    // from the test.
    topAlert()->tapButtonAtIndex(0);
    ASSERT_TRUE(pump([&] { return !screen->flags().paused; })) << "playing again once the alert is answered";
}

// A cloud that takes every item.
class UploadingCloud : public media_test::ScriptedDevice {
public:
    using ScriptedDevice::ScriptedDevice;
    bool canTransferMediaItem(const std::shared_ptr<KZMediaItem>&) const override { return true; }
};

TEST_F(VideoPlayerCastingTest, AFormatTheReceiverCannotPlayOffersTheUploadFlowFromThePresentingScreen) {
    devices_.add(std::make_shared<UploadingCloud>("test.cloud", KZDeviceType_Cloud));
    KZPlayerScreenServices services;
    // The code -2 leads to an offer to upload, with a second button, where -3 in the test before
    // leads to a plain refusal.
    services.isCastableMediaItem = [](const KZMediaItemPtr&, std::function<void(const NSErrorPtr&)> handler) {
        handler(NSError::errorWithDomain(KZChromeCastErrorDomain, -2));
    };
    KZPlayerScreenServices::setShared(services);
    // Both monitors report a cellular network, and the default below asks for a prompt off Wi-Fi.
    // Together they make the upload flow stop at a question instead of queueing the file.
    KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::Cellular; }),
                                      standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::Cellular; }));
    NSUserDefaults::standardUserDefaults()->setBool(true, "promptNonWifiTransfers");
    StandInTransfers stand;
    open({makeItem("Odd format")});
    ready(200);
    selectReceiver(receiver_);
    ASSERT_TRUE(pump([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->title(), NSLocalizedString("MP_UPLOAD_REQUIRED_TITLE"));
    ASSERT_EQ(topAlert()->numberOfButtons(), 2);
    EXPECT_EQ(topAlert()->buttonTitleAtIndex(1), NSLocalizedString("SH_UPLOAD"));
    // The tracker is shared and may hold uploads already, so the test compares counts: exactly one
    // more, and that one at the back.
    const auto uploadsBefore = KZEventTracker::sharedTracker()->pendingUploadActions().records().size();
    topAlert()->tapButtonAtIndex(1);
    // The player has to close first, as the upload flow goes on from the screen that presented it.
    // The record still names the player as the page of the choice.
    ASSERT_TRUE(pump([&] { return !isPresented(); })) << "the player closes";
    const auto uploads = KZEventTracker::sharedTracker()->pendingUploadActions().records();
    ASSERT_EQ(uploads.size(), uploadsBefore + 1);
    EXPECT_EQ(uploads.back().at(KZEventTrackerTriggerKey).integerValue(), 16);
    EXPECT_EQ(UIContextPage(*uploads.back().at(KZEventTrackerUIContextInfoKey).asDictionary()), KZUIContextPagePlayer)
        << "the upload was chosen in the player";
    ASSERT_TRUE(pump([&] { return topAlert() && topAlert()->title() == NSLocalizedString("NW_UPLOAD_TITLE"); }))
        << "the upload flow asks first";
    EXPECT_TRUE(stand.manager->queued.empty());
    topAlert()->tapButtonAtIndex(topAlert()->cancelButtonIndex());
    // The defaults and the monitors are shared by the whole process, so the test takes back what
    // it set.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("promptNonWifiTransfers");
    KZReachability::setSharedMonitors(nullptr, nullptr);
}

}  // namespace

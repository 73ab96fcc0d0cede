// Upload from the player screen: while the item is being saved to the cloud the alert offers to cancel,
// and cancels only when the item has exactly one transfer to the cloud; otherwise the upload flow runs.

#include <gtest/gtest.h>

#include "app/UI/Player/KZVideoPlayerScreenTest.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/stand_in_transfers.h"

namespace {

// Adds no state to the shared player fixture. The tests register a cloud device, put a
// StandInTransfers in place and queue transfers on its manager; whether that happens before or
// after opening decides if the screen finds a transfer or has to follow one.
class VideoPlayerUploadTest : public PlayerScreenTest {};

TEST_F(VideoPlayerUploadTest, TheUploadingAlertCancelsOnlyASingleUploadAndNothingElse) {
    // Registered once, outside the loop, and used by both cases as the destination that makes a
    // transfer an upload to the cloud.
    auto cloud = devices_.add(std::make_shared<media_test::ScriptedDevice>("test.cloud", KZDeviceType_Cloud));
    for (const std::size_t uploads : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(uploads) + " uploads");
        // Made anew in each pass, so the single upload of the first case is not counted with the
        // two of the second.
        StandInTransfers stand;
        auto item = makeItem("Uploading " + std::to_string(uploads));
        std::vector<StandInTransferPtr> toCloud;
        for (std::size_t i = 0; i < uploads; ++i) {
            toCloud.push_back(std::make_shared<StandInTransfer>(KZDeviceMediaTransferTypeUpload, item, phone_, cloud));
            stand.manager->queue(toCloud.back());
        }
        // A copy of the item also on its way to another device.
        auto other = std::make_shared<StandInTransfer>(KZDeviceMediaTransferTypeDownload, item, phone_, phone_);
        // Same item, different destination. It brings the first case to two transfers in all, so
        // cancelling works there only if the screen counts those bound for the cloud and not every
        // transfer of the item.
        stand.manager->queue(other);
        auto screen = open({item});
        ready(30);
        screen->videoUIUpload();
        ASSERT_TRUE(topAlert());
        EXPECT_EQ(topAlert()->title(), NSLocalizedString("VAV_UPLOADING_TITLE"));
        // The button at index 1 is read below, so a missing one has to end the test here.
        ASSERT_EQ(topAlert()->numberOfButtons(), 2);
        EXPECT_EQ(topAlert()->buttonTitleAtIndex(1), NSLocalizedString("SH_CANCEL_UPLOAD"));
        topAlert()->tapButtonAtIndex(1);
        // With one upload its state must be cancelled. With two, neither may be: the tap on the
        // same button leaves both as they were, since it is not clear which one is meant.
        for (const auto& transfer : toCloud)
            EXPECT_EQ(transfer->state() == KZDeviceMediaTransferStateCancelled, uploads == 1);
        EXPECT_NE(other->state(), KZDeviceMediaTransferStateCancelled) << "only the upload is cancelled";
        screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
    }
}

// A cloud device is present but the item has no transfer, so the button starts the upload flow
// instead of offering to cancel.
TEST_F(VideoPlayerUploadTest, TheUploadButtonRunsTheUploadFlowWithItsCellularWarning) {
    devices_.add(std::make_shared<media_test::ScriptedDevice>("test.cloud", KZDeviceType_Cloud));
    // Both monitors, for the internet and for local Wi-Fi, answer cellular; if either found Wi-Fi,
    // the warning would have no cause.
    KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::Cellular; }),
                                      standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::Cellular; }));
    // The warning depends on this preference as well as on the network.
    NSUserDefaults::standardUserDefaults()->setBool(true, "promptNonWifiTransfers");
    StandInTransfers stand;
    auto screen = open({makeItem("Not yet saved")});
    ready(30);
    screen->videoUIUpload();
    // The flow may raise its alert a little later, so it is waited for.
    ASSERT_TRUE(pump([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->title(), NSLocalizedString("NW_UPLOAD_TITLE"));
    EXPECT_TRUE(stand.manager->queued.empty()) << "nothing uploads before the warning is answered";
    // Answered with cancel, so that the flow ends here and no transfer outlives the test.
    topAlert()->tapButtonAtIndex(topAlert()->cancelButtonIndex());
    // The preference and the monitors are shared by the process, so both are put back for the
    // tests that follow.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("promptNonWifiTransfers");
    KZReachability::setSharedMonitors(nullptr, nullptr);
    screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
}

// The transfer is queued and partly done before the screen opens, and nothing changes afterwards.
// The button can therefore get its progress only by the screen looking up the transfer, not from a
// notification of change.
TEST_F(VideoPlayerUploadTest, AnItemOnItsWayToTheCloudOpensWithItsUploadProgress) {
    auto cloud = devices_.add(std::make_shared<media_test::ScriptedDevice>("test.cloud", KZDeviceType_Cloud));
    StandInTransfers stand;
    auto item = makeItem("Half uploaded");
    auto transfer = std::make_shared<KZDeviceMediaTransfer>(KZDeviceMediaTransferTypeUpload, item, phone_, cloud);
    transfer->setActualProgressValue(0.4);
    stand.manager->queue(transfer);
    auto screen = open({item});
    ready(30);
    auto actions = screen->userInterface()->actionListView();
    ASSERT_TRUE(actions);
    // Compared with what the transfer itself reports, which need not be the 0.4 set above. The
    // bound of 0.3 on the next line keeps two zeros from passing as a match.
    EXPECT_NEAR(actions->uploadProgress(), transfer->progressValue(), 1e-6);
    EXPECT_GT(actions->uploadProgress(), 0.3f);
    screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
}

// An upload of the playing item begun, moved on and ended while the screen shows: every change of its
// state reaches the upload button, and so does each growth of its progress.
TEST_F(VideoPlayerUploadTest, TheUploadButtonFollowsAnUploadWhileThePlayerShows) {
    auto cloud = devices_.add(std::make_shared<media_test::ScriptedDevice>("test.cloud", KZDeviceType_Cloud));
    StandInTransfers stand;
    auto item = makeItem("Going up now");
    auto screen = open({item});
    ready(30);
    auto actions = screen->userInterface()->actionListView();
    ASSERT_TRUE(actions);
    // Read before any transfer exists, so that the later change can be put down to the upload.
    EXPECT_FALSE(actions->uploadUploading());

    // Created after the screen has opened, so the button has to learn of it from changes sent
    // while the player shows.
    auto transfer = std::make_shared<StandInTransfer>(KZDeviceMediaTransferTypeUpload, item, phone_, cloud);
    stand.manager->queue(transfer);
    // The checks follow each change directly, with no pumping of the run loop between, so the
    // button must be up to date by the time the call returns.
    transfer->changeState(KZDeviceMediaTransferStateWaiting);
    EXPECT_TRUE(actions->uploadUploading()) << "a waiting upload shows before any progress";
    transfer->changeState(KZDeviceMediaTransferStateRunning);
    transfer->changeProgress(0.6);
    EXPECT_NEAR(actions->uploadProgress(), 0.6, 1e-6) << "the transfer's own progress";
    // Ended through the manager and not by changing the state alone, so that the transfer goes
    // through its regular ending.
    stand.manager->finish(transfer, KZDeviceMediaTransferStateCancelled);
    EXPECT_FALSE(actions->uploadUploading()) << "a cancelled upload frees the button";
    screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
}

// The transfer is already running at 0.35 when the player opens, and the top bar must pick it up
// for the item playing.
TEST_F(VideoPlayerUploadTest, TheTopBarShowsTheTransferOfTheItemPlaying) {
    auto cloud = devices_.add(std::make_shared<media_test::ScriptedDevice>("test.cloud", KZDeviceType_Cloud));
    StandInTransfers stand;
    auto item = makeItem("On its way up");
    auto transfer = std::make_shared<StandInTransfer>(KZDeviceMediaTransferTypeUpload, item, phone_, cloud);
    stand.manager->queue(transfer);
    transfer->changeState(KZDeviceMediaTransferStateRunning);
    transfer->changeProgress(0.35);
    // The root is shown in a new window before the player is presented on it, so the layout and
    // the snapshot below work on that window.
    window_->setHidden(true);
    window_ = UITestEnvironment::showWithRoot(root_);
    auto screen = open({item});
    ready(30);
    UITestEnvironment::advance(0.5);
    // The controls are made visible first, because the bar is part of them; layout and the main
    // run loop then finish their pending work, so that the checks and the snapshot see the settled
    // screen.
    screen->userInterface()->setVisible(true, false);
    window_->layoutIfNeeded();
    UITestEnvironment::drainMainRunLoop();
    auto bar = screen->userInterface()->transferProgressView();
    // Showing a bar is not enough: it has to be bound to this very item.
    EXPECT_EQ(bar->mediaItem(), item);
    EXPECT_TRUE(screen->userInterface()->showsTransferProgressView()) << "the item has a transfer";
    UISnapshotScreen(1, "player-transfer-bar");
    screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
}

}  // namespace

// Upload from the player screen while the item is being saved to the cloud: the alert offers to cancel,
// and cancels only when the item has exactly one transfer to the cloud.

#include <gtest/gtest.h>

#include "app/UI/Player/KZVideoPlayerScreenTest.h"
#include "platform/foundation/ns_bundle.h"
#include "tests/support/stand_in_transfers.h"

namespace {

class VideoPlayerUploadTest : public PlayerScreenTest {};

TEST_F(VideoPlayerUploadTest, TheUploadingAlertCancelsOnlyASingleTransfer) {
    auto cloud = devices_.add(std::make_shared<media_test::ScriptedDevice>("test.cloud", KZDeviceTypeCloud));
    for (const std::size_t transfers : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(transfers) + " transfers");
        StandInTransfers stand;
        auto item = makeItem("Uploading " + std::to_string(transfers));
        for (std::size_t i = 0; i < transfers; ++i)
            stand.manager->queue(std::make_shared<KZDeviceMediaTransfer>(KZDeviceMediaTransferTypeUpload, item, phone_, cloud));
        auto screen = open({item});
        ready(30);
        screen->videoUIUpload();
        ASSERT_TRUE(topAlert());
        EXPECT_EQ(topAlert()->title(), NSLocalizedString("VAV_UPLOADING_TITLE"));
        ASSERT_EQ(topAlert()->numberOfButtons(), 2);
        EXPECT_EQ(topAlert()->buttonTitleAtIndex(1), NSLocalizedString("SH_CANCEL_UPLOAD"));
        topAlert()->tapButtonAtIndex(1);
        EXPECT_EQ(stand.manager->cancelledItems.size(), transfers == 1 ? 1u : 0u);
        screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
    }
}

TEST_F(VideoPlayerUploadTest, AnItemOnItsWayToTheCloudOpensWithItsUploadProgress) {
    auto cloud = devices_.add(std::make_shared<media_test::ScriptedDevice>("test.cloud", KZDeviceTypeCloud));
    StandInTransfers stand;
    auto item = makeItem("Half uploaded");
    auto transfer = std::make_shared<KZDeviceMediaTransfer>(KZDeviceMediaTransferTypeUpload, item, phone_, cloud);
    transfer->setActualProgressValue(0.4);
    stand.manager->queue(transfer);
    auto screen = open({item});
    ready(30);
    auto actions = screen->userInterface()->actionListView();
    ASSERT_TRUE(actions);
    EXPECT_NEAR(actions->uploadProgress(), transfer->progressValue(), 1e-6);
    EXPECT_GT(actions->uploadProgress(), 0.3f);
    screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
}

}  // namespace

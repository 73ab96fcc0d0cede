#include "app/Device/KZDownloadTransfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZResolvedURLInfo.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

// A desktop-type source whose downloads read the named file of a loopback server.
class DownloadTransferTest : public testing::Test {
protected:
    DownloadTransferTest() {
        source = world.device("download-desktop", KZDeviceTypeDesktopServerUser);
        source->downloadMaker = [this](const std::shared_ptr<KZMediaItem>&, const NSOutputStreamPtr&, const ValueDictionary&,
                                       KZDevice::DownloadHandler handler) {
            const NSURL remote = NSURL::URLWithString(server.urlFor(served));
            const NSURL local = NSURL::fileURLWithPath(world.homePath() + "/download-" + served);
            handler(KZFileDownload::initWithName(served, remote, local),
                    KZResolvedDownloadURLInfo::infoWithResolvedURL(remote, false, 2, 0, 0, 0), nullptr);
        };
    }
    std::shared_ptr<KZDownloadTransfer> queued(const std::string& name) {
        served = name;
        auto item = world.storedItem("remote-" + name, source->identifier());
        auto transfer = KZDownloadTransfer::initWithSourceItem(item, KZDeviceManager::deviceManager()->localDevice(), {});
        if (transfer) transfer->queue();
        return transfer;
    }

    TransferTestWorld world{"download-transfer"};
    LoopbackFileServer server{world.homePath()};
    std::shared_ptr<TransferTestDevice> source;
    std::string served;
};

TEST_F(DownloadTransferTest, AnErrorPageIsNoMediaFileAndTheTransferFails) {
    auto transfer = queued("missing.mp4");
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfer->hasEnded(); }, std::chrono::seconds(20)));
    EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStateFailed);
    EXPECT_FALSE(transfer->createdMediaItem()) << "no library item for a 404 page";
    EXPECT_TRUE(world.manager->allTransfers().empty());
}

TEST_F(DownloadTransferTest, AFinishedDownloadBecomesALibraryItemWithTheFile) {
    const std::string original = TransferTestWorld::contents(world.file("served.mp4", 300000));
    auto transfer = queued("served.mp4");
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfer->hasEnded() && transfer->createdMediaItem(); }, std::chrono::seconds(20)));
    EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStateDone);
    auto made = transfer->createdMediaItem();
    EXPECT_EQ(TransferTestWorld::contents(made->assetURL().path()), original);
    EXPECT_DOUBLE_EQ(transfer->progressValue(), 1.0);
}

}  // namespace

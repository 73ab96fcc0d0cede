#include "app/Device/KZTransferNotificationManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/UI/Notification/KZNotification.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

// A transfer that only carries its item, destination and end state.
class EndedTransfer : public KZDeviceMediaTransfer {
public:
    EndedTransfer(KZMediaItemPtr item, KZDevicePtr destination, int state)
        : KZDeviceMediaTransfer(KZDeviceMediaTransferTypeUpload, std::move(item), nullptr, std::move(destination)) {
        setState(state);
    }
};

std::vector<KZNotificationPtr> shownBanners() {
    auto banners = KZNotificationManager::sharedNotificationManager();
    std::vector<KZNotificationPtr> all(banners->queuedNotifications().begin(), banners->queuedNotifications().end());
    if (banners->currentNotification()) all.push_back(banners->currentNotification());
    return all;
}

std::vector<KZNotificationPtr> newBanners(const std::vector<KZNotificationPtr>& before) {
    std::vector<KZNotificationPtr> made;
    for (const auto& banner : shownBanners())
        if (std::find(before.begin(), before.end(), banner) == before.end()) made.push_back(banner);
    return made;
}

TEST(TransferNotificationBatchTest, OneBannerForTheBatchOnceNoItemIsPendingEvenAcrossARestart) {
    TransferTestWorld world("transfer-batches");
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(KZTransferNotificationManagerStorageKey);
    auto desktop = world.device("batch-desktop", KZDeviceType_PC);
    auto first = world.storedItem("batch-1", KZLocalDeviceIdentifier);
    auto second = world.storedItem("batch-2", KZLocalDeviceIdentifier);
    auto third = world.storedItem("batch-3", KZLocalDeviceIdentifier);

    auto batches = KZTransferNotificationManager::create();
    batches->createBatchWithItems({first, second, third}, desktop->identifier());
    ASSERT_EQ(batches->pendingBatches().size(), 1u);
    const auto before = shownBanners();
    batches->updateBatchOnTransferFinish(EndedTransfer(first, desktop, KZDeviceMediaTransferStateDone));
    batches->updateBatchOnTransferFinish(EndedTransfer(second, desktop, KZDeviceMediaTransferStateFailed));
    EXPECT_TRUE(newBanners(before).empty()) << "one item is still pending";

    // The next launch finds the batch in the user defaults and finishes it.
    batches.reset();
    auto restarted = KZTransferNotificationManager::create();
    ASSERT_EQ(restarted->pendingBatches().size(), 1u);
    restarted->updateBatchOnTransferFinish(EndedTransfer(third, desktop, KZDeviceMediaTransferStateDone));
    EXPECT_TRUE(restarted->pendingBatches().empty());
    const auto made = newBanners(before);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->message(), KZLocalizedFormat("TCT_MULTI_COPY", {Value(2L)})) << "the two completed items";

    // A transfer of an item in no batch changes nothing.
    auto stray = world.storedItem("batch-stray", KZLocalDeviceIdentifier);
    restarted->updateBatchOnTransferFinish(EndedTransfer(stray, desktop, KZDeviceMediaTransferStateDone));
    EXPECT_EQ(newBanners(before).size(), 1u);
}

TEST(TransferNotificationBatchTest, ItemsWithoutAGlobalIdAreKeyedByTheirLibraryKey) {
    TransferTestWorld world("transfer-batch-keys");
    auto a = world.storedItem("key-a", KZLocalDeviceIdentifier);
    auto b = world.storedItem("key-b", KZLocalDeviceIdentifier);
    EXPECT_NE(KZTransferNotificationManager::identifierForItem(*a, "dest"), KZTransferNotificationManager::identifierForItem(*b, "dest"));
    EXPECT_NE(KZTransferNotificationManager::identifierForItem(*a, "dest"), KZTransferNotificationManager::identifierForItem(*a, "other"));
}

TEST(TransferNotificationBatchTest, CollectionBatchesNameTheGroupAndWaitingMarksAnItemPendingAgain) {
    TransferTestWorld world("transfer-batch-groups");
    auto desktop = world.device("group-desktop", KZDeviceType_PC);
    auto first = world.storedItem("group-1", KZLocalDeviceIdentifier);
    auto second = world.storedItem("group-2", KZLocalDeviceIdentifier);
    const struct {
        const char* what;
        int firstEnd;
        int secondEnd;
        std::string banner;
    } cases[] = {
        {"all done: the single text with the group's name", KZDeviceMediaTransferStateDone, KZDeviceMediaTransferStateDone,
         KZLocalizedFormat("TCT_SINGLE_COPY", {Value("Holidays")})},
        {"one failed in the foreground: the completed count", KZDeviceMediaTransferStateDone, KZDeviceMediaTransferStateFailed,
         KZLocalizedFormat("TCT_SINGLE_COPY", {Value("Holidays")})},
        {"none done: nothing to tell", KZDeviceMediaTransferStateCancelled, KZDeviceMediaTransferStateFailed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(KZTransferNotificationManagerStorageKey);
        auto batches = KZTransferNotificationManager::create();
        batches->createBatchWithItemsGroupName({first, second}, std::string("Holidays"), desktop->identifier());
        const auto before = shownBanners();
        batches->updateBatchOnTransferFinish(EndedTransfer(first, desktop, c.firstEnd));
        batches->updateBatchOnTransferFinish(EndedTransfer(first, desktop, KZDeviceMediaTransferStateWaiting));
        batches->updateBatchOnTransferFinish(EndedTransfer(second, desktop, c.secondEnd));
        EXPECT_EQ(batches->pendingBatches().size(), 1u) << "the first item went back to waiting";
        batches->updateBatchOnTransferFinish(EndedTransfer(first, desktop, c.firstEnd));
        EXPECT_TRUE(batches->pendingBatches().empty());
        const auto made = newBanners(before);
        if (c.banner.empty()) {
            EXPECT_TRUE(made.empty());
        } else {
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0]->message(), c.banner);
        }
    }
}

TEST(TransferNotificationBatchTest, StoredBatchesThatAreNoJSONArrayStartEmpty) {
    TransferTestWorld world("transfer-batch-storage");
    for (const std::string stored : {"{\"a\":1}", "not json", "\"text\""}) {
        NSUserDefaults::standardUserDefaults()->setObject(Value(NSData(stored.begin(), stored.end())),
                                                          KZTransferNotificationManagerStorageKey);
        EXPECT_TRUE(KZTransferNotificationManager::create()->pendingBatches().empty()) << stored;
    }
}

}  // namespace

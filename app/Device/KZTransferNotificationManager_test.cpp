/*
 * Feeds ended transfers and collection results to a manager and compares the messages the user
 * would get: banners, local notifications and alerts. The stored batches, the application state,
 * the notification setting and the banner list are shared by the whole process, so the batch tests
 * clear or fill the store themselves and read messages against an earlier snapshot. shownBanners
 * and newBanners give that snapshot and its difference for banners; Notices extends it to the
 * other two channels and puts the application back in the foreground when it is destroyed.
 */
#include "app/Device/KZTransferNotificationManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/UI/Notification/KZNotification.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "platform/dispatch/test_support.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_application.h"
#include "platform/uikit/ui_local_notification.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

// A transfer that only carries its item, destination and end state.
class EndedTransfer : public KZDeviceMediaTransfer {
public:
    // The upload type given to the base has no bearing on the wording: the manager takes the type
    // from the batch, and reads item, destination, state and purpose from the transfer.
    EndedTransfer(KZMediaItemPtr item, KZDevicePtr destination, int state)
        : KZDeviceMediaTransfer(KZDeviceMediaTransferTypeUpload, std::move(item), nullptr, std::move(destination)) {
        setState(state);
    }
};

// Joins the queue with the banner on display, because a new banner may be in either place when a
// test looks.
std::vector<KZNotificationPtr> shownBanners() {
    auto banners = KZNotificationManager::sharedNotificationManager();
    std::vector<KZNotificationPtr> all(banners->queuedNotifications().begin(), banners->queuedNotifications().end());
    if (banners->currentNotification()) all.push_back(banners->currentNotification());
    return all;
}

// Compares by pointer, so a new banner with the same text as an old one still counts as new, while
// banners left by earlier tests stay out.
std::vector<KZNotificationPtr> newBanners(const std::vector<KZNotificationPtr>& before) {
    std::vector<KZNotificationPtr> made;
    for (const auto& banner : shownBanners())
        if (std::find(before.begin(), before.end(), banner) == before.end()) made.push_back(banner);
    return made;
}

TEST(TransferNotificationBatchTest, OneBannerForTheBatchOnceNoItemIsPendingEvenAcrossARestart) {
    TransferTestWorld world("transfer-batches");
    // Batches left in the store by an earlier test would otherwise be loaded by create and spoil
    // the count of one.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(KZTransferNotificationManagerStorageKey);
    // This destination is neither the local nor a cloud device, so the batch type becomes copy,
    // hence the copy text expected below.
    auto desktop = world.device("batch-desktop", KZDeviceType_PC);
    auto first = world.storedItem("batch-1", KZLocalDeviceIdentifier);
    auto second = world.storedItem("batch-2", KZLocalDeviceIdentifier);
    auto third = world.storedItem("batch-3", KZLocalDeviceIdentifier);

    auto batches = KZTransferNotificationManager::create();
    batches->createBatchWithItems({first, second, third}, desktop->identifier());
    ASSERT_EQ(batches->pendingBatches().size(), 1u);
    const auto before = shownBanners();
    batches->updateBatchOnTransferFinish(EndedTransfer(first, desktop, KZDeviceMediaTransferStateDone));
    // The states are now completed, failed and pending. One pending entry is enough to hold back
    // the banner.
    batches->updateBatchOnTransferFinish(EndedTransfer(second, desktop, KZDeviceMediaTransferStateFailed));
    EXPECT_TRUE(newBanners(before).empty()) << "one item is still pending";

    // The next launch finds the batch in the user defaults and finishes it.
    batches.reset();
    // The first manager is destroyed before this, so the new one can know the first two states
    // from the store alone.
    auto restarted = KZTransferNotificationManager::create();
    ASSERT_EQ(restarted->pendingBatches().size(), 1u);
    // Brings pending to 0 with two completed and one failed. In the foreground the failure is not
    // told, so the banner speaks of 2 and not 3.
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
    // The first check keeps two items for one destination apart, the second one item for two
    // destinations. Were either pair equal, one finished transfer would settle the entry of
    // another.
    EXPECT_NE(KZTransferNotificationManager::identifierForItem(*a, "dest"), KZTransferNotificationManager::identifierForItem(*b, "dest"));
    EXPECT_NE(KZTransferNotificationManager::identifierForItem(*a, "dest"), KZTransferNotificationManager::identifierForItem(*a, "other"));
}

TEST(TransferNotificationBatchTest, CollectionBatchesNameTheGroupAndWaitingMarksAnItemPendingAgain) {
    TransferTestWorld world("transfer-batch-groups");
    auto desktop = world.device("group-desktop", KZDeviceType_PC);
    auto first = world.storedItem("group-1", KZLocalDeviceIdentifier);
    auto second = world.storedItem("group-2", KZLocalDeviceIdentifier);
    // An empty banner text means that no banner may appear. The first row expects the singular
    // text because a finished collection counts as one; the second gets the same text because
    // exactly one item completed. In the third, cancelled counts as failed, so completed is 0 and
    // failed is 2.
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
        // The store is emptied per case, so that the batch made here is the only one and its
        // removal can be checked with empty().
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(KZTransferNotificationManagerStorageKey);
        auto batches = KZTransferNotificationManager::create();
        batches->createBatchWithItemsGroupName({first, second}, std::string("Holidays"), desktop->identifier());
        const auto before = shownBanners();
        batches->updateBatchOnTransferFinish(EndedTransfer(first, desktop, c.firstEnd));
        // Puts the first item back to pending after it had ended. When the second one ends, one
        // entry is still open, so the batch must stay; the repeated end of the first closes it.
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
    // A JSON object, text that is no JSON and a quoted string. None of them yields an array, so
    // the list stays empty whether or not the bytes parse.
    for (const std::string stored : {"{\"a\":1}", "not json", "\"text\""}) {
        NSUserDefaults::standardUserDefaults()->setObject(Value(NSData(stored.begin(), stored.end())),
                                                          KZTransferNotificationManagerStorageKey);
        EXPECT_TRUE(KZTransferNotificationManager::create()->pendingBatches().empty()) << stored;
    }
}

// The notices a test reads: banners shown since it began, local notifications presented and alerts up.
struct Notices {
    // Banners are remembered one by one, local notifications by their number, and open alerts are
    // closed, so that the readers below report what came afterwards.
    Notices() : banners(shownBanners()), presented(UIApplication::sharedApplication()->presentedLocalNotifications().size()) {
        dismissAlerts();
    }
    // The application state and the setting belong to shared objects, so they go back to
    // foreground and off; otherwise the next case or test could see notices it did not ask for.
    ~Notices() {
        dismissAlerts();
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
        KZApplicationSettings::sharedInstance()->setNotifyWhenTransferInterrupted(false);
    }
    static void dismissAlerts() {
        for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    }
    static void inBackground(bool background, bool notify) {
        UIApplication::sharedApplication()->setApplicationState(background ? UIApplicationState::Background : UIApplicationState::Active);
        KZApplicationSettings::sharedInstance()->setNotifyWhenTransferInterrupted(notify);
    }
    std::vector<std::string> bannerTexts() const {
        std::vector<std::string> texts;
        for (const auto& banner : newBanners(banners)) texts.push_back(banner->message());
        return texts;
    }
    std::vector<std::string> localTexts() const {
        std::vector<std::string> texts;
        const auto all = UIApplication::sharedApplication()->presentedLocalNotifications();
        // Starts at the count taken in the constructor. With 2 notifications presented before and
        // 3 now, index 2 alone is read, which relies on new ones being appended.
        for (std::size_t i = presented; i < all.size(); ++i) texts.push_back(all[i]->alertBody());
        return texts;
    }
    static std::vector<std::string> alertTexts() {
        std::vector<std::string> texts;
        for (const auto& alert : UIAlertView::visibleAlerts()) texts.push_back(alert->title() + ": " + alert->message());
        return texts;
    }
    std::vector<KZNotificationPtr> banners;
    std::size_t presented;
};

// A failed batch in the background tells the user by a local notification worded by the batch's type,
// the transfer's purpose and how many failed; in the foreground, or with the setting off, nothing.
TEST(TransferNotificationBatchTest, FailuresInTheBackgroundAreToldByTypePurposeAndCount) {
    TransferTestWorld world("transfer-batch-failures");
    auto destination = world.device("failure-desktop", KZDeviceType_PC);
    destination->setName("Study");
    auto first = world.storedItem("failure-1", KZLocalDeviceIdentifier, {{KZMediaItemPropertyTitle, Value("Beach")}});
    auto second = world.storedItem("failure-2", KZLocalDeviceIdentifier, {{KZMediaItemPropertyTitle, Value("Hills")}});
    // The type goes into the stored batch, the purpose into the transfers, and both adds the
    // second item. One failure is told by its title, two by the number 2. The upload row with the
    // sharing purpose shows that the purpose wins over the type; the plain copy, the foreground
    // row and the row with the setting off expect nothing.
    const struct {
        const char* type;
        int purpose;
        bool both;
        bool background, notify;
        std::vector<std::string> told;
    } cases[] = {
        {"upload", KZDeviceMediaTransferPurposeUpload, false, true, true,
         {KZLocalizedFormat("BT_1UPLOAD_FAILED_NOTIFICATION", {Value("Beach"), Value("Study")})}},
        {"upload", KZDeviceMediaTransferPurposeUpload, true, true, true,
         {KZLocalizedFormat("BT_UPLOADS_FAILED_NOTIFICATION", {Value(2L), Value("Study")})}},
        {"download", KZDeviceMediaTransferPurposeDownload, false, true, true,
         {KZLocalizedFormat("BT_1DOWNLOAD_FAILED_NOTIFICATION", {Value("Beach")})}},
        {"download", KZDeviceMediaTransferPurposeDownload, true, true, true,
         {KZLocalizedFormat("BT_DOWNLOADS_FAILED_NOTIFICATION", {Value(2L)})}},
        {"copy", KZDeviceMediaTransferPurposeSharing, false, true, true,
         {KZLocalizedFormat("BT_1SHARE_FAILED_NOTIFICATION", {Value("Beach"), Value("Study")})}},
        {"upload", KZDeviceMediaTransferPurposeSharing, true, true, true,
         {KZLocalizedFormat("BT_SHARES_FAILED_NOTIFICATION", {Value(2L), Value("Study")})}},
        {"copy", KZDeviceMediaTransferPurposeCopy, false, true, true, {}},
        {"upload", KZDeviceMediaTransferPurposeUpload, false, false, true, {}},
        {"upload", KZDeviceMediaTransferPurposeUpload, false, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.purpose) + (c.both ? " two" : " one") + (c.background ? " background" : "") +
                     (c.notify ? " notify" : ""));
        // A stored batch of that type, finished after the next launch.
        std::vector<KZMediaItemPtr> items{first};
        if (c.both) items.push_back(second);
        // Written by hand because createBatchWithItems would derive the type copy from this
        // destination, while the cases need upload and download too. The key name and the word
        // pending must match those the manager uses.
        ValueDictionary batch{{"transferType", Value(c.type)}};
        for (const auto& item : items)
            batch[KZTransferNotificationManager::identifierForItem(*item, destination->identifier())] = Value("pending");
        const std::string stored = NSJSONSerialization::stringWithJSONObject(Value(ValueArray{Value(batch)}));
        NSUserDefaults::standardUserDefaults()->setObject(Value(NSData(stored.begin(), stored.end())), KZTransferNotificationManagerStorageKey);
        auto batches = KZTransferNotificationManager::create();
        ASSERT_EQ(batches->pendingBatches().size(), 1u);
        Notices notices;
        Notices::inBackground(c.background, c.notify);
        // With two items the first failure leaves one pending and says nothing; the second closes
        // the batch and reports 2. The purpose is set before the update because the text is built
        // inside it, from the transfer that closes the batch.
        for (const auto& item : items) {
            EndedTransfer failed(item, destination, KZDeviceMediaTransferStateFailed);
            failed.setPurpose(c.purpose);
            batches->updateBatchOnTransferFinish(failed);
        }
        // Holds for the silent cases too: a settled batch is removed whether or not it leads to a
        // message. No item completed, so there is no banner either.
        EXPECT_TRUE(batches->pendingBatches().empty());
        EXPECT_EQ(notices.localTexts(), c.told);
        EXPECT_TRUE(notices.bannerTexts().empty());
    }
}

// How adding to collections ended: a banner when all went in, else an alert naming the items and the
// collections (the created one, or those the library names), with a local notification in the background.
TEST(TransferNotificationBatchTest, TheCollectionOutcomeNamesTheFailedItemsAndCollections) {
    TransferTestWorld world("transfer-batch-collections");
    // A collection the library knows by its id.
    world.device("collection-cloud", KZDeviceType_PC);
    // Member and group carry the same device id, and the group is reconciled into the library, so
    // that the last case can turn c-holidays into Holidays.
    auto member = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyDeviceID, Value("collection-cloud")},
                                                        {KZMediaItemPropertyPersistentID, Value("in-holidays")},
                                                        {KZMediaItemPropertyTitle, Value("Beach")}});
    world.library->reconcileGroups({KZMediaItemGroup::mediaItemGroupWithMediaItems(
                                       {member}, {{KZMediaItemGroupPropertyDeviceID, Value("collection-cloud")},
                                                  {KZMediaItemGroupPropertyPersistentID, Value("c-holidays")},
                                                  {KZMediaItemGroupPropertyName, Value("Holidays")}})},
                                   KZMediaQuery::queryForAllGroupsFromDevice("collection-cloud"));
    bool known = false;
    // Asks again until the group is found, since a reconciled group may not be visible to the
    // first query. The inner wait lets the callback set known before it is returned.
    ASSERT_TRUE(drainMainUntil([&] {
        bool asked = false;
        world.library->executeQuery(KZMediaQuery::queryForGroupsWithPersistentIds({"c-holidays"}, {}, ""),
                                    [&](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr&) {
                                        known = results && !results->empty();
                                        asked = true;
                                    });
        drainMainUntil([&] { return asked; });
        return known;
    }));
    // The manager compares the status with the failed constant alone, so the other string merely
    // has to differ from it.
    auto entry = [](const char* title, const char* entity, const char* collection, bool failed) {
        return Value(ValueDictionary{{KZCloudDeviceCollectionNotificationEntityTitleKey, Value(title)},
                                     {KZCloudDeviceCollectionNotificationEntityIDKey, Value(entity)},
                                     {KZCloudDeviceCollectionNotificationCollectionIDKey, Value(collection)},
                                     {KZCloudDeviceCollectionNotificationStatusKey,
                                      Value(failed ? KZCloudDeviceCollectionNotificationStatusFailed : "KZCloudDeviceCollectionNotificationStatusDone")}});
    };
    const std::string failedTitle = NSLocalizedString("MI_ADD_TO_COLLECTION_FAIL_TITLE");
    // In the two-collections row both entries share the id e1, so the set of ids has size 1 and
    // the single text applies; e1 and e2 give 2. With a created collection its name Trip is used
    // and c-new is not looked up. In the background row Hills succeeded, so the alert names Beach
    // alone, and one failure is enough to suppress the success banner.
    const struct {
        const char* what;
        ValueDictionary details;
        std::optional<std::string> created;
        bool background;
        std::vector<std::string> banners, alerts, local;
    } cases[] = {
        {"a created collection", {{"1", entry("Beach", "e1", "c-new", false)}}, std::string("Trip"), false,
         {KZLocalizedFormat("MI_CREATE_COLLECTION_DONE", {Value("Trip")})}, {}, {}},
        {"one item into two collections", {{"1", entry("Beach", "e1", "c-holidays", false)}, {"2", entry("Beach", "e1", "c-other", false)}},
         std::nullopt, false, {KZLocalizedFormat("MI_ADD_TO_COLLECTION_DONE_SINGLE", {Value("Beach")})}, {}, {}},
        {"two items", {{"1", entry("Beach", "e1", "c-holidays", false)}, {"2", entry("Hills", "e2", "c-holidays", false)}}, std::nullopt,
         false, {KZLocalizedFormat("MI_ADD_TO_COLLECTION_DONE_MULTI_ITEMS", {Value(2L)})}, {}, {}},
        {"failures into a created collection", {{"1", entry("Beach", "e1", "c-new", true)}, {"2", entry("Hills", "e2", "c-new", true)}},
         std::string("Trip"), false, {},
         {failedTitle + ": " + KZLocalizedFormat("MI_ADD_TO_COLLECTION_FAIL_MESSAGE", {Value("Trip"), Value("Beach, Hills")})}, {}},
        {"a failure in the background", {{"1", entry("Beach", "e1", "c-new", true)}, {"2", entry("Hills", "e2", "c-new", false)}},
         std::string("Trip"), true, {},
         {failedTitle + ": " + KZLocalizedFormat("MI_ADD_TO_COLLECTION_FAIL_MESSAGE", {Value("Trip"), Value("Beach")})},
         {KZLocalizedFormat("BT_ADD_TO_COLLECTION_FAILED_NOTIFICATION", {Value("Trip")})}},
        {"a failure named by the library", {{"1", entry("Beach", "e1", "c-holidays", true)}}, std::nullopt, false, {},
         {failedTitle + ": " + KZLocalizedFormat("MI_ADD_TO_COLLECTION_FAIL_MESSAGE", {Value("Holidays"), Value("Beach")})}, {}},
    };
    auto batches = KZTransferNotificationManager::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Notices notices;
        Notices::inBackground(c.background, true);
        batches->showCollectionAlertWithBatchDetails(c.details, c.created);
        // Where the library supplies the names, the alert comes later through the main queue, so
        // the test waits for it. The local notification is presented before the alert, so it is
        // there once the alert is visible.
        if (!c.alerts.empty()) ASSERT_TRUE(drainMainUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
        EXPECT_EQ(notices.bannerTexts(), c.banners);
        EXPECT_EQ(Notices::alertTexts(), c.alerts);
        EXPECT_EQ(notices.localTexts(), c.local);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "platform/foundation/json.h"
#include "tests/support/cloud_device_test_fixture.h"
#include "tests/support/stand_in_transfers.h"

namespace cloud_device_test {
namespace {

// A cloud item of the user's library (share state as given) on a connected cloud device.
std::shared_ptr<HeldItem> collectionCloudItem(const std::string& id, std::int64_t share = 1) {
    // The share state picks the route in performAddEntities: the default 1 makes the item a direct
    // add, while 4 or 6 sends it to the copy or upload route.
    return std::make_shared<HeldItem>(KZDeviceType_Cloud, ValueDictionary{{KZMediaItemPropertyPersistentID, Value(id)},
                                                                         {KZMediaItemPropertyDeviceID, Value("KZCloudDevice")},
                                                                         {KZMediaItemPropertyTitle, Value("Title " + id)},
                                                                         {KZMediaItemPropertyShareState, Value(share)}});
}

// A video only on this phone.
std::shared_ptr<HeldItem> collectionPhoneItem(const std::string& id) {
    // With just the local bit set the item has to be uploaded before it can join a collection,
    // although its share state is 1.
    return std::make_shared<HeldItem>(KZDeviceType_Local, ValueDictionary{{KZMediaItemPropertyPersistentID, Value(id)},
                                                                         {KZMediaItemPropertyDeviceID, Value("KZLocalDevice")},
                                                                         {KZMediaItemPropertyTitle, Value("Phone " + id)},
                                                                         {KZMediaItemPropertyShareState, Value(1)}});
}

// Returns the entries of the first batch found, so it suits tests that keep a single batch in the
// store. An empty result means that no batch is stored.
ValueDictionary storedBatchEntries() {
    Value stored = NSUserDefaults::standardUserDefaults()->dictionaryForKey(KZCloudDeviceCollectionBatchesStorageKey);
    // The conditional yields a temporary dictionary that lives as long as the loop, so reading its
    // entries here is valid.
    for (const auto& [key, value] : stored.asDictionary() ? *stored.asDictionary() : ValueDictionary{}) {
        // Side keys such as "__B1-type" hold strings and start with "__", so they are skipped and
        // just the batch itself matches.
        if (key.rfind("__", 0) != 0 && value.isDictionary()) return *value.asDictionary();
    }
    return {};
}

// Counts entries by status. An entry with another status adds nothing, so the counts for pending,
// done and failed can be checked separately.
std::size_t entriesWithStatus(const ValueDictionary& entries, const char* status) {
    std::size_t n = 0;
    for (const auto& [key, entry] : entries) n += entry[KZCloudDeviceCollectionNotificationStatusKey] == Value(status) ? 1 : 0;
    return n;
}

// The body is an empty JSON object, because an add is judged by its status alone. With hold set,
// the peer keeps the answer back until release() is called.
LoopbackMediaAPIAnswer collectionAnswer(int status, bool hold = false) {
    auto answer = LoopbackMediaAPIAnswer::json(status, "{}");
    answer.hold = hold;
    return answer;
}

using CloudCollectionsTest = CloudDeviceTest;

TEST_F(CloudCollectionsTest, ThreeEntitiesInTwoCollectionsCompleteOnceAfterTheSixthOutcome) {
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    PostedNotifications notes({KZCloudDeviceCollectionAddFinishedNotification});
    // The first collection answers at once and the second is held back, which freezes the batch
    // with half its outcomes recorded.
    service.peer().script("POST", "/v1/media_info/c1/items", collectionAnswer(200));
    service.peer().script("POST", "/v1/media_info/c2/items", collectionAnswer(500, true));
    cloud->addEntities({collectionCloudItem("a"), collectionCloudItem("b"), collectionCloudItem("c")},
                       std::vector<std::string>{"c1", "c2"}, {"One", "Two"}, {});
    // The held answer is released only once its request has arrived: released earlier, it would wait forever.
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        // Three done entries mean that the single c1 request has been recorded for each of its
        // three items.
        return entriesWithStatus(storedBatchEntries(), KZCloudDeviceCollectionNotificationStatusDone) == 3 &&
               requestsTo("POST", "/v1/media_info/c2/items").size() == 1;
    }));
    const auto halfway = storedBatchEntries();
    // Three items in two collections make six entries. The three for c1 are done and the three for
    // c2 are still pending.
    EXPECT_EQ(halfway.size(), 6u);
    EXPECT_EQ(entriesWithStatus(halfway, KZCloudDeviceCollectionNotificationStatusPending), 3u);
    EXPECT_EQ(halfway.at("a_c1")[KZCloudDeviceCollectionNotificationEntityTypeKey], Value("KZMediaItem"));
    EXPECT_EQ(halfway.at("a_c1")[KZCloudDeviceCollectionNotificationEntityTitleKey], Value("Title a"));
    // Half the outcomes must not post anything, since the notification belongs to the completed
    // batch.
    EXPECT_EQ(notes.posted.size(), 0u);

    service.peer().release();
    // Releasing the refused answer settles the last three entries in one callback, and just the
    // update that leaves none pending posts the notification.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 1; }));
    const auto& entries = notes.posted.front().userInfo;
    // For a finished add the entries are the user info itself, so its size is the number of pairs.
    EXPECT_EQ(entries.size(), 6u);
    EXPECT_EQ(entriesWithStatus(entries, KZCloudDeviceCollectionNotificationStatusDone), 3u);
    EXPECT_EQ(entriesWithStatus(entries, KZCloudDeviceCollectionNotificationStatusFailed), 3u) << "the refused collection";
    EXPECT_EQ(entries.at("b_c2")[KZCloudDeviceCollectionNotificationStatusKey], Value(KZCloudDeviceCollectionNotificationStatusFailed));
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->dictionaryForKey(KZCloudDeviceCollectionBatchesStorageKey).count() == 0)
        << "a completed batch leaves the store";
    const auto added = requestsTo("POST", "/v1/media_info/c1/items");
    // One request carries the three items together, with their ids in the order they were passed.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added.front().body, R"({"ids":["a","b","c"]})");

    // Nothing to add, or nowhere to add it: nothing is sent or posted.
    cloud->addEntities({}, std::vector<std::string>{"c1"}, {}, {});
    cloud->addEntities({collectionCloudItem("a")}, std::vector<std::string>{}, {}, {});
    // Nothing is expected to happen, so there is no condition to wait for. The loop is left to
    // settle, and the counts must still be the ones from the first add.
    settle();
    EXPECT_EQ(requestsTo("POST", "/v1/media_info/c1/items").size(), 1u);
    EXPECT_EQ(notes.posted.size(), 1u);
}

TEST_F(CloudCollectionsTest, PhoneItemsWaitForTheirUploadsAcrossARestart) {
    // Takes the place of the real uploads and records each queued request, so that the test
    // decides when and how an upload ends.
    StandInTransfers transfers;
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    PostedNotifications notes({KZCloudDeviceCollectionAddFinishedNotification});
    service.peer().script("POST", "/v1/media_info/c1/items", collectionAnswer(200));
    auto kept = collectionPhoneItem("p1");
    auto dropped = collectionPhoneItem("p2");
    cloud->addEntities({collectionCloudItem("d"), kept, dropped}, std::vector<std::string>{"c1"}, {"Holiday"}, {});
    // Two of the three items are phone items, so two uploads are queued, while "d" is added
    // directly and its entry becomes done without waiting for them.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfers.requests.size() == 2; }));
    ASSERT_TRUE(runMainRunLoopUntil([] { return entriesWithStatus(storedBatchEntries(), KZCloudDeviceCollectionNotificationStatusDone) == 1; }));
    for (const auto& request : transfers.requests) {
        EXPECT_EQ(request.purpose, 8);
        EXPECT_EQ(request.additionalProperties.at("upload_collection_title"), Value("Holiday")) << "the only title";
    }
    EXPECT_EQ(notes.posted.size(), 0u);

    // The app restarts: a new cloud device over the same defaults takes over the restored uploads.
    cloud->tearDown();
    auto restarted = makeCloud();
    restarted->setCurrentUser(std::make_shared<KZUser>(kGUID));
    // The new device finds the same three entries, which shows that the batch lives in the user
    // defaults and not in the device object.
    EXPECT_EQ(storedBatchEntries().size(), 3u);
    // The cancelled upload belongs to "p2". Its waiting record turns into a failed outcome, which
    // leaves "p1" as the last pending entry.
    auto cancelled = std::make_shared<StandInUploadTransfer>(KZDeviceMediaTransferTypeUpload, dropped, nullptr, restarted);
    cancelled->cancel();
    settle();
    EXPECT_EQ(entriesWithStatus(storedBatchEntries(), KZCloudDeviceCollectionNotificationStatusFailed), 1u);
    EXPECT_EQ(notes.posted.size(), 0u) << "one entry still waits";

    service.peer().script("POST", "/v1/media_info/c1/items", collectionAnswer(200));
    auto finished = std::make_shared<StandInUploadTransfer>(KZDeviceMediaTransferTypeUpload, kept, nullptr, restarted);
    // The server gives the uploaded video the new id "up-1". The add request must use that id,
    // while the batch entry stays under the phone item's id.
    finished->finishWithResponse(R"({"id":"up-1","media_type":"video","title":"Phone p1","status":"active"})");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 1; }));
    const auto& entries = notes.posted.front().userInfo;
    // The sender is the device that completed the batch, not the one that started it.
    EXPECT_EQ(notes.posted.front().object.asObject().get(), restarted.get());
    EXPECT_EQ(entries.at("d_c1")[KZCloudDeviceCollectionNotificationStatusKey], Value(KZCloudDeviceCollectionNotificationStatusDone));
    // The key is still "p1_c1" after the upload, because outcomes are recorded for the source
    // item.
    EXPECT_EQ(entries.at("p1_c1")[KZCloudDeviceCollectionNotificationStatusKey], Value(KZCloudDeviceCollectionNotificationStatusDone));
    EXPECT_EQ(entries.at("p2_c1")[KZCloudDeviceCollectionNotificationStatusKey], Value(KZCloudDeviceCollectionNotificationStatusFailed));
    std::vector<std::string> added;
    for (const auto& request : requestsTo("POST", "/v1/media_info/c1/items")) added.push_back(request.body);
    EXPECT_EQ(added, (std::vector<std::string>{R"({"ids":["d"]})", R"({"ids":["up-1"]})"}))
        << "the new cloud item goes into the collection after its upload";
    // Both pending records are gone: the one for the cancelled upload as well as the one for the
    // finished upload were removed when they were fetched.
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->dictionaryForKey(KZCloudDevicePendingCollectionStorageKey).count() == 0);
}

TEST_F(CloudCollectionsTest, ItemsSharedToTheUserAreCopiedOrUploadedAndTitlesGoOnlyWithOne) {
    StandInTransfers transfers;
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    PostedNotifications notes({KZCloudDeviceCollectionAddFinishedNotification});
    auto settings = KZApplicationSettings::sharedInstance();

    // Turns copying off, so an item with share state 4 has to take the upload route.
    settings->writeBool(false, "enableSaveToMyCloud", false);
    cloud->addEntities({collectionCloudItem("shared-1", 4), collectionPhoneItem("p1")}, std::vector<std::string>{"c1", "c2"},
                       {"One", "Two"}, {});
    // Both items are uploaded once each, although there are two collections. The collections are
    // kept in the waiting records, not in separate uploads.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfers.requests.size() == 2; }));
    for (const auto& request : transfers.requests) {
        EXPECT_EQ(request.purpose, 8);
        EXPECT_EQ(request.additionalProperties.count("upload_collection_title"), 0u) << "two titles: none passed";
    }
    EXPECT_EQ(transfers.requests.back().item->persistentId(), Value("shared-1")) << "copying off: it is uploaded after the others";

    settings->writeBool(true, "enableSaveToMyCloud", false);
    service.peer().script("POST", "/v1/media_info/shared-2/copy", collectionAnswer(200));
    // Share state 6 has bit 4 set and bit 1 clear, so with copying on the item is copied in one
    // request that names both collections.
    cloud->addEntities({collectionCloudItem("shared-2", 6)}, std::vector<std::string>{"c1", "c2"}, {}, {});
    // The first batch is still waiting for its uploads, which this test doesn't finish, so the one
    // notification belongs to the copied item.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 1; }));
    EXPECT_EQ(notes.posted.front().userInfo.size(), 2u);
    EXPECT_EQ(entriesWithStatus(notes.posted.front().userInfo, KZCloudDeviceCollectionNotificationStatusDone), 2u);
    EXPECT_EQ(requestsTo("POST", "/v1/media_info/shared-2/copy").back().body, R"({"collection_ids":["c1","c2"]})");
    // Still the two uploads from before, so the copied item was not uploaded as well.
    EXPECT_EQ(transfers.requests.size(), 2u);
}

TEST_F(CloudCollectionsTest, CreatingACollectionThatIsRefusedOrMadeWithItsEntities) {
    auto cloud = makeCloud();
    cloud->setCurrentUser(std::make_shared<KZUser>(kGUID));
    // The create-finished name is watched as well, so that the last check can prove that it isn't
    // posted.
    PostedNotifications notes({KZCloudDeviceCollectionAddFinishedNotification, KZCloudDeviceCollectionCreateFailedNotification,
                               KZCloudDeviceCollectionCreateFinishedNotification});
    service.peer().script("POST", "/v1/media_info", collectionAnswer(500));
    // The typed empty optional selects the overload that takes a parent id. Plain braces would fit
    // the overload with a parent group just as well and make the call ambiguous.
    cloud->createCollection("Trip", {collectionCloudItem("a"), collectionCloudItem("b")}, std::optional<std::string>(), {});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 1; }));
    const auto& failed = notes.posted.back();
    EXPECT_EQ(failed.name, KZCloudDeviceCollectionCreateFailedNotification);
    EXPECT_EQ(failed.userInfo.at(KZCloudDeviceCollectionNotificationCollectionNameKey), Value("Trip"));
    // The batch code broadcasts with a null error, so the error key is missing even though the
    // creation failed.
    EXPECT_EQ(failed.userInfo.count(KZCloudDeviceCollectionNotificationErrorKey), 0u);
    const auto* details = failed.userInfo.at(KZCloudDeviceCollectionNotificationDetailsKey).asDictionary();
    ASSERT_TRUE(details);
    // Each entity has one entry under the empty collection id, so the keys are "a_" and "b_".
    EXPECT_EQ(details->size(), 2u);
    for (const auto& [key, entry] : *details) {
        EXPECT_EQ(entry[KZCloudDeviceCollectionNotificationCollectionIDKey], Value(""));
        EXPECT_EQ(entry[KZCloudDeviceCollectionNotificationStatusKey], Value(KZCloudDeviceCollectionNotificationStatusFailed));
    }

    // Refused with no entities: the failure is still announced, with no details.
    service.peer().script("POST", "/v1/media_info", collectionAnswer(500));
    cloud->createCollection("Empty", {}, std::optional<std::string>(), {});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 2; }));
    EXPECT_EQ(notes.posted.back().userInfo.at(KZCloudDeviceCollectionNotificationCollectionNameKey), Value("Empty"));
    // A failed creation without entities posts as soon as its batch is created, since there is no
    // entry to wait for, and still carries the title.
    EXPECT_EQ(notes.posted.back().userInfo.at(KZCloudDeviceCollectionNotificationDetailsKey).count(), 0u);

    // Made: the entities go into the new collection and its add batch completes once.
    service.peer().script("POST", "/v1/media_info", LoopbackMediaAPIAnswer::json(201, R"({"id":"new-c"})"));
    service.peer().script("POST", "/v1/media_info/new-c/items", collectionAnswer(200));
    // Adding happens in a second step, after the server has returned the id "new-c", so the entry
    // key is "a_new-c".
    cloud->createCollection("Fresh", {collectionCloudItem("a")}, std::optional<std::string>("parent-1"), {});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 3; }));
    EXPECT_EQ(notes.posted.back().name, KZCloudDeviceCollectionAddFinishedNotification);
    EXPECT_EQ(notes.posted.back().userInfo.at("a_new-c")[KZCloudDeviceCollectionNotificationStatusKey],
              Value(KZCloudDeviceCollectionNotificationStatusDone));
    // Covers the three create requests of this test. The parent is checked just for the one titled
    // "Fresh", as the other two were created without one.
    for (const auto& request : requestsTo("POST", "/v1/media_info")) {
        Value body = NSJSONSerialization::JSONObjectWithString(request.body);
        EXPECT_EQ(body["type"], Value("collection"));
        if (body["title"] == Value("Fresh")) {
            EXPECT_EQ(body["collection_ids"][0], Value("parent-1"));
        }
    }
    // Open requests are finished first, because checking that something wasn't posted means little
    // while work is still under way.
    drainClient(cloud);
    EXPECT_EQ(notes.count(KZCloudDeviceCollectionCreateFinishedNotification), 0u);
}

TEST_F(CloudCollectionsTest, WhichItemsMayGoIntoACollection) {
    auto cloud = makeCloud();
    auto settings = KZApplicationSettings::sharedInstance();
    settings->writeBool(true, "enableSaveToMyCloud", false);
    // The cloud rows with share state 1 or 4 are accepted by their share bits alone. Share state 2
    // or 0 with just the cloud bit is refused early. The last three rows pass both of those
    // checks, so their expected results come from canTransferMediaItem.
    struct Case {
        const char* name;
        unsigned mask;
        std::int64_t share;
        bool cloudDevice;
        bool allowed;
    } cases[] = {
        {"own cloud item", KZDeviceType_Cloud, 1, true, true},
        {"shared to me", KZDeviceType_Cloud, 4, true, true},
        {"shared by me only, nowhere else", KZDeviceType_Cloud, 2, true, false},
        {"withdrawn shares, nowhere else", KZDeviceType_Cloud, 0, true, false},
        {"shared by me and on the phone: an upload would do", KZDeviceType_Cloud | KZDeviceType_Local, 2, true, false},
        {"phone item", KZDeviceType_Local, 1, false, true},
        {"nowhere readable", 0, 1, false, false},
    };
    for (const auto& c : cases) {
        // Names the row in the failure message, since one expectation serves the whole table.
        SCOPED_TRACE(c.name);
        auto item = std::make_shared<HeldItem>(
            c.mask, ValueDictionary{{KZMediaItemPropertyPersistentID, Value("x")},
                                    {KZMediaItemPropertyDeviceID, Value(c.cloudDevice ? "KZCloudDevice" : "KZLocalDevice")},
                                    {KZMediaItemPropertyShareState, Value(c.share)}});
        EXPECT_EQ(cloud->canAddMediaItemToCollection(item), c.allowed);
    }
}

}  // namespace
}  // namespace cloud_device_test

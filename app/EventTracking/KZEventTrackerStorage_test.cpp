/*
 * Checks how the tracker keeps unfinished uploads and downloads in user defaults and reads them
 * back when a new tracker is made. The fixture builds a fresh library store with four items and
 * installs it with a transfer manager as the shared instances, all before a test makes its
 * tracker. Begin calls add records, and the background notification or serializeActions writes
 * them out. A record is kept only while a matching transfer is queued, so the tests choose which
 * items get one. Resetting tracker_ and calling makeTracker again plays the part of a new launch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZUploadTransfer.h"
#include "app/EventTracking/event_tracker_test_support.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/property_list.h"
#include "platform/uikit/ui_application.h"

namespace {

// Deriving from the library lets the fixture replace the shared instance through a static call,
// without creating an object of this type.
struct SharedLibrary : KZMediaLibrary {
    static void install(std::shared_ptr<KZMediaLibrary> library) { setSharedMediaLibrary(std::move(library)); }
};

// Pending uploads and downloads stored at background entry, against items in a real library store and
// stand-in transfers.
class TrackerStorageTest : public TrackerTest {
protected:
    void SetUp() override {
        TrackerTest::SetUp();
        const std::string store = KZMediaLibrary::persistentStoreURL(false).path();
        // The store's side files go too, since SQLite could replay old rows from a leftover
        // write-ahead log. This has to happen before init opens the store; a file that does not
        // exist is no error here.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(store + suffix);
        library_ = KZMediaLibrary::init();
        ASSERT_TRUE(library_);
        SharedLibrary::install(library_);
        KZDeviceMediaTransferManager::setSharedManager(transfers_);
        cloud_ = registeredDevice("cloud-1", KZDeviceType_Cloud);
        local_ = registeredDevice(KZLocalDeviceIdentifier, KZDeviceType_Local);
        // s1 and s2 belong to the local device and serve as upload sources; s3 and s4 belong to
        // the cloud device and serve as downloads.
        for (auto [pid, device] : {std::pair{"s1", KZLocalDeviceIdentifier}, std::pair{"s2", KZLocalDeviceIdentifier},
                                   std::pair{"s3", "cloud-1"}, std::pair{"s4", "cloud-1"}}) {
            bool inserted = false;
            library_->insertItemWithProperties({{KZMediaItemPropertyPersistentID, Value(pid)},
                                                {KZMediaItemPropertyDeviceID, Value(device)},
                                                {KZMediaItemPropertyMediaType, Value(static_cast<long long>(KZMediaTypeMovie))}},
                                               [&](const KZMediaItemPtr&, const NSErrorPtr& error) {
                                                   EXPECT_FALSE(error);
                                                   inserted = true;
                                               });
            // The completion writes to a local variable by reference, so the loop must not move on
            // until it has run.
            ASSERT_TRUE(runMainRunLoopUntil([&] { return inserted; }));
        }
        bool saved = false;
        library_->saveWithCompletion([&](const NSErrorPtr&) { saved = true; });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return saved; }));
    }
    void TearDown() override {
        TrackerTest::TearDown();
        // Both instances are shared beyond this fixture, so they are cleared to keep the next test
        // from seeing this one's transfers and items.
        KZDeviceMediaTransferManager::setSharedManager(nullptr);
        SharedLibrary::install(nullptr);
    }
    // Posts the notification instead of calling the tracker, so the tests also cover that the
    // tracker observes it.
    static void enterBackground() {
        NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
    }
    static Value stored() { return NSUserDefaults::standardUserDefaults()->objectForKey(KZEventTrackerPersistentDataKey); }
    // Each list is stored as an archived property list inside the outer dictionary, so it is
    // decoded before the ids are read. The list must be present, since the data pointer is
    // dereferenced unchecked.
    static std::vector<std::string> storedIDs(const char* list) {
        std::vector<std::string> ids;
        Value records = NSPropertyListSerialization::propertyListWithData(*stored()[list].asData());
        for (const Value& record : *records.asArray()) ids.push_back(record[KZEventTrackerMediaItemPIDKey].stringValue());
        return ids;
    }

    std::shared_ptr<KZMediaLibrary> library_;
    // GoogleTest makes a new fixture for each test, so the queue starts empty every time.
    std::shared_ptr<KZDeviceMediaTransferManager> transfers_ = std::make_shared<KZDeviceMediaTransferManager>();
    KZDevicePtr cloud_;
    KZDevicePtr local_;
};

TEST_F(TrackerStorageTest, StoringDropsRecordsWhoseTransferIsGoneAndKeepsOtherEntries) {
    // Set before the tracker exists, to show that storing merges its two lists into the dictionary
    // and leaves foreign keys alone.
    NSUserDefaults::standardUserDefaults()->setObject(Value(ValueDictionary{{"Other", Value(7)}}), KZEventTrackerPersistentDataKey);
    auto tracker = makeTracker();
    // Of the four records begun below, only s1 and s3 get a transfer, so s2 and s4 are the ones
    // that must be dropped.
    transfers_->enqueueTransfer(std::make_shared<KZUploadTransfer>(testItem("s1", KZLocalDeviceIdentifier), local_, cloud_, 3));
    transfers_->enqueueTransfer(std::make_shared<KZDeviceMediaTransfer>(KZDeviceMediaTransferTypeDownload, testItem("s3", "cloud-1"),
                                                                        cloud_, local_));
    for (const char* pid : {"s1", "s2"}) tracker->beginUploadWithTrigger(12, std::nullopt, testItem(pid, KZLocalDeviceIdentifier), cloud_);
    for (const char* pid : {"s3", "s4"}) tracker->beginDownloadWithTrigger(7, std::nullopt, testItem(pid, "cloud-1"), cloud_);
    enterBackground();
    EXPECT_EQ(storedIDs("Uploads"), std::vector<std::string>{"s1"});
    EXPECT_EQ(storedIDs("Downloads"), std::vector<std::string>{"s3"});
    for (const char* list : {"Uploads", "Downloads"}) {
        // Held in a named value because the archive reference below points into it and would
        // dangle if taken from a temporary.
        const Value persistent = stored();
        const NSData& archive = *persistent[list].asData();
        // A binary property list starts with these eight bytes; the minimum keeps the range valid
        // for a shorter archive.
        EXPECT_EQ(std::string(archive.begin(), archive.begin() + std::min<std::size_t>(8, archive.size())), "bplist00")
            << list << " is a binary property list";
    }
    EXPECT_EQ(stored()["Other"], Value(7));
    // Storing prunes the list in memory as well: two uploads were begun and one is left.
    EXPECT_EQ(tracker->pendingUploadActions().records().size(), 1u);
}

TEST_F(TrackerStorageTest, RestoredRecordsSurviveALaunchThatEndsWithoutEnteringTheBackground) {
    // Without this transfer the record for s1 would be dropped when the actions are stored.
    transfers_->enqueueTransfer(std::make_shared<KZUploadTransfer>(testItem("s1", KZLocalDeviceIdentifier), local_, cloud_, 3));
    {
        auto tracker = makeTracker();
        tracker->beginUploadWithTrigger(12, UIContextInfoWithPage(2, 2), testItem("s1", KZLocalDeviceIdentifier), cloud_);
        tracker->serializeActions();
    }
    // Two launches in a row without a background entry: the stored value stays for the second.
    for (int launch = 0; launch < 2; ++launch) {
        // The fixture holds the tracker too, so this reset is needed to let go of the old one
        // before the next reads the stored value.
        tracker_.reset();
        auto tracker = makeTracker();
        auto restored = tracker->pendingUploadActions().records();
        ASSERT_EQ(restored.size(), 1u) << launch;
        EXPECT_EQ(restored[0][KZEventTrackerUIContextInfoKey], Value(UIContextInfoWithPage(2, 2)));
        EXPECT_TRUE(stored().isDictionary());
    }
    // Entering the background without any change stores the restored records again.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(KZEventTrackerPersistentDataKey);
    enterBackground();
    // The stored value was removed just before the notification, so s1 can only have come from the
    // tracker's memory.
    EXPECT_EQ(storedIDs("Uploads"), std::vector<std::string>{"s1"});
    // The restored record still ends its upload.
    tracker_->trackUploadWithSourceMediaItem(testItem("s1", KZLocalDeviceIdentifier), cloud_, 1, 1, 1, 1, 1, 200, 1);
    // Exactly one event in total also shows that restoring and storing records sends nothing by
    // itself.
    EXPECT_EQ(eventNames(), std::vector<std::string>{"Cloud_Upload"});
    // The ending call passes no context, so "Videos" comes from page 2 in the restored record.
    EXPECT_EQ(lastProperties()["Origination"], Value("Videos"));
}

TEST_F(TrackerStorageTest, AStoredValueThatIsNoDictionaryIsDropped) {
    NSUserDefaults::standardUserDefaults()->setObject(Value("junk"), KZEventTrackerPersistentDataKey);
    auto tracker = makeTracker();
    EXPECT_TRUE(tracker->pendingUploadActions().records().empty());
    // The unusable value is removed as soon as the tracker is made, not just ignored.
    EXPECT_FALSE(stored());
    // An archive that is not a list counts as empty.
    NSUserDefaults::standardUserDefaults()->setObject(Value(ValueDictionary{{"Uploads", Value(NSData{1, 2, 3})}}),
                                                      KZEventTrackerPersistentDataKey);
    tracker_.reset();
    // Here the outer dictionary is valid and three stray bytes stand in for the upload list, so
    // decoding fails one level deeper and must still leave a working tracker with no records.
    EXPECT_TRUE(makeTracker()->pendingUploadActions().records().empty());
}

}  // namespace

/*
 * Saves changes through a media library and checks the notification that observers receive: its
 * keys and summaries, the live entities it lists and when it arrives. The fixture registers an
 * observer that records the library's notifications and, during delivery, the changed-property
 * masks of the entities in live_. Tests insert or edit items on the main queue context and call
 * save(), which turns the main run loop until the completion has run. One test saves on the import
 * context instead and waits for the notification itself. Expectations then read the newest
 * recorded user info.
 */
#include <gtest/gtest.h>

#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/ArtworkSupport/KZArtworkReader.h"
#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryNotificationPool.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/temporary_home.h"

namespace {

// Reads a document-folder URL as a square picture whose side is the URL's port, so a test can tell
// which URL a poster was read from.
class SideFromPortReader : public KZArtworkReader {
public:
    using KZArtworkReader::KZArtworkReader;
    // The buffer holds four bytes per pixel, so port 10 gives a 10 by 10 picture of 400 bytes; a
    // URL without a port gives side 1. The requested size is ignored, as scaling to it would hide
    // which URL was read.
    UIImagePtr readPosterImageFromFileURLForSize(const NSURL& url, const CGSize&, NSErrorPtr*) override {
        const auto side = static_cast<std::uint32_t>(url.port().value_or(1));
        return std::make_shared<UIImage>(side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 255));
    }
};

ValueArray strings(std::initializer_list<const char*> texts) {
    ValueArray array;
    for (const char* text : texts) array.emplace_back(text);
    return array;
}

class KZMediaLibraryChangeNotificationTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        library_ = KZMediaLibrary::init();
        ASSERT_TRUE(library_);
        NSNotificationCenter::defaultCenter().addObserver(
            this, KZMediaLibraryDidChangeNotification, Value(library_), [this](const NSNotification& notification) {
                received_.push_back(notification);
                // Masks are readable while the notification is delivered.
                for (const auto& item : live_) masksSeen_.push_back(item->changedProperties());
            });
    }
    void TearDown() override { NSNotificationCenter::defaultCenter().removeObserver(this); }

    KZMediaItemCDPtr insertItem(const ValueDictionary& properties) {
        auto object = library_->mainQueueContext()->insertNewObjectForEntityForName("MediaItem");
        return KZMediaItemCD::initWithManagedObject(object, properties);
    }

    // Saves through the library; the notifications have all arrived when the completion runs.
    void save() {
        // Counting from the size before the save lets one test hold several saves; the completion
        // stores how many notifications came in ahead of it.
        const std::size_t before = received_.size();
        bool done = false;
        library_->saveWithCompletion([&](const NSErrorPtr& error) {
            EXPECT_FALSE(error);
            notificationsBeforeCompletion_ = received_.size() - before;
            done = true;
        });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return done; }));
    }

    // Requires at least one recorded notification, which is why the tests assert the size of
    // received_ before they call it.
    const ValueDictionary& last() const { return received_.back().userInfo; }

    // Declared first, so the temporary home is set up before the library is created and goes away
    // after the fixture has let go of the library. The running test's name is part of it, which
    // keeps the tests apart.
    TemporaryHome home_{std::string("media-library-change-") + testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::shared_ptr<KZMediaLibrary> library_;
    std::vector<NSNotification> received_;
    std::vector<KZMediaItemPtr> live_;
    std::vector<std::uint64_t> masksSeen_;
    std::size_t notificationsBeforeCompletion_ = 0;
};

TEST_F(KZMediaLibraryChangeNotificationTest, MainContextSavesPostOneNotificationEach) {
    auto song = insertItem({{KZMediaItemPropertyDeviceID, Value("a")},
                            {KZMediaItemPropertyPersistentID, Value("1")},
                            {KZMediaItemPropertyMediaType, Value(1)}});
    auto video = insertItem({{KZMediaItemPropertyDeviceID, Value("b")},
                             {KZMediaItemPropertyPersistentID, Value("2")},
                             {KZMediaItemPropertyMediaType, Value(2)},
                             {KZMediaItemPropertyLocalFileLocation, Value(8)}});
    auto group = library_->mainQueueContext()->insertNewObjectForEntityForName("MediaGroup");
    group->setValue(Value("a"), "deviceId");
    group->setValue(Value("Road trip"), "name");
    save();
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(notificationsBeforeCompletion_, 1u);
    // The whole dictionary is compared, so an extra key fails the test as well. The media types
    // are joined as bits, 1 | 2 = 3; the file location 8 comes from the video alone, since the
    // song was given none.
    const ValueDictionary expectedInsert{
        {KZMediaItemsInsertedInfoKey,
         Value(ValueDictionary{{KZMediaItemMediaTypesKey, Value(3)},
                               {KZMediaItemLocalFileLocationsKey, Value(8)},
                               {KZMediaItemCameraVideoCountKey, Value(1)},
                               {KZMediaItemDeviceIDsKey, Value(strings({"a", "b"}))}})},
        {KZMediaItemGroupsInsertedInfoKey,
         Value(ValueDictionary{{KZMediaItemGroupsDeviceIDsKey, Value(strings({"a"}))},
                               {KZMediaItemGroupNamesKey, Value(strings({"Road trip"}))}})},
    };
    EXPECT_EQ(Value(last()), Value(expectedInsert));

    // Two live entities of one stored item: both listed, each with the mask while observers run.
    auto second = KZMediaItemCD::initWithManagedObject(song->managedObject());
    live_ = {song, second};
    song->setValue(Value("New title"), KZMediaItemPropertyTitle);
    save();
    ASSERT_EQ(received_.size(), 2u);
    const std::uint64_t titleBit = std::uint64_t{1} << 3;
    const Value updated = Value(last())[KZMediaItemsUpdatedInfoKey];
    EXPECT_EQ(updated[KZMediaItemDeviceIDsKey], Value(strings({"a"})));
    EXPECT_EQ(updated[KZMediaItemPropertiesChangedKey].integerValue(), static_cast<std::int64_t>(titleBit));
    ASSERT_EQ(updated[KZMediaItemsKey].count(), 2u);
    EXPECT_EQ(updated[KZMediaItemsKey][0].asObject(), std::static_pointer_cast<NSObject>(song));
    EXPECT_EQ(updated[KZMediaItemsKey][1].asObject(), std::static_pointer_cast<NSObject>(second));
    EXPECT_EQ(masksSeen_, (std::vector<std::uint64_t>{titleBit, titleBit}));
    // The masks last only for the delivery: the observer saw 1 << 3 = 8 for both entities, and
    // after the save they read 0 again. Code that relies on changedProperties() therefore has to
    // read it inside its observer.
    EXPECT_EQ(song->changedProperties(), 0u);
    EXPECT_EQ(second->changedProperties(), 0u);
    live_.clear();

    // A deleted item: listed with its live entity, no summaries, unbound and out of the pool.
    NSManagedObjectPtr videoObject = video->managedObject();
    // videoObject keeps the stored object reachable for the pool lookup below, because the entity
    // has let go of its managed object by the time the save is done.
    library_->mainQueueContext()->deleteObject(videoObject);
    save();
    ASSERT_EQ(received_.size(), 3u);
    const Value deleted = Value(last())[KZMediaItemsDeletedInfoKey];
    EXPECT_EQ(deleted.count(), 1u);
    ASSERT_EQ(deleted[KZMediaItemsKey].count(), 1u);
    EXPECT_EQ(deleted[KZMediaItemsKey][0].asObject(), std::static_pointer_cast<NSObject>(video));
    EXPECT_FALSE(video->managedObject());
    auto pool = KZMediaLibraryNotificationPool::notificationPoolForContext(library_->mainQueueContext());
    EXPECT_TRUE(pool->mediaEntitiesForManagedObjectID(videoObject->objectID()).empty());

    // Changes of other entities only, and a save without changes: nothing to report.
    library_->mainQueueContext()->insertNewObjectForEntityForName("MediaShareParticipant");
    save();
    save();
    EXPECT_EQ(received_.size(), 3u);
}

TEST_F(KZMediaLibraryChangeNotificationTest, ItemsNameTheGroupsTheyBelongTo) {
    auto item = insertItem({{KZMediaItemPropertyDeviceID, Value("a")}, {KZMediaItemPropertyPersistentID, Value("1")}});
    const auto context = library_->mainQueueContext();
    // An entry object links the two sides: it is added to the group's entries and to the item's
    // groupEntries, so the item reaches the group's name through it. The groups are created as
    // Road trip, then Favourites, while the expected summary is in alphabetical order.
    for (const char* name : {"Road trip", "Favourites"}) {
        auto group = context->insertNewObjectForEntityForName("MediaGroup");
        group->setValue(Value(name), "name");
        auto entry = context->insertNewObjectForEntityForName("MediaGroupEntry");
        ASSERT_TRUE(group->addObjectToRelationship(entry, "entries"));
        ASSERT_TRUE(item->managedObject()->addObjectToRelationship(entry, "groupEntries"));
    }
    save();
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(Value(last())[KZMediaItemsInsertedInfoKey][KZMediaItemGroupNamesKey], Value(strings({"Favourites", "Road trip"})));
}

TEST_F(KZMediaLibraryChangeNotificationTest, ImportSavesReachObserversThroughTheMainContext) {
    auto item = insertItem({{KZMediaItemPropertyDeviceID, Value("cloud")}, {KZMediaItemPropertyPersistentID, Value("1")}});
    save();
    ASSERT_EQ(received_.size(), 1u);
    const double before = library_->lastModifiedDate().timeIntervalSince1970();

    auto importContext = library_->importQueueContext();
    const NSManagedObjectIDPtr id = item->managedObject()->objectID();
    importContext->performBlockAndWait([&] {
        auto object = importContext->existingObjectWithID(id);
        ASSERT_TRUE(object);
        object->setValue(Value("From the import"), "title");
        auto inserted = importContext->insertNewObjectForEntityForName("MediaItem");
        inserted->setValue(Value("cloud"), "deviceId");
        inserted->setValue(Value(4), "mediaType");
        ASSERT_TRUE(importContext->save());
    });
    // The import context saves itself here, with no completion to wait for, so the arrival of the
    // second notification ends the wait. The exact count after it shows that the update and the
    // insertion came in one notification.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return received_.size() >= 2; }));
    EXPECT_EQ(received_.size(), 2u);
    const Value info = Value(last());
    EXPECT_EQ(info[KZMediaItemsInsertedInfoKey][KZMediaItemMediaTypesKey].integerValue(), 4);
    EXPECT_EQ(info[KZMediaItemsUpdatedInfoKey][KZMediaItemsKey][0].asObject(), std::static_pointer_cast<NSObject>(item));
    EXPECT_FALSE(info[KZMediaOperationTagsKey]);
    EXPECT_EQ(item->title(), "From the import");
    EXPECT_GE(library_->lastModifiedDate().timeIntervalSince1970(), before);
}

// The poster an item keeps is dropped when its artwork URL changes, before observers redraw: the next
// poster comes from the new URL.
TEST_F(KZMediaLibraryChangeNotificationTest, AChangedArtworkURLGivesTheItemsPosterFromTheNewURL) {
    static const KZArtworkReaderClass sideFromPort{
        "SideFromPort", [](const NSURL& url) { return std::make_shared<SideFromPortReader>(url); }};
    auto manager = KZArtworkManager::managerWithEnvironment({});
    // Readers already registered for the scheme are removed, so that sideFromPort is the one left
    // to answer. value_or returns a list of its own, so removing readers does not disturb the
    // loop.
    for (const KZArtworkReaderClass* reader : manager->artworkReaderClassesForURLScheme("sbx").value_or(
             std::vector<const KZArtworkReaderClass*>{})) {
        manager->removeArtworkReaderClass(*reader, "sbx");
    }
    manager->addArtworkReaderClass(sideFromPort, "sbx");
    KZArtworkManager::setSharedManager(manager);

    auto item = insertItem({{KZMediaItemPropertyDeviceID, Value(KZLocalDeviceIdentifier)},
                            {KZMediaItemPropertyPersistentID, Value("1")},
                            {KZMediaItemPropertyArtworkURL, Value(NSURL::URLWithString("sbx://localhost:10/a.mp4"))}});
    save();
    // Gives 0 while there is no poster yet; the caller asks again from the run loop until the
    // picture has been read.
    auto posterSide = [&] {
        UIImagePtr poster = item->posterImageForSize({4, 4});
        return poster ? poster->pixelWidth() : 0u;
    };
    EXPECT_TRUE(runMainRunLoopUntil([&] { return posterSide() == 10; }));

    // An observer that redraws while the change is delivered no longer gets the old picture.
    std::optional<std::uint32_t> sideSeenByObserver;
    // The address of the optional serves as the observer's identity and is used again to remove
    // it. The optional tells an observer that never ran, no value, from one that found no poster,
    // 0.
    NSNotificationCenter::defaultCenter().addObserver(&sideSeenByObserver, KZMediaLibraryDidChangeNotification, Value(library_),
                                                      [&](const NSNotification&) { sideSeenByObserver = posterSide(); });
    item->setValue(Value(NSURL::URLWithString("sbx://localhost:20/b.mp4")), KZMediaItemPropertyArtworkURL);
    save();
    NSNotificationCenter::defaultCenter().removeObserver(&sideSeenByObserver);
    ASSERT_TRUE(sideSeenByObserver);
    // At this moment 0, nothing read yet, and 20 from the new URL are both acceptable; 10 would be
    // the dropped poster.
    EXPECT_NE(*sideSeenByObserver, 10u);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return posterSide() == 20; }));
    // The shared manager is process-wide state, so it is reset for the tests that follow.
    KZArtworkManager::setSharedManager(nullptr);
}

}  // namespace

/*
 * Runs googletest cases against a media store to check that items bound to stored objects read and
 * write through them, and that they join and leave their context's notification pool. Object work
 * happens in blocks handed to on() with the context, since an item may only be used on its
 * context's queue. The usual path is to insert an object, bind an item to it, change one side and
 * check the other. Pool tests also depend on order: the pool is requested either before or after
 * binding, and inner scopes decide when items are destroyed. The last test needs no store and
 * checks key lookups alone.
 */
#include "app/AssetLibrary/KZMediaItemCD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/AssetLibrary/KZMediaLibraryNotificationPool.h"
#include "app/AssetLibrary/KZMediaLibraryPropertyEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_store_objects_test_support.h"
#include "tests/support/process_temporary_paths.h"

using namespace store_objects_test;

namespace {

// googletest builds a new fixture object for each test, so coordinator, context and inserted
// objects are not carried from one test to the next.
class KZMediaItemCDTest : public testing::Test {
protected:
    void SetUp() override {
        // Test names are unique within a fixture, so passing the running test's name keeps two
        // tests of this fixture from asking for the same store.
        coordinator_ = openFreshMediaStore(testing::UnitTest::GetInstance()->current_test_info()->name());
        // A fatal failure here ends SetUp, and googletest then skips the test body, so no test
        // runs with a null context.
        ASSERT_TRUE(coordinator_);
        context_ = contextOnOwnQueue(coordinator_, "store-objects.item");
    }
    // Call it inside a block on context_. The object is inserted but not saved, so a test that
    // needs a row in the store has to save the context itself.
    NSManagedObjectPtr newItem() { return context_->insertNewObjectForEntityForName("MediaItem"); }

    NSPersistentStoreCoordinatorPtr coordinator_;
    NSManagedObjectContextPtr context_;
};

// Walks the known keys and follows each mapped one to its attribute and back. Two keys sharing one
// attribute would fail, because the way back can return only one of them.
TEST_F(KZMediaItemCDTest, MapsCoverTheSixtyOneAttributesBothWays) {
    int mapped = 0;
    for (const auto& key : KZMediaItem::allPropertyKeys()) {
        auto attribute = KZMediaItemCD::managedObjectAttributeForMediaItemProperty(key);
        // A key without an attribute is skipped, not failed, so a backed key dropped from the map
        // by mistake shows up only in the total checked further down.
        if (!attribute) continue;
        ++mapped;
        EXPECT_EQ(KZMediaItemCD::mediaItemPropertyForManagedObjectAttribute(*attribute), key);
    }
    for (const char* key : {KZMediaItemPropertyShareToEvents, KZMediaItemPropertyShareFromEvents,
                            KZMediaItemPropertySharedToIDs, KZMediaItemPropertySharedFromIDs,
                            KZMediaItemPropertyArtwork, KZMediaItemPropertyGroupNames, ""}) {
        EXPECT_FALSE(KZMediaItemCD::isAttributeBackedMediaItemProperty(key)) << key;
    }
    // Two attributes swapped in both maps would still survive the round trip, so a couple of pairs
    // are pinned by their literal stored names.
    EXPECT_EQ(KZMediaItemCD::managedObjectAttributeForMediaItemProperty(KZMediaItemPropertyAssetURL), "playbackUrl");
    EXPECT_EQ(KZMediaItemCD::managedObjectAttributeForMediaItemProperty(KZMediaItemPropertyDescription),
              "itemDescription");
    // Adding or removing a backed property changes this total, so the number has to move together
    // with the maps.
    EXPECT_EQ(mapped, 61);
    // Every mapped attribute exists in the stored entity and accepts a write.
    on(context_, [&] {
        auto object = newItem();
        for (const auto& key : KZMediaItem::allPropertyKeys()) {
            if (auto attribute = KZMediaItemCD::managedObjectAttributeForMediaItemProperty(key)) {
                // Writing none lets one loop cover attributes of different types without a fitting
                // sample value for each.
                EXPECT_TRUE(object->setValue(Value(), *attribute)) << *attribute;
            }
        }
    });
    // Membership and participant keys have no attribute on the item. They name the property to
    // read from the related object instead: group ids come from each group's persistent id,
    // shared-from ids from each participant's id.
    EXPECT_EQ(KZMediaItemCD::mediaGroupPropertyForMediaItemGroupMembershipProperty(KZMediaItemPropertyGroupIDs),
              KZMediaItemGroupPropertyPersistentID);
    EXPECT_EQ(KZMediaItemCD::mediaShareParticipantPropertyForMediaItemShareParticpantProperty(
                  KZMediaItemPropertySharedFromIDs),
              KZMediaShareParticipantPropertyID);
    EXPECT_TRUE(KZMediaItemCD::isNonBackedMediaItemProperty(KZMediaItemPropertyArtistArtwork));
}

TEST_F(KZMediaItemCDTest, UrlsAreStoredAsAbsoluteStringsAndReadAsUrls) {
    on(context_, [&] {
        auto object = newItem();
        auto item = KZMediaItemCD::initWithManagedObject(object);
        // Only the type of the stored value is checked for this address, not its exact text, so
        // the test does not settle how the space is written.
        item->setValue(Value(NSURL::URLWithString("http://127.0.0.1/share/a b")), KZMediaItemPropertyShareURL);
        EXPECT_TRUE(object->valueForKey("shareUrl").isString());
        // Writes the attribute directly, going around the item, so the URL read next can only come
        // from converting the stored text at the time of the read.
        object->setValue(Value(std::string("http://127.0.0.1/media/1.mp4")), "playbackUrl");
        Value url = item->valueForProperty(KZMediaItemPropertyAssetURL);
        // Fatal because the URL is dereferenced next. Inside a lambda a failed ASSERT leaves only
        // the lambda, and code after the on() call would still run.
        ASSERT_TRUE(url.isURL());
        EXPECT_EQ(url.asURL()->absoluteString(), "http://127.0.0.1/media/1.mp4");
    });
}

TEST_F(KZMediaItemCDTest, ComputedPropertiesAreNeverWritten) {
    on(context_, [&] {
        auto object = newItem();
        auto item = KZMediaItemCD::initWithManagedObject(object);
        // Taken after binding, as a baseline: inserting and binding may already have marked keys
        // as changed, so the check below compares with this snapshot and not with an empty list.
        auto before = object->changedKeys();
        for (const char* key : {KZMediaItemPropertyGroupNames, KZMediaItemPropertyGroupIDs, KZMediaItemPropertyArtwork,
                                KZMediaItemPropertyArtistArtwork, KZMediaItemPropertyShareToEvents}) {
            // Tries both ways of writing. The item's setter ignores a computed key without a
            // signal, while the update call reports it by returning false.
            item->setValue(Value("x"), key);
            EXPECT_FALSE(KZMediaItemCD::updateValueForPropertyInManagedObject(Value("x"), key, object)) << key;
        }
        EXPECT_EQ(object->changedKeys(), before);
        // Without related objects the reads differ in form: group names count zero, group ids are
        // still an array, and share events are none. Code reading these keys has to cope with both
        // an empty array and none.
        EXPECT_EQ(item->valueForProperty(KZMediaItemPropertyGroupNames).count(), 0u);
        EXPECT_TRUE(item->valueForProperty(KZMediaItemPropertyGroupIDs).isArray());
        EXPECT_TRUE(item->valueForProperty(KZMediaItemPropertyShareToEvents).isNone());
        // An artwork object comes back even though no artwork address was written to this item, so
        // a non-null artwork does not mean that there is an image.
        auto artwork = item->valueForProperty(KZMediaItemPropertyArtwork).asObjectOf<KZArtwork>();
        EXPECT_TRUE(artwork);
    });
}

// One row of the update table: stored is put in first, update is then offered, and written says
// both what the call must return and which of the two values must remain.
struct UpdateCase {
    const char* key;
    Value stored;
    Value update;
    bool written;
};

TEST_F(KZMediaItemCDTest, UpdatesCompareIntegersExactlyAndFloatsWithinAThousandth) {
    // For durations, 10.0 to 10.0005 is a change of 0.0005, inside the thousandth, and is dropped,
    // while 10.002 is 0.002 away and is written. File sizes must be compared as integers:
    // single-precision floats near 300000000 lie 32 apart, so 300000003 would look equal. Text
    // differs by case alone, a missing value differs from 5, and two separate date objects for the
    // same moment count as equal.
    const UpdateCase cases[] = {
        {KZMediaItemPropertyPlaybackDuration, Value(10.0), Value(10.0005), false},
        {KZMediaItemPropertyPlaybackDuration, Value(10.0), Value(10.002), true},
        {KZMediaItemPropertyAssetFileSize, Value(300000000LL), Value(300000003LL), true},
        {KZMediaItemPropertyAssetFileSize, Value(300000000LL), Value(300000000LL), false},
        {KZMediaItemPropertyAssetFileSize, Value(), Value(5LL), true},
        {KZMediaItemPropertyTitle, Value("Song"), Value("song"), true},
        {KZMediaItemPropertyTitle, Value("Song"), Value("Song"), false},
        {KZMediaItemPropertyReleaseDate, Value(NSDate::dateWithTimeIntervalSince1970(5)),
         Value(NSDate::dateWithTimeIntervalSince1970(5)), false},
    };
    on(context_, [&] {
        for (const auto& c : cases) {
            // A new object per row keeps the value of one case from becoming the starting point of
            // the next.
            auto object = newItem();
            KZMediaItemCD::setValueForPropertyInManagedObject(c.stored, c.key, object);
            EXPECT_EQ(KZMediaItemCD::updateValueForPropertyInManagedObject(c.update, c.key, object), c.written)
                << c.key << " " << c.update.description();
            Value now = KZMediaItemCD::valueForPropertyInManagedObject(c.key, object);
            // A skipped update must leave the old value in place. Since later updates compare with
            // that stored value, small steps can add up: after 10.0 and a dropped 10.0005, an
            // update to 10.0012 is 0.0012 away and is written.
            EXPECT_TRUE(now == (c.written ? c.update : c.stored)) << c.key;
        }
    });
}

TEST_F(KZMediaItemCDTest, NormalizedTitleFollowsTheTitleAndIsClearedWithIt) {
    on(context_, [&] {
        auto object = newItem();
        // Properties given at binding time derive the search form as well: lower case with the
        // accents removed, so "Été" becomes "ete" and "Ça" becomes "ca".
        auto item = KZMediaItemCD::initWithManagedObject(object, {{KZMediaItemPropertyTitle, Value("Été")},
                                                                  {KZMediaItemPropertyAlbumTitle, Value("Ça")}});
        EXPECT_EQ(object->valueForKey("normalizedTitle").stringValue(), "ete");
        EXPECT_EQ(object->valueForKey("normalizedAlbumTitle").stringValue(), "ca");
        // The title is compared as written, so "ÉTÉ" differs from "Été" and is stored, although
        // both give the same search form "ete".
        EXPECT_TRUE(KZMediaItemCD::updateValueForPropertyInManagedObject(Value("ÉTÉ"), KZMediaItemPropertyTitle, object));
        EXPECT_EQ(object->valueForKey("normalizedTitle").stringValue(), "ete");
        // Clearing is checked along both paths, the title through the item and the album title
        // through the static setter, because a search form left behind would still match a title
        // that is gone.
        item->setValue(Value(), KZMediaItemPropertyTitle);
        EXPECT_TRUE(object->valueForKey("title").isNone());
        EXPECT_TRUE(object->valueForKey("normalizedTitle").isNone());
        KZMediaItemCD::setValueForPropertyInManagedObject(Value(), KZMediaItemPropertyAlbumTitle, object);
        EXPECT_TRUE(object->valueForKey("normalizedAlbumTitle").isNone());
        // An empty text has no search form.
        item->setValue(Value(""), KZMediaItemPropertyTitle);
        EXPECT_EQ(object->valueForKey("title").stringValue(), "");
        EXPECT_TRUE(object->valueForKey("normalizedTitle").isNone());
    });
}

TEST_F(KZMediaItemCDTest, GroupsAndEventsAreResolvedThroughTheStore) {
    on(context_, [&] {
        auto object = newItem();
        for (const char* name : {"Rock", "Live"}) {
            auto group = context_->insertNewObjectForEntityForName("MediaGroup");
            group->setValue(Value(name), "name");
            group->setValue(Value(std::string("g-") + name), "persistentId");
            // Two entries per group make the two resolvers differ: two groups with two entries
            // each give 4 ids, one per entry, but only 2 names, because names are listed once.
            for (int i = 0; i < 2; ++i) {
                auto entry = context_->insertNewObjectForEntityForName("MediaGroupEntry");
                entry->setValue(Value(group), "group");
                entry->setValue(Value(object), "item");
            }
        }
        auto event = context_->insertNewObjectForEntityForName("MediaShareToEvent");
        // The event is linked from its own side. The item has to find it through the relationship,
        // just as it finds the group entries above.
        event->setValue(Value(object), "shareItem");
        auto item = KZMediaItemCD::initWithManagedObject(object);
        EXPECT_EQ(KZMediaItemCD::resolveGroupNamesForManagedObject(object).size(), 2u);
        EXPECT_EQ(KZMediaItemCD::resolveGroupIDsForManagedObject(object).size(), 4u);
        auto events = item->shareToEvents();
        ASSERT_TRUE(events);
        EXPECT_EQ(events->size(), 1u);
        // No event of the other direction was inserted, so the accessor gives null, not an empty
        // list. Test the pointer before using it.
        EXPECT_FALSE(item->shareFromEvents());
    });
}

TEST_F(KZMediaItemCDTest, BoundItemsAreInTheirContextsPoolUntilDestroyed) {
    on(context_, [&] {
        auto object = newItem();
        // The pool has to exist before the items are bound, because binding registers only in a
        // pool that is already there.
        auto pool = KZMediaLibraryNotificationPool::notificationPoolForContext(context_);
        {
            auto first = KZMediaItemCD::initWithManagedObject(object);
            auto second = KZMediaItemCD::initWithManagedObject(object);
            // The returned list shares ownership of the items, so it must stay within this inner
            // scope. Kept longer, it would hold both items alive and the pool would not empty.
            auto live = pool->mediaEntitiesForManagedObjectID(object->objectID());
            ASSERT_EQ(live.size(), 2u);
            EXPECT_EQ(live[0], first);
            // Unbinding leaves the entry; it goes when the last bound entity is destroyed.
            second->disconnectManagedObject();
            EXPECT_FALSE(second->isValid());
            EXPECT_TRUE(first->isValid());
            // The pool still lists an unbound item, so whoever walks these entries can meet one
            // whose isValid() is false.
            EXPECT_EQ(pool->mediaEntitiesForManagedObjectID(object->objectID()).size(), 2u);
        }
        // The entries go because the items were destroyed at the brace above, which also shows
        // that the pool does not keep its items alive.
        EXPECT_TRUE(pool->mediaEntitiesForManagedObjectID(object->objectID()).empty());
        EXPECT_EQ(pool->count(), 0u);
        auto other = contextOnOwnQueue(coordinator_, "store-objects.other");
        EXPECT_NE(KZMediaLibraryNotificationPool::notificationPoolForContext(other), pool);
    });
}

// Only contexts given a pool (the library's main-queue context) track their items: binding to an object
// of another context registers nothing, and the item's destruction leaves a pool made later alone.
TEST_F(KZMediaItemCDTest, ItemsOfAContextWithoutPoolAreNotTracked) {
    on(context_, [&] {
        auto object = newItem();
        auto single = KZMediaItemCD::initWithManagedObject(object);
        // Binds the same object a second time, together with a new one, so that both the single
        // and the grouped way of making items are covered.
        auto together = KZMediaItemCD::initWithManagedObjects({object, newItem()});
        // Must stay after the bindings above. Requested earlier, the pool would have taken the
        // items in, and the counts of zero below would fail.
        auto pool = KZMediaLibraryNotificationPool::notificationPoolForContext(context_);
        EXPECT_EQ(pool->count(), 0u);
        EXPECT_TRUE(pool->mediaEntitiesForManagedObjectID(object->objectID()).empty());
        EXPECT_TRUE(single->isValid());
        single.reset();
        together.clear();
        EXPECT_EQ(pool->count(), 0u);
    });
}

// Several items of one object stay listed in the order they were bound whichever of them goes first.
TEST_F(KZMediaItemCDTest, ItemsOfOneObjectKeepTheirOrderInThePoolAsTheyGo) {
    // Each row lists indexes in the order of destruction, covering the first, middle and last item
    // going first. For {1, 0, 2} the pool must list items 0 and 2, then item 2 alone, then
    // nothing.
    const std::vector<std::vector<std::size_t>> orders = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}, {0, 2, 1}};
    on(context_, [&] {
        auto object = newItem();
        auto pool = KZMediaLibraryNotificationPool::notificationPoolForContext(context_);
        for (const auto& order : orders) {
            SCOPED_TRACE(testing::PrintToString(order));
            std::vector<KZMediaItemCDPtr> items;
            for (int i = 0; i < 3; ++i) items.push_back(KZMediaItemCD::initWithManagedObject(object));
            for (std::size_t gone : order) {
                // The vector holds the only owner at this point, so the reset destroys the item at
                // once and its destructor takes it out of the pool.
                items[gone].reset();
                // Declared inside the loop on purpose: its pointers own the items, and if it lived
                // into the next round, the reset there would no longer destroy anything.
                std::vector<KZMediaEntityPtr> expected;
                for (const auto& item : items) {
                    if (item) expected.push_back(item);
                }
                EXPECT_EQ(pool->mediaEntitiesForManagedObjectID(object->objectID()), expected);
            }
            // The same object serves all the orders, so an entry left from one would appear in the
            // list of the next.
            EXPECT_EQ(pool->count(), 0u);
        }
    });
}

// An item leaves the pool it joined also when its object became inaccessible first (its context was
// reset), so no entry of a gone item stays behind.
TEST_F(KZMediaItemCDTest, ItemsLeaveTheirPoolAfterTheirContextWasReset) {
    on(context_, [&] {
        auto pool = KZMediaLibraryNotificationPool::notificationPoolForContext(context_);
        {
            auto single = KZMediaItemCD::initWithManagedObject(newItem());
            auto together = KZMediaItemCD::initWithManagedObjects({newItem(), newItem()});
            EXPECT_EQ(pool->count(), 3u);
            // The reset comes while all three items are alive, so they are destroyed only
            // afterwards, at the end of the scope. By then leaving the pool cannot depend on
            // reaching the context through the object; the item uses the pool it kept from
            // registration.
            context_->reset();
            EXPECT_FALSE(single->isValid());
        }
        EXPECT_EQ(pool->count(), 0u);
    });
}

// Items made in one pass go to the pool of their own object's context, in order, also where the
// objects' contexts alternate, and each leaves it when destroyed.
TEST_F(KZMediaItemCDTest, ItemsMadeTogetherJoinTheirOwnContextsPools) {
    // Both contexts get the same queue, so a single block may use the objects of both. With a
    // queue each, touching the second context from a block on the first would break the queue
    // rule.
    auto queue = DispatchQueue::create("store-objects.pools");
    auto first = NSManagedObjectContext::initWithConcurrencyType(NSPrivateQueueConcurrencyType, queue);
    auto second = NSManagedObjectContext::initWithConcurrencyType(NSPrivateQueueConcurrencyType, queue);
    on(first, [&] {
        first->setPersistentStoreCoordinator(coordinator_);
        second->setPersistentStoreCoordinator(coordinator_);
        auto a = first->insertNewObjectForEntityForName("MediaItem");
        auto b = first->insertNewObjectForEntityForName("MediaItem");
        auto c = second->insertNewObjectForEntityForName("MediaItem");
        auto firstPool = KZMediaLibraryNotificationPool::notificationPoolForContext(first);
        auto secondPool = KZMediaLibraryNotificationPool::notificationPoolForContext(second);
        {
            // The contexts alternate, a comes twice, and a null sits in the middle. The result
            // keeps one item per index, and the null gets an item bound to nothing, so callers can
            // match items to objects by position.
            const std::vector<NSManagedObjectPtr> objects{a, c, nullptr, a, b};
            auto items = KZMediaItemCD::initWithManagedObjects(objects);
            ASSERT_EQ(items.size(), objects.size());
            for (std::size_t i = 0; i < items.size(); ++i) {
                auto item = std::dynamic_pointer_cast<KZMediaItemCD>(items[i]);
                ASSERT_TRUE(item);
                EXPECT_EQ(item->managedObject(), objects[i]);
            }
            // Object a was given at indexes 0 and 3, so its two items must be listed in that order
            // although items of c and of null were made between them.
            EXPECT_EQ(firstPool->mediaEntitiesForManagedObjectID(a->objectID()),
                      (std::vector<KZMediaEntityPtr>{items[0], items[3]}));
            EXPECT_EQ(firstPool->mediaEntitiesForManagedObjectID(b->objectID()), (std::vector<KZMediaEntityPtr>{items[4]}));
            EXPECT_EQ(secondPool->mediaEntitiesForManagedObjectID(c->objectID()), (std::vector<KZMediaEntityPtr>{items[1]}));
            EXPECT_TRUE(secondPool->mediaEntitiesForManagedObjectID(a->objectID()).empty());
            // The count is of objects with entries, not of items: the first pool holds three
            // items, two for a and one for b, and reports 2.
            EXPECT_EQ(firstPool->count(), 2u);
            EXPECT_EQ(secondPool->count(), 1u);
        }
        EXPECT_EQ(firstPool->count(), 0u);
        EXPECT_EQ(secondPool->count(), 0u);
    });
}

// Reads and updates by attribute position follow each object's own model: stores whose item entities
// order their attributes apart (one lacking an attribute) read and compare their own values whatever
// the order of the calls.
TEST_F(KZMediaItemCDTest, ReadsFollowTheModelOfEachObject) {
    Value description = coordinator_->managedObjectModel()->modelDescription();
    for (Value& entity : *description.asDictionary()->at("Entities").asArray()) {
        if (entity["Name"].stringValue() != "MediaItem") continue;
        Value::Array& attributes = *entity.asDictionary()->at("Attributes").asArray();
        // Moves the attributes to other positions: with n of them, index i becomes n - 1 - i. A
        // position worked out for one model then points at a different attribute in the other.
        std::reverse(attributes.begin(), attributes.end());
        // Leaves the second model without an attribute for a property that the item class maps,
        // which is the case the artist checks below rely on.
        std::erase_if(attributes, [](const Value& attribute) { return attribute["Name"].stringValue() == "artist"; });
    }
    auto reordered = NSPersistentStoreCoordinator::initWithManagedObjectModel(NSManagedObjectModel::modelWithDescription(description));
    const std::string path = (processTemporaryFolder("store-objects-tests") / "reordered.sqlite").string();
    // SQLite keeps a write-ahead log and a shared-memory file beside the database, so leftovers of
    // an earlier run must go together with it. Removing a file that does not exist is no error
    // here.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    ASSERT_TRUE(reordered->addPersistentStoreWithType(NSSQLiteStoreType, "", NSURL::fileURLWithPath(path), {}, nullptr));
    // One queue serves both contexts again, which lets the reads below switch between the two
    // models within one block.
    auto queue = DispatchQueue::create("store-objects.models");
    auto plain = NSManagedObjectContext::initWithConcurrencyType(NSPrivateQueueConcurrencyType, queue);
    auto other = NSManagedObjectContext::initWithConcurrencyType(NSPrivateQueueConcurrencyType, queue);
    on(plain, [&] {
        plain->setPersistentStoreCoordinator(coordinator_);
        other->setPersistentStoreCoordinator(reordered);
        auto mine = KZMediaItemCD::initWithManagedObject(
            plain->insertNewObjectForEntityForName("MediaItem"),
            {{KZMediaItemPropertyTitle, Value("plain")}, {KZMediaItemPropertyArtist, Value("an artist")},
             {KZMediaItemPropertyPlaybackDuration, Value(1.5)}});
        auto theirs = KZMediaItemCD::initWithManagedObject(
            other->insertNewObjectForEntityForName("MediaItem"),
            {{KZMediaItemPropertyTitle, Value("reordered")}, {KZMediaItemPropertyArtist, Value("dropped")},
             {KZMediaItemPropertyPlaybackDuration, Value(2.5)}});
        // The second round matters: by then both models have been used, so a position remembered
        // from the wrong one would return another attribute's value.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(mine->valueForProperty(KZMediaItemPropertyTitle), Value("plain"));
            EXPECT_EQ(theirs->valueForProperty(KZMediaItemPropertyTitle), Value("reordered"));
            EXPECT_EQ(theirs->valueForProperty(KZMediaItemPropertyPlaybackDuration), Value(2.5));
            EXPECT_TRUE(theirs->valueForProperty(KZMediaItemPropertyArtist).isNone());
            EXPECT_EQ(mine->valueForProperty(KZMediaItemPropertyArtist), Value("an artist"));
            EXPECT_EQ(mine->valueForProperty(KZMediaItemPropertyPlaybackDuration), Value(1.5));
            // Offers the value that is already stored, so false is right only if the comparison
            // reads the title's position in this object's own model.
            EXPECT_FALSE(KZMediaItemCD::updateValueForPropertyInManagedObject(Value("reordered"), KZMediaItemPropertyTitle,
                                                                              theirs->managedObject()));
            EXPECT_FALSE(KZMediaItemCD::updateValueForPropertyInManagedObject(Value(1.5), KZMediaItemPropertyPlaybackDuration,
                                                                              mine->managedObject()));
        }
        // A real change to one object must be written there and leave the other at 1.5.
        EXPECT_TRUE(KZMediaItemCD::updateValueForPropertyInManagedObject(Value(3.5), KZMediaItemPropertyPlaybackDuration,
                                                                         theirs->managedObject()));
        EXPECT_EQ(theirs->valueForProperty(KZMediaItemPropertyPlaybackDuration), Value(3.5));
        EXPECT_EQ(mine->valueForProperty(KZMediaItemPropertyPlaybackDuration), Value(1.5));
    });
}

TEST_F(KZMediaItemCDTest, DeletedObjectsMakeTheItemInvalid) {
    on(context_, [&] {
        auto object = newItem();
        auto item = KZMediaItemCD::initWithManagedObject(object, {{KZMediaItemPropertyTitle, Value("t")}});
        // Saved first so that the object has a row, which makes the deletion below a deletion from
        // the store and not merely the undoing of an insertion.
        ASSERT_TRUE(context_->save());
        context_->deleteObject(object);
        ASSERT_TRUE(context_->save());
        EXPECT_FALSE(item->isValid());
        // Reading through an item whose object was deleted gives none, so a caller that needs to
        // tell this from an unset title has to ask isValid().
        EXPECT_TRUE(item->valueForProperty(KZMediaItemPropertyTitle).isNone());
    });
}

// Validity asks the store: an item bound to an object not yet loaded, whose row another context
// deleted, is no longer valid.
TEST_F(KZMediaItemCDTest, ItemsOfObjectsWhoseRowIsGoneAreInvalid) {
    // The id is what passes between the two contexts: object ids may cross queues, managed objects
    // may not.
    NSManagedObjectIDPtr id;
    on(context_, [&] {
        auto object = newItem();
        object->setValue(Value("t"), "title");
        ASSERT_TRUE(context_->save());
        // Taken after the save, because a new object has a temporary id until then, and another
        // context can find the row only by the permanent one.
        id = object->objectID();
    });
    auto other = contextOnOwnQueue(coordinator_, "store-objects.other");
    KZMediaItemCDPtr item;
    // objectWithID hands back an unloaded object without checking that the row exists, so binding
    // succeeds and nothing of the row is held in memory when it is deleted.
    on(other, [&] { item = KZMediaItemCD::initWithManagedObject(other->objectWithID(id)); });
    on(context_, [&] {
        context_->deleteObject(context_->objectWithID(id));
        ASSERT_TRUE(context_->save());
    });
    on(other, [&] {
        EXPECT_FALSE(item->isValid());
        // The item is declared outside the blocks, so it is released here to have its destructor
        // run on its own context's queue and not at the end of the test.
        item.reset();
    });
}

TEST(KZMediaLibraryPropertyEnumerationsTest, KnownAndUnknownKeys) {
    using E = KZMediaLibraryPropertyEnumerations;
    // The expected numbers are literals, so an enumerator inserted in the middle is noticed: one
    // added before 36 would push 36 to 37 and 54 to 55.
    EXPECT_EQ(E::mediaItemPropertyEnumerationForPropertyName(""), 58);
    EXPECT_EQ(E::mediaItemPropertyEnumerationForPropertyName(KZMediaItemPropertyFlags), 57);
    EXPECT_EQ(E::mediaItemPropertyEnumerationForPropertyName(KZMediaItemPropertyLocalFileOrigin), 36);
    EXPECT_EQ(E::mediaItemPropertyEnumerationForPropertyName(KZMediaItemPropertyShareURL), 54);
    EXPECT_EQ(E::mediaItemPropertyEnumerationForPropertyName(KZMediaItemPropertyVideoWidth), 58);
    EXPECT_EQ(E::mediaItemGroupPropertyEnumerationForPropertyName(KZMediaItemGroupPropertyEditable), 3);
    EXPECT_EQ(E::mediaItemGroupPropertyEnumerationForPropertyName(KZMediaItemGroupPropertyLastModificationDate), 4);
    // No tags, tags without the key and the key set to false all give false, so the result cannot
    // tell a missing tag from one that was switched off.
    EXPECT_FALSE(E::initialImportOperationTagValueFromOperationTags(Value()));
    EXPECT_FALSE(E::initialImportOperationTagValueFromOperationTags(Value(Value::Dictionary{})));
    EXPECT_TRUE(E::initialImportOperationTagValueFromOperationTags(
        Value(Value::Dictionary{{KZMediaOperationTagsInitialImportKey, Value(true)}})));
    EXPECT_FALSE(E::initialImportOperationTagValueFromOperationTags(
        Value(Value::Dictionary{{KZMediaOperationTagsInitialImportKey, Value(false)}})));
}

}  // namespace

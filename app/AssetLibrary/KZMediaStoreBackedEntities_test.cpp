/*
 * Tests groups, items, share events and participants that are bound to stored objects, using a
 * store opened for each test. The work on objects happens in blocks handed to on() with the test's
 * context, while the last test lets entities go on a different queue. Many checks write through
 * one path and read through another, for example by setting a property and then looking at the raw
 * attribute. Others drop the wrappers and bind the stored object again, which shows that the data
 * lives in the store and not in the wrapper.
 */
#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaLibraryNotificationPool.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareEventsCD.h"
#include "app/AssetLibrary/KZMediaShareParticipantCD.h"
#include "app/AssetLibrary/media_store_objects_test_support.h"

using namespace store_objects_test;

namespace {

// Holds the coordinator and the context for one test. GoogleTest makes a new fixture object per
// test, so nothing here carries over.
class StoreBackedEntitiesTest : public testing::Test {
protected:
    void SetUp() override {
        // The running test's name is passed on, so tests do not ask for a store under the same
        // name.
        coordinator_ = openFreshMediaStore(testing::UnitTest::GetInstance()->current_test_info()->name());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use context_
        // without checking it.
        ASSERT_TRUE(coordinator_);
        context_ = contextOnOwnQueue(coordinator_, "store-objects.entities");
    }
    // Meant to be called inside an on(context_, ...) block, as all the tests here do.
    NSManagedObjectPtr insert(const char* entity) { return context_->insertNewObjectForEntityForName(entity); }

    NSPersistentStoreCoordinatorPtr coordinator_;
    NSManagedObjectContextPtr context_;
};

// A group without entries gives empty lists and a null representative, not a failure.
TEST_F(StoreBackedEntitiesTest, GroupWithoutEntriesHasNoItemsAndNoRepresentative) {
    on(context_, [&] {
        auto group = KZMediaItemGroupCD::initWithMediaGroup(insert("MediaGroup"), {{KZMediaItemGroupPropertyName, Value("Empty")}});
        EXPECT_TRUE(group->mutableItems().empty());
        EXPECT_FALSE(group->representativeItem());
        EXPECT_TRUE(group->childGroups().empty());
        // Setting the name also fills a second attribute with its lower-case form, "Empty"
        // becoming "empty". Clearing the name has to clear that one too, or the two would
        // disagree.
        EXPECT_EQ(group->mediaGroup()->valueForKey("normalizedName").stringValue(), "empty");
        group->setValue(Value(), KZMediaItemGroupPropertyName);
        EXPECT_TRUE(group->mediaGroup()->valueForKey("normalizedName").isNone());
    });
}

TEST_F(StoreBackedEntitiesTest, GroupItemsAreSortedByTitleAndChildrenByName) {
    on(context_, [&] {
        auto stored = insert("MediaGroup");
        // Inserted as b, c, a, so neither insertion order nor its reverse gives the expected a, b,
        // c. Entries link group and item, which is why each title needs three steps.
        for (const char* title : {"b", "c", "a"}) {
            auto item = insert("MediaItem");
            KZMediaItemCD::setValueForPropertyInManagedObject(Value(title), KZMediaItemPropertyTitle, item);
            auto entry = insert("MediaGroupEntry");
            entry->setValue(Value(stored), "group");
            entry->setValue(Value(item), "item");
        }
        insert("MediaGroupEntry")->setValue(Value(stored), "group");  // an entry without item is skipped
        // The children are linked by their parent attribute alone; the group finds them from its
        // own side and must list x before y.
        for (const char* name : {"y", "x"}) {
            auto child = insert("MediaGroup");
            child->setValue(Value(name), "name");
            child->setValue(Value(stored), "parentGroup");
        }
        auto group = KZMediaItemGroupCD::initWithMediaGroup(stored);
        const auto& items = group->items();
        // Four entries point at the group, but one has no item, so three items remain.
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0]->title(), "a");
        EXPECT_EQ(items[2]->title(), "c");
        EXPECT_TRUE(group->representativeItem());
        auto& children = group->childGroups();
        ASSERT_EQ(children.size(), 2u);
        EXPECT_EQ(children[0]->name(), "x");
        auto parent = children[0]->parentGroup();
        ASSERT_TRUE(parent);
        // The parent may be a new wrapper, so the stored objects are compared and not the
        // wrappers.
        EXPECT_EQ(std::dynamic_pointer_cast<KZMediaItemGroupCD>(parent)->mediaGroup(), stored);
    });
}

// A group that is not editable keeps its parent. An editable one takes a stored parent or none,
// and ignores a parent that has no stored object.
TEST_F(StoreBackedEntitiesTest, ParentChangesOnlyForEditableGroups) {
    on(context_, [&] {
        auto parent = KZMediaItemGroupCD::initWithMediaGroup(insert("MediaGroup"));
        auto locked = KZMediaItemGroupCD::initWithMediaGroup(insert("MediaGroup"), {{KZMediaItemGroupPropertyEditable, Value(false)}});
        // Writes the attribute on the stored object directly, because setParentGroup() would
        // refuse the change for a locked group.
        locked->mediaGroup()->setValue(Value(parent->mediaGroup()), "parentGroup");
        locked->setParentGroup(nullptr);
        EXPECT_TRUE(locked->parentGroup());
        auto open = KZMediaItemGroupCD::initWithMediaGroup(insert("MediaGroup"), {{KZMediaItemGroupPropertyEditable, Value(true)}});
        // This parent exists in memory only, so the call must change nothing, and the modification
        // date has to stay unset as well.
        open->setParentGroup(KZMediaItemGroup::mediaItemGroupWithMediaItems({}, {}));
        EXPECT_FALSE(open->parentGroup());
        EXPECT_TRUE(open->mediaGroup()->valueForKey("lastModificationDate").isNone());
        open->setParentGroup(parent);
        EXPECT_TRUE(open->parentGroup());
        // The date appears only once a parent was really set.
        EXPECT_TRUE(open->mediaGroup()->valueForKey("lastModificationDate").isDate());
        open->setParentGroup(nullptr);
        EXPECT_FALSE(open->parentGroup());
    });
}

TEST_F(StoreBackedEntitiesTest, ParticipantUpdatesKeepDatesMovingForwardAndTheIdTypeOffFacebook) {
    const NSDate day = NSDate::dateWithTimeIntervalSince1970(1700000000);
    on(context_, [&] {
        auto object = insert("MediaShareParticipant");
        // Gives the object a first date and type 5 by plain overwriting, so the update rules below
        // have stored values to compare with.
        KZMediaShareParticipantCD::setPropertiesInManagedObject(
            {{KZMediaShareParticipantPropertyLastSharedToDate, Value(day)},
             {KZMediaShareParticipantPropertyIDType, Value(5)}},
            object);
        using P = KZMediaShareParticipantCD;
        // One day is 86400 seconds: 1699913600 lies before the stored 1700000000 and is refused,
        // 1700086400 lies after it and is written.
        EXPECT_FALSE(P::updateValueForPropertyInManagedObject(Value(day.dateByAddingTimeInterval(-86400)),
                                                              KZMediaShareParticipantPropertyLastSharedToDate, object));
        EXPECT_TRUE(P::updateValueForPropertyInManagedObject(Value(day.dateByAddingTimeInterval(86400)),
                                                             KZMediaShareParticipantPropertyLastSharedToDate, object));
        EXPECT_FALSE(P::updateValueForPropertyInManagedObject(Value(3), KZMediaShareParticipantPropertyIDType, object));
        EXPECT_EQ(object->valueForKey("shareIdType").integerValue(), 5);
        // Forces the type to 3 past the update rule, which refuses to put 3 over the stored 5. The
        // opposite change, 3 to 5, must then go through.
        object->setValue(Value(3), "shareIdType");
        EXPECT_TRUE(P::updateValueForPropertyInManagedObject(Value(5), KZMediaShareParticipantPropertyIDType, object));
        EXPECT_EQ(object->valueForKey("shareIdType").integerValue(), 5);
    });
}

TEST_F(StoreBackedEntitiesTest, ParticipantEventsListNewestFirstAndResolveBack) {
    on(context_, [&] {
        auto stored = insert("MediaShareParticipant");
        auto item = insert("MediaItem");
        // The dates go in as 200, 300, 100, so the expected 300, 200, 100 can come only from
        // sorting.
        for (double when : {200.0, 300.0, 100.0}) {
            auto event = KZMediaShareToEventCD::initWithMediaShareToEvent(
                insert("MediaShareToEvent"),
                {{KZMediaShareToEventPropertyShareDate, Value(NSDate::dateWithTimeIntervalSince1970(when))}});
            // The wrappers made in this loop end with it. What the later part finds through the
            // stored participant must therefore come from links kept in the stored objects.
            event->setShareParticipant(KZMediaShareParticipantCD::initWithMediaShareParticipant(stored));
            event->setShareItem(KZMediaItemCD::initWithManagedObject(item));
        }
        auto participant = KZMediaShareParticipantCD::initWithMediaShareParticipant(
            stored, {{KZMediaShareParticipantPropertyImageURL, Value(NSURL::URLWithString("http://127.0.0.1/p.png"))}});
        // Written as a URL and read back as one, which covers the conversion in both directions.
        EXPECT_TRUE(participant->valueForProperty(KZMediaShareParticipantPropertyImageURL).isURL());
        const auto& events = participant->mutableShareToEvents();
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[0]->shareDate()->timeIntervalSince1970(), 300.0);
        EXPECT_EQ(events[2]->shareDate()->timeIntervalSince1970(), 100.0);
        EXPECT_TRUE(participant->mutableShareFromEvents().empty());
        // The event's item is a new wrapper, but it has to lead back to the very object inserted
        // above.
        auto back = std::dynamic_pointer_cast<KZMediaItemCD>(events[0]->shareItem());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->managedObject(), item);
        // The cast to the store-backed class is needed to reach the event's stored object further
        // down.
        auto event = std::dynamic_pointer_cast<KZMediaShareToEventCD>(events[0]);
        event->setShareItem(KZMediaItem::mediaItemWithProperties({}));  // a detached item changes nothing
        EXPECT_TRUE(event->shareItem());
        // Null removes the link, unlike the detached item before it, which is ignored.
        event->setShareItem(nullptr);
        EXPECT_FALSE(event->shareItem());
        // The event at the front holds 300, so 50 is older and refused: event dates follow the
        // same forward-only rule as participant dates.
        EXPECT_FALSE(KZMediaShareToEventCD::updateValueForPropertyInManagedObject(
            Value(NSDate::dateWithTimeIntervalSince1970(50)), KZMediaShareToEventPropertyShareDate,
            event->mediaShareToEvent()));
    });
}

// The accessors give empty lists, while the static loader reports none. With 6 both bits are set,
// and the "to" events are the ones looked up.
TEST_F(StoreBackedEntitiesTest, ParticipantWithoutEventsHasEmptyLists) {
    on(context_, [&] {
        auto participant = KZMediaShareParticipantCD::initWithMediaShareParticipant(insert("MediaShareParticipant"));
        EXPECT_TRUE(participant->mutableShareToEvents().empty());
        EXPECT_TRUE(participant->mutableShareFromEvents().empty());
        EXPECT_FALSE(KZMediaShareParticipantCD::mediaShareEventsFromMediaShareParticipant(
            participant->mediaShareParticipant(), 6, KZMediaShareToEventPropertyShareDate, 1));
    });
}

// Counts the pool while three wrappers live in an inner scope and again after it. The inserts
// alone do not count, as it is binding that registers an entity.
TEST_F(StoreBackedEntitiesTest, EveryKindJoinsThePoolOnBindingAndLeavesOnDestruction) {
    on(context_, [&] {
        auto pool = KZMediaLibraryNotificationPool::notificationPoolForContext(context_);
        auto group = insert("MediaGroup");
        auto participant = insert("MediaShareParticipant");
        auto from = insert("MediaShareFromEvent");
        {
            auto a = KZMediaItemGroupCD::initWithMediaGroup(group);
            auto b = KZMediaShareParticipantCD::initWithMediaShareParticipant(participant);
            auto c = KZMediaShareFromEventCD::initWithMediaShareFromEvent(from);
            EXPECT_EQ(pool->count(), 3u);
            // Looking up by object id must return the same wrapper that was registered, not
            // another one for the same object.
            EXPECT_EQ(pool->mediaEntitiesForManagedObjectID(from->objectID()).front(), c);
        }
        // The count can fall to 0 only if the pool does not own its entities; otherwise they would
        // outlive the scope.
        EXPECT_EQ(pool->count(), 0u);
    });
}

// Entities are let go on other queues (the library lets query results go on its fetch queue): each leaves
// its pool there asking its object for nothing but the id, also once the object's deletion was saved on
// the object's own queue.
TEST_F(StoreBackedEntitiesTest, EntitiesLetGoOnAnotherQueueLeaveThePool) {
    // Declared outside the block so that pool and entities outlive it and can be used from the
    // other queue.
    std::shared_ptr<KZMediaLibraryNotificationPool> pool;
    std::vector<KZMediaEntityPtr> entities;
    on(context_, [&] {
        pool = KZMediaLibraryNotificationPool::notificationPoolForContext(context_);
        auto group = insert("MediaGroup");
        auto participant = insert("MediaShareParticipant");
        // The vector ends up with the only lasting references, so clearing it later is what runs
        // the destructors.
        entities = {KZMediaItemGroupCD::initWithMediaGroup(group),
                    KZMediaShareParticipantCD::initWithMediaShareParticipant(participant),
                    KZMediaShareFromEventCD::initWithMediaShareFromEvent(insert("MediaShareFromEvent")),
                    KZMediaShareToEventCD::initWithMediaShareToEvent(insert("MediaShareToEvent")),
                    KZMediaItemCD::initWithManagedObject(insert("MediaItem"))};
        ASSERT_TRUE(context_->save());
        // Two of the five objects are deleted and three stay, so both cases are covered when the
        // entities go. The objects are saved first so that the deletion is one of stored objects.
        context_->deleteObjects({group, participant});
        ASSERT_TRUE(context_->save());
    });
    // Deleting an object does not take its entity out of the pool; all five are still registered
    // here.
    ASSERT_EQ(pool->count(), 5u);
    // Runs the destructors on another queue. As sync() returns after the block has finished, the
    // count below sees the result.
    DispatchQueue::create("store-objects.elsewhere")->sync([&] { entities.clear(); });
    EXPECT_EQ(pool->count(), 0u);
}

}  // namespace

/*
 * Checks that two contexts on separate queues, sharing one coordinator, can change the same stored
 * objects and end up agreeing. One context fills the store and the other learns of it by merging
 * the did-save notification. Both then edit before either saves, and the two notifications are
 * merged crosswise. At the end the same expectations run in both contexts and in a third one that
 * took part in no merge.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaItemGroupCD.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaShareEventsCD.h"
#include "app/AssetLibrary/KZMediaShareParticipantCD.h"
#include "app/AssetLibrary/media_store_objects_test_support.h"
#include "platform/coredata/ns_predicate.h"
#include "platform/foundation/ns_notification_center.h"

using namespace store_objects_test;

namespace {

// Saves the context on its queue and hands back its did-save notification.
NSNotification saveAndCapture(const NSManagedObjectContextPtr& context) {
    // The handler writes to this local by reference, so the observer has to be removed before the
    // function returns.
    std::optional<NSNotification> captured;
    int owner = 0;
    // Filtering by context keeps out saves of other contexts. The address of `owner` serves only
    // as the key for removing the observer.
    NSNotificationCenter::defaultCenter().addObserver(&owner, NSManagedObjectContextDidSaveNotification, Value(context),
                                                      [&](const NSNotification& n) { captured = n; });
    // The notification is delivered while save runs and the block is waited for, so `captured` is
    // filled by the time this returns.
    on(context, [&] {
        NSErrorPtr error;
        EXPECT_TRUE(context->save(&error)) << (error ? error->localizedDescription() : "");
    });
    NSNotificationCenter::defaultCenter().removeObserver(&owner);
    EXPECT_TRUE(captured);
    // If nothing was captured the test has already failed; an empty notification lets the caller
    // carry on.
    return captured.value_or(NSNotification{});
}

void merge(const NSManagedObjectContextPtr& into, const NSNotification& saved) {
    // The merge changes objects of the receiving context, so it runs on that context's queue, not
    // on that of the saving one.
    on(into, [&] { into->mergeChangesFromContextDidSaveNotification(saved); });
}

// Must run on the context's queue. The ascending title order is what gives the fixed indexes in
// the test their meaning.
std::vector<KZMediaItemCDPtr> itemsByTitle(const NSManagedObjectContextPtr& context) {
    NSFetchRequest request("MediaItem");
    request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("title", true)});
    std::vector<KZMediaItemCDPtr> items;
    for (const auto& object : context->executeFetchRequest(request)) {
        items.push_back(KZMediaItemCD::initWithManagedObject(object));
    }
    return items;
}

TEST(StoreBackedObjectsTwoContextsTest, ChangesFromTwoQueuesMergeAndReadBack) {
    auto coordinator = openFreshMediaStore("two-contexts");
    // Null comes back only when the model does not load. A store that cannot be added is reported
    // inside the helper, which still returns the coordinator.
    ASSERT_TRUE(coordinator);
    auto import = contextOnOwnQueue(coordinator, "store-objects.import");
    auto screens = contextOnOwnQueue(coordinator, "store-objects.screens");

    on(import, [&] {
        auto group = KZMediaItemGroupCD::initWithMediaGroup(import->insertNewObjectForEntityForName("MediaGroup"),
                                                            {{KZMediaItemGroupPropertyName, Value("Trips")},
                                                             {KZMediaItemGroupPropertyDeviceID, Value("dev-1")}});
        // A single participant is shared by the events of all three items.
        auto participant = KZMediaShareParticipantCD::initWithMediaShareParticipant(
            import->insertNewObjectForEntityForName("MediaShareParticipant"),
            {{KZMediaShareParticipantPropertyID, Value("p-1")}, {KZMediaShareParticipantPropertyFirstName, Value("Ana")}});
        for (const char* title : {"Alpha", "Beta", "Gamma"}) {
            auto item = KZMediaItemCD::initWithManagedObject(
                import->insertNewObjectForEntityForName("MediaItem"),
                {{KZMediaItemPropertyTitle, Value(title)},
                 {KZMediaItemPropertyDeviceID, Value("dev-1")},
                 {KZMediaItemPropertyAssetFileSize, Value(5000000000LL)},
                 {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString(std::string("http://127.0.0.1/") + title))}});
            // Group and item are not linked directly: an entry object joins them, and both of its
            // ends have to be set.
            auto entry = import->insertNewObjectForEntityForName("MediaGroupEntry");
            entry->setValue(Value(group->mediaGroup()), "group");
            entry->setValue(Value(item->managedObject()), "item");
            auto event = KZMediaShareFromEventCD::initWithMediaShareFromEvent(
                import->insertNewObjectForEntityForName("MediaShareFromEvent"),
                {{KZMediaShareFromEventPropertyShareNote, Value(std::string("from ") + title)}});
            event->setShareItem(item);
            event->setShareParticipant(participant);
        }
    });
    // The argument is evaluated first, so the import context has finished saving before the other
    // one starts to merge.
    merge(screens, saveAndCapture(import));

    // Both contexts change the same item, each a different property, and one deletes another item.
    on(screens, [&] {
        auto items = itemsByTitle(screens);
        // A failed ASSERT leaves only this block, not the whole test, but it does keep the
        // indexing below from running past the end.
        ASSERT_EQ(items.size(), 3u);
        // The size is above 4294967295, so it would not survive being stored or read in 32 bits.
        EXPECT_EQ(items[0]->assetFileSize(), 5000000000ULL);
        items[0]->setPlayCount(7);
        // By title order index 2 is Gamma, while index 0 above is Alpha, the item the import
        // context renames.
        screens->deleteObject(items[2]->managedObject());
    });
    on(import, [&] {
        auto items = itemsByTitle(import);
        // Still three, since the deletion is pending in the other context and has not been saved.
        ASSERT_EQ(items.size(), 3u);
        EXPECT_TRUE(KZMediaItemCD::updateValueForPropertyInManagedObject(Value("Aleph"), KZMediaItemPropertyTitle,
                                                                         items[0]->managedObject()));
    });
    auto screensSaved = saveAndCapture(screens);
    // This save writes Alpha although the other context has saved the same item since it was read
    // here, and saveAndCapture expects it to succeed.
    auto importSaved = saveAndCapture(import);
    // Each context receives what the other saved; its own changes it already has.
    merge(import, screensSaved);
    merge(screens, importSaved);

    // The reader context is created only now, so what it sees comes from the store and not from a
    // merge.
    for (const auto& context : {import, screens, contextOnOwnQueue(coordinator, "store-objects.reader")}) {
        on(context, [&] {
            auto items = itemsByTitle(context);
            ASSERT_EQ(items.size(), 2u);
            // Aleph still sorts before Beta, so the renamed item stays at index 0 and Beta at
            // index 1.
            EXPECT_EQ(items[0]->title(), "Aleph");
            // The play count from one context and the title from the other must both be there;
            // neither save may undo the other's property.
            EXPECT_EQ(items[0]->playCount(), 7);
            // The test set only the title, so the folded form has to follow from the property
            // update itself.
            EXPECT_EQ(items[0]->managedObject()->valueForKey("normalizedTitle").stringValue(), "aleph");
            EXPECT_EQ(items[1]->assetURL().absoluteString(), "http://127.0.0.1/Beta");
            // Reached from the item through its entry, while the items of the group below are read
            // from the other end.
            EXPECT_EQ(items[1]->valueForProperty(KZMediaItemPropertyGroupNames)[0].stringValue(), "Trips");
            auto from = items[1]->shareFromEvents();
            ASSERT_TRUE(from);
            ASSERT_EQ(from->size(), 1u);
            EXPECT_EQ(from->front()->shareNote(), "from Beta");
            auto participant = from->front()->shareParticipant();
            ASSERT_TRUE(participant);
            EXPECT_EQ(participant->firstName(), "Ana");

            NSFetchRequest groups("MediaGroup");
            auto stored = context->executeFetchRequest(groups);
            ASSERT_EQ(stored.size(), 1u);
            auto group = KZMediaItemGroupCD::initWithMediaGroup(stored[0]);
            // Three entries were made, and Gamma no longer counts among the group's items after
            // its deletion.
            ASSERT_EQ(group->items().size(), 2u);
            EXPECT_EQ(group->items()[0]->title(), "Aleph");

            NSFetchRequest participants("MediaShareParticipant");
            auto people = context->executeFetchRequest(participants);
            ASSERT_EQ(people.size(), 1u);
            auto person = KZMediaShareParticipantCD::initWithMediaShareParticipant(people[0]);
            EXPECT_EQ(person->mutableShareFromEvents().size(), 2u);  // the deleted item's event went with it
        });
    }
}

}  // namespace

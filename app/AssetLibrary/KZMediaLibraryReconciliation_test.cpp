/*
 * Reconciles reported items and groups against a test library, then checks both what is stored and
 * which change notifications were posted. The steps follow one pattern: reconcile, settle, take
 * the notifications, compare. Reconciliation runs on a queue, so nothing can be checked before
 * settling, and taking the notifications after a step keeps the next count to its own save.
 * Expected lists of items are in persistent-id order.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryPropertyEnumerations.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/media_reconciliation_library_fixture.h"
#include "app/AssetLibrary/media_reconciliation_test_support.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/Device/KZDeviceManager.h"
#include "tests/support/registered_test_devices.h"

namespace {

using namespace reconciliation_test;
using Ids = std::vector<std::string>;

// A key missing from the user info gives a none value, which the tag test relies on.
Value reconciliationInfo(const NSNotification& notification, const char* key) { return Value(notification.userInfo)[key]; }

// A set, because the order of entities in a notification is not under test. It holds pointers, so
// a match means the very entity the test holds, not an equal copy. A missing list gives an empty
// set and fails the comparison instead of crashing.
std::set<NSObjectPtr> objectsOf(const Value& list) {
    std::set<NSObjectPtr> objects;
    for (const Value& element : list.isArray() ? *list.asArray() : ValueArray{}) objects.insert(element.asObject());
    return objects;
}

class KZMediaLibraryReconciliationTest : public LibraryTest {};

TEST_F(KZMediaLibraryReconciliationTest, ItemsOfAQueryFollowTheReportInOneSaveEach) {
    auto query = KZMediaQuery::queryForAllItemsFromDevice("music", KZMediaItemPropertyTitle);
    // Kept to show that the sorting needed for the merge is put on a copy and not on this query.
    const std::string queryBefore = query->description();

    // Given out of persistent-id order, with a query sorted by title: sorted before the merge.
    library_->reconcileItems({item("music", "c", "Cello"), item("music", "a", "Alto"), item("music", "b", "Bass")}, query);
    settle();
    auto posted = takeNotifications();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(reconciliationInfo(posted[0], KZMediaItemsInsertedInfoKey)[KZMediaItemDeviceIDsKey], Value(texts({"music"})));
    EXPECT_EQ(valuesOf(storedItems("music"), KZMediaItemPropertyPersistentID), (Ids{"a", "b", "c"}));
    EXPECT_EQ(query->description(), queryBefore) << "the caller's query is left as it was";

    // The same three items in another order: after sorting there is no difference, so no save and
    // no notification.
    library_->reconcileItems({item("music", "b", "Bass"), item("music", "c", "Cello"), item("music", "a", "Alto")}, query);
    settle();
    EXPECT_TRUE(takeNotifications().empty()) << "the same report saves nothing";

    // One update and one deletion reach observers as one notification, with the live entities.
    const auto live = storedItems("music");
    // Item a has a new title, b is the same and c is left out, so one report causes an update and
    // a deletion. The live list is in id order: index 0 is a and index 2 is c.
    library_->reconcileItems({item("music", "a", "Alto II"), item("music", "b", "Bass")}, query);
    settle();
    posted = takeNotifications();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(objectsOf(reconciliationInfo(posted[0], KZMediaItemsUpdatedInfoKey)[KZMediaItemsKey]), std::set<NSObjectPtr>{live[0]});
    EXPECT_EQ(objectsOf(reconciliationInfo(posted[0], KZMediaItemsDeletedInfoKey)[KZMediaItemsKey]), std::set<NSObjectPtr>{live[2]});
    // Read from the entity fetched before the change, so it shows that held entities are refreshed
    // without a new query.
    EXPECT_EQ(live[0]->title(), "Alto II");

    // A group query is no scope of items.
    library_->reconcileItems({}, KZMediaQuery::queryForAllGroupsFromDevice("music"));
    // Needed even though nothing is expected: checked at once, the list could be empty only
    // because queued work had not run yet.
    settle();
    EXPECT_TRUE(takeNotifications().empty());

    // An empty report empties the scope: one notification naming the deleted items.
    library_->reconcileItems({}, query);
    settle();
    posted = takeNotifications();
    ASSERT_EQ(posted.size(), 1u);
    // Only a and b are left to delete, as c went with the report before.
    EXPECT_EQ(objectsOf(reconciliationInfo(posted[0], KZMediaItemsDeletedInfoKey)[KZMediaItemsKey]),
              (std::set<NSObjectPtr>{live[0], live[1]}));
    EXPECT_TRUE(storedItems("music").empty());
}

TEST_F(KZMediaLibraryReconciliationTest, TagsReachOnlyTheNotificationOfTheirOwnSave) {
    media_test::DeviceRegistration devices;
    devices.add(std::make_shared<KZDevice>(KZLocalDeviceIdentifier, KZDeviceType_Local));
    auto query = KZMediaQuery::queryForAllItemsFromDevice(KZLocalDeviceIdentifier, KZMediaItemPropertyPersistentID);
    // Sent with the first report and compared with what arrives, so the tags must come through
    // unchanged.
    const ValueDictionary initialImport{{KZMediaOperationTagsInitialImportKey, Value(true)}};
    // Both items share the location and release date, so the play counts compared below can't
    // differ because of those.
    auto cameraItem = [](const std::string& id, const std::string& title) {
        return item(KZLocalDeviceIdentifier, id, title,
                    {{KZMediaItemPropertyLocalFileLocation, Value(8)},
                     {KZMediaItemPropertyReleaseDate, Value(NSDate::dateWithTimeIntervalSinceReferenceDate(100))}});
    };

    library_->reconcileItems({cameraItem("1", "First")}, query, Value(initialImport));
    settle();
    auto posted = takeNotifications();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(reconciliationInfo(posted[0], KZMediaOperationTagsKey), Value(initialImport));
    EXPECT_TRUE(KZMediaLibraryPropertyEnumerations::initialImportOperationTagValueFromOperationTags(
        reconciliationInfo(posted[0], KZMediaOperationTagsKey)));
    EXPECT_EQ(storedItems(KZLocalDeviceIdentifier)[0]->playCount(), 0) << "the first import keeps the play count";

    // Item 1 is repeated unchanged, which leaves the insertion of item 2 as the only reason for
    // this save.
    library_->reconcileItems({cameraItem("1", "First"), cameraItem("2", "Second")}, query);
    settle();
    posted = takeNotifications();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(reconciliationInfo(posted[0], KZMediaOperationTagsKey).isNone()) << "a later import carries no tags";
    // Item 2 came without the initial-import tag and starts at 1, while item 1 came with it and
    // stayed at 0.
    EXPECT_EQ(storedItems(KZLocalDeviceIdentifier)[1]->playCount(), 1);
}

TEST_F(KZMediaLibraryReconciliationTest, ArtworkCachesAreResetBeforeObserversRun) {
    auto query = KZMediaQuery::queryForAllItemsFromDevice("web", "");
    library_->reconcileItems({item("web", "1", "Clip", {{KZMediaItemPropertyArtworkURL, Value("http://127.0.0.1/a.jpg")}})},
                             query);
    settle();
    // Discards the insertion's notification, so the count below covers the update alone.
    takeNotifications();
    const KZMediaItemPtr live = storedItems("web").at(0);
    // Reading the artwork here makes the entity hold one for the old address. Without this the
    // observer would get fresh artwork and the test would pass with no reset at all.
    const KZArtworkPtr before = live->artwork();
    ASSERT_EQ(before->URL().absoluteString(), "http://127.0.0.1/a.jpg");
    std::string seenByObserver;
    // The address is read inside the observer because the order is what matters: read after
    // settling, it would be right even if the reset came too late.
    onNotification_ = [&](const NSNotification&) { seenByObserver = live->artwork()->URL().absoluteString(); };
    library_->reconcileItems({item("web", "1", "Clip", {{KZMediaItemPropertyArtworkURL, Value("http://127.0.0.1/b.jpg")}})},
                             query);
    settle();
    EXPECT_EQ(takeNotifications().size(), 1u);
    EXPECT_EQ(seenByObserver, "http://127.0.0.1/b.jpg");
}

TEST_F(KZMediaLibraryReconciliationTest, GroupsOfAQueryFollowTheReportByName) {
    media_test::DeviceRegistration devices;
    devices.add(std::make_shared<KZDevice>("fb", KZDeviceType_Facebook));
    auto query = KZMediaQuery::queryForAllGroupsFromDevice("fb");
    const std::string queryBefore = query->description();
    const auto one = item("fb", "1", "One"), two = item("fb", "2", "Two"), three = item("fb", "3", "Three");
    // Only the first name varies between reports. The literal for the accented name is split
    // because a hex escape takes in all hex digits that follow, and the c of "clair" is one.
    auto report = [&](const std::string& firstName) {
        return std::vector<KZMediaItemGroupPtr>{group("fb", "g-e", "\xC3\x89" "clair", {three}),
                                                group("fb", "g-b", "Banana", {two, three}),
                                                group("fb", "g-a", firstName, {one, two})};
    };

    // Names that differ in case and accents: the store's folded order is not the walk's order.
    library_->reconcileGroups(report("apple"), query);
    settle();
    EXPECT_EQ(takeNotifications().size(), 1u);
    EXPECT_EQ(query->description(), queryBefore) << "the caller's query is left as it was";
    // Items 2 and 3 are each in two groups, so storing them per group would give five items.
    EXPECT_EQ(valuesOf(storedItems("fb"), KZMediaItemPropertyPersistentID), (Ids{"1", "2", "3"}))
        << "an item of two new groups is stored once";
    // Fails if the two sides were sorted differently, as groups would then be deleted and inserted
    // again.
    library_->reconcileGroups(report("apple"), query);
    settle();
    EXPECT_TRUE(takeNotifications().empty()) << "reconciled again, nothing is saved";

    // A renamed group is a new group whose entries reach the stored items.
    library_->reconcileGroups(report("Apricot"), query);
    settle();
    // Groups are matched by name, so the unchanged id g-a does not help: Apricot sorts before
    // Banana and is inserted, and the stored apple is deleted when the walk reaches Éclair. Both
    // changes go into one save.
    EXPECT_EQ(takeNotifications().size(), 1u);
    std::set<std::string> names;
    for (const auto& stored : storedGroups("fb")) {
        names.insert(*stored->name());
        if (*stored->name() == "Apricot") {
            // The new group's entries point at items 1 and 2 that were stored before, found by
            // persistent id.
            EXPECT_EQ(valuesOf(stored->items(), KZMediaItemPropertyPersistentID), (Ids{"1", "2"}));
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"Apricot", "Banana", "\xC3\x89" "clair"}));
    // Deleting the old group took none of its items along, and the new group made no second
    // copies.
    EXPECT_EQ(storedItems("fb").size(), 3u);
}

// Item 2 is left out of the second report in all cases. Its entry always goes; whether the item
// goes with it depends on the device registered under its id.
TEST_F(KZMediaLibraryReconciliationTest, AnItemLeavingAGroupIsDeletedOnlyOnAPhone) {
    // The registry's answer at the time of the second reconciliation decides; the device's state does not.
    struct Case {
        const char* name;
        unsigned type;
        int stateThen;
        bool registeredThen;
        Ids itemsAfter;
    };
    const Case cases[] = {
        {"phone", KZDeviceType_Mobile, KZDeviceState_Connected, true, {"1"}},
        {"phone gone unreachable", KZDeviceType_Mobile, KZDeviceState_Unreachable, true, {"1"}},
        {"phone that left the registry", KZDeviceType_Mobile, KZDeviceState_Disconnected, false, {"1", "2"}},
        {"web video", KZDeviceType_Web, KZDeviceState_Connected, true, {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media_test::DeviceRegistration devices;
        // A device id per case keeps the items and groups left by earlier cases out of this case's
        // results.
        const std::string device = std::string("device-") + c.name;
        auto registered = devices.add(std::make_shared<KZDevice>(device, c.type));
        auto query = KZMediaQuery::queryForAllGroupsFromDevice(device);
        const auto one = item(device, "1", "One"), two = item(device, "2", "Two");
        library_->reconcileGroups({group(device, "g", "Channel", {one, two})}, query);
        settle();
        // Changed only after the first report has settled, so the state can affect the second
        // reconciliation alone.
        registered->setState(c.stateThen);
        // With the device gone from the registry the lookup finds no phone, so item 2 is kept
        // although it came from one.
        if (!c.registeredThen) unregisterTestDevice(KZDeviceManager::deviceManager(), device);
        library_->reconcileGroups({group(device, "g", "Channel", {one})}, query);
        settle();
        EXPECT_EQ(valuesOf(storedItems(device), KZMediaItemPropertyPersistentID), c.itemsAfter);
        // Checked apart from the stored items, so a case that keeps item 2 still proves that it
        // left the group.
        EXPECT_EQ(valuesOf(storedGroups(device).at(0)->items(), KZMediaItemPropertyPersistentID), (Ids{"1"}));
    }
}

TEST_F(KZMediaLibraryReconciliationTest, ItemsLeftOutsideEveryGroupAreDeletedOnlyWhenItemsMustBeGrouped) {
    // Item 2 leaves the only group that held it; on a device other than a phone its entry goes, the item stays
    // unless the library requires every item to be grouped, for the device's whole set of groups or for
    // items that sit in one group only.
    struct Case {
        const char* name;
        bool mustBeGrouped;
        bool multipleGroups;
        bool allGroupsQuery;
        Ids itemsAfter;
    };
    // The item goes when mustBeGrouped && (allGroupsQuery || !multipleGroups). With several groups
    // allowed and a query for one group this is true && (false || false), so item 2 stays; with
    // one group per item it is true && (false || true), so it goes.
    const Case cases[] = {
        {"defaults", false, false, true, {"1", "2"}},
        {"grouped, all groups", true, false, true, {"1"}},
        {"grouped, several groups, all groups", true, true, true, {"1"}},
        {"grouped, several groups, one group", true, true, false, {"1", "2"}},
        {"grouped, one group", true, false, false, {"1"}},
        {"several groups only", false, true, true, {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media_test::DeviceRegistration devices;
        const std::string device = std::string("web-") + c.name;
        // A web device keeps the phone rule out of play, so the library's two settings alone
        // decide about item 2.
        devices.add(std::make_shared<KZDevice>(device, KZDeviceType_Web));
        // The query by name selects the same single group, but it doesn't cover the device's whole
        // set, which is what the cases compare.
        auto query = c.allGroupsQuery ? KZMediaQuery::queryForAllGroupsFromDevice(device)
                                      : KZMediaQuery::queryForGroupWithName("Channel", device, "");
        const auto one = item(device, "1", "One"), two = item(device, "2", "Two");
        library_->reconcileGroups({group(device, "g", "Channel", {one, two})}, query);
        settle();
        // Set between two settled reconciliations, since the import queue reads these settings
        // while it works.
        library_->setItemsMustBeGrouped(c.mustBeGrouped);
        library_->setItemsCanBeInMultipleGroups(c.multipleGroups);
        library_->reconcileGroups({group(device, "g", "Channel", {one})}, query);
        settle();
        // The library is shared by the cases, so the defaults are put back before the next one
        // stores its first report.
        library_->setItemsMustBeGrouped(false);
        library_->setItemsCanBeInMultipleGroups(false);
        EXPECT_EQ(valuesOf(storedItems(device), KZMediaItemPropertyPersistentID), c.itemsAfter);
    }
}

}  // namespace

/*
 * Runs each merge against a store opened for the test and checks the counts, the returned and
 * listed objects and what is stored afterwards. The usual course is to seed objects, save and
 * reset the context, fetch the stored side in the order the merge needs, merge, and then save and
 * fetch again. All work on the context goes through blocks handed to on. Several tests run a row
 * of cases on one store, and in some of them a case starts from what the one before left behind.
 */
#include "app/AssetLibrary/KZMediaLibraryCDReconciliation.h"

#include <gtest/gtest.h>

#include <set>

#include "app/AssetLibrary/KZMediaLibraryCDGuardedCalls.h"
#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/media_reconciliation_test_support.h"
#include "app/AssetLibrary/media_store_objects_test_support.h"
#include "app/AssetLibrary/media_test_devices.h"

namespace {

using namespace reconciliation_test;
using Objects = std::vector<NSManagedObjectPtr>;
using Ids = std::vector<std::string>;

// The fields start at 99, so that a counter a merge did not write can be told from one set to 0. A
// default Counts is thus what a call that does nothing must leave.
struct Counts {
    std::uint32_t inserted = 99, deleted = 99, updated = 99, unchanged = 99;
    bool operator==(const Counts&) const = default;
};

// GoogleTest uses this operator to print both sides when a comparison of counts fails.
std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "{inserted " << c.inserted << ", deleted " << c.deleted << ", updated " << c.updated << ", unchanged "
               << c.unchanged << "}";
}

// Keeps order and repeats, so comparing the result also checks the order of a merge's returned
// list.
Ids idsOf(const Objects& objects, const std::string& attribute = "persistentId") {
    Ids ids;
    for (const auto& object : objects) ids.push_back(object->valueForKey(attribute).stringValue());
    return ids;
}

// For to-many values, which are compared without regard to order. An object whose path leads
// nowhere adds an empty text, and several of those collapse into one.
std::set<std::string> idSet(const Value& objects, const std::string& path) {
    std::set<std::string> ids;
    for (const Value& object : objects.isArray() ? *objects.asArray() : ValueArray{}) {
        ids.insert(object.asObjectOf<NSManagedObject>()->valueForKeyPath(path).stringValue());
    }
    return ids;
}

class KZMediaLibraryCDReconciliationTest : public testing::Test {
protected:
    void SetUp() override {
        // The name of the running test goes into the store's name, so that tests do not share a
        // store.
        coordinator_ = store_objects_test::openFreshMediaStore(
            std::string("reconciliation-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        // A fatal failure in SetUp keeps the test body from running without a coordinator.
        ASSERT_TRUE(coordinator_);
        context_ = store_objects_test::contextOnOwnQueue(coordinator_, "reconciliation-test");
    }

    // The blocks capture locals of the test by reference and fill them, so the tests count on a
    // block having finished when this returns.
    void on(const std::function<void()>& block) { store_objects_test::on(context_, block); }

    // The stored objects of the query, in the store's order, fetched afresh after a reset.
    Objects fetch(const KZMediaQueryPtr& query) {
        return KZMediaLibraryCDUtils_ExecuteFetchRequest(context_, KZMediaLibraryCDUtils::fetchRequestFromQuery(*query),
                                                         nullptr)
            .value_or(Objects{});
    }
    // Sorted by persistent id, the ascending order that the merges ask of the fetched side. The
    // paired tests also rely on it to line up with their reports.
    Objects storedItems(const std::string& device = "device") {
        return fetch(KZMediaQuery::queryForAllItemsFromDevice(device, KZMediaItemPropertyPersistentID));
    }
    Objects storedGroups(const std::string& device = "device") {
        return fetch(KZMediaQuery::queryForAllGroupsFromDevice(device, KZMediaItemGroupPropertyPersistentID));
    }
    Objects storedParticipants() {
        return fetch(KZMediaQuery::queryForAllShareParticipantsSortedBy(KZMediaShareParticipantPropertyID));
    }

    // Ends with a save and reset, so objects fetched before this call must not be used after it.
    void seedItems(const Ids& ids, const std::string& title = "t") {
        for (const std::string& id : ids) {
            auto object = context_->insertNewObjectForEntityForName("MediaItem");
            object->setValue(Value("device"), "deviceId");
            object->setValue(Value(id), "persistentId");
            object->setValue(Value(title), "title");
        }
        saveAndReset();
    }
    void seedGroups(const Ids& ids) {
        for (const std::string& id : ids) {
            auto object = context_->insertNewObjectForEntityForName("MediaGroup");
            object->setValue(Value("device"), "deviceId");
            object->setValue(Value(id), "persistentId");
            // The reports use the same pattern for names, so a seeded group differs from its
            // report only where a test wants it to.
            object->setValue(Value("Group " + id), "name");
        }
        saveAndReset();
    }
    void saveAndReset() {
        NSErrorPtr error;
        // The text of the error is asked for only when there is one, since the message is built
        // from a pointer that may be null.
        EXPECT_TRUE(context_->save(&error)) << (error ? error->localizedDescription() : "");
        // Drops the objects the context holds, so later fetches show what was saved. Lists fetched
        // earlier must be read before this point.
        context_->reset();
    }

    NSPersistentStoreCoordinatorPtr coordinator_;
    NSManagedObjectContextPtr context_;
};

TEST_F(KZMediaLibraryCDReconciliationTest, ItemMergeInsertsUpdatesAndDeletesByPersistentId) {
    struct Case {
        const char* name;
        Ids stored;
        std::vector<KZMediaItemPtr> report;
        bool preSorted;
        bool performDeletes;
        // In the order inserted, deleted, updated, unchanged. Stored 2, 3 against reported 1, 3, 4
        // gives {2, 1, 0, 1}: 1 and 4 are new, 2 is gone and 3 is the same.
        Counts counts;
        // The ids the merge returns, those stored after a save, and those put on the to-delete
        // list.
        Ids result, storedAfter, listed;
    };
    // The last case needs byte order: B is 0x42, a is 0x61, z is 0x7A and the accented letter
    // begins with 0xC3, so they ascend in that order. If the store sorted in another way than the
    // merge, some ids would be taken for gone and inserted anew instead of giving four unchanged.
    const Case cases[] = {
        {"report 1, 3, 4 against stored 2, 3",
         {"2", "3"},
         {item("device", "1", "t"), item("device", "3", "t"), item("device", "4", "t")},
         true, true, {2, 1, 0, 1}, {"1", "3", "4"}, {"1", "3", "4"}, {}},
        {"without deletes the gone item is listed",
         {"2", "3"},
         {item("device", "1", "t"), item("device", "3", "t"), item("device", "4", "t")},
         true, false, {2, 1, 0, 1}, {"1", "3", "4"}, {"1", "2", "3", "4"}, {"2"}},
        {"an unsorted report is sorted first",
         {"2", "3"},
         {item("device", "4", "t"), item("device", "1", "t"), item("device", "3", "t")},
         false, true, {2, 1, 0, 1}, {"1", "3", "4"}, {"1", "3", "4"}, {}},
        {"an empty report deletes everything", {"a", "b", "c"}, {}, false, true, {0, 3, 0, 0}, {}, {}, {}},
        {"a changed title updates", {"3"}, {item("device", "3", "u")}, true, true, {0, 0, 1, 0}, {"3"}, {"3"}, {}},
        {"mixed-case and non-ASCII ids match the store's order",
         {"B", "a", "\xC3\x89", "z"},
         {item("device", "z", "t"), item("device", "\xC3\x89", "t"), item("device", "a", "t"), item("device", "B", "t")},
         false, true, {0, 0, 0, 4}, {"B", "a", "z", "\xC3\x89"}, {"B", "a", "z", "\xC3\x89"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        on([&] {
            // The cases share one store, so the items of the case before are removed and saved
            // away before new ones are seeded.
            for (const auto& object : storedItems()) context_->deleteObject(object);
            saveAndReset();
            seedItems(c.stored);
            Counts counts;
            Objects listed;
            const Objects result = KZMediaLibraryCDReconciliation::reconcileItemArray(
                c.report, c.preSorted, storedItems(), context_, c.performDeletes, &listed, &counts.inserted,
                &counts.deleted, &counts.updated, &counts.unchanged, Value());
            EXPECT_EQ(counts, c.counts);
            // The returned and listed objects are read before the save and reset below.
            EXPECT_EQ(idsOf(result), c.result);
            EXPECT_EQ(idsOf(listed), c.listed);
            saveAndReset();
            // Without deletes, 2 is listed but still stored, as the test does not delete it in the
            // caller's place.
            EXPECT_EQ(idsOf(storedItems()), c.storedAfter);
        });
    }
}

TEST_F(KZMediaLibraryCDReconciliationTest, GroupMergeMatchesByTheFetchedKeyAndKeepsLaterInsertionDates) {
    media_test::DeviceRegistration devices;
    devices.add(std::make_shared<KZDevice>("device", KZDeviceType_Ruzizo));
    const NSDate earlier = NSDate::dateWithTimeIntervalSinceReferenceDate(1000);
    const NSDate later = NSDate::dateWithTimeIntervalSinceReferenceDate(2000);
    on([&] {
        seedGroups({"g1", "g2"});
        for (const auto& object : storedGroups()) object->setValue(Value(later), "libraryInsertionDate");
        saveAndReset();

        Counts counts;
        Objects listed;
        // Given out of order on purpose: g3 comes before g2. The empty reconcileSort passed below
        // makes the merge sort the report itself.
        const std::vector<KZMediaItemGroupPtr> report = {
            group("device", "g3", "Group g3"),
            group("device", "g2", "Renamed", {}, {{KZMediaItemGroupPropertyLibraryInsertionDate, Value(later)}})};
        const Objects result = KZMediaLibraryCDReconciliation::reconcileGroupArray(
            report, "", storedGroups(), KZMediaItemGroupPropertyPersistentID, context_, false, false, &listed,
            &counts.inserted, &counts.deleted, &counts.updated, &counts.unchanged);
        // g3 is inserted, g1 counts as deleted though it is only listed, and g2 is updated by its
        // new name.
        EXPECT_EQ(counts, (Counts{1, 1, 1, 0}));
        EXPECT_EQ(idsOf(result), (Ids{"g2", "g3"}));
        EXPECT_EQ(idsOf(listed), (Ids{"g1"}));
        // The result follows the ids and not the report, so g2 comes first.
        EXPECT_EQ(result[0]->valueForKey("name"), Value("Renamed"));
        saveAndReset();
    });

    // An earlier reported insertion date of a storage drive's group is kept out only incrementally.
    struct Case {
        const char* name;
        bool incremental;
        Counts counts;
        NSDate stored;
    };
    // Both cases report the earlier date for g2. The incremental one keeps the later date and has
    // nothing to write, while the full one takes the earlier date and counts an update.
    const Case cases[] = {{"incremental", true, {0, 0, 0, 1}, later}, {"full", false, {0, 0, 1, 0}, earlier}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        on([&] {
            // Puts the later date back before each case, so that neither depends on what the other
            // wrote.
            for (const auto& object : storedGroups()) object->setValue(Value(later), "libraryInsertionDate");
            saveAndReset();
            // The store now holds g1, g2 and g3, since g1 was only listed above, and index 1 is
            // g2. Passing g2 alone keeps the other two from counting as gone.
            const Objects stored = {storedGroups()[1]};
            Counts counts;
            // The name is already stored as "Renamed", so the insertion date is the only
            // difference that the merge can find.
            KZMediaLibraryCDReconciliation::reconcileGroupArray(
                {group("device", "g2", "Renamed", {}, {{KZMediaItemGroupPropertyLibraryInsertionDate, Value(earlier)}})},
                KZMediaItemGroupPropertyPersistentID, stored, KZMediaItemGroupPropertyPersistentID, context_, false,
                c.incremental, nullptr, &counts.inserted, &counts.deleted, &counts.updated, &counts.unchanged);
            EXPECT_EQ(counts, c.counts);
            EXPECT_EQ(stored[0]->valueForKey("libraryInsertionDate"), Value(c.stored));
            saveAndReset();
        });
    }
}

TEST_F(KZMediaLibraryCDReconciliationTest, ParticipantMergeNeverDeletes) {
    on([&] {
        // Seeds through the merge itself, against an empty stored list. All its optional outputs
        // are null, so this also runs the paths without a list and without counters.
        KZMediaLibraryCDReconciliation::reconcileParticipantArray({participant("p1"), participant("p3", "old@x")}, {},
                                                                  context_, nullptr, nullptr, nullptr, nullptr);
        saveAndReset();
        Counts counts;
        Objects listed;
        const Objects result = KZMediaLibraryCDReconciliation::reconcileParticipantArray(
            {participant("p2"), participant("p3", "new@x")}, storedParticipants(), context_, &listed, &counts.inserted,
            &counts.updated, &counts.unchanged);
        // The deleted field stays 99 because this merge takes no such counter. p2 is inserted and
        // p3 is updated by its new address.
        EXPECT_EQ(counts, (Counts{1, 99, 1, 0}));
        EXPECT_EQ(idsOf(result, "shareId"), (Ids{"p2", "p3"}));
        EXPECT_EQ(idsOf(listed, "shareId"), (Ids{"p1"}));
        saveAndReset();
        const Objects stored = storedParticipants();
        // p1 was listed and is still stored after the save.
        EXPECT_EQ(idsOf(stored, "shareId"), (Ids{"p1", "p2", "p3"}));
        EXPECT_EQ(stored[2]->valueForKey("email"), Value("new@x"));
    });
}

TEST_F(KZMediaLibraryCDReconciliationTest, ShareEventsFollowTheReportedParticipants) {
    const auto p1 = participant("p1"), p2 = participant("p2"), p3 = participant("p3");
    const NSDate date = NSDate::dateWithTimeIntervalSinceReferenceDate(5000);
    const NSDate newer = NSDate::dateWithTimeIntervalSinceReferenceDate(9000);
    // The date and note vary per call, but the "from" events always name p1 alone. This lets a
    // test see whether a merge of one direction touches the other.
    auto reportWith = [&](std::vector<KZMediaShareParticipantPtr> recipients, const NSDate& when, const std::string& note) {
        return item("device", "1", "t",
                    {{KZMediaItemPropertyShareToEvents, toEvents(recipients, when, note)},
                     {KZMediaItemPropertyShareFromEvents, fromEvents({p1}, when)}});
    };
    // Deletes are performed at once and no list is given, so dropped events must vanish from the
    // store without help from the test.
    auto reconcile = [&](const KZMediaItemPtr& report, std::int64_t state) {
        Counts counts;
        KZMediaLibraryCDReconciliation::reconcileShareEventsFetchedItems(storedItems(), {report}, storedParticipants(),
                                                                         context_, true, state, nullptr, &counts.inserted,
                                                                         &counts.deleted, &counts.updated, &counts.unchanged);
        return counts;
    };
    on([&] {
        seedItems({"1"});
        // The participants must be stored first, as new events are linked to the fetched ones by
        // share id.
        KZMediaLibraryCDReconciliation::reconcileParticipantArray({p1, p2, p3}, {}, context_, nullptr, nullptr, nullptr,
                                                                  nullptr);
        saveAndReset();
        EXPECT_EQ(reconcile(reportWith({p1, p2}, date, "first"), 2), (Counts{2, 0, 0, 0}));
        // State 4 works on the "from" events of the same report, where only p1 is named, so a
        // single event is inserted.
        EXPECT_EQ(reconcile(reportWith({p1, p2}, date, "first"), 4), (Counts{1, 0, 0, 0}));
        saveAndReset();

        // Against stored p1 and p2, p3 is new, p1 is gone and p2 is kept.
        EXPECT_EQ(reconcile(reportWith({p2, p3}, date, "second"), 2), (Counts{1, 1, 0, 1}));
        saveAndReset();
        const NSManagedObjectPtr stored = storedItems().front();
        EXPECT_EQ(idSet(stored->valueForKey("shareToEvents"), "shareParticipant.shareId"),
                  (std::set<std::string>{"p2", "p3"}));
        // The merge above ran for the "to" direction only, so the "from" event of p1 must still be
        // there.
        EXPECT_EQ(idSet(stored->valueForKey("shareFromEvents"), "shareParticipant.shareId"), (std::set<std::string>{"p1"}));
        auto request = NSFetchRequest::fetchRequestWithEntityName("MediaShareToEvent");
        const Objects events = context_->executeFetchRequest(*request);
        // The fetch covers events of any item or none. An event that was only detached from its
        // item would still be found and make three.
        ASSERT_EQ(events.size(), 2u) << "the dropped event is deleted";
        for (const auto& event : events) {
            const std::string id = event->valueForKeyPath("shareParticipant.shareId").stringValue();
            // p2 was kept, so its event still has the note "first" although the second report said
            // otherwise. Only the new event of p3 takes the second note.
            EXPECT_EQ(event->valueForKey("shareNote"), Value(id == "p3" ? "second" : "first"));
            EXPECT_EQ(event->valueForKey("shareDate"), Value(date));
        }

        // The same participants with a newer date and another note: nothing is written.
        EXPECT_EQ(reconcile(reportWith({p3, p2}, newer, "third"), 2), (Counts{0, 0, 0, 2}));
        // Equal counts alone would not show a needless write, so the context itself is asked.
        EXPECT_FALSE(context_->hasChanges());
    });
}

TEST_F(KZMediaLibraryCDReconciliationTest, MembershipsFollowTheReportedGroupIds) {
    // Three items are named one by one in the fetch of their entries, five hundred and twenty in one list.
    for (const std::size_t count : {std::size_t{3}, std::size_t{520}}) {
        SCOPED_TRACE(count);
        on([&] {
            for (const auto& object : storedItems()) context_->deleteObject(object);
            for (const auto& object : storedGroups()) context_->deleteObject(object);
            saveAndReset();
            Ids ids;
            // Starting at 100000 gives all ids the same number of digits, so their text order is
            // their number order. The report, built in this order, then pairs by index with the
            // sorted stored items.
            for (std::size_t i = 0; i < count; ++i) ids.push_back("item" + std::to_string(100000 + i));
            seedItems(ids);
            seedGroups({"g1", "g2"});
            auto reportOf = [&](std::initializer_list<std::string> groupIds) {
                std::vector<KZMediaItemPtr> report;
                for (const std::string& id : ids) {
                    report.push_back(item("device", id, "t", {{KZMediaItemPropertyGroupIDs, Value(texts(groupIds))}}));
                }
                return report;
            };
            // Runs with deletes off and then deletes the listed entries itself, as a caller of the
            // merge has to.
            auto reconcile = [&](const std::vector<KZMediaItemPtr>& report) {
                Counts counts;
                Objects listed;
                KZMediaLibraryCDReconciliation::reconcileCollectionIDFetchedItems(
                    storedItems(), report, storedGroups(), context_, false, &listed, &counts.inserted, &counts.deleted,
                    &counts.updated, &counts.unchanged);
                for (const auto& entry : listed) context_->deleteObject(entry);
                return counts;
            };
            const auto n = static_cast<std::uint32_t>(count);
            // Each item gets two entries, one in g1 and one for the id that matches no group,
            // hence 2 * n.
            EXPECT_EQ(reconcile(reportOf({"g1", "missing"})), (Counts{2 * n, 0, 0, 0}));
            saveAndReset();
            const NSManagedObjectPtr first = storedItems().front();
            EXPECT_EQ(idSet(first->valueForKey("groupEntries"), "group.persistentId"), (std::set<std::string>{"g1", ""}))
                << "an id whose group was not fetched gets an entry without group";

            // g1 is kept and g2 is new for each item. The entry without group has no id, so it is
            // detached without being counted as deleted.
            EXPECT_EQ(reconcile(reportOf({"g1", "g2"})), (Counts{n, 0, 0, n}));
            saveAndReset();
            // Ids are compared as sets, so naming the same groups in another order changes
            // nothing.
            EXPECT_EQ(reconcile(reportOf({"g2", "g1"})), (Counts{0, 0, 0, 2 * n}));
            EXPECT_FALSE(context_->hasChanges());
            // g1 is no longer named, so each item loses one entry and keeps the one in g2.
            EXPECT_EQ(reconcile(reportOf({"g2"})), (Counts{0, n, 0, n}));
            saveAndReset();
            EXPECT_EQ(idSet(storedItems().back()->valueForKey("groupEntries"), "group.persistentId"),
                      (std::set<std::string>{"g2"}));
            // The first group is g1. Detaching clears only an entry's item, so the count falls to
            // 0 because the listed entries were deleted.
            EXPECT_EQ(storedGroups().front()->valueForKeyPath("entries.@count").integerValue(), 0);
        });
    }
}

TEST_F(KZMediaLibraryCDReconciliationTest, HierarchyTakesTheFirstParentId) {
    struct Case {
        const char* name;
        Value parentIds;
        // The merge has no counters for inserted and deleted, so those two stay at 99 in all
        // cases.
        Counts counts;
        std::string parent;
    };
    // The order of the cases matters, as each starts from the parent the one before left. b is
    // set, then found again, then cleared by the unknown x. With none stored, nothing is left to
    // do; then c is set, so that the empty list has a parent to clear.
    const Case cases[] = {
        {"parents b and c give b", Value(texts({"b", "c"})), {99, 99, 1, 0}, "b"},
        {"the same parent again", Value(texts({"b"})), {99, 99, 0, 1}, "b"},
        {"a parent that is no candidate clears it", Value(texts({"x"})), {99, 99, 1, 0}, ""},
        {"no parent, none stored", Value(), {99, 99, 0, 1}, ""},
        {"c, then an empty list loses it", Value(texts({"c"})), {99, 99, 1, 0}, "c"},
        {"an empty list", Value(ValueArray{}), {99, 99, 1, 0}, ""},
    };
    on([&] { seedGroups({"a", "b", "c"}); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        on([&] {
            // The first group is a, the only one merged. The whole list serves as the candidates
            // for its parent.
            const Objects all = storedGroups();
            ValueDictionary more;
            // For an empty value the property is left out of the report, which sets this case
            // apart from the one with an empty array.
            if (!c.parentIds.isNone()) more[KZMediaItemGroupPropertyParentGroupIDs] = c.parentIds;
            Counts counts;
            KZMediaLibraryCDReconciliation::reconcileCollectionHierarchyFetchedGroups(
                {all[0]}, {group("device", "a", "Group a", {}, more)}, all, context_, &counts.updated, &counts.unchanged);
            EXPECT_EQ(counts, c.counts);
            saveAndReset();
            // Without a parent the path gives an empty text, which is what the cases without a
            // parent expect.
            EXPECT_EQ(storedGroups()[0]->valueForKeyPath("parentGroup.persistentId").stringValue(), c.parent);
        });
    }
}

TEST_F(KZMediaLibraryCDReconciliationTest, PairedListsOfUnequalLengthChangeNothing) {
    on([&] {
        seedItems({"1", "2"});
        seedGroups({"g1", "g2"});
        // One reported item against two stored ones. It names a group and a participant that are
        // not yet linked, so a merge that handled even the first pair would leave a trace.
        const std::vector<KZMediaItemPtr> oneItem = {
            item("device", "1", "t", {{KZMediaItemPropertyGroupIDs, Value(texts({"g1"}))},
                                      {KZMediaItemPropertyShareToEvents, toEvents({participant("p")}, NSDate::date())}})};
        Counts events, entries, hierarchy;
        KZMediaLibraryCDReconciliation::reconcileShareEventsFetchedItems(storedItems(), oneItem, {}, context_, true, 2,
                                                                         nullptr, &events.inserted, &events.deleted,
                                                                         &events.updated, &events.unchanged);
        KZMediaLibraryCDReconciliation::reconcileCollectionIDFetchedItems(storedItems(), oneItem, storedGroups(), context_,
                                                                          true, nullptr, &entries.inserted,
                                                                          &entries.deleted, &entries.updated,
                                                                          &entries.unchanged);
        // The same for the hierarchy: g1 is reported with g2 as its parent, which a merge of the
        // first pair would set.
        KZMediaLibraryCDReconciliation::reconcileCollectionHierarchyFetchedGroups(
            storedGroups(), {group("device", "g1", "Group g1", {}, {{KZMediaItemGroupPropertyParentGroupIDs, Value(texts({"g2"}))}})},
            storedGroups(), context_, &hierarchy.updated, &hierarchy.unchanged);
        // All counters must still hold their starting 99, as the merges return before writing
        // them.
        EXPECT_EQ(events, Counts{});
        EXPECT_EQ(entries, Counts{});
        EXPECT_EQ(hierarchy, Counts{});
        EXPECT_FALSE(context_->hasChanges());
    });
}

}  // namespace

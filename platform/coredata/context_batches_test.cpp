/*
 * Builds a small store of items, groups and the entries that join them, then checks the context's
 * batch calls against what the same objects give when read or deleted one at a time. The fixture
 * writes the data through one context and hands the tests another on the same coordinator, so rows
 * start out saved and known by position: sorted item i has title number i. Context work runs
 * inside on(), and expected results come either from walking the objects or from a plain model of
 * the store kept beside it. Unsaved moves, inserts and deletes are mixed in before most batch
 * calls, because there the stored rows and the context's view differ.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/coredata/test_models.h"

using namespace coredata_test;

namespace {

// Must stay below 100: title() pads to two digits only, and a longer number would break the match
// between title order and item number that the tests index by.
constexpr int kItems = 30;

// Item i has two entries, in groups i % 3 and (i + 1) % 3; groups 1 and 2 are children of group 0.
class ContextBatchesTest : public testing::Test {
protected:
    void SetUp() override {
        // The running test's name picks the store path, so tests do not share a store.
        coordinator_ = openStore(libraryModel(), freshStorePath(testing::UnitTest::GetInstance()->current_test_info()->name()));
        ASSERT_TRUE(coordinator_);
        auto writer = privateContext(coordinator_, "writer");
        on(writer, [&] {
            std::vector<NSManagedObjectPtr> groups;
            for (int g = 0; g < 3; ++g) {
                groups.push_back(writer->insertNewObjectForEntityForName("Group"));
                groups.back()->setValue("group " + std::to_string(g), "name");
            }
            groups[1]->setValue(Value(groups[0]), "parent");
            groups[2]->setValue(Value(groups[0]), "parent");
            for (int i = 0; i < kItems; ++i) {
                auto item = writer->insertNewObjectForEntityForName("Item");
                item->setValue(title(i), "title");
                for (int g : {i % 3, (i + 1) % 3}) {
                    auto entry = writer->insertNewObjectForEntityForName("Entry");
                    entry->setValue(Value(item), "item");
                    entry->setValue(Value(groups[g]), "group");
                    // With g below 10 the index is unique in the store and tells both ends of the
                    // entry: item 4 is in groups 1 and 2, so its entries are 41 and 42.
                    entry->setValue(i * 10 + g, "index");
                }
            }
            ASSERT_TRUE(writer->save());
        });
        // Created after the save and separate from the writer, so the tests' context begins with
        // no unsaved changes of its own.
        context_ = privateContext(coordinator_);
    }

    // The zero padding makes text order equal number order: "item 09" sorts before "item 10",
    // while "item 9" would sort after it.
    static std::string title(int i) { return "item " + std::string(i < 10 ? "0" : "") + std::to_string(i); }

    // The context's items in title order and its groups in name order.
    std::vector<NSManagedObjectPtr> fetch(const char* entity, const char* key) {
        NSFetchRequest request(entity);
        request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(key, true)});
        return context_->executeFetchRequest(request);
    }

    // Finds an entry by its index among those the item has now, unsaved moves included. The result
    // is null when the item has no such entry, so callers that dereference it must name an index
    // the item still holds.
    static NSManagedObjectPtr entryOf(const NSManagedObjectPtr& item, int index) {
        // Kept in a named local so the value lives through the loop; a temporary in the range
        // expression could be gone before the first pass.
        const Value entries = item->valueForKey("entries");
        for (const Value& entry : *entries.asArray()) {
            auto object = entry.asObjectOf<NSManagedObject>();
            if (object->valueForKey("index").integerValue() == index) return object;
        }
        return nullptr;
    }

    NSPersistentStoreCoordinatorPtr coordinator_;
    NSManagedObjectContextPtr context_;
};

// Each owner's list from the batch call is compared with the same owner's own "entries" value,
// after unsaved changes that the batch has to merge with the stored rows.
TEST_F(ContextBatchesTest, MembersOfManyOwnersAreWhatEachOwnerReadsAlone) {
    on(context_, [&] {
        auto items = fetch("Item", "title");
        auto groups = fetch("Group", "name");
        ASSERT_EQ(items.size(), static_cast<std::size_t>(kItems));
        // Unsaved changes the store does not know yet: a moved entry, a new one, a deleted one.
        entryOf(items[1], 11)->setValue(Value(items[2]), "item");
        auto added = context_->insertNewObjectForEntityForName("Entry");
        added->setValue(Value(items[3]), "item");
        context_->deleteObject(entryOf(items[4], 41));
        auto fresh = context_->insertNewObjectForEntityForName("Item");
        auto freshEntry = context_->insertNewObjectForEntityForName("Entry");
        freshEntry->setValue(Value(fresh), "item");

        // Owners of two entities, a new one, a repeated one and a null one, in one call.
        std::vector<NSManagedObjectPtr> owners = items;
        // The positions matter below: groups[0] lands at 30, the new item at 31, the repeated item
        // at 32 and the null at 33.
        owners.insert(owners.end(), {groups[0], fresh, items[0], nullptr});
        const auto members = context_->toManyMembersOfObjects(owners, "entries");
        ASSERT_EQ(members.size(), owners.size());
        // Stops one short of the end because the last owner is null and cannot be asked for its
        // value; its list is checked after the loop.
        for (std::size_t i = 0; i + 1 < owners.size(); ++i) {
            std::vector<NSManagedObjectPtr> alone;
            const Value entries = owners[i]->valueForKey("entries");
            for (const Value& member : *entries.asArray()) {
                alone.push_back(member.asObjectOf<NSManagedObject>());
            }
            // Vector equality compares pointers in sequence, so the batch must return the
            // context's own objects and in the same order, not just equal rows.
            EXPECT_EQ(members[i], alone) << "owner " << i;
            for (const auto& member : members[i]) EXPECT_FALSE(member->isFault());
        }
        EXPECT_TRUE(members.back().empty());
        // Item 1 began with entries 11 and 12 and gave 11 away; item 2 had 20 and 22 and now holds
        // three.
        EXPECT_EQ(members[1].size(), 1u) << "the moved entry left";
        EXPECT_EQ(members[2].size(), 3u) << "the moved entry arrived";
        EXPECT_EQ(members[3].size(), 3u) << "the new entry counts";
        EXPECT_EQ(members[4].size(), 1u) << "the deleted entry is gone";
        EXPECT_EQ(members[kItems + 1], std::vector<NSManagedObjectPtr>{freshEntry});
        // A to-one and an unknown name have no members.
        for (const char* name : {"parent", "noSuchKey"}) {
            // Holds both for an empty list per owner and for no lists at all, so only the absence
            // of members is fixed here.
            for (const auto& list : context_->toManyMembersOfObjects({groups[1]}, name)) EXPECT_TRUE(list.empty());
        }
    });
}

// Loads a batch of faults in which one row has been deleted from the store, and checks that this
// row alone stays a fault while its neighbours still get their own values.
TEST_F(ContextBatchesTest, LoadingManyFaultsTakesEachRowAndLeavesMissingOnesFaults) {
    // This lambda returns a value, so a fatal ASSERT macro cannot be used inside it; those need a
    // void function.
    std::vector<NSManagedObjectIDPtr> ids = on(context_, [&] {
        std::vector<NSManagedObjectIDPtr> found;
        for (const auto& item : fetch("Item", "title")) found.push_back(item->objectID());
        return found;
    });
    // Another context deletes one row; the cache keeps none of them for a fresh coordinator.
    auto reopened = openStore(libraryModel(), coordinator_->persistentStores()[0]->URL().path());
    ASSERT_TRUE(reopened);
    auto other = privateContext(reopened, "other");
    auto loader = privateContext(reopened, "loader");
    // Object ids are tied to the coordinator that made them. Only the primary keys are carried
    // over, and ids are rebuilt below with this coordinator's own entity.
    auto entity = reopened->managedObjectModel()->entityNamed("Item");
    on(other, [&] {
        other->deleteObject(other->objectWithID(reopened->objectIDFor(entity, ids[5]->primaryKey())));
        ASSERT_TRUE(other->save());
    });
    on(loader, [&] {
        std::vector<NSManagedObjectPtr> faults;
        for (const auto& id : ids) faults.push_back(loader->objectWithID(reopened->objectIDFor(entity, id->primaryKey())));
        // Shows that objectWithID alone has loaded nothing, so the values read later can be
        // credited to loadObjects.
        for (const auto& fault : faults) ASSERT_TRUE(fault->isFault());
        loader->loadObjects(faults);
        for (int i = 0; i < kItems; ++i) {
            EXPECT_EQ(faults[i]->isFault(), i == 5) << i;
            if (i != 5) EXPECT_EQ(faults[i]->valueForKey("title").stringValue(), title(i));
        }
        // Asking the object itself for its row reports failure too, rather than presenting the
        // deleted item as loaded.
        EXPECT_FALSE(faults[5]->willAccessValueForKey());
    });
}

TEST_F(ContextBatchesTest, DeletingManyObjectsAppliesEveryDeleteRuleToEachOfThem) {
    // What the store should keep: the entries (item, group) after the unsaved moves below.
    std::map<int, std::pair<int, int>> entries;
    // Mirrors the loops in SetUp and has to change with them. The key is the entry's index, so a
    // move below edits one pair: entry 12 goes from (1, 2) to (2, 2).
    for (int i = 0; i < kItems; ++i) {
        for (int g : {i % 3, (i + 1) % 3}) entries[i * 10 + g] = {i, g};
    }
    on(context_, [&] {
        auto items = fetch("Item", "title");
        auto groups = fetch("Group", "name");
        // An entry moved from a kept item to a deleted one goes with it; one moved the other way stays.
        entryOf(items[1], 12)->setValue(Value(items[2]), "item");
        entries[12].first = 2;
        entryOf(items[4], 42)->setValue(Value(items[5]), "item");
        entries[42].first = 5;
        // Unsaved inserts among the deleted ones are forgotten.
        auto added = context_->insertNewObjectForEntityForName("Entry");
        added->setValue(Value(items[6]), "item");
        auto fresh = context_->insertNewObjectForEntityForName("Item");
        auto freshEntry = context_->insertNewObjectForEntityForName("Entry");
        freshEntry->setValue(Value(fresh), "item");

        // Every even item, one of them twice and one as a fault, the new item and a null.
        std::vector<NSManagedObjectPtr> doomed{nullptr, fresh};
        for (int i = 0; i < kItems; i += 2) {
            doomed.push_back(i == 8 ? context_->objectWithID(items[i]->objectID()) : items[i]);
        }
        doomed.push_back(items[0]);
        context_->deleteObjects(doomed);
        // Checked before the save, so the marks come from the batch delete itself; the odd items
        // show that nothing beyond the list was taken.
        for (int i = 0; i < kItems; ++i) EXPECT_EQ(items[i]->isDeleted(), i % 2 == 0) << i;
        EXPECT_FALSE(added->isAccessible());
        EXPECT_FALSE(fresh->isAccessible());
        EXPECT_FALSE(freshEntry->isAccessible());
        EXPECT_TRUE(entryOf(items[5], 42)) << "the entry moved to a kept item stays";

        // Deleting the parent group removes its entries and leaves its children without a parent.
        context_->deleteObjects({groups[0]});
        EXPECT_TRUE(groups[1]->valueForKey("parent").isNone());
        EXPECT_TRUE(groups[2]->valueForKey("parent").isNone());
        ASSERT_TRUE(context_->save());
    });
    // A multiset, because pairs can repeat: entry 42 moved to item 5 makes (5, 2), the same pair
    // as item 5's own entry 52. A set would hide the loss of one of them.
    std::multiset<std::pair<int, int>> expected;
    for (const auto& [index, owner] : entries) {
        // Entries survive when neither end was deleted: the item is odd and the group is not 0.
        // Entry 50 falls with group 0, entry 12 with item 2.
        if (owner.first % 2 == 1 && owner.second != 0) expected.insert({owner.first, owner.second});
    }
    // A new context has no unsaved state, so what it reads is what the save left behind.
    auto reader = privateContext(coordinator_, "reader");
    on(reader, [&] {
        NSFetchRequest items("Item");
        items.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("title", true)});
        std::vector<std::string> kept;
        for (int i = 1; i < kItems; i += 2) kept.push_back(title(i));
        EXPECT_EQ(titles(reader->executeFetchRequest(items)), kept);
        std::multiset<std::pair<int, int>> stored;
        for (const auto& entry : reader->executeFetchRequest(NSFetchRequest("Entry"))) {
            auto item = entry->valueForKey("item").asObjectOf<NSManagedObject>();
            auto group = entry->valueForKey("group").asObjectOf<NSManagedObject>();
            // A non-null object is not enough, since it may be a fault for a deleted row;
            // willAccessValueForKey tells whether the row exists. The check also has to precede
            // the number parsing below.
            ASSERT_TRUE(item && item->willAccessValueForKey()) << "an entry of a deleted item is left";
            ASSERT_TRUE(group && group->willAccessValueForKey()) << "an entry of a deleted group is left";
            // Skips the prefixes "item " and "group ". std::stoi reads base ten by default, so
            // "05" gives 5.
            stored.insert({std::stoi(item->valueForKey("title").stringValue().substr(5)),
                           std::stoi(group->valueForKey("name").stringValue().substr(6))});
        }
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(reader->countForFetchRequest(NSFetchRequest("Group")), 2u);
    });
}

}  // namespace

namespace {

// The names the owners reach through entries and groups, read in one statement, are those read through
// the objects; the statement stands back when unsaved changes would make it differ or the names lead
// nowhere.
TEST_F(ContextBatchesTest, ValuesThroughRelationshipsAreThoseReadThroughTheObjects) {
    on(context_, [&] {
        auto items = fetch("Item", "title");
        auto groups = fetch("Group", "name");
        // The reference answer: walks owner to entry to group, skips null owners and entries
        // without a group, and merges names met more than once.
        auto namesThroughObjects = [&](const std::vector<NSManagedObjectPtr>& owners) {
            std::set<std::string> names;
            for (const auto& owner : owners) {
                if (!owner) continue;
                const Value entries = owner->valueForKey("entries");
                for (const Value& entry : *entries.asArray()) {
                    auto group = entry.asObjectOf<NSManagedObject>()->valueForKey("group").asObjectOf<NSManagedObject>();
                    if (group) names.insert(group->valueForKey("name").stringValue());
                }
            }
            return names;
        };
        // Passes on the refusal as nullopt, which differs from an empty set: no owners is a valid
        // question with an empty answer. Each returned value must be new to the set, so duplicates
        // fail even though the set would absorb them.
        auto namesInOneRead = [&](const std::vector<NSManagedObjectPtr>& owners) -> std::optional<std::set<std::string>> {
            auto values = context_->storedValuesThroughRelationships(owners, "entries", "group", "name");
            if (!values) return std::nullopt;
            std::set<std::string> names;
            for (const Value& value : *values) EXPECT_TRUE(names.insert(value.stringValue()).second) << "each value once";
            return names;
        };
        // Items 0 and 3 are both in groups 0 and 1, so that case makes two owners reach the same
        // names.
        const std::vector<std::vector<NSManagedObjectPtr>> ownerSets = {
            {items[0]}, {items[0], items[3]}, {items[0], items[1], items[2]}, {}, {nullptr, items[4]}};
        for (const auto& owners : ownerSets) {
            const auto read = namesInOneRead(owners);
            ASSERT_TRUE(read);
            EXPECT_EQ(*read, namesThroughObjects(owners)) << owners.size() << " owners";
        }
        // A fixed answer beside the comparisons, which would also pass if both ways of reading
        // were wrong alike.
        EXPECT_EQ(*namesInOneRead({items[0]}), (std::set<std::string>{"group 0", "group 1"}));
        EXPECT_FALSE(context_->storedValuesThroughRelationships({items[0], groups[0]}, "entries", "group", "name"))
            << "owners of two entities";
        // Each row breaks a different step: an attribute the group lacks, one unknown to the item,
        // a first name that is an attribute, and a second name that is no relationship of an
        // entry.
        for (const auto& [toMany, toOne, attribute] : {std::tuple{"entries", "group", "title"}, {"entries", "item", "nothing"},
                                                      {"title", "group", "name"}, {"entries", "entries", "name"}}) {
            EXPECT_FALSE(context_->storedValuesThroughRelationships({items[0]}, toMany, toOne, attribute))
                << toMany << "." << toOne << "." << attribute;
        }
        // Unsaved changes would not show in the store's answer: the caller reads through the objects.
        groups[1]->setValue("renamed, unsaved", "name");
        // The owner itself is unchanged; a pending change at the far end of the path, in group 1,
        // is enough to refuse.
        EXPECT_FALSE(namesInOneRead({items[0]}));
        EXPECT_EQ(namesThroughObjects({items[0]}), (std::set<std::string>{"group 0", "renamed, unsaved"}));
    });
}

}  // namespace

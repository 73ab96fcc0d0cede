/*
 * Checks predicates, sorts, limits and row caching against real SQLite stores. The predicate cases
 * run over one seeded graph twice, once saved and fetched through SQL and once unsaved and judged
 * in memory, and both must select the same names. The sorting and caching tests change the
 * database through a second SQLite connection, then compare what the contexts fetch with what a
 * plain SELECT or a known list gives. The last tests drive the coordinator's cache directly, where
 * the order in which sequence numbers and epochs are read is the point under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "platform/coredata/sqlite_statement.h"
#include "platform/coredata/string_folding.h"
#include "platform/coredata/test_models.h"
#include "platform/foundation/ns_locale.h"

// Reads the row an object holds, which no caller of the object sees.
class ManagedObjectAccess {
public:
    static StoredRowPtr row(const NSManagedObject& object) { return object.values_; }
};

using namespace coredata_test;

namespace {

using Names = std::set<std::string>;

// Five items, two groups (Pop inside Rock) and four entries; the same graph is saved into one store
// and left unsaved in a context of another.
void seed(const NSManagedObjectContextPtr& context) {
    struct ItemRow {
        Value title, normalized, size, flags, rating, favourite, played;
    };
    // The rows cover the edges the cases probe: a size beyond 32 bits, a title holding the LIKE
    // wildcards % and _, a title with a quote, and a last item without any value. Ratings, flags
    // and dates are missing in some rows so that comparisons with nil and NOT give different
    // answers.
    const ItemRow rows[] = {
        {"Ärger im Büro", "arger im buro", 5000000000LL, 0x101, 4.5, true, NSDate::dateWithTimeIntervalSince1970(1000.5)},
        {"apple", "apple", 10, 0x4, Value(), false, Value()},
        {"100% pure_", "100% pure_", Value(), Value(), Value(), Value(), Value()},
        {"it's", "it's", 300000000, 0x100, 1.0, Value(), Value()},
        {Value(), Value(), Value(), Value(), Value(), Value(), Value()},
    };
    std::vector<NSManagedObjectPtr> items;
    for (const auto& r : rows) {
        auto item = context->insertNewObjectForEntityForName("Item");
        item->setValue(r.title, "title");
        item->setValue(r.normalized, "normalizedTitle");
        item->setValue(r.size, "size");
        item->setValue(r.flags, "flags");
        item->setValue(r.rating, "rating");
        item->setValue(r.favourite, "favourite");
        item->setValue(r.played, "played");
        items.push_back(item);
    }
    auto rock = context->insertNewObjectForEntityForName("Group");
    rock->setValue("Rock", "name");
    auto pop = context->insertNewObjectForEntityForName("Group");
    pop->setValue("Pop", "name");
    // Rock keeps no parent, so parent.name is missing for it and "Rock" for Pop.
    pop->setValue(Value(rock), "parent");
    // The number is an index into items. Item 0 is in Rock, item 1 in both groups, item 2 in Pop,
    // and items 3 and 4 in none, which gives entry counts of 1, 2, 1, 0 and 0, and 2 for each
    // group.
    for (auto [item, group] : {std::pair{0, rock}, {1, rock}, {1, pop}, {2, pop}}) {
        auto entry = context->insertNewObjectForEntityForName("Entry");
        // Only the entry's side is set, yet the cases read item.entries and group.entries, so they
        // also depend on the inverse side being filled in, saved or not.
        entry->setValue(Value(items[static_cast<std::size_t>(item)]), "item");
        entry->setValue(Value(group), "group");
    }
}

struct Case {
    const char* entity;
    const char* format;
    ValueArray arguments;
    // The names that must be selected, without regard to order; an item without a title appears as
    // the empty text.
    Names expected;
};

const Value kNull = Value::null();

// More sizes than a statement names one by one: 10, 5000000000 and twenty that no item has.
ValueArray longSizeList() {
    ValueArray sizes{10, 5000000000LL};
    // Adds 20 to 39, which makes 22 sizes in the list, two of which occur in the seed.
    for (int n = 0; n < 20; ++n) sizes.emplace_back(20 + n);
    return sizes;
}

// Every case is a full statement of which objects match, so a wrong extra match fails as surely as
// a lost one. Several formats come as a pair, plain and under NOT, because a comparison that is
// false for a missing value must turn true under NOT. SQL's own three-valued logic would drop
// those rows.
std::vector<Case> cases() {
    // The titles in the order of the seeded rows, so all[1] is "apple" and the last is the item
    // without a title. For ANY entries.group.name != "Rock" the answer is all[1] and all[2]: apple
    // has an entry in Pop besides the one in Rock, and the first item has Rock alone.
    const std::string all[] = {"Ärger im Büro", "apple", "100% pure_", "it's", ""};
    // Worked example with the flags 0x101, 0x4, missing, 0x100 and missing: masked with 0x100, !=
    // 0 holds for items 0 and 3 and == 0 for item 1 alone, while NOT (... != 0) holds for item 1
    // and both items without flags. Likewise NOT (size < 1000) takes in the two items without a
    // size. The wildcard titles show that % and _ in a searched text stand for themselves.
    return {
        {"Item", "%K == %@", {"title", "apple"}, {"apple"}},
        {"Item", "%K != %@", {"title", "apple"}, {all[0], all[2], all[3], ""}},
        {"Item", "%K == %@", {"title", kNull}, {""}},
        {"Item", "%K != nil", {"title"}, {all[0], all[1], all[2], all[3]}},
        {"Item", "%K contains[cd] %@", {"title", "BUR"}, {all[0]}},
        {"Item", "%K contains[cd] %@", {"title", "%"}, {all[2]}},
        {"Item", "%K contains[cd] %@", {"title", "_"}, {all[2]}},
        {"Item", "%K contains[cd] %@", {"title", "'"}, {all[3]}},
        {"Item", "%K contains %@", {"title", "bur"}, {}},
        {"Item", "%K beginswith[cd] %@", {"title", "ar"}, {all[0]}},
        {"Item", "%K beginswith[cd] %@", {"title", "A"}, {all[0], all[1]}},
        {"Item", "%K beginswith[c] %@", {"title", "a"}, {all[1]}},
        {"Item", "(%K & %@) != 0", {"flags", 0x100}, {all[0], all[3]}},
        {"Item", "(%K & %@) == 0", {"flags", 0x100}, {all[1]}},
        {"Item", "NOT ((%K & %@) != 0)", {"flags", 0x100}, {all[1], all[2], ""}},
        {"Item", "%K IN %@", {"size", ValueArray{10, 5000000000LL}}, {all[0], all[1]}},
        {"Item", "%K IN %@", {"title", ValueArray{}}, {}},
        {"Item", "%K IN %@", {"size", longSizeList()}, {all[0], all[1]}},
        {"Item", "NOT (%K IN %@)", {"size", longSizeList()}, {all[2], all[3], ""}},
        {"Item", "%K IN %@", {"played", ValueArray{kNull, NSDate::dateWithTimeIntervalSince1970(1000.5)}}, {all[0]}},
        {"Item", "%K IN %@", {"favourite", ValueArray{true}}, {all[0]}},
        {"Item", "%K IN %@", {"title", ValueArray{kNull, "apple", 10}}, {all[1]}},
        {"Item", "NOT (%K IN %@)", {"rating", ValueArray{4.5, 1}}, {all[1], all[2], ""}},
        {"Item", "%@ <= %K AND %K < %@", {"a", "normalizedTitle", "normalizedTitle", "b"}, {all[0], all[1]}},
        {"Item", "%@ <= %K AND %K < %@", {kNull, "normalizedTitle", "normalizedTitle", kNull}, {}},
        {"Item", "%K > %@", {"size", 1000}, {all[0], all[3]}},
        {"Item", "NOT (%K < %@)", {"size", 1000}, {all[0], all[2], all[3], ""}},
        {"Item", "%K == %@ OR %K == YES", {"title", "apple", "favourite"}, {all[0], all[1]}},
        {"Item", "%K == %@", {"played", NSDate::dateWithTimeIntervalSince1970(1000.5)}, {all[0]}},
        {"Item", "%K == %@", {"rating", 4.5}, {all[0]}},
        {"Item", "%K == %@", {"rating", 1}, {all[3]}},
        {"Item", "%K == %@", {"favourite", false}, {all[1]}},
        {"Item", "%K == %@", {"size", "10"}, {}},
        {"Item", "%K contains[cd] %@", {"size", "1"}, {}},
        {"Item", "TRUEPREDICATE", {}, {all[0], all[1], all[2], all[3], ""}},
        {"Item", "ANY %K == %@", {"entries.group.name", "Pop"}, {all[1], all[2]}},
        {"Item", "ANY %K beginswith[cd] %@", {"entries.group.name", "ro"}, {all[0], all[1]}},
        {"Item", "ANY %K contains[cd] %@", {"entries.group.name", "O"}, {all[0], all[1], all[2]}},
        {"Item", "ANY %K IN %@", {"entries.group.name", ValueArray{"Rock"}}, {all[0], all[1]}},
        {"Item", "ANY %K != %@", {"entries.group.name", "Rock"}, {all[1], all[2]}},
        {"Item", "entries.@count == %@", {0}, {all[3], ""}},
        {"Item", "entries.@count != %@", {0}, {all[0], all[1], all[2]}},
        {"Group", "parent == %@", {kNull}, {"Rock"}},
        {"Group", "parent.name == %@", {"Rock"}, {"Pop"}},
        {"Group", "parent.name != %@", {"Rock"}, {"Rock"}},
        {"Group", "entries.@count == %@", {2}, {"Rock", "Pop"}},
        {"Group", "%K IN %@", {"name", ValueArray{"Pop", "Jazz"}}, {"Pop"}},
        {"Group", "%K IN %@", {"parent.name", ValueArray{"Rock"}}, {"Pop"}},
        {"Group", "NOT (%K IN %@)", {"parent.name", ValueArray{"Rock"}}, {"Rock"}},
        {"Group", "NOT (%K IN %@)", {"parent.name", ValueArray{"Jazz"}}, {"Rock", "Pop"}},
        {"Item", "ANY %K IN %@", {"entries.group.parent.name", ValueArray{"Rock"}}, {all[1], all[2]}},
    };
}

// A set drops order and duplicates, so a repeated object would not show here; the callers compare
// the count separately.
Names namesOf(const std::vector<NSManagedObjectPtr>& objects, const std::string& entity) {
    Names names;
    for (const auto& o : objects) names.insert(o->valueForKey(entity == "Item" ? "title" : "name").stringValue());
    return names;
}

// The reader is a different context from the writer, so its answers come from the store. The
// scratch context's store stays empty, so whatever it finds must come from its own unsaved
// inserts.
TEST(PredicateTable, SQLAndInMemoryEvaluationSelectTheSameObjects) {
    auto model = libraryModel();
    auto saved = openStore(model, freshStorePath("predicates-saved"));
    auto empty = openStore(model, freshStorePath("predicates-unsaved"));
    ASSERT_TRUE(saved && empty);
    auto writer = privateContext(saved, "writer");
    on(writer, [&] {
        seed(writer);
        // The reader can find nothing until this save has committed, so a failure here stops the
        // block. ASSERT_TRUE returns from the lambda only, not from the test.
        ASSERT_TRUE(writer->save());
    });
    auto reader = privateContext(saved, "reader");
    auto scratch = privateContext(empty, "scratch");
    on(scratch, [&] { seed(scratch); });

    for (const auto& c : cases()) {
        // Names the case in the failure message, as the same checks run for the whole table.
        SCOPED_TRACE(std::string(c.entity) + ": " + c.format);
        NSErrorPtr error;
        auto predicate = NSPredicate::predicateWithFormat(c.format, c.arguments, &error);
        ASSERT_TRUE(predicate) << error->localizedDescription();
        NSFetchRequest request(c.entity);
        request.setPredicate(predicate);
        on(reader, [&] {
            auto found = reader->executeFetchRequest(request, &error);
            // The streamed message is evaluated only when the check fails, so the null error of a
            // good fetch is not dereferenced.
            EXPECT_FALSE(error) << error->localizedDescription();
            EXPECT_EQ(namesOf(found, c.entity), c.expected) << "by SQL";
            // The count takes its own path through the context, and must agree with the fetch.
            EXPECT_EQ(reader->countForFetchRequest(request), c.expected.size());
        });
        // The very same request object is used again, so a difference can only come from where the
        // objects live.
        on(scratch, [&] {
            auto found = scratch->executeFetchRequest(request, &error);
            EXPECT_FALSE(error);
            EXPECT_EQ(namesOf(found, c.entity), c.expected) << "in memory";
            EXPECT_EQ(scratch->countForFetchRequest(request), c.expected.size());
        });
    }
}

TEST(PredicateParsing, FormatsAndFailures) {
    // NOT takes just the comparison that follows it, and AND joins the two halves, so the root is
    // an And with a Not as its second part.
    auto p = NSPredicate::predicateWithFormat("(%K & %@) != 0 AND NOT name BEGINSWITH[cd] 'x'", {"flags", 4});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind(), NSPredicate::Kind::And);
    // The printed form is normalized: arguments are filled in, each part has its parentheses, and
    // the text has double quotes whatever the source used.
    EXPECT_EQ(p->predicateFormat(), "((flags & 4) != 0) AND (NOT (name BEGINSWITH[cd] \"x\"))");
    // In order: arguments run out for the key and then for the value, an operator with one sign
    // too many, an unclosed parenthesis, an operator the parser does not offer, an unknown
    // placeholder and an unclosed text. The argument list passed below is empty.
    const char* bad[] = {"%K ==", "title == %@", "title === 1", "(title == 1", "title LIKE 'a'", "%x", "'open"};
    for (const char* format : bad) {
        NSErrorPtr error;
        EXPECT_FALSE(NSPredicate::predicateWithFormat(format, {}, &error)) << format;
        EXPECT_TRUE(error) << format;
    }
}

// A fetch is stricter than evaluateWithObject here: in memory a key the entity lacks merely makes
// the comparison false, while the translation to SQL has to report an error.
TEST(PredicateTranslation, KeysOutsideTheModelFailTheFetch) {
    auto coordinator = openStore(libraryModel(), freshStorePath("predicates-keys"));
    auto context = privateContext(coordinator);
    // The keys are an unknown name, one with a quote and SQL text in it, a bare to-many
    // relationship, an unknown name at the end of a valid path, and a step past an attribute. %K
    // takes the argument as a key path, so parsing succeeds and the failure shows in the fetch.
    for (const char* key : {"nothing", "title\" OR 1=1 --", "entries", "entries.group.nothing", "title.length"}) {
        NSFetchRequest request("Item");
        request.setPredicate(NSPredicate::predicateWithFormat("%K == %@", {key, 1}));
        NSErrorPtr error;
        on(context, [&] { EXPECT_TRUE(context->executeFetchRequest(request, &error).empty()); });
        EXPECT_TRUE(error) << key;
    }
}

TEST(StringFolding, CaseAndMarksFoldWithTheLocale) {
    // The options act independently: case alone gives "ärger", marks alone "Arger", both together
    // "arger".
    EXPECT_EQ(foldedString("Ärger ÉTÉ", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch), "arger ete");
    EXPECT_EQ(foldedString("Ärger", NSCaseInsensitiveSearch), "ärger");
    EXPECT_EQ(foldedString("Ärger", NSDiacriticInsensitiveSearch), "Arger");
    // A character of four UTF-8 bytes must come back byte for byte, neither split nor altered.
    EXPECT_EQ(foldedString("\xF0\x9D\x90\x80", 129), "\xF0\x9D\x90\x80");
    // This holds only if case and marks fold together, in the text and in the prefix alike.
    EXPECT_TRUE(foldedBeginsWith("Ünïcode", "UNI", 129));
    // The empty text is contained in any text.
    EXPECT_TRUE(foldedContains("abc", "", 0));
}

TEST(StringFolding, PlainLettersLowerAsTheLocaleLowersThem) {
    struct Case {
        const char* locale;
        const char* folded;
    };
    const Case cases[] = {
        {"en_US", "title iz 09"},           {"de_DE", "title iz 09"},
        {"tr_TR", "t\xC4\xB1tle \xC4\xB1z 09"}, {"az_AZ", "t\xC4\xB1tle \xC4\xB1z 09"},
        {"lt_LT", "title iz 09"},
    };
    for (const Case& c : cases) {
        NSLocale::setCurrentLocaleIdentifier(c.locale);
        EXPECT_EQ(foldedString("TITLE Iz 09", NSCaseInsensitiveSearch), c.folded) << c.locale;
        // Folding marks as well must not turn the dotless ı into i, since ı is a letter of its own
        // and not an i with a mark removed.
        EXPECT_EQ(foldedString("TITLE Iz 09", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch), c.folded) << c.locale;
        // The length is given because a string built from the bare literal would end at the zero
        // byte. Folding must carry on past it and lower the B.
        EXPECT_EQ(foldedString(std::string("A\0B", 3), NSCaseInsensitiveSearch), std::string("a\0b", 3)) << c.locale;
    }
    // The current locale is shared by the whole process, so the last case's lt_LT must not stay
    // behind for later tests.
    NSLocale::setCurrentLocaleIdentifier("");
}

// Gives each test a fresh store with five saved items and a context on it. The store is named
// after the running test, so two tests do not share a file.
class FetchTest : public testing::Test {
protected:
    void SetUp() override {
        coordinator_ = openStore(libraryModel(), freshStorePath(testing::UnitTest::GetInstance()->current_test_info()->name()));
        ASSERT_TRUE(coordinator_);
        context_ = privateContext(coordinator_);
        on(context_, [&] {
            // One row lacks a size and another lacks a title, and "b" and "B" differ in case
            // alone, so that sorting by either key shows where missing values and capitals go. By
            // size the order is "B" (missing), the untitled item (1), "a" (2), "b" (3), "é" (5).
            const std::pair<Value, Value> rows[] = {{"b", 3}, {"B", Value()}, {Value(), 1}, {"a", 2}, {"é", 5}};
            for (const auto& [title, size] : rows) {
                auto item = context_->insertNewObjectForEntityForName("Item");
                item->setValue(title, "title");
                item->setValue(size, "size");
            }
            ASSERT_TRUE(context_->save());
        });
    }

    NSPersistentStoreCoordinatorPtr coordinator_;
    // Holds no unsaved changes when a test starts, since SetUp has saved the items.
    NSManagedObjectContextPtr context_;
};

TEST_F(FetchTest, SortsPutMissingValuesFirstAndTextsInByteOrder) {
    struct SortCase {
        const char* key;
        bool ascending;
        std::vector<std::string> titles;
    };
    // By bytes "B" (42) comes before "a" (61), "b" (62) and "é" (C3), and the missing title before
    // them all. Descending is the exact reverse, so missing values then come last.
    const SortCase sorts[] = {
        {"title", true, {"", "B", "a", "b", "é"}},
        {"title", false, {"é", "b", "a", "B", ""}},
        {"size", true, {"B", "", "a", "b", "é"}},
        {"size", false, {"é", "b", "a", "", "B"}},
    };
    auto other = privateContext(coordinator_, "unsaved");
    for (const auto& s : sorts) {
        NSFetchRequest request("Item");
        request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(s.key, s.ascending)});
        on(context_, [&] { EXPECT_EQ(titles(context_->executeFetchRequest(request)), s.titles) << s.key; });
        // The same order when every object is an unsaved insert sorted in memory.
        on(other, [&] {
            // Every stored item is replaced by an unsaved copy with the same title and size. The
            // loop runs over the result already fetched, so the copies it inserts are not visited.
            for (auto& o : other->executeFetchRequest(NSFetchRequest("Item"))) {
                auto copy = other->insertNewObjectForEntityForName("Item");
                copy->setValue(o->valueForKey("title"), "title");
                copy->setValue(o->valueForKey("size"), "size");
                other->deleteObject(o);
            }
            EXPECT_EQ(titles(other->executeFetchRequest(request)), s.titles) << s.key << " in memory";
            // Drops the copies and the pending deletions; the next sort then starts from the five
            // stored items again.
            other->reset();
        });
    }
}

TEST_F(FetchTest, LimitsAndCountsIncludeOnlyTheContextsOwnPendingChanges) {
    auto other = privateContext(coordinator_, "other");
    on(context_, [&] {
        NSFetchRequest request("Item");
        request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("size", true)});
        request.setFetchLimit(2);
        // The item without a size comes first, then the one with size 1.
        EXPECT_EQ(titles(context_->executeFetchRequest(request)), (std::vector<std::string>{"B", ""}));
        // The count honours the limit: 2, although five items match.
        EXPECT_EQ(context_->countForFetchRequest(request), 2u);

        auto fresh = context_->insertNewObjectForEntityForName("Item");
        fresh->setValue("new", "title");
        // Size 0 places the new item after the missing size and before size 1, which is inside the
        // limit of two. The limit therefore has to be applied after the unsaved insert is merged
        // in, not before.
        fresh->setValue(0, "size");
        auto first = context_->executeFetchRequest(request)[1];
        EXPECT_EQ(titles(context_->executeFetchRequest(request)), (std::vector<std::string>{"B", "new"}));
        // A limit of 0 means no limit, so the count now covers five stored items and one unsaved.
        request.setFetchLimit(0);
        EXPECT_EQ(context_->countForFetchRequest(request), 6u);
        NSFetchRequest a("Item");
        a.setPredicate(NSPredicate::predicateWithFormat("title == 'a'"));
        // The deletion is not saved either, yet the count falls to 5 and the fetch for 'a' comes
        // back empty.
        context_->deleteObject(context_->executeFetchRequest(a)[0]);
        EXPECT_EQ(context_->countForFetchRequest(request), 5u);
        EXPECT_TRUE(context_->executeFetchRequest(a).empty());
        // A changed object is judged by its current value.
        auto b = context_->executeFetchRequest(request)[3];
        EXPECT_EQ(b->valueForKey("title").stringValue(), "b");
        b->setValue("a", "title");
        // The store still holds 'b' for this item and the stored 'a' is deleted here, so the match
        // can only come from the unsaved title.
        EXPECT_EQ(titles(context_->executeFetchRequest(a)), (std::vector<std::string>{"a"}));
    });
    on(other, [&] {
        // Nothing was saved above, so another context still counts the five original items and
        // does not find 'new'.
        EXPECT_EQ(other->countForFetchRequest(NSFetchRequest("Item")), 5u);
        NSFetchRequest fresh("Item");
        fresh.setPredicate(NSPredicate::predicateWithFormat("title == 'new'"));
        EXPECT_TRUE(other->executeFetchRequest(fresh).empty());
    });
}

TEST_F(FetchTest, UnknownEntitiesAndSortKeysFail) {
    on(context_, [&] {
        NSErrorPtr error;
        EXPECT_TRUE(context_->executeFetchRequest(NSFetchRequest("Nothing"), &error).empty());
        EXPECT_TRUE(error);
        // Without this the error of the first fetch would satisfy the check after the second.
        error.reset();
        NSFetchRequest request("Item");
        // A to-many relationship has no single value to sort by, so it is refused as a sort key.
        request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("entries", true)});
        EXPECT_TRUE(context_->executeFetchRequest(request, &error).empty());
        EXPECT_TRUE(error);
    });
}

// A fetch for cached rows gives the ids the object fetch gives, in its order and limit, with the
// stored rows, and registers no objects; where the context holds unsaved changes of the entity they
// count as for the object fetch.
TEST_F(FetchTest, RowFetchesGiveTheObjectFetchsIdsWithTheirRows) {
    // Builds a request sorted by one key; limit 0 leaves it unlimited and a null predicate
    // unfiltered.
    const auto sorted = [](const char* key, bool ascending, std::size_t limit = 0, const char* predicate = nullptr) {
        NSFetchRequest request("Item");
        request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey(key, ascending)});
        request.setFetchLimit(limit);
        if (predicate) request.setPredicate(NSPredicate::predicateWithFormat(predicate));
        return request;
    };
    // The limited case gives "é" (5) and "b" (3). The filtered one gives "é", "b" and "a": size 1
    // is not greater than 1, and a missing size is never greater.
    const struct {
        const char* name;
        NSFetchRequest request;
    } cases[] = {
        {"unsorted", NSFetchRequest("Item")},
        {"by title", sorted("title", true)},
        {"by size, limited", sorted("size", false, 2)},
        {"filtered", sorted("title", false, 0, "size > 1")},
    };
    const auto keysOf = [](const std::vector<NSManagedObjectIDPtr>& ids) {
        std::vector<std::int64_t> keys;
        // A null id becomes -1, so it shows as a difference between the lists and is not
        // dereferenced.
        for (const auto& id : ids) keys.push_back(id ? id->primaryKey() : -1);
        return keys;
    };
    const auto objectKeys = [](const std::vector<NSManagedObjectPtr>& objects) {
        std::vector<std::int64_t> keys;
        for (const auto& object : objects) keys.push_back(object->objectID()->primaryKey());
        return keys;
    };
    // A context of its own, since context_ registers objects through its object fetches and the
    // check for an empty registry would mean nothing there.
    auto rowsContext = privateContext(coordinator_, "rows");
    // A stored row is addressed by position, so the title is found through the attribute's index
    // in the entity.
    const std::size_t titleIndex = *libraryModel()->entityNamed("Item")->attributeIndex("title");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> expected;
        std::vector<std::string> expectedTitles;
        // The object fetch in the other context sets the standard for ids, order and titles, the
        // unsorted case included.
        on(context_, [&] {
            auto objects = context_->executeFetchRequest(c.request);
            expected = objectKeys(objects);
            expectedTitles = titles(objects);
        });
        on(rowsContext, [&] {
            std::optional<NSCachedRows> cached = rowsContext->executeFetchRequestForCachedRows(c.request);
            ASSERT_TRUE(cached);
            EXPECT_EQ(keysOf(cached->ids), expected);
            EXPECT_TRUE(rowsContext->registeredObjects().empty());
            ASSERT_EQ(cached->rows.size(), expected.size());
            std::vector<std::string> rowTitles;
            for (const auto& row : cached->rows) {
                ASSERT_TRUE(row);
                // A missing title turns into the empty text here, as it does in titles(), so the
                // two lists can be compared.
                rowTitles.push_back(valueFromStored((*row)[titleIndex], NSAttributeType::String).stringValue());
            }
            EXPECT_EQ(rowTitles, expectedTitles);
            // Unsaved changes of the context: an insert and a changed title.
            auto fresh = rowsContext->insertNewObjectForEntityForName("Item");
            fresh->setValue("c", "title");
            fresh->setValue(4, "size");
            NSFetchRequest b("Item");
            b.setPredicate(NSPredicate::predicateWithFormat("title == 'b'"));
            rowsContext->executeFetchRequest(b)[0]->setValue("zz", "title");
            cached = rowsContext->executeFetchRequestForCachedRows(c.request);
            ASSERT_TRUE(cached);
            // Now both fetches run in the same context, because another one would not see these
            // unsaved changes.
            EXPECT_EQ(keysOf(cached->ids), objectKeys(rowsContext->executeFetchRequest(c.request)));
            // The next case expects an empty registry and the stored values, so the objects and
            // changes must go.
            rowsContext->reset();
        });
    }
    on(rowsContext, [&] {
        NSErrorPtr error;
        EXPECT_FALSE(rowsContext->executeFetchRequestForCachedRows(NSFetchRequest("Nothing"), &error));
        EXPECT_TRUE(error);
    });
}

// A sorted fetch of few rows of a large table reads them by key; of many, by a second scan. Either
// way the rows come in the sort order, rows changed outside the coordinator read as changed when the
// context loads them anew, and the context's own unsaved changes count.
TEST(SortedFetch, FewAndManyRowsComeSortedCurrentAndWithTheContextsChanges) {
    const std::string path = freshStorePath("FewAndManyRowsComeSortedCurrentAndWithTheContextsChanges");
    auto coordinator = openStore(libraryModel(), path);
    ASSERT_TRUE(coordinator);
    auto context = privateContext(coordinator);
    on(context, [&] {
        // As 37 and 64 share no factor, i * 37 % 64 gives each number from 0 to 63 once: the
        // titles t100 to t163 are unique and out of insertion order. Sizes 0 to 15 occur four
        // times each.
        for (int i = 0; i < 64; ++i) {
            auto item = context->insertNewObjectForEntityForName("Item");
            item->setValue("t" + std::to_string(100 + (i * 37) % 64), "title");
            item->setValue(i % 16, "size");
        }
        ASSERT_TRUE(context->save());
    });
    // A second connection that the coordinator knows nothing about; changes made through it reach
    // the contexts only by way of the database.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Asks the database itself each time, because the updates below change both titles and order.
    auto expected = [&](const std::string& where) {
        std::vector<std::string> stored;
        SQLiteStatement select(db, "SELECT title FROM Item WHERE " + where + " ORDER BY title DESC");
        while (select.step() == SQLITE_ROW) stored.push_back(select.columnText(0));
        return stored;
    };
    const struct {
        const char* predicate;
        // The first condition selects 4 of the 64 rows and the second 48. Both include size 3, the
        // rows that are updated.
        const char* where;
    } cases[] = {{"size == 3", "size = 3"}, {"size < 12", "size < 12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.predicate);
        NSFetchRequest request("Item");
        request.setPredicate(NSPredicate::predicateWithFormat(c.predicate));
        request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("title", false)});
        on(context, [&] {
            EXPECT_EQ(titles(context->executeFetchRequest(request)), expected(c.where));
            // Without a reset the context would still hold the objects, and the next fetch would
            // not have to load them anew.
            context->reset();
        });
        // Moves the four rows with size 3 to the front of the descending order: t147 becomes
        // ut147, and uut147 in the second case.
        ASSERT_TRUE(sqliteExecute(db, "UPDATE Item SET title = 'u' || title WHERE size = 3"));
        on(context, [&] {
            EXPECT_EQ(titles(context->executeFetchRequest(request)), expected(c.where));
            context->reset();
            auto extra = context->insertNewObjectForEntityForName("Item");
            extra->setValue("t999", "title");
            extra->setValue(3, "size");
            std::vector<std::string> withExtra = expected(c.where);
            // The expected list is descending, so std::greater finds the place: after the titles
            // starting with u and before t163 and below. In the first case that is the very end,
            // as its rows all start with u.
            withExtra.insert(std::upper_bound(withExtra.begin(), withExtra.end(), "t999", std::greater<>()), "t999");
            EXPECT_EQ(titles(context->executeFetchRequest(request)), withExtra);
            context->reset();
        });
    }
    sqlite3_close(db);
}

// A sorted fetch places the rows it reads from the store in new blocks in the sort order: each result
// still gets its own stored values, and the row it gets is the one the coordinator caches for it, so
// that the next fetch trusts it as it is. Rows read for the first time, rows changed by another
// connection (read again) and rows unchanged (kept) alike; for cached rows and for objects.
TEST(SortedFetch, RowsReadInTheSortOrderAreTheRowsTheCoordinatorCaches) {
    for (const bool objects : {false, true}) {
        SCOPED_TRACE(objects ? "objects" : "cached rows");
        const std::string path = freshStorePath(std::string("RowsReadInTheSortOrder") + (objects ? "Objects" : "Rows"));
        {
            // Written through a coordinator of its own, so that the reading one has none of the rows cached.
            auto writing = openStore(libraryModel(), path);
            ASSERT_TRUE(writing);
            auto writer = privateContext(writing, "writer");
            on(writer, [&] {
                for (int i = 0; i < 200; ++i) {
                    // The titles t1000 to t1199 occur once each, since 73 and 200 share no factor,
                    // and their order differs from the insertion order. Sizes 0 to 7 occur 25
                    // times each.
                    auto item = writer->insertNewObjectForEntityForName("Item");
                    item->setValue("t" + std::to_string(1000 + (i * 73) % 200), "title");
                    item->setValue(i % 8, "size");
                }
                ASSERT_TRUE(writer->save());
            });
        }
        auto coordinator = openStore(libraryModel(), path);
        ASSERT_TRUE(coordinator);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const auto entity = libraryModel()->entityNamed("Item");
        const std::size_t titleIndex = *entity->attributeIndex("title");
        const std::size_t sizeIndex = *entity->attributeIndex("size");
        auto reader = privateContext(coordinator, "reader");
        NSFetchRequest request("Item");
        request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("title", true)});
        // The order of the rounds matters: the first finds nothing cached, the second finds 25
        // rows out of date, and the third finds the rows as the second left them.
        for (const std::string round : {"read first", "changed by another connection", "unchanged"}) {
            SCOPED_TRACE(round);
            if (round == "changed by another connection") {
                // The changed rows also move to the end of the ascending order, t1019 becoming
                // ut1019, so a row put at its old place would show.
                ASSERT_TRUE(sqliteExecute(db, "UPDATE Item SET title = 'u' || title WHERE size = 3"));
            }
            std::vector<std::pair<std::string, std::int64_t>> stored;
            {
                // Read afresh in each round, after the update, so it is the standard for both
                // values and order.
                SQLiteStatement select(db, "SELECT title, size FROM Item ORDER BY title, Z_PK");
                while (select.step() == SQLITE_ROW) stored.emplace_back(select.columnText(0), select.columnInteger(1));
            }
            on(reader, [&] {
                std::vector<StoredRowPtr> rows;
                std::vector<NSManagedObjectIDPtr> ids;
                if (objects) {
                    for (const auto& object : reader->executeFetchRequest(request)) {
                        rows.push_back(ManagedObjectAccess::row(*object));
                        ids.push_back(object->objectID());
                    }
                    // Releases the objects so that the next round has to build them again; the row
                    // pointers collected above stay valid on their own.
                    reader->reset();
                } else {
                    std::optional<NSCachedRows> cached = reader->executeFetchRequestForCachedRows(request);
                    ASSERT_TRUE(cached);
                    rows = cached->rows;
                    ids = cached->ids;
                }
                // Must stop the block on a mismatch, because the loop below indexes rows and ids
                // by the length of stored.
                ASSERT_EQ(rows.size(), stored.size());
                for (std::size_t i = 0; i < stored.size(); ++i) {
                    ASSERT_TRUE(rows[i]) << i;
                    EXPECT_EQ(valueFromStored((*rows[i])[titleIndex], NSAttributeType::String).stringValue(),
                              stored[i].first)
                        << i;
                    EXPECT_EQ(storedKey((*rows[i])[sizeIndex]), stored[i].second) << i;
                    // Compares pointers, not contents: an equal copy of the row would fail.
                    EXPECT_EQ(coordinator->cachedRow(*ids[i]), rows[i]) << i;
                }
            });
        }
        sqlite3_close(db);
    }
}

}  // namespace

// Cached rows a fetch trusts without reading them again: after another connection commits, no
// context trusts a row cached before, even one whose own connection has seen that commit at an
// earlier fetch of other rows. Sorted and unsorted fetches alike.
TEST(TrustedRows, NoCachedRowOutlivesACommitOfAnotherConnection) {
    for (const bool sorted : {true, false}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        const std::string path = freshStorePath(std::string("NoCachedRowOutlivesACommit") + (sorted ? "Sorted" : "Unsorted"));
        auto coordinator = openStore(libraryModel(), path);
        ASSERT_TRUE(coordinator);
        // Both contexts work on one coordinator and so share its row cache, which is what lets one
        // of them be misled by rows the other has cached.
        auto first = privateContext(coordinator);
        auto second = privateContext(coordinator);
        NSFetchRequest all("Item");
        if (sorted) all.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("title", true)});
        auto sortedTitles = [&](const NSManagedObjectContextPtr& context, const NSFetchRequest& request) {
            return on(context, [&] {
                auto found = titles(context->executeFetchRequest(request));
                // Sorted here so that the unsorted round does not depend on the order of the
                // fetch; the test is about values, not order.
                std::sort(found.begin(), found.end());
                // With the objects gone, the next fetch has to take its values from cached rows or
                // from the database.
                context->reset();
                return found;
            });
        };
        using Titles = std::vector<std::string>;
        on(first, [&] {
            for (int i = 0; i < 3; ++i) {
                auto item = first->insertNewObjectForEntityForName("Item");
                item->setValue(std::string(1, static_cast<char>('a' + i)), "title");
                item->setValue(i + 1, "size");
            }
            ASSERT_TRUE(first->save());
        });
        // The repeated fetches give the rows a chance to be cached and then trusted before the
        // outside commit arrives.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(sortedTitles(first, all), (Titles{"a", "b", "c"}));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_TRUE(sqliteExecute(db, "UPDATE Item SET title = 'a2' WHERE title = 'a'"));
        NSFetchRequest middle("Item");
        middle.setPredicate(NSPredicate::predicateWithFormat("size == 2"));
        if (sorted) middle.setSortDescriptors(all.sortDescriptors());
        // This fetch lets the second context meet the commit while reading only "b". The row of
        // "a" is not read, so its cached copy is still the old one.
        EXPECT_EQ(sortedTitles(second, middle), (Titles{"b"}));
        // Would give "a" if having met the commit once were taken as proof that the cached rows
        // are current.
        EXPECT_EQ(sortedTitles(second, all), (Titles{"a2", "b", "c"}));
        EXPECT_EQ(sortedTitles(first, all), (Titles{"a2", "b", "c"}));

        on(second, [&] {
            auto items = second->executeFetchRequest(middle);
            ASSERT_EQ(items.size(), 1u);
            items[0]->setValue("b2", "title");
            ASSERT_TRUE(second->save());
            second->reset();
        });
        // Now the change was saved through the coordinator. The context that did not make it is
        // asked first and again last, to see that the saving one leaves nothing stale in between.
        for (const auto& context : {first, second, first}) EXPECT_EQ(sortedTitles(context, all), (Titles{"a2", "b2", "c"}));

        ASSERT_TRUE(sqliteExecute(db, "DELETE FROM Item WHERE title = 'c'"));
        // A row deleted from outside must vanish from the results even though it was cached; the
        // last fetch repeats in the same context.
        for (const auto& context : {second, first, first}) EXPECT_EQ(sortedTitles(context, all), (Titles{"a2", "b2"}));
        sqlite3_close(db);
    }
}

// A fetch that ends the trust stamps its rows with the new epoch only when no other connection ended
// it since the fetch read the epoch: that one may have seen a commit the fetch's rows miss.
TEST(TrustedRows, AFetchTrustsItsRowsOnlyWhenNoOtherConnectionEndedTheTrustMeanwhile) {
    // Plays out the race by hand with two epochs read at different times. With nobody in between,
    // advancing from the current epoch returns the next one.
    auto coordinator = openStore(libraryModel(), freshStorePath("AFetchTrustsItsRowsOnlyWhenNoOtherConnection"));
    ASSERT_TRUE(coordinator);
    const std::uint64_t alone = coordinator->trustEpoch();
    EXPECT_EQ(coordinator->advanceTrustEpoch(alone), alone + 1);
    EXPECT_EQ(coordinator->trustEpoch(), alone + 1);
    const std::uint64_t raced = coordinator->trustEpoch();
    // Stands for the other connection: the epoch moves on after raced was read.
    coordinator->advanceTrustEpoch(coordinator->trustEpoch());
    // The late caller gets its own old epoch back, so rows stamped with it do not count as
    // current. The epoch still moves once more, which the next check shows, and so the trust ends
    // for the rows of the other connection too.
    EXPECT_EQ(coordinator->advanceTrustEpoch(raced), raced);
    EXPECT_GT(coordinator->trustEpoch(), raced + 1);
}

namespace {

// A stored row of the entity with only its title set.
StoredRowPtr titledRow(const NSEntityDescription& entity, const char* title) {
    // A row has one slot per attribute and one per to-one relationship; the slots other than the
    // title stay unset.
    StoredRow row(entity.attributes().size() + entity.toOneRelationships().size());
    row.set(*entity.attributeIndex("title"), StoredValue(std::string(title)));
    return std::make_shared<const StoredRow>(std::move(row));
}

// The title of the id's cached row, which must be there.
std::string cachedTitleOf(const NSPersistentStoreCoordinator& coordinator, const NSEntityDescription& entity,
                          const NSManagedObjectID& id) {
    // The view points into the cached row, so the text is copied before the temporary row pointer
    // goes away. std::get throws if the title is missing.
    return std::string(std::get<std::string_view>((*coordinator.cachedRow(id))[*entity.attributeIndex("title")]));
}

}  // namespace

// A fetch that began before a save hands back rows read before the save; they never replace the
// rows the save wrote, whatever the order in which both reach the cache.
TEST(TrustedRows, AFetchOlderThanASaveLeavesTheSavedRows) {
    auto coordinator = openStore(libraryModel(), freshStorePath("AFetchOlderThanASaveLeavesTheSavedRows"));
    ASSERT_TRUE(coordinator);
    const auto entity = coordinator->managedObjectModel()->entityNamed("Item");
    const auto id = coordinator->objectIDFor(entity, 7);
    // Read before the save, as a fetch would do on starting; this number is what marks the rows it
    // brings later as older than the save.
    const std::uint64_t fetchBegan = coordinator->writeSequence();
    coordinator->cacheSavedRows({{id, titledRow(*entity, "saved")}}, coordinator->trustEpoch());
    // The same key arrives with an older sequence number, so the row must be turned away although
    // it comes last.
    coordinator->cacheRows(*entity, {{7, titledRow(*entity, "read before")}}, coordinator->trustEpoch(), fetchBegan);
    EXPECT_EQ(cachedTitleOf(*coordinator, *entity, *id), "saved");
    // With a sequence number read after the save, the row counts as newer and replaces the saved
    // one.
    coordinator->cacheRows(*entity, {{7, titledRow(*entity, "read after")}}, coordinator->trustEpoch(), coordinator->writeSequence());
    EXPECT_EQ(cachedTitleOf(*coordinator, *entity, *id), "read after");
}

// A fetch that began before a deletion was saved hands back the deleted row; it is not cached again, so
// a later load by key finds no row. A fetch begun after the deletion caches what it read.
TEST(TrustedRows, AFetchOlderThanADeletionDoesNotCacheTheDeletedRowAgain) {
    auto coordinator = openStore(libraryModel(), freshStorePath("AFetchOlderThanADeletionDoesNotCache"));
    ASSERT_TRUE(coordinator);
    const auto entity = coordinator->managedObjectModel()->entityNamed("Item");
    const auto id = coordinator->objectIDFor(entity, 7);
    coordinator->cacheSavedRows({{id, titledRow(*entity, "saved")}}, coordinator->trustEpoch());
    // Taken after the save but before the deletion, so the deletion alone makes this fetch out of
    // date.
    const std::uint64_t fetchBegan = coordinator->writeSequence();
    coordinator->forgetRow(*id);
    // No row is left in the cache to compare with, so the deletion itself has to be remembered for
    // the late row to be refused.
    coordinator->cacheRows(*entity, {{7, titledRow(*entity, "read before the deletion")}}, coordinator->trustEpoch(), fetchBegan);
    EXPECT_FALSE(coordinator->cachedRow(*id));
    EXPECT_FALSE(coordinator->stampedRow(*id).row);
    // The key is not barred for good: a fetch that starts after the deletion may cache a row under
    // it again.
    coordinator->cacheRows(*entity, {{7, titledRow(*entity, "read after")}}, coordinator->trustEpoch(), coordinator->writeSequence());
    ASSERT_TRUE(coordinator->cachedRow(*id));
    EXPECT_EQ(cachedTitleOf(*coordinator, *entity, *id), "read after");
}

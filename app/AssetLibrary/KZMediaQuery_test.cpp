/*
 * Builds media queries through the static factories and compares what they hold with literal
 * expectations: query type, filter predicates in order, sort settings and result limit. Many of
 * the factories go through one table, whose rows a single loop turns into checks; the participant
 * sort keys have a smaller table of their own. The other tests cover the defaults of a plain
 * query, the owner predicate, the classifiers, the lookups by property, and copying. The owner
 * test changes the shared device manager, so it takes its cloud device out again before it ends.
 */
#include "app/AssetLibrary/KZMediaQuery.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "tests/support/registered_test_devices.h"

namespace {

// One filter a query is expected to hold. The loop in StandardQueries matches entries by position,
// so their order in a row is part of what is tested. Key, value and comparison are checked
// separately, so a failure shows which of them differs.
struct ExpectedPredicate {
    std::string key;
    Value value;
    int comparison;
};

// The defaults repeat those of a plain query, so a row spells out just what its factory changes.
// Initialisation is positional: a row that sets a late field must also give the ones before it, as
// the first row writes "artist", 0, "title" to reach its limit of 20.
struct QueryCase {
    const char* name;
    KZMediaQueryPtr query;
    int type;
    std::vector<ExpectedPredicate> predicates;
    std::string itemSortKey = "title";
    int itemOrder = 0;
    std::string collectionSortKey = "title";
    unsigned limit = 0;
};

// Gives the array form a predicate holds when it matches several strings with In. A single string
// is expected as a plain Value with Eq instead.
Value list(std::initializer_list<const char*> items) {
    ValueArray values;
    for (const char* s : items) values.emplace_back(s);
    return Value(values);
}

TEST(KZMediaQuery, Defaults) {
    KZMediaQuery query;
    EXPECT_EQ(query.queryType(), KZMediaQueryTypeItem);
    EXPECT_EQ(query.itemSortingKey(), "title");
    EXPECT_EQ(query.collectionSortingKey(), "title");
    EXPECT_EQ(query.shareParticipantSortingKey(), "KZParticipantID");
    // One sum stands for the three orders, so a failure tells that some order is not 0 but not
    // which one.
    EXPECT_EQ(query.itemSortingOrder() + query.collectionSortingOrder() + query.shareParticipantSortingOrder(), 0);
    EXPECT_EQ(query.maxNumberOfResultItems(), 0u);
    EXPECT_EQ(query.groupingType(), 0);
    EXPECT_TRUE(query.filterPredicates().empty());
    EXPECT_FALSE(query.virtualizeItems());
    EXPECT_FALSE(query.includeTransferItemsToDevices());
}

// The factories run while the table is being built, before the loop starts. The senders row
// expects the local device as its one owner, so no cloud device with a signed-in user should be
// registered at that moment.
TEST(KZMediaQuery, StandardQueries) {
    // Short names for the comparison numbers keep the rows readable; they have to stay in step
    // with the comparison types that the predicates report.
    const int Eq = 0, Contains = 1, BitsSet = 2, BeginsWith = 4, In = 5, NotEq = 6;
    const char* Local = KZLocalDeviceIdentifier;
    // The rows fix how arguments become predicates. An empty string, a location of 0 and a media
    // type of 0 (item queries) or -1 (autocompletion, collections) add no filter. One ID gives Eq
    // on the ID itself, two give In on a list, and an empty device list gives no filter. Null is
    // different: a nullopt device gives Eq null, and so does an empty sender list, so "shared with
    // me, nobody" still has one predicate. Search text of two characters uses BeginsWith, of three
    // Contains. An empty sort key leaves the item sort at "title".
    std::vector<QueryCase> cases = {
        {"autocomplete 2 chars", KZMediaQuery::queryForAutocompletionSearchString("ab", 0x100, "artist", 20), 0,
         {{KZMediaItemPropertyMediaType, Value(0x100), Eq}, {KZMediaItemPropertyTitle, Value("ab"), BeginsWith}},
         "artist", 0, "title", 20},
        {"autocomplete 3 chars any type", KZMediaQuery::queryForAutocompletionSearchString("abc", -1, "", 5), 0,
         {{KZMediaItemPropertyTitle, Value("abc"), Contains}}, "title", 0, "title", 5},
        {"autocomplete empty", KZMediaQuery::queryForAutocompletionSearchString("", -1, "", 0), 0, {}},
        {"no filter at all", KZMediaQuery::queryForItemsWithMediaType(0, "", 0, ""), 0, {}},
        {"type device location", KZMediaQuery::queryForItemsWithMediaType(0xFF00, "dev", 8, "KZLibraryInsertionDate"), 0,
         {{KZMediaItemPropertyMediaType, Value(0xFF00), Eq}, {KZMediaItemPropertyDeviceID, Value("dev"), Eq},
          {KZMediaItemPropertyLocalFileLocation, Value(8), Eq}},
         "KZLibraryInsertionDate"},
        {"type from two devices", KZMediaQuery::queryForItemsWithMediaTypeFromDevices(1, {"a", "b"}, 0, ""), 0,
         {{KZMediaItemPropertyMediaType, Value(1), Eq}, {KZMediaItemPropertyDeviceID, list({"a", "b"}), In}}},
        {"type from one device", KZMediaQuery::queryForItemsWithMediaTypeFromDevices(1, {"a"}, 0, ""), 0,
         {{KZMediaItemPropertyMediaType, Value(1), Eq}, {KZMediaItemPropertyDeviceID, Value("a"), Eq}}},
        {"all items two devices", KZMediaQuery::queryForAllItemsFromDevices({"a", "b"}, ""), 0,
         {{KZMediaItemPropertyDeviceID, list({"a", "b"}), In}}},
        {"all items one device", KZMediaQuery::queryForAllItemsFromDevices({"a"}, ""), 0,
         {{KZMediaItemPropertyDeviceID, Value("a"), Eq}}},
        {"all items no device", KZMediaQuery::queryForAllItemsFromDevices({}, ""), 0, {}},
        {"all items empty device", KZMediaQuery::queryForAllItemsFromDevice("", ""), 0, {}},
        {"persistent ids", KZMediaQuery::queryForItemsWithPersistentIds({"p1", "p2"}, "d"), 0,
         {{KZMediaItemPropertyPersistentID, list({"p1", "p2"}), In}, {KZMediaItemPropertyDeviceID, Value("d"), Eq}}},
        {"one persistent id", KZMediaQuery::queryForItemWithPersistentId("p1", ""), 0,
         {{KZMediaItemPropertyPersistentID, Value("p1"), Eq}}},
        {"global ids", KZMediaQuery::queryForItemsWithGlobalPersistentId("g"), 0,
         {{KZMediaItemPropertyGlobalPersistentID, Value("g"), Eq}}, "persistentID", 2},
        {"in named groups", KZMediaQuery::queryForItemsInGroupsWithNames({"n"}, {"a", "b"}, ""), 0,
         {{KZMediaItemPropertyGroupNames, Value("n"), Eq}, {KZMediaItemPropertyDeviceID, list({"a", "b"}), In}}},
        {"in group ids", KZMediaQuery::queryForItemsInGroupsWithIDs({"g1", "g2"}, {}, "", 1), 0,
         {{KZMediaItemPropertyGroupIDs, list({"g1", "g2"}), In}}, "title", 1},
        {"share state, null device", KZMediaQuery::queryForAllItemsFromDeviceWithShareState(std::nullopt, 2, ""), 0,
         {{KZMediaItemPropertyDeviceID, Value::null(), Eq}, {KZMediaItemPropertyShareState, Value(2), BitsSet}}},
        {"shared with me, nobody", KZMediaQuery::queryForAllItemsSharedWithMeFromSenders({}, ""), 0,
         {{KZMediaItemPropertySharedFromIDs, Value::null(), Eq}}},
        {"shared by me, two", KZMediaQuery::queryForAllItemsSharedByMeToRecipients({"x", "y"}, ""), 0,
         {{KZMediaItemPropertySharedToIDs, list({"x", "y"}), In}}},
        {"recorded videos", KZMediaQuery::recordedVideosQuerySortedBy(""), 0,
         {{KZMediaItemPropertyMediaType, Value(0x4000), Eq}, {KZMediaItemPropertyDeviceID, Value(Local), Eq},
          {KZMediaItemPropertyLocalFileLocation, Value(8), Eq}}},
        {"music library", KZMediaQuery::allITunesImportedMediaItemsQuerySortedBy(""), 0,
         {{KZMediaItemPropertyLocalFileLocation, Value(4), Eq}, {KZMediaItemPropertyDeviceID, Value(Local), Eq}}},
        {"document folder", KZMediaQuery::allAppSandboxMediaItemsQuerySortedBy(""), 0,
         {{KZMediaItemPropertyLocalFileLocation, Value(19), Eq}, {KZMediaItemPropertyDeviceID, Value(Local), Eq}}},
        {"document imports", KZMediaQuery::allAppSandboxImportMediaItemsQuerySortedBy(""), 0,
         {{KZMediaItemPropertyLocalFileLocation, Value(1), Eq}, {KZMediaItemPropertyDeviceID, Value(Local), Eq}}},
        {"group by name", KZMediaQuery::queryForGroupWithName("G", "d", "artist"), 1,
         {{KZMediaItemGroupPropertyName, Value("G"), Eq}, {KZMediaItemGroupPropertyDeviceID, Value("d"), Eq}},
         "artist", 0, "name"},
        {"group by name, two devices", KZMediaQuery::queryForGroupWithNameFromDevices("G", {"a", "b"}, ""), 1,
         {{KZMediaItemGroupPropertyName, Value("G"), Eq}, {KZMediaItemGroupPropertyDeviceID, list({"a", "b"}), In}},
         "title", 0, "name"},
        {"all groups of a device", KZMediaQuery::queryForAllGroupsFromDevice("d"), 1,
         {{KZMediaItemGroupPropertyDeviceID, Value("d"), Eq}}, "title", 0, "name"},
        {"groups by ids", KZMediaQuery::queryForGroupsWithPersistentIds({"g"}, {}, ""), 1,
         {{KZMediaItemGroupPropertyPersistentID, Value("g"), Eq}}},
        {"root groups", KZMediaQuery::queryForRootGroupsFromDevices({"d"}, ""), 1,
         {{KZMediaItemGroupPropertyParentGroupIDs, Value::null(), Eq}, {KZMediaItemGroupPropertyDeviceID, Value("d"), Eq}}},
        {"albums", KZMediaQuery::queryForCollectionsWithMediaType(1, KZMediaQueryGroupingTypeAlbum), 1,
         {{KZMediaItemPropertyMediaType, Value(1), Eq}}, "title", 0, "albumTitle"},
        {"collections any type", KZMediaQuery::queryForCollectionsWithMediaType(-1, {"a"}, 2, "artist", 2, "genre", 1), 1,
         {{KZMediaItemPropertyDeviceID, Value("a"), Eq}}, "genre", 1, "artist"},
        {"senders", KZMediaQuery::queryForAllShareSendersSortedBy("KZParticipantLastFromDate"), 2,
         {{KZMediaShareParticipantPropertyLastSharedFromDate, Value::null(), NotEq},
          {KZMediaShareParticipantPropertyOwnerID, Value(Local), Eq}}},
        {"participants by owners", KZMediaQuery::queryForAllShareParticipantsWithOwnerIDs({"o1", "o2"}, "x"), 2,
         {{KZMediaShareParticipantPropertyOwnerID, list({"o1", "o2"}), In}}},
    };
    for (const auto& c : cases) {
        // The rows share the same check lines, so the trace adds the row's name to a failure
        // message.
        SCOPED_TRACE(c.name);
        const KZMediaQuery& q = *c.query;
        EXPECT_EQ(q.queryType(), c.type);
        // An assertion rather than an expectation, because the loop below indexes the query's
        // predicates by the row's count and would read past the end if the query had fewer. A
        // mismatch leaves the whole test, so later rows are then not checked.
        ASSERT_EQ(q.filterPredicates().size(), c.predicates.size()) << q.description();
        for (std::size_t i = 0; i < c.predicates.size(); ++i) {
            const auto& p = *q.filterPredicates()[i];
            EXPECT_EQ(p.property(), c.predicates[i].key);
            EXPECT_EQ(p.value(), c.predicates[i].value) << p.description();
            EXPECT_EQ(p.comparisonType(), c.predicates[i].comparison) << p.description();
        }
        // Participant queries (type 2) sort by a key of their own, which ParticipantSortKeys
        // checks, so the item and collection fields of such a row are not compared.
        if (c.type != 2) {
            EXPECT_EQ(q.itemSortingKey(), c.itemSortKey);
            EXPECT_EQ(q.itemSortingOrder(), c.itemOrder);
            EXPECT_EQ(q.collectionSortingKey(), c.collectionSortKey);
        }
        EXPECT_EQ(q.maxNumberOfResultItems(), c.limit);
    }
}

// An empty key passes straight through the "all" and "by owners" factories and leaves the query
// with an empty participant sort key. The by-IDs, senders and recipients factories fall back to
// KZParticipantID. A caller of the first two that wants the default order must therefore name the
// key.
TEST(KZMediaQuery, ParticipantSortKeys) {
    // Every participant and owner query takes its sort key as given; the others keep the default when none is given.
    struct Case {
        const char* name;
        KZMediaQueryPtr query;
        const char* sortKey;
    } cases[] = {
        {"all, none given", KZMediaQuery::queryForAllShareParticipantsSortedBy(""), ""},
        {"by owners, none given", KZMediaQuery::queryForAllShareParticipantsWithOwnerIDs({"o"}, ""), ""},
        {"by ids, none given", KZMediaQuery::queryForShareParticipantsWithIDs({"p"}, ""), "KZParticipantID"},
        {"by ids", KZMediaQuery::queryForShareParticipantsWithIDs({"p"}, "KZParticipantEmail"), "KZParticipantEmail"},
        {"senders, none given", KZMediaQuery::queryForAllShareSendersSortedBy(""), "KZParticipantID"},
        {"recipients, none given", KZMediaQuery::queryForAllShareRecipientsSortedBy(""), "KZParticipantID"},
        {"recipients", KZMediaQuery::queryForAllShareRecipientsSortedBy("KZParticipantEmail"), "KZParticipantEmail"},
    };
    for (const auto& c : cases) {
        // An expectation lets the remaining rows run after a failure; the streamed name tells
        // which row it was.
        EXPECT_EQ(c.query->shareParticipantSortingKey(), c.sortKey) << c.name;
    }
}

TEST(KZMediaQuery, OwnerPredicateFollowsTheSignedInUser) {
    // Without a cloud user there is one owner, so the predicate compares for equality with a plain
    // string instead of a list.
    auto local = KZMediaQuery::predicateForCurrentDeviceOwnerIDs();
    EXPECT_EQ(local->comparisonType(), KZMediaPredicateComparisonTypeEqualTo);
    EXPECT_EQ(local->value(), Value(KZLocalDeviceIdentifier));

    // The owner predicate takes no arguments and finds the user through the device manager, so the
    // test has to register a device that has a current user.
    auto cloud = std::make_shared<KZCloudDevice>("cloud");
    cloud->setCurrentUser(std::make_shared<KZUser>("guid"));
    registerTestDevice(KZDeviceManager::deviceManager(), cloud);
    auto both = KZMediaQuery::predicateForCurrentDeviceOwnerIDs();
    // The predicate is already built, so the device can leave before the checks. Left registered,
    // it would stay in the shared manager and could change the owners seen by tests that run later
    // in the same process.
    unregisterTestDevice(KZDeviceManager::deviceManager(), "cloud");
    EXPECT_EQ(both->comparisonType(), KZMediaPredicateComparisonTypeIn);
    // Two owners turn the comparison into In, with the cloud user's ID ahead of the local device
    // identifier.
    EXPECT_EQ(both->value(), list({"guid", KZLocalDeviceIdentifier}));
}

TEST(KZMediaQuery, ClassifiersAndLookups) {
    // With no devices given, the query holds just the test for a null parent. It counts as a root
    // query and as an all-groups query at once, so code that treats the two differently has to ask
    // for root first.
    auto root = KZMediaQuery::queryForRootGroupsFromDevices({}, "");
    EXPECT_TRUE(KZMediaQuery::isRootGroupsQuery(*root));
    EXPECT_TRUE(KZMediaQuery::isAllGroupsQuery(*root));
    EXPECT_FALSE(KZMediaQuery::isSingleGroupQuery(*root));
    auto named = KZMediaQuery::queryForGroupWithName("G", "", "");
    EXPECT_TRUE(KZMediaQuery::isSingleGroupQuery(*named));
    EXPECT_FALSE(KZMediaQuery::isAllGroupsQuery(*named));
    // A collection query has the same query type, 1, as a group query, yet it is not classed as
    // one. The query type alone therefore does not tell the two apart.
    EXPECT_FALSE(KZMediaQuery::isGroupQuery(*KZMediaQuery::queryForCollectionsWithMediaType(1, 1)));
    EXPECT_TRUE(KZMediaQuery::isShareParticipantQuery(*KZMediaQuery::queryForAllShareRecipientsSortedBy("")));

    auto q = KZMediaQuery::queryForItemsWithMediaType(0x100, "d", "");
    EXPECT_EQ(q->integerPredicatePropertyValueForProperty(KZMediaItemPropertyMediaType), 0x100);
    // 0x7FFFFFFF is the answer when there is no integer to return: here no predicate has the title
    // property, and on the next line the device predicate holds a string. A filter on that very
    // number could not be told from a missing one.
    EXPECT_EQ(q->integerPredicatePropertyValueForProperty(KZMediaItemPropertyTitle), 0x7FFFFFFF);
    EXPECT_EQ(q->integerPredicatePropertyValueForProperty(KZMediaItemPropertyDeviceID), 0x7FFFFFFF);
    EXPECT_EQ(q->stringPredicatePropertyValueForProperty(KZMediaItemPropertyDeviceID), "d");
    // The string lookup does not convert: the integer 0x100 gives nullopt rather than text.
    EXPECT_EQ(q->stringPredicatePropertyValueForProperty(KZMediaItemPropertyMediaType), std::nullopt);
    // A single value comes back as a list of one, so callers can treat Eq and In predicates alike.
    EXPECT_EQ(q->predicatePropertyValuesForProperty(KZMediaItemPropertyDeviceID), (ValueArray{Value("d")}));
    EXPECT_FALSE(q->predicatePropertyValuesForProperty("absent"));
    EXPECT_EQ(q->predicateWithProperty(""), nullptr);

    // The query starts with two predicates, media type and device. The first add makes three, and
    // the second add of the same object leaves it at three.
    auto twice = KZMediaPropertyPredicate::predicateWithValue(Value("d"), KZMediaItemPropertyDeviceID);
    q->addFilterPredicate(twice);
    q->addFilterPredicate(twice);
    EXPECT_EQ(q->filterPredicates().size(), 3u);  // an equal predicate is another member; the same object is not
    // The lookup answers with the device predicate the factory added, which comes first, not with
    // the later one for the same property.
    EXPECT_NE(q->predicateWithProperty(KZMediaItemPropertyDeviceID), twice);
    q->removeFilterPredicate(twice);
    // Removal takes out the object that was passed and leaves the factory's device predicate, so
    // three becomes two and not one.
    EXPECT_EQ(q->filterPredicates().size(), 2u);

    // Both settings are moved off their defaults before copying, so the checks can tell a copied
    // setting from a fresh one: the sort order is carried over, while the virtualize flag starts
    // again as false.
    q->setVirtualizeItems(true);
    q->setItemSortingOrder(1);
    auto copy = KZMediaQuery::queryWithQuery(*q);
    EXPECT_FALSE(copy->virtualizeItems());
    EXPECT_EQ(copy->itemSortingOrder(), 1);
    EXPECT_EQ(copy->filterPredicates(), q->filterPredicates());

    // A number without a name gives nullopt instead of some fallback text.
    EXPECT_EQ(KZMediaQuery::descriptionForSortOrder(3), std::nullopt);
    EXPECT_EQ(KZMediaQuery::descriptionForGroupingType(7), "PodcastTitle");
    EXPECT_EQ(KZMediaQuery::descriptionForQueryType(2), "ShareParticipant");
    // The two literals join into one string. The text shows orders and types by name, an empty
    // filter list as "()", and leaves out the participant sort key.
    EXPECT_EQ(KZMediaQuery().description(),
              "KZMediaQuery queryType=Item itemSort=(title,Natural) collectionSort=(title,Natural) groupingType=Title "
              "maxItems=0 filters=()");
}

}  // namespace

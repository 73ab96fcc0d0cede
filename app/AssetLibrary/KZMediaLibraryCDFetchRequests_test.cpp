/*
 * Checks that media queries, turned into fetch requests by fetchRequestFromQuery, bring back the
 * right objects in the right order. The fixture seeds one store before its first test, and its
 * tests only read from it, so a changed seed row can shift expected ids in several places. fetch()
 * runs a query's request in a context of its own and returns ids, which the tests compare as
 * ordered lists. The last test needs no store: it inspects the entity, predicate, sort descriptors
 * and limit of the requests themselves.
 */
#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_store_test_support.h"
#include "app/Device/KZDevice.h"

using namespace media_store_test;

namespace {

using Ids = std::vector<std::string>;

// Six items on two devices, groups with a child, participants with share events, saved through one
// context and fetched through another.
class StandardQueryFetches : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Held through a raw pointer so that the store opens and closes with the suite, not with
        // static initialization and exit.
        coordinator_ = new NSPersistentStoreCoordinatorPtr(openMediaStore("standard-query-fetches"));
        auto context = privateContext(*coordinator_, "test.seed");
        context->performBlockAndWait([&] {
            struct Row {
                const char* id;
                const char* device;
                // These are Values, not plain types, so that a row can leave a cell without a
                // value, as i4 does with its date and i6 with its title.
                Value title, mediaType, location, modified;
            };
            const Row rows[] = {
                {"i1", "d1", "Éternité", 0x1, 4, NSDate::dateWithTimeIntervalSince1970(300)},
                {"i2", "d1", "abba", 0x1, 1, NSDate::dateWithTimeIntervalSince1970(100)},
                {"i3", "d1", "Zoo", 0x100, 2, NSDate::dateWithTimeIntervalSince1970(200)},
                {"i4", "d1", "étage", 0x101, 1, Value()},
                {"i5", "d2", "Beta", 0x1, Value(), NSDate::dateWithTimeIntervalSince1970(400)},
                {"i6", "d2", Value(), 0x2, Value(), Value()},
            };
            // Keeps the items by id for the entries and share events below. The ids used there
            // must be ones from rows, since operator[] gives a null pointer for an unknown id.
            std::map<std::string, NSManagedObjectPtr> items;
            for (const auto& r : rows) {
                auto item = context->insertNewObjectForEntityForName("MediaItem");
                item->setValue(r.id, "persistentId");
                item->setValue(r.device, "deviceId");
                setText(item, "MediaItem", "title", r.title);
                item->setValue(r.mediaType, "mediaType");
                item->setValue(r.location, "localFileLocation");
                item->setValue(r.modified, "lastModificationDate");
                items[r.id] = item;
            }
            auto group = [&](const char* id, const char* device, const char* name, const NSManagedObjectPtr& parent,
                             Ids members) {
                auto g = context->insertNewObjectForEntityForName("MediaGroup");
                g->setValue(id, "persistentId");
                g->setValue(device, "deviceId");
                setText(g, "MediaGroup", "name", name);
                if (parent) g->setValue(Value(parent), "parentGroup");
                // Membership is an object of its own that points to both the item and the group,
                // so one entry is made per member.
                for (const auto& member : members) {
                    auto entry = context->insertNewObjectForEntityForName("MediaGroupEntry");
                    entry->setValue(Value(items[member]), "item");
                    entry->setValue(Value(g), "group");
                }
                return g;
            };
            // Mix comes first because it is the parent handed to g2. That leaves g1 and g3 as the
            // root groups.
            auto mix = group("g1", "d1", "Mix", nullptr, {"i1", "i2"});
            group("g2", "d1", "Ältere", mix, {"i3"});
            group("g3", "d2", "Best", nullptr, {"i5"});
            // sharedDate is the name of the key to set, not a date. It makes the participant a
            // recipient (lastSharedToDate) or a sender (lastSharedFromDate).
            auto participant = [&](const char* id, const char* name, const char* owner, const char* sharedDate) {
                auto p = context->insertNewObjectForEntityForName("MediaShareParticipant");
                p->setValue(id, "shareId");
                p->setValue(name, "firstName");
                p->setValue(owner, "ownerId");
                p->setValue(NSDate::dateWithTimeIntervalSince1970(50), sharedDate);
                return p;
            };
            auto ann = participant("u1", "Ann", KZLocalDeviceIdentifier, "lastSharedToDate");
            auto ben = participant("u2", "Ben", KZLocalDeviceIdentifier, "lastSharedFromDate");
            // Cem has a sender's date but another owner, so the query for all senders has to leave
            // him out.
            participant("u3", "Cem", "someone else", "lastSharedFromDate");
            auto share = [&](const char* entity, const char* item, const NSManagedObjectPtr& p) {
                auto event = context->insertNewObjectForEntityForName(entity);
                event->setValue(Value(items[item]), "shareItem");
                event->setValue(Value(p), "shareParticipant");
            };
            share("MediaShareToEvent", "i1", ann);
            share("MediaShareFromEvent", "i5", ben);
            share("MediaShareFromEvent", "i3", ben);
            NSErrorPtr error;
            // A failed ASSERT returns from the enclosing function, here the lambda. The message
            // after << is evaluated only on failure, so a null error is not dereferenced after a
            // good save.
            ASSERT_TRUE(context->save(&error)) << error->localizedDescription();
        });
    }
    static void TearDownTestSuite() {
        delete coordinator_;
        coordinator_ = nullptr;
    }

    // The ids of the fetched objects in fetch order.
    static Ids fetch(const KZMediaQueryPtr& query) {
        auto request = KZMediaLibraryCDUtils::fetchRequestFromQuery(*query);
        // Participants are identified by shareId, the other entities fetched here by persistentId.
        const std::string id = request->entityName() == "MediaShareParticipant" ? "shareId" : "persistentId";
        Ids ids;
        // A new context for each call, so no object registered by the seeding or by an earlier
        // fetch is reused.
        auto context = privateContext(*coordinator_, "test.fetch");
        // The block has finished when this call returns, so ids may be captured by reference and
        // returned right after.
        context->performBlockAndWait([&] {
            NSErrorPtr error;
            for (const auto& object : context->executeFetchRequest(*request, &error)) ids.push_back(object->valueForKey(id).stringValue());
            EXPECT_FALSE(error) << error->localizedDescription();
        });
        return ids;
    }

    static NSPersistentStoreCoordinatorPtr* coordinator_;
};

NSPersistentStoreCoordinatorPtr* StandardQueryFetches::coordinator_ = nullptr;

TEST_F(StandardQueryFetches, ItemQueriesFetchExactlyTheirItems) {
    // Titles sort folded: accents and case ignored.
    EXPECT_EQ(fetch(KZMediaQuery::queryForAllItemsFromDevice("d1", KZMediaItemPropertyTitle)), (Ids{"i2", "i4", "i1", "i3"}));
    // Dates sort newest first by nature, missing values last.
    EXPECT_EQ(fetch(KZMediaQuery::queryForAllItemsFromDevices({"d1", "d2"}, KZMediaItemPropertyLastModificationDate)),
              (Ids{"i5", "i1", "i3", "i2", "i4", "i6"}));
    // The media type is matched by bits, not by equality: i4 with 0x101 is found for 0x100 as well
    // as i3.
    EXPECT_EQ(fetch(KZMediaQuery::queryForItemsWithMediaType(0x100, KZMediaItemPropertyTitle)), (Ids{"i4", "i3"}));
    // i1 has the type and the device but location 4, so the location argument 1 leaves it out.
    EXPECT_EQ(fetch(KZMediaQuery::queryForItemsWithMediaType(0x1, "d1", 1, KZMediaItemPropertyTitle)), (Ids{"i2", "i4"}));
    // i5 exists but on d2, and i9 does not exist; neither is an error, they are just not in the
    // result.
    EXPECT_EQ(fetch(KZMediaQuery::queryForItemsWithPersistentIds({"i2", "i5", "i9"}, "d1")), (Ids{"i2"}));
    // Best is a group of d2, so its member i5 stays out although the name is asked for.
    EXPECT_EQ(fetch(KZMediaQuery::queryForItemsInGroupsWithNames({"Mix", "Best"}, {"d1"}, KZMediaItemPropertyTitle)),
              (Ids{"i2", "i1"}));
    EXPECT_EQ(fetch(KZMediaQuery::queryForItemsInGroupsWithIDs({"g2"}, {"d1"}, KZMediaItemPropertyTitle, 2)), (Ids{"i3"}));
    // Beta sorts before Zoo, so i5 comes before i3 although the two are on different devices.
    EXPECT_EQ(fetch(KZMediaQuery::queryForAllItemsSharedWithMeFromSenders({"u2"}, KZMediaItemPropertyTitle)),
              (Ids{"i5", "i3"}));
    EXPECT_EQ(fetch(KZMediaQuery::queryForAllItemsSharedByMeToRecipients({"u1"}, KZMediaItemPropertyTitle)), (Ids{"i1"}));
    // A short search text is a folded prefix; the limit applies to item queries.
    EXPECT_EQ(fetch(KZMediaQuery::queryForAutocompletionSearchString("É", KZMediaTypeAny, KZMediaItemPropertyTitle, 0)), (Ids{"i4", "i1"}));
    // The limit is applied after sorting: of étage and Éternité the first in title order remains.
    EXPECT_EQ(fetch(KZMediaQuery::queryForAutocompletionSearchString("É", KZMediaTypeAny, KZMediaItemPropertyTitle, 1)), (Ids{"i4"}));
    // Three characters also match inside a title, here in étage, where the one-letter search above
    // takes prefixes.
    EXPECT_EQ(fetch(KZMediaQuery::queryForAutocompletionSearchString("tag", KZMediaTypeAny, KZMediaItemPropertyTitle, 0)), (Ids{"i4"}));
}

TEST_F(StandardQueryFetches, GroupAndParticipantQueriesFetchExactlyTheirObjects) {
    // Ältere sorts as if written with a plain A, so it comes before Mix; a comparison by bytes
    // would put it last.
    EXPECT_EQ(fetch(KZMediaQuery::queryForAllGroupsFromDevice("d1", KZMediaItemGroupPropertyName)), (Ids{"g2", "g1"}));
    EXPECT_EQ(fetch(KZMediaQuery::queryForRootGroupsFromDevices({"d1", "d2"}, KZMediaItemGroupPropertyName)),
              (Ids{"g3", "g1"}));
    // Asks for the children of g1, so g1 itself is not in the result.
    EXPECT_EQ(fetch(KZMediaQuery::queryForGroupsWithParentGroupIDs({"g1"}, {"d1"}, KZMediaItemGroupPropertyName)),
              (Ids{"g2"}));
    EXPECT_EQ(fetch(KZMediaQuery::queryForGroupWithName("Best", "d2", KZMediaItemPropertyTitle)), (Ids{"g3"}));
    // The unknown u7 is passed over, as unknown item ids are.
    EXPECT_EQ(fetch(KZMediaQuery::queryForShareParticipantsWithIDs({"u2", "u7"}, KZMediaShareParticipantPropertyFirstName)),
              (Ids{"u2"}));
    // u3 also has a lastSharedFromDate; the owner is what tells it from u2.
    EXPECT_EQ(fetch(KZMediaQuery::queryForAllShareSendersSortedBy(KZMediaShareParticipantPropertyFirstName)), (Ids{"u2"}));
    EXPECT_EQ(fetch(KZMediaQuery::queryForAllShareParticipantsWithOwnerIDs({"someone else"}, KZMediaShareParticipantPropertyFirstName)),
              (Ids{"u3"}));
    EXPECT_EQ(fetch(KZMediaQuery::queryForAllShareRecipientsSortedBy(KZMediaShareParticipantPropertyFirstName)), (Ids{"u1"}));
}

TEST(FetchRequestFromQuery, ChoosesEntityDropsUntranslatablePredicatesSortsAndLimitsItems) {
    // A number cannot be searched for as text in a title, so this predicate is dropped and the
    // device predicate stands alone.
    KZMediaQuery items({KZMediaPropertyPredicate::predicateWithValue(Value(5), KZMediaItemPropertyTitle,
                                                                     KZMediaPredicateComparisonTypeContains),
                        KZMediaPropertyPredicate::predicateWithValue(Value("d1"), KZMediaItemPropertyDeviceID)});
    items.setItemSortingKey(KZMediaItemPropertyLastModificationDate);
    items.setMaxNumberOfResultItems(25);
    auto request = KZMediaLibraryCDUtils::fetchRequestFromQuery(items);
    EXPECT_EQ(request->entityName(), "MediaItem");
    // ASSERT, not EXPECT, because the next line dereferences the predicate. The size check below
    // guards the index into the descriptors in the same way.
    ASSERT_TRUE(request->predicate());
    // With one predicate left the result is a bare comparison; a compound here would mean the
    // title predicate was kept.
    EXPECT_EQ(request->predicate()->kind(), NSPredicate::Kind::Comparison);
    EXPECT_EQ(request->fetchLimit(), 25u);
    ASSERT_EQ(request->sortDescriptors().size(), 1u);
    EXPECT_EQ(request->sortDescriptors()[0].key, "lastModificationDate");
    // No sorting order has been set yet, so this is the direction the date key takes by itself:
    // newest first.
    EXPECT_FALSE(request->sortDescriptors()[0].ascending);

    // An explicit order overrides the key's own direction: the same date key now sorts ascending.
    items.setItemSortingOrder(2);
    EXPECT_TRUE(KZMediaLibraryCDUtils::fetchRequestFromQuery(items)->sortDescriptors()[0].ascending);
    // Artwork is not a key the store can sort by, so the request gets no descriptor at all and the
    // order set above has no effect.
    items.setItemSortingKey(KZMediaItemPropertyArtwork);
    EXPECT_TRUE(KZMediaLibraryCDUtils::fetchRequestFromQuery(items)->sortDescriptors().empty());

    auto groups = KZMediaQuery::queryForAllGroupsFromDevice("d1", KZMediaItemGroupPropertyName);
    // The same limit as for the items is set here on purpose: a group request must ignore it and
    // keep 0, which means no limit.
    groups->setMaxNumberOfResultItems(25);
    request = KZMediaLibraryCDUtils::fetchRequestFromQuery(*groups);
    EXPECT_EQ(request->entityName(), "MediaGroup");
    EXPECT_EQ(request->fetchLimit(), 0u);
    ASSERT_EQ(request->sortDescriptors().size(), 1u);
    // The name property is sorted by the normalizedName attribute, not by name, and ascending when
    // no order is set.
    EXPECT_EQ(request->sortDescriptors()[0].key, "normalizedName");
    EXPECT_TRUE(request->sortDescriptors()[0].ascending);

    auto participants = KZMediaQuery::queryForAllShareParticipantsSortedBy(KZMediaShareParticipantPropertyFirstName);
    EXPECT_EQ(KZMediaLibraryCDUtils::fetchRequestFromQuery(*participants)->entityName(), "MediaShareParticipant");

    // A collection query of another grouping fetches items.
    auto albums = KZMediaQuery::queryForCollectionsWithMediaType(0x1, KZMediaQueryGroupingTypeAlbum);
    EXPECT_EQ(KZMediaLibraryCDUtils::fetchRequestFromQuery(*albums)->entityName(), "MediaItem");
    // A query without predicates gives a request with a null predicate, not an empty compound.
    EXPECT_FALSE(KZMediaLibraryCDUtils::fetchRequestFromQuery(KZMediaQuery(KZMediaPropertyPredicates{}))->predicate());
}

}  // namespace

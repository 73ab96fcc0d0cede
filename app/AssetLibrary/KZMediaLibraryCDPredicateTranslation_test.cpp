#include <gtest/gtest.h>

#include <optional>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_store_test_support.h"

using namespace media_store_test;

namespace {

struct ItemRow {
    const char* id;
    Value title, artist, mediaType, location, playCount;
};

// Five items, three groups (Pop inside Rock), three participants with one event each way; the same
// graph is saved into the store and left unsaved in a second context.
void seed(const NSManagedObjectContextPtr& context) {
    const ItemRow rows[] = {
        {"p1", "Ärger im Büro", "Beatles", 0x101, 1, 3},
        {"p2", "apple", "beach boys", 0x100, 4, 0},
        {"p3", "Zebra", "Queen", 0x1, Value(), 10},
        {"p4", "100% pure_", Value(), 0x2, Value(), Value()},
        {"p5", Value(), Value(), 0x800, Value(), Value()},
    };
    std::vector<NSManagedObjectPtr> items;
    for (const auto& row : rows) {
        auto item = context->insertNewObjectForEntityForName("MediaItem");
        item->setValue(row.id, "persistentId");
        setText(item, "MediaItem", "title", row.title);
        item->setValue(row.artist, "artist");
        item->setValue(row.mediaType, "mediaType");
        item->setValue(row.location, "localFileLocation");
        item->setValue(row.playCount, "playCount");
        items.push_back(item);
    }
    auto group = [&](const char* id, const char* name, const NSManagedObjectPtr& parent) {
        auto g = context->insertNewObjectForEntityForName("MediaGroup");
        g->setValue(id, "persistentId");
        setText(g, "MediaGroup", "name", name);
        g->setValue("d1", "deviceId");
        if (parent) g->setValue(Value(parent), "parentGroup");
        return g;
    };
    auto rock = group("g1", "Rock", nullptr);
    auto pop = group("g2", "Pop", rock);
    group("g3", "Éclair", nullptr);
    for (auto [item, g] : {std::pair{0, rock}, {1, rock}, {1, pop}, {2, pop}}) {
        auto entry = context->insertNewObjectForEntityForName("MediaGroupEntry");
        entry->setValue(Value(items[static_cast<std::size_t>(item)]), "item");
        entry->setValue(Value(g), "group");
    }
    auto participant = [&](const char* id, const char* firstName) {
        auto p = context->insertNewObjectForEntityForName("MediaShareParticipant");
        p->setValue(id, "shareId");
        p->setValue(firstName, "firstName");
        return p;
    };
    auto anna = participant("s1", "Anna");
    auto bob = participant("s2", "Bob");
    participant("s3", "Carla");
    auto to = context->insertNewObjectForEntityForName("MediaShareToEvent");
    to->setValue(Value(items[0]), "shareItem");
    to->setValue(Value(anna), "shareParticipant");
    auto from = context->insertNewObjectForEntityForName("MediaShareFromEvent");
    from->setValue(Value(items[1]), "shareItem");
    from->setValue(Value(bob), "shareParticipant");
}

struct Case {
    const char* entity;
    std::string key;
    Value value;
    int type;
    std::optional<Names> expected;  // nothing: no predicate is made
};

Value::Array kArray(std::initializer_list<Value> values) { return Value::Array(values); }

std::vector<Case> cases() {
    const char* item = "MediaItem";
    const char* group = "MediaGroup";
    const char* participant = "MediaShareParticipant";
    enum { Eq = 0, Contains = 1, BitsSet = 2, BitsNotSet = 3, Begins = 4, In = 5, Ne = 6 };
    return {
        {item, KZMediaItemPropertyMediaType, 0x100, Eq, Names{"p1", "p2"}},
        {item, KZMediaItemPropertyMediaType, 0x100, Ne, Names{"p3", "p4", "p5"}},
        {item, KZMediaItemPropertyLocalFileLocation, 5, Eq, Names{"p1", "p2"}},
        {item, KZMediaItemPropertyLocalFileLocation, 1, Ne, Names{"p2"}},
        {item, KZMediaItemPropertyPlayCount, 3, Eq, Names{"p1"}},
        {item, KZMediaItemPropertyTitle, "apple", Eq, Names{"p2"}},
        {item, KZMediaItemPropertyTitle, "apple", Ne, Names{"p1", "p3", "p4", "p5"}},
        {item, KZMediaItemPropertyArtist, "EA", Contains, Names{"p1", "p2"}},
        {item, KZMediaItemPropertyTitle, "% p", Contains, Names{"p4"}},
        {item, KZMediaItemPropertyTitle, 5, Contains, std::nullopt},
        {item, KZMediaItemPropertyMediaType, 0x1, BitsSet, Names{"p1", "p3"}},
        {item, KZMediaItemPropertyMediaType, 0x1, BitsNotSet, Names{"p2", "p4", "p5"}},
        {item, KZMediaItemPropertyTitle, "ÄR", Begins, Names{"p1"}},
        {item, KZMediaItemPropertyTitle, "z", Begins, Names{"p3"}},
        {item, KZMediaItemPropertyTitle, "", Begins, Names{}},
        {item, KZMediaItemPropertyTitle, "\u0301", Begins, Names{}},
        {item, KZMediaItemPropertyTitle, 1, Begins, std::nullopt},
        {item, KZMediaItemPropertyArtist, "BE", Begins, Names{"p1", "p2"}},
        {item, KZMediaItemPropertyPersistentID, kArray({"p1", "p3"}), In, Names{"p1", "p3"}},
        {item, KZMediaItemPropertyPersistentID, "p1", In, std::nullopt},
        {item, KZMediaItemPropertyTitle, 7, 9, std::nullopt},
        {item, KZMediaItemPropertyGroupNames, "Rock", Eq, Names{"p1", "p2"}},
        {item, KZMediaItemPropertyGroupNames, "O", Contains, Names{"p1", "p2", "p3"}},
        {item, KZMediaItemPropertyGroupNames, "po", Begins, Names{"p2", "p3"}},
        {item, KZMediaItemPropertyGroupNames, kArray({"Pop"}), In, Names{"p2", "p3"}},
        {item, KZMediaItemPropertyGroupNames, "Rock", Ne, Names{"p2", "p3"}},
        {item, KZMediaItemPropertyGroupNames, 1, BitsSet, std::nullopt},
        {item, KZMediaItemPropertyGroupIDs, "g2", Eq, Names{"p2", "p3"}},
        {item, KZMediaItemPropertyGroupIDs, "g2", In, std::nullopt},
        {item, KZMediaItemPropertySharedToIDs, "s1", Eq, Names{"p1"}},
        {item, KZMediaItemPropertySharedFromIDs, kArray({"s2", "s3"}), In, Names{"p2"}},
        {item, KZMediaItemPropertySharedFromIDs, "S", Contains, Names{"p2"}},
        {item, KZMediaItemPropertyArtwork, "x", Eq, std::nullopt},
        {item, KZMediaItemPropertyArtworkURL, "x", Eq, Names{}},
        {item, KZMediaItemPropertyShareToEvents, 1, Eq, std::nullopt},
        {item, "noSuchKey", 1, Eq, std::nullopt},
        {group, KZMediaItemGroupPropertyName, "Rock", Eq, Names{"g1"}},
        {group, KZMediaItemGroupPropertyName, "O", Contains, Names{"g1", "g2"}},
        {group, KZMediaItemGroupPropertyName, "ÉC", Begins, Names{"g3"}},
        {group, KZMediaItemGroupPropertyName, "", Begins, Names{}},
        {group, KZMediaItemGroupPropertyName, kArray({"Pop", "Rock"}), In, Names{"g1", "g2"}},
        {group, KZMediaItemGroupPropertyName, "Rock", Ne, Names{"g2", "g3"}},
        {group, KZMediaItemGroupPropertyName, 1, BitsSet, std::nullopt},
        {group, KZMediaItemGroupPropertyDeviceID, "D", Begins, Names{"g1", "g2", "g3"}},
        {group, KZMediaItemGroupPropertyParentGroupIDs, Value::null(), Eq, Names{"g1", "g3"}},
        {group, KZMediaItemGroupPropertyParentGroupIDs, Value::null(), Contains, Names{"g1", "g3"}},
        {group, KZMediaItemGroupPropertyParentGroupIDs, "g1", Eq, Names{"g2"}},
        {group, KZMediaItemGroupPropertyParentGroupIDs, kArray({"g1"}), In, Names{"g2"}},
        {group, KZMediaItemGroupPropertyParentGroupIDs, "g1", Ne, Names{"g1", "g3"}},
        {group, KZMediaItemGroupPropertyParentGroupIDs, "g1", Contains, std::nullopt},
        {group, KZMediaItemPropertyTitle, "Rock", Eq, std::nullopt},
        {participant, KZMediaShareParticipantPropertyFirstName, "Anna", Eq, Names{"s1"}},
        {participant, KZMediaShareParticipantPropertyFirstName, "AR", Contains, Names{"s3"}},
        {participant, KZMediaShareParticipantPropertyFirstName, "b", Begins, Names{"s2"}},
        {participant, KZMediaShareParticipantPropertyID, kArray({"s1", "s3"}), In, Names{"s1", "s3"}},
        {participant, KZMediaShareParticipantPropertyFirstName, "Anna", Ne, Names{"s2", "s3"}},
        {participant, KZMediaShareParticipantPropertyFirstName, 1, BitsSet, std::nullopt},
        {participant, KZMediaShareParticipantPropertyShareToEvents, 0, Eq, Names{"s2", "s3"}},
        {participant, KZMediaShareParticipantPropertyShareToEvents, 0, Ne, Names{"s1"}},
        {participant, KZMediaShareParticipantPropertyShareFromEvents, 1, Eq, Names{"s2"}},
        {participant, KZMediaShareParticipantPropertyShareFromEvents, 1, In, std::nullopt},
        {"MediaGroupEntry", KZMediaItemPropertyTitle, "x", Eq, std::nullopt},
    };
}

std::string idAttribute(const std::string& entity) { return entity == "MediaShareParticipant" ? "shareId" : "persistentId"; }

class PredicateTranslation : public testing::Test {
protected:
    static void SetUpTestSuite() {
        coordinator_ = new NSPersistentStoreCoordinatorPtr(openMediaStore("predicate-translation"));
        auto saved = privateContext(*coordinator_, "test.saved");
        saved->performBlockAndWait([&] {
            seed(saved);
            NSErrorPtr error;
            ASSERT_TRUE(saved->save(&error)) << error->localizedDescription();
        });
    }
    static void TearDownTestSuite() {
        delete coordinator_;
        coordinator_ = nullptr;
    }
    static NSPersistentStoreCoordinatorPtr* coordinator_;
};

NSPersistentStoreCoordinatorPtr* PredicateTranslation::coordinator_ = nullptr;

// Each translation fetched from the saved store (SQL) and from unsaved inserts of a context with an
// empty store view (in-memory evaluation) selects the same objects.
TEST_F(PredicateTranslation, EveryFormatSelectsTheExpectedObjectsFromStoreAndUnsavedInserts) {
    auto fromStore = privateContext(*coordinator_, "test.store");
    auto unsaved = privateContext(openMediaStore("predicate-translation-unsaved"), "test.unsaved");
    unsaved->performBlockAndWait([&] { seed(unsaved); });
    for (const auto& c : cases()) {
        KZMediaPropertyPredicate predicate(c.key, c.value, c.type);
        SCOPED_TRACE(std::string(c.entity) + " " + predicate.description());
        NSPredicatePtr translated = KZMediaLibraryCDUtils::predicateForKZPredicate(predicate, c.entity);
        if (!c.expected) {
            EXPECT_FALSE(translated) << translated->predicateFormat();
            continue;
        }
        ASSERT_TRUE(translated);
        NSFetchRequest request(c.entity);
        request.setPredicate(translated);
        for (const auto& context : {fromStore, unsaved}) {
            context->performBlockAndWait([&] {
                NSErrorPtr error;
                auto objects = context->executeFetchRequest(request, &error);
                EXPECT_FALSE(error) << translated->predicateFormat() << ": " << error->localizedDescription();
                EXPECT_EQ(namesOf(objects, idAttribute(c.entity)), *c.expected) << translated->predicateFormat();
            });
        }
    }
}

TEST(PrefixSearchText, FoldsAndBoundsPrefixes) {
    EXPECT_EQ(KZMediaLibraryCDUtils::normalizedStringForPrefixSearch("Ärger"), std::optional<std::string>("arger"));
    EXPECT_EQ(KZMediaLibraryCDUtils::normalizedStringForPrefixSearch("ÉCOLE"), std::optional<std::string>("ecole"));
    EXPECT_EQ(KZMediaLibraryCDUtils::normalizedStringForPrefixSearch(""), std::nullopt);

    const struct {
        std::string text, upper;
    } bounds[] = {
        {"abc", "abd"},
        {"a", "b"},
        {"", ""},
        {"z\x7F", "z\xC2\x80"},                         // U+007F to U+0080 grows a byte
        {"\xEF\xBF\xBF", "\xF0\x90\x80\x80"},           // U+FFFF to U+10000
        {"a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x81"},     // outside the BMP
        {"\xED\x9F\xBF", "\xEE\x80\x80"},               // U+D7FF skips the surrogates
        {"ab\xF4\x8F\xBF\xBF", "ac"},                   // the last code point of Unicode
    };
    for (const auto& b : bounds) {
        EXPECT_EQ(KZMediaLibraryCDUtils::upperPrefixSearchStringForNormalizedString(b.text), b.upper) << b.text;
        if (!b.text.empty()) {
            EXPECT_LT(b.text, b.upper);
        }
    }
    EXPECT_EQ(KZMediaLibraryCDUtils::normalizedAtttributeNameForAttributeName("podcastTitle", "MediaItem"), "normalizedPodcastTitle");
    EXPECT_EQ(KZMediaLibraryCDUtils::normalizedAtttributeNameForAttributeName("name", "MediaGroup"), "normalizedName");
    EXPECT_EQ(KZMediaLibraryCDUtils::normalizedAtttributeNameForAttributeName("name", "MediaItem"), "");
    EXPECT_EQ(KZMediaLibraryCDUtils::normalizedAtttributeNameForAttributeName("artist", "MediaItem"), "");
}

}  // namespace

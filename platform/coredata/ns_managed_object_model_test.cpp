/*
 * Checks model loading, the description round trip and the refusal of malformed models. The first
 * test reads the bundled media library model and opens a store with it, the second works on a
 * small model from the shared test helpers, and the third feeds broken entities, a missing path
 * and an unknown kind to the three factory methods.
 */
#include <gtest/gtest.h>

#include "platform/coredata/test_models.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/property_list.h"

using namespace coredata_test;

namespace {

TEST(ManagedObjectModel, TheMediaLibraryModelHasItsSixEntities) {
    std::string path = NSBundle::mainBundle().pathForResource("KZMediaLibraryModel", "momd");
    ASSERT_FALSE(path.empty());
    NSErrorPtr error;
    auto model = NSManagedObjectModel::modelWithContentsOfFile(path, &error);
    // Must stop the test here, since the lines below dereference the model. The error is read only
    // when loading failed.
    ASSERT_TRUE(model) << error->localizedDescription();
    std::vector<std::string> names;
    for (const auto& e : model->entities()) names.push_back(e->name());
    // The order counts as well as the names, because an entity's index is its place in this list.
    EXPECT_EQ(names, (std::vector<std::string>{"MediaItem", "MediaGroup", "MediaGroupEntry", "MediaShareParticipant",
                                               "MediaShareToEvent", "MediaShareFromEvent"}));
    auto item = model->entityNamed("MediaItem");
    EXPECT_EQ(item->attributes().size(), 69u);
    EXPECT_EQ(item->attributeNamed("assetFileSize")->attributeType, NSAttributeType::Integer64);
    EXPECT_EQ(item->attributeNamed("playbackDuration")->attributeType, NSAttributeType::Double);
    EXPECT_EQ(item->attributeNamed("isCompilation")->attributeType, NSAttributeType::Boolean);
    EXPECT_TRUE(item->attributeNamed("libraryInsertionDate")->setsInsertionDate);
    for (const char* looked : {"persistentId", "globalPersistentId"}) EXPECT_TRUE(item->attributeNamed(looked)->indexed) << looked;
    EXPECT_FALSE(item->attributeNamed("title")->indexed);
    EXPECT_EQ(item->relationshipNamed("shareToEvents")->deleteRule, NSDeleteRule::Cascade);
    auto group = model->entityNamed("MediaGroup");
    EXPECT_EQ(group->relationshipNamed("childGroups")->deleteRule, NSDeleteRule::Nullify);
    EXPECT_FALSE(group->relationshipNamed("parentGroup")->toMany);
    EXPECT_EQ(model->entityNamed("MediaShareParticipant")->relationshipNamed("shareToEvents")->deleteRule,
              NSDeleteRule::Nullify);

    // Opening a fresh store runs the CREATE TABLE and CREATE INDEX statements for the whole model,
    // so names or columns that SQLite does not accept show up here.
    auto store = openStore(model, freshStorePath("media-model"));
    EXPECT_TRUE(store);
}

TEST(ManagedObjectModel, DescriptionsRoundTrip) {
    auto model = libraryModel();
    auto again = NSManagedObjectModel::modelWithDescription(model->modelDescription());
    ASSERT_TRUE(again);
    // The descriptions are compared because they carry the names, kinds, flags, inverses and
    // delete rules in one value.
    EXPECT_EQ(again->modelDescription(), model->modelDescription());
    EXPECT_EQ(again->versionIdentifier(), "1");
}

TEST(ManagedObjectModel, MalformedModelsFail) {
    struct Case {
        const char* what;
        std::vector<NSEntityDescription> entities;
    };
    // Each entry breaks one rule in an otherwise small model. In the many-to-many case the names
    // and destinations match on both sides, so only the comparison of the toMany flags can refuse
    // it. The duplicate key case gives x two different kinds, which shows that the name alone
    // decides.
    std::vector<Case> cases = {
        {"missing inverse", {NSEntityDescription("A", {}, {{"b", "B", "a", false, NSDeleteRule::Nullify}}),
                             NSEntityDescription("B", {}, {})}},
        {"unknown destination", {NSEntityDescription("A", {}, {{"b", "B", "a", true, NSDeleteRule::Nullify}})}},
        {"many-to-many", {NSEntityDescription("A", {}, {{"b", "B", "a", true, NSDeleteRule::Nullify}}),
                          NSEntityDescription("B", {}, {{"a", "A", "b", true, NSDeleteRule::Nullify}})}},
        {"duplicate entity", {NSEntityDescription("A", {}, {}), NSEntityDescription("A", {}, {})}},
        {"quote in a name", {NSEntityDescription("A\"", {}, {})}},
        {"duplicate key", {NSEntityDescription("A", {{"x", NSAttributeType::String}, {"x", NSAttributeType::Date}}, {})}},
        {"reserved prefix", {NSEntityDescription("A", {{"Z_PK", NSAttributeType::Integer64}}, {})}},
    };
    // The loop variable is not const because the entities are moved out of each case; a case can
    // be used only once.
    for (auto& c : cases) {
        NSErrorPtr error;
        EXPECT_FALSE(NSManagedObjectModel::modelWithEntities("1", std::move(c.entities), &error)) << c.what;
        EXPECT_TRUE(error) << c.what;
    }
    // The path is no folder, so the loader tries it as a description file and fails when no
    // dictionary comes back.
    NSErrorPtr error;
    EXPECT_FALSE(NSManagedObjectModel::modelWithContentsOfFile(testing::TempDir() + "/missing.momd", &error));
    EXPECT_TRUE(error);
    // Float is not among the known kinds, so this fails while the attributes are read, before
    // modelWithEntities is reached.
    EXPECT_FALSE(NSManagedObjectModel::modelWithDescription(
        Value::Dictionary{{"Entities", Value::Array{Value::Dictionary{
                                           {"Name", "A"},
                                           {"Attributes", Value::Array{Value::Dictionary{{"Name", "x"}, {"Kind", "Float"}}}}}}}}));
}

}  // namespace

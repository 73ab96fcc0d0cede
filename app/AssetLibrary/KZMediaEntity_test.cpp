#include "app/AssetLibrary/KZMediaEntity.h"

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"

namespace {

KZMediaPropertyPredicatePtr predicate(const char* key, Value value, int type) {
    return KZMediaPropertyPredicate::predicateWithValue(std::move(value), key, type);
}

TEST(KZMediaEntity, PredicateEvaluationTable) {
    KZMediaEntity entity({
        {KZMediaItemPropertyMediaType, Value(0x100)},
        {KZMediaItemPropertyLocalFileLocation, Value(2)},
        {KZMediaItemPropertyTitle, Value("Holiday Trip")},
        {KZMediaItemPropertyPlayCount, Value(5)},
        {"flags", Value(0x6)},
    });
    enum { Equal = 0, Contains = 1, BitsSet = 2, BitsNotSet = 3, BeginsWith = 4, In = 5, NotEqual = 6 };
    struct Case {
        const char* key;
        Value value;
        int type;
        bool expected;
    } cases[] = {
        {KZMediaItemPropertyMediaType, Value(0xFF00), Equal, true},  // a shared bit counts as equal
        {KZMediaItemPropertyMediaType, Value(0xFF00), NotEqual, false},
        {KZMediaItemPropertyMediaType, Value(0xFF), Equal, false},
        {KZMediaItemPropertyMediaType, Value("256"), Equal, false},  // not a number
        {KZMediaItemPropertyLocalFileLocation, Value(19), Equal, true},
        {KZMediaItemPropertyPlayCount, Value(5.0), Equal, true},
        {KZMediaItemPropertyPlayCount, Value(4), NotEqual, true},
        {"absent", Value(1), NotEqual, false},                       // no value fails every comparison
        {"absent", Value(ValueArray{Value(1)}), In, false},
        {KZMediaItemPropertyTitle, Value("Trip"), Contains, true},
        {KZMediaItemPropertyTitle, Value("trip"), Contains, false},  // case-sensitive
        {KZMediaItemPropertyTitle, Value("Holiday"), BeginsWith, true},
        {KZMediaItemPropertyTitle, Value("holiday"), BeginsWith, false},
        {KZMediaItemPropertyPlayCount, Value(5), Contains, false},
        {"flags", Value(0x2), BitsSet, true},
        {"flags", Value(0x8), BitsSet, false},
        {"flags", Value(0x8), BitsNotSet, true},
        {"flags", Value(0x4), BitsNotSet, false},
        {KZMediaItemPropertyTitle, Value(1), BitsSet, true},         // a non-number passes both bit tests
        {KZMediaItemPropertyTitle, Value(1), BitsNotSet, true},
        {"flags", Value("x"), BitsNotSet, true},
        {KZMediaItemPropertyPlayCount, Value(ValueArray{Value(1), Value(5)}), In, true},
        {KZMediaItemPropertyPlayCount, Value(ValueArray{Value(1), Value(2)}), In, false},
        {KZMediaItemPropertyPlayCount, Value(1), 9, true},           // unknown comparison: passes
    };
    for (const auto& c : cases) {
        auto p = predicate(c.key, c.value, c.type);
        EXPECT_EQ(entity.matchesFilterPredicate(*p), c.expected) << p->description();
    }
}

TEST(KZMediaEntity, AllAndAnySkipTheAnyTypePredicate) {
    KZMediaEntity entity({{KZMediaItemPropertyMediaType, Value(0x100)}, {KZMediaItemPropertyTitle, Value("a")}});
    KZMediaPropertyPredicates anyType{predicate(KZMediaItemPropertyMediaType, Value(-1), 0)};
    EXPECT_TRUE(entity.matchesAllFilterPredicates(anyType));
    EXPECT_FALSE(KZMediaEntity::entityMatchesAnyFilterPredicates(entity, anyType));
    EXPECT_TRUE(entity.matchesAllFilterPredicates({}));
    EXPECT_FALSE(KZMediaEntity::entityMatchesAnyFilterPredicates(entity, {}));
    KZMediaPropertyPredicates mixed{anyType[0], predicate(KZMediaItemPropertyTitle, Value("b"), 0),
                                    predicate(KZMediaItemPropertyTitle, Value("a"), 0)};
    EXPECT_FALSE(entity.matchesAllFilterPredicates(mixed));
    EXPECT_TRUE(KZMediaEntity::entityMatchesAnyFilterPredicates(entity, mixed));

    auto other = std::make_shared<KZMediaEntity>(ValueDictionary{{KZMediaItemPropertyTitle, Value("b")}});
    auto self = std::make_shared<KZMediaEntity>(entity.properties());
    auto isA = predicate(KZMediaItemPropertyTitle, Value("a"), 0);
    EXPECT_FALSE(KZMediaEntity::allEntitiesMatchFilterPredicate({self, other}, *isA));
    EXPECT_TRUE(KZMediaEntity::anyEntitiesMatchFilterPredicate({other, self}, *isA));
    EXPECT_TRUE(KZMediaEntity::allEntitiesMatchFilterPredicate({}, *isA));
    EXPECT_FALSE(KZMediaEntity::anyEntitiesMatchFilterPredicate({}, *isA));
}

TEST(KZMediaEntity, BagOperations) {
    KZMediaEntity entity;
    EXPECT_TRUE(entity.properties().empty());
    entity.setValue(Value("x"), "k");
    ValueDictionary snapshot = entity.properties();
    snapshot["k"] = Value("changed");
    EXPECT_EQ(entity.valueForProperty("k"), Value("x"));
    entity.setValue(Value(), "k");
    EXPECT_TRUE(entity.valueForProperty("k").isNone());

    EXPECT_TRUE(entity.isValueForProperty("k", Value()));
    entity.setValue(Value(1), "n");
    EXPECT_FALSE(entity.isValueForProperty("n", Value()));
    EXPECT_TRUE(entity.isValueForProperty("n", Value(1.0)));
    EXPECT_FALSE(entity.isValueForProperty("", Value()));

    EXPECT_FALSE(entity.updateEntityWithProperties({{"n", Value(1.0)}}));
    EXPECT_TRUE(entity.updateEntityWithProperties({{"n", Value(2)}, {"m", Value("new")}}));
    EXPECT_EQ(entity.valueForProperty("n"), Value(2));

    std::vector<std::string> seen;
    entity.enumerateValuesForProperties({"m", "absent", "n"}, [&](const std::string& key, const Value&, bool& stop) {
        seen.push_back(key);
        stop = key == "n";
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"m", "n"}));
    seen.clear();
    entity.enumerateValueForAllPropertiesUsingBlock([&](const std::string& key, const Value&, bool& stop) {
        seen.push_back(key);
        stop = true;
    });
    EXPECT_EQ(seen.size(), 1u);

    auto copy = entity.copy();
    EXPECT_NE(copy.get(), &entity);
    EXPECT_EQ(copy->properties(), entity.properties());
}

TEST(KZMediaEntity, SortingTable) {
    EXPECT_FALSE(KZMediaEntity::canSortByProperty(""));
    EXPECT_FALSE(KZMediaEntity::canSortByProperty("artwork"));
    EXPECT_EQ(KZMediaEntity::sortingTypeForProperty("artwork"), KZMediaSortingTypeNone);
    EXPECT_EQ(KZMediaEntity::sortingTypeForProperty("KZPlayCountUnified"), KZMediaSortingTypeNumber);
    EXPECT_EQ(KZMediaEntity::sortingTypeForProperty("KZFromEventDate"), KZMediaSortingTypeDate);
    EXPECT_EQ(KZMediaEntity::sortingTypeForProperty("playlistPersistentID"), KZMediaSortingTypeString);
    EXPECT_TRUE(KZMediaEntity::canFilterByProperty("anything"));
    EXPECT_EQ(KZMediaEntity::naturalSortingOrderForType(0), KZMediaSortOrderAscending);
    EXPECT_EQ(KZMediaEntity::naturalSortingOrderForType(1), KZMediaSortOrderAscending);
    EXPECT_EQ(KZMediaEntity::naturalSortingOrderForType(2), KZMediaSortOrderDescending);
    EXPECT_EQ(KZMediaEntity::naturalSortingOrderForType(3), KZMediaSortOrderDescending);
}

TEST(KZMediaPropertyPredicate, DescriptionAndDefaults) {
    auto p = KZMediaPropertyPredicate::predicateWithValue(Value("x"), "title");
    EXPECT_EQ(p->comparisonType(), KZMediaPredicateComparisonTypeEqualTo);
    EXPECT_EQ(p->description(), "KZMediaPropertyPredicate(\"title\" EqualTo \"x\")");
    auto odd = KZMediaPropertyPredicate::predicateWithValue(Value(3), "n", 7);
    EXPECT_EQ(odd->description(), "KZMediaPropertyPredicate(\"n\" (null) \"3\")");
    EXPECT_FALSE(KZMediaQuery::isPredicateNecessary(*KZMediaPropertyPredicate::predicateWithValue(Value(-1), "mediaType")));
    EXPECT_TRUE(KZMediaQuery::isPredicateNecessary(*KZMediaPropertyPredicate::predicateWithValue(Value(-1), "title")));
}

}  // namespace

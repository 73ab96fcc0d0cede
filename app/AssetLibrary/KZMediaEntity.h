#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "platform/foundation/value.h"

enum KZMediaSortingType : int {
    KZMediaSortingTypeNone = 0,
    KZMediaSortingTypeString = 1,
    KZMediaSortingTypeNumber = 2,
    KZMediaSortingTypeDate = 3,
};

// 0 natural (the key's own order), 1 descending, 2 ascending.
enum KZMediaSortOrder : int {
    KZMediaSortOrderNatural = 0,
    KZMediaSortOrderDescending = 1,
    KZMediaSortOrderAscending = 2,
};

class KZMediaEntity;
using KZMediaEntityPtr = std::shared_ptr<KZMediaEntity>;

// The base of every library object: a bag of named properties. Every reader and writer goes through
// valueForProperty and setValue, which store-backed and virtual entities override. Entities are equal
// only to themselves.
class KZMediaEntity : public NSObject {
public:
    KZMediaEntity() = default;
    explicit KZMediaEntity(const ValueDictionary& properties) : properties_(properties) {}

    // A new entity of the same class over the same values; subclasses with fields of their own override it.
    virtual KZMediaEntityPtr copy() const;
    // A snapshot of the bag.
    virtual ValueDictionary properties() const { return properties_; }
    // The entity's persistent id; none in the base class.
    virtual Value persistentId() const { return Value(); }
    virtual Value valueForProperty(const std::string& key) const;
    // Writes nothing when the current value is equal; none removes the key.
    virtual void setValue(const Value& value, const std::string& key);
    // Drops the link to a stored record; nothing in the base class.
    virtual void disconnectManagedObject() {}

    using Visitor = std::function<void(const std::string& key, const Value& value, bool& stop)>;
    // Visits the keys in order, skipping those without a value, until the visitor sets stop.
    void enumerateValuesForProperties(const std::vector<std::string>& keys, const Visitor& visitor) const;
    void enumerateValueForAllPropertiesUsingBlock(const Visitor& visitor) const;
    // True for a missing value against none; false against none when there is a value; otherwise typed
    // value equality (numbers by numeric value). Virtual items answer over their copies.
    virtual bool isValueForProperty(const std::string& key, const Value& value) const;
    // Merges the values into the bag directly, never removing; true when an entry was written.
    bool updateEntityWithProperties(const ValueDictionary& properties);

    // The in-memory test of one predicate; virtual items answer device-id predicates over their copies.
    // The all/any operations below go through it.
    virtual bool matchesFilterPredicate(const KZMediaPropertyPredicate& predicate) const;
    bool matchesAllFilterPredicates(const KZMediaPropertyPredicates& predicates) const;

    static bool canFilterByProperty(const std::string&) { return true; }
    static bool canSortByProperty(const std::string& key);
    static KZMediaSortingType sortingTypeForProperty(const std::string& key);
    // Descending for numbers and dates, ascending otherwise.
    static KZMediaSortOrder naturalSortingOrderForType(int sortingType);

    static bool entityMatchesFilterPredicate(const KZMediaEntity& entity, const KZMediaPropertyPredicate& predicate);
    // Media-type predicates of value -1 are skipped; true when every other predicate matches.
    static bool entityMatchesAllFilterPredicates(const KZMediaEntity& entity, const KZMediaPropertyPredicates& predicates);
    // The same skipping; true at the first other predicate that matches.
    static bool entityMatchesAnyFilterPredicates(const KZMediaEntity& entity, const KZMediaPropertyPredicates& predicates);
    static bool allEntitiesMatchFilterPredicate(const std::vector<KZMediaEntityPtr>& entities,
                                                const KZMediaPropertyPredicate& predicate);
    static bool anyEntitiesMatchFilterPredicate(const std::vector<KZMediaEntityPtr>& entities,
                                                const KZMediaPropertyPredicate& predicate);

protected:
    // The bag itself, for subclasses that read or write it without their own storage.
    ValueDictionary& bag() { return properties_; }
    const ValueDictionary& bag() const { return properties_; }

private:
    ValueDictionary properties_;
};

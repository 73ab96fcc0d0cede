#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"

// The classes a record value must have.
enum class KZFBExpectedClass { Text, URL, Date, Number };

// Turns a graph object (a JSON dictionary or list) into a flat record: the object is flattened into
// dotted paths (a list contributes its first element), then each rule copies one path, converted to its
// expected class, into the record. Values that do not convert leave their key out.
class KZFBManagerResponseMapper {
public:
    void addRuleWithSourceKey(std::string sourceKey, std::string destinationKey, KZFBExpectedClass expectedClass);

    Value remapGraphObject(const Value& object) const;
    // What the object's record would hold under the destination key (none without a rule for it).
    Value remappedValue(const Value& object, std::string_view destinationKey) const;
    static ValueDictionary flattenGraphObject(const Value& object);
    static void flattenObject(const Value& object, ValueDictionary& into, const std::string& masterKey);
    static Value objectForKey(const std::string& key, const ValueDictionary& flat, KZFBExpectedClass expectedClass);
    // The value converted to the class, or none.
    static Value convertedValue(const Value& value, KZFBExpectedClass expectedClass);
    // The plain value flattening would keep under the dotted path, or null.
    static const Value* valueAtPath(const Value& object, std::string_view path);
    static void insertObjectToDictionary(ValueDictionary& record, const std::string& destinationKey,
                                         const ValueDictionary& flat, const std::string& sourceKey,
                                         KZFBExpectedClass expectedClass);

    static const KZFBManagerResponseMapper& sharedUserDataMapper();
    static const KZFBManagerResponseMapper& sharedStreamDataMapper();
    static const KZFBManagerResponseMapper& sharedVideoDataMapper();
    static const KZFBManagerResponseMapper& sharedAppInfoDataMapper();
    static const KZFBManagerResponseMapper& sharedLikeDataMapper();
    static const KZFBManagerResponseMapper& sharedLikeVideoDetailsDataMapper();

private:
    struct Rule {
        std::string sourceKey;
        std::string destinationKey;
        KZFBExpectedClass expectedClass;
    };
    std::vector<Rule> ruleArray_;
    std::vector<std::size_t> insertionOrder_;  // rule indices by destination key
};

// The value under the key when it is of the class, else none (the typed lookup on graph objects).
Value objectForKeyExpectedClass(const Value& graphObject, const std::string& key, Value::Type expectedType);

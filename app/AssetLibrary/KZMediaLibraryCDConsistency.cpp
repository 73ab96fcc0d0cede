#include <unordered_set>

#include "app/AssetLibrary/KZMediaLibraryCDUtils.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"

namespace {

bool isNullValue(const Value& value) {
    return value.isNone() || value.isNull();
}

template <class Entity>
std::vector<KZMediaEntityPtr> asEntities(const std::vector<std::shared_ptr<Entity>>& list) {
    return {list.begin(), list.end()};
}

template <class Entity>
std::vector<KZMediaEntityPtr> joined(const std::vector<std::shared_ptr<Entity>>& first,
                                     const std::vector<std::shared_ptr<Entity>>& second) {
    std::vector<KZMediaEntityPtr> all(first.begin(), first.end());
    all.insert(all.end(), second.begin(), second.end());
    return all;
}

// The values a reference may name: texts looked up by hash, anything else by value equality.
class ReferencedValues {
public:
    void add(const Value& value) {
        if (const std::string* text = value.asString()) texts_.insert(*text);
        else others_.push_back(value);
    }
    bool contains(const Value& value) const {
        if (const std::string* text = value.asString()) return texts_.count(*text) > 0;
        for (const Value& other : others_) {
            if (other == value) return true;
        }
        return false;
    }

private:
    std::unordered_set<std::string> texts_;
    std::vector<Value> others_;
};

// The device id the change report's entities must share: the first deleted entity's, or, without
// one or when it has none, the first active entity's.
template <class Entity>
Value commonDeviceId(const std::vector<std::shared_ptr<Entity>>& deleted, const std::vector<std::shared_ptr<Entity>>& active,
                     const std::string& key) {
    if (!deleted.empty() && deleted.front()) {
        Value value = deleted.front()->valueForProperty(key);
        if (!isNullValue(value)) return value;
    }
    if (!active.empty() && active.front()) return active.front()->valueForProperty(key);
    return Value();
}

}  // namespace

bool KZMediaLibraryCDUtils::allEntitiesHavePropertyEqualTo(const std::vector<KZMediaEntityPtr>& entities,
                                                           const std::string& key, const Value& value) {
    if (key.empty()) return false;
    for (const auto& entity : entities) {
        const Value own = entity ? entity->valueForProperty(key) : Value();
        if (isNullValue(value) ? !isNullValue(own) : !(own == value)) return false;
    }
    return true;
}

bool KZMediaLibraryCDUtils::allEntitiesHavePropertiesSet(const std::vector<KZMediaEntityPtr>& entities,
                                                         const std::vector<std::string>& keys) {
    for (const auto& entity : entities) {
        if (!entity) return false;
        for (const auto& key : keys) {
            const Value value = entity->valueForProperty(key);
            if (isNullValue(value)) return false;
            if (const std::string* text = value.asString(); text && text->empty()) return false;
        }
    }
    return true;
}

bool KZMediaLibraryCDUtils::allReferencingEntities(const std::vector<KZMediaEntityPtr>& referencingEntities,
                                                   const std::string& referencingKey, const std::string& referencedKey,
                                                   const std::vector<KZMediaEntityPtr>& referencedEntities) {
    ReferencedValues referenced;
    for (const auto& entity : referencedEntities) {
        if (!entity) continue;
        const Value value = entity->valueForProperty(referencedKey);
        if (!isNullValue(value)) referenced.add(value);
    }
    for (const auto& entity : referencingEntities) {
        if (!entity) continue;
        const Value reference = entity->valueForProperty(referencingKey);
        if (isNullValue(reference)) continue;
        if (const ValueArray* list = reference.asArray()) {
            for (const Value& element : *list) {
                if (!referenced.contains(element)) return false;
            }
        } else if (!referenced.contains(reference)) {
            return false;
        }
    }
    return true;
}

bool KZMediaLibraryCDUtils::isReconciliationDataConsistentForDevice(const std::string& deviceId,
                                                                    const std::vector<KZMediaItemPtr>& items,
                                                                    const std::vector<KZMediaItemGroupPtr>& groups) {
    const auto itemEntities = asEntities(items);
    const auto groupEntities = asEntities(groups);
    return allEntitiesHavePropertyEqualTo(itemEntities, KZMediaItemPropertyDeviceID, Value(deviceId)) &&
           allEntitiesHavePropertyEqualTo(groupEntities, KZMediaItemGroupPropertyDeviceID, Value(deviceId)) &&
           allReferencingEntities(itemEntities, KZMediaItemPropertyGroupIDs, KZMediaItemGroupPropertyPersistentID,
                                  groupEntities) &&
           allReferencingEntities(groupEntities, KZMediaItemGroupPropertyParentGroupIDs,
                                  KZMediaItemGroupPropertyPersistentID, groupEntities) &&
           allEntitiesHavePropertiesSet(itemEntities, {KZMediaItemPropertyPersistentID}) &&
           allEntitiesHavePropertiesSet(groupEntities, {KZMediaItemGroupPropertyPersistentID});
}

bool KZMediaLibraryCDUtils::isReconciliationChangeDataConsistentForDeletedItems(
    const std::vector<KZMediaItemPtr>& deletedItems, const std::vector<KZMediaItemPtr>& activeItems,
    const std::vector<KZMediaItemGroupPtr>& deletedGroups, const std::vector<KZMediaItemGroupPtr>& activeGroups) {
    const auto items = joined(deletedItems, activeItems);
    const auto groups = joined(deletedGroups, activeGroups);
    return allEntitiesHavePropertiesSet(items, {KZMediaItemPropertyDeviceID, KZMediaItemPropertyPersistentID}) &&
           allEntitiesHavePropertiesSet(groups, {KZMediaItemGroupPropertyDeviceID, KZMediaItemGroupPropertyPersistentID}) &&
           allEntitiesHavePropertyEqualTo(items, KZMediaItemPropertyDeviceID,
                                          commonDeviceId(deletedItems, activeItems, KZMediaItemPropertyDeviceID)) &&
           allEntitiesHavePropertyEqualTo(groups, KZMediaItemGroupPropertyDeviceID,
                                          commonDeviceId(deletedGroups, activeGroups, KZMediaItemGroupPropertyDeviceID));
}

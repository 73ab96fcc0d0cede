#include "app/AssetLibrary/KZMediaLibraryNotificationPool.h"

#include <algorithm>
#include <map>

namespace {

struct PoolRegistry {
    std::mutex lock;
    std::map<const NSManagedObjectContext*,
             std::pair<std::weak_ptr<NSManagedObjectContext>, std::shared_ptr<KZMediaLibraryNotificationPool>>>
        pools;
};

PoolRegistry& registry() {
    static PoolRegistry instance;
    return instance;
}

}  // namespace

std::shared_ptr<KZMediaLibraryNotificationPool> KZMediaLibraryNotificationPool::notificationPoolForContext(
    const NSManagedObjectContextPtr& context) {
    if (!context) return nullptr;
    auto& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    // A live slot at the context's address is the context's own: two live contexts never share one.
    if (auto found = reg.pools.find(context.get()); found != reg.pools.end() && !found->second.first.expired()) {
        return found->second.second;
    }
    // Pools of contexts that are gone are dropped, so a new context at a reused address starts empty.
    std::erase_if(reg.pools, [](const auto& slot) { return slot.second.first.expired(); });
    auto& slot = reg.pools[context.get()];
    slot = {context, std::make_shared<KZMediaLibraryNotificationPool>()};
    return slot.second;
}

void KZMediaLibraryNotificationPool::addEntityToNotificationPool(const KZMediaEntityPtr& entity,
                                                                 const NSManagedObjectPtr& managedObject) {
    if (!entity || !managedObject) return;
    auto pool = notificationPoolForContext(managedObject->managedObjectContext());
    if (pool) pool->addEntity(entity, managedObject->objectID());
}

std::vector<std::shared_ptr<KZMediaLibraryNotificationPool>> KZMediaLibraryNotificationPool::addEntitiesToNotificationPool(
    const std::vector<KZMediaEntityPtr>& entities, const std::vector<NSManagedObjectPtr>& managedObjects) {
    const std::size_t count = std::min(entities.size(), managedObjects.size());
    std::vector<std::shared_ptr<KZMediaLibraryNotificationPool>> pools(count);
    std::size_t index = 0;
    while (index < count) {
        if (!entities[index] || !managedObjects[index]) {
            ++index;
            continue;
        }
        const NSManagedObjectContextPtr context = managedObjects[index]->managedObjectContext();
        auto pool = notificationPoolForContext(context);
        if (!pool) {
            ++index;
            continue;
        }
        std::lock_guard<std::mutex> guard(pool->lock_);
        pool->pool_.reserve(pool->pool_.size() + count - index);
        for (; index < count; ++index) {
            if (!entities[index] || !managedObjects[index]) continue;
            if (managedObjects[index]->managedObjectContext() != context) break;
            pool->addEntityLocked(entities[index], managedObjects[index]->objectID());
            pools[index] = pool;
        }
    }
    return pools;
}

void KZMediaLibraryNotificationPool::removeEntityFromNotificationPool(const KZMediaEntity* entity,
                                                                      const NSManagedObjectPtr& managedObject) {
    if (!entity || !managedObject) return;
    auto pool = notificationPoolForContext(managedObject->managedObjectContext());
    if (pool) pool->removeEntity(entity, managedObject->objectID());
}

void KZMediaLibraryNotificationPool::addEntity(const KZMediaEntityPtr& entity, const NSManagedObjectIDPtr& objectID) {
    if (!entity || !objectID) return;
    std::lock_guard<std::mutex> guard(lock_);
    addEntityLocked(entity, objectID);
}

void KZMediaLibraryNotificationPool::addEntityLocked(const KZMediaEntityPtr& entity, const NSManagedObjectIDPtr& objectID) {
    if (!objectID) return;
    auto& boxes = pool_[objectID];
    for (const auto& box : boxes) {
        if (box.holds(entity.get())) return;
    }
    boxes.push_back({entity.get(), entity});
}

void KZMediaLibraryNotificationPool::removeEntity(const KZMediaEntity* entity, const NSManagedObjectIDPtr& objectID) {
    if (!entity || !objectID) return;
    std::lock_guard<std::mutex> guard(lock_);
    auto found = pool_.find(objectID);
    if (found == pool_.end()) return;
    auto& boxes = found->second;
    auto holding = std::find_if(boxes.begin(), boxes.end(), [&](const Box& box) { return box.holds(entity); });
    if (holding != boxes.end()) {
        boxes.erase(holding);
    } else {
        std::erase_if(boxes, [](const Box& box) { return box.entity.expired(); });
    }
    if (boxes.empty()) pool_.erase(found);
}

std::vector<KZMediaEntityPtr> KZMediaLibraryNotificationPool::mediaEntitiesForManagedObjectID(
    const NSManagedObjectIDPtr& objectID) const {
    std::vector<KZMediaEntityPtr> entities;
    if (!objectID) return entities;
    std::lock_guard<std::mutex> guard(lock_);
    auto found = pool_.find(objectID);
    if (found == pool_.end()) return entities;
    for (const auto& box : found->second) {
        if (auto entity = box.entity.lock()) entities.push_back(std::move(entity));
    }
    return entities;
}

void KZMediaLibraryNotificationPool::removeEntitiesForManagedObjectID(const NSManagedObjectIDPtr& objectID) {
    std::lock_guard<std::mutex> guard(lock_);
    pool_.erase(objectID);
}

std::size_t KZMediaLibraryNotificationPool::count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pool_.size();
}

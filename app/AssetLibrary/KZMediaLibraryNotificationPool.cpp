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
    // Pools of contexts that are gone are dropped, so a new context at a reused address starts empty.
    for (auto it = reg.pools.begin(); it != reg.pools.end();) {
        if (it->second.first.expired()) {
            it = reg.pools.erase(it);
        } else {
            ++it;
        }
    }
    auto& slot = reg.pools[context.get()];
    if (!slot.second) slot = {context, std::make_shared<KZMediaLibraryNotificationPool>()};
    return slot.second;
}

void KZMediaLibraryNotificationPool::addEntityToNotificationPool(const KZMediaEntityPtr& entity,
                                                                 const NSManagedObjectPtr& managedObject) {
    if (!entity || !managedObject) return;
    auto pool = notificationPoolForContext(managedObject->managedObjectContext());
    if (pool) pool->addEntity(entity, managedObject->objectID());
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
    auto& boxes = pool_[objectID];
    for (const auto& box : boxes) {
        if (box->containedObject() == entity) return;
    }
    boxes.push_back(KZWeakContainer::weakContainerWithObject(entity));
}

void KZMediaLibraryNotificationPool::removeEntity(const KZMediaEntity* entity, const NSManagedObjectIDPtr& objectID) {
    if (!entity || !objectID) return;
    std::lock_guard<std::mutex> guard(lock_);
    auto found = pool_.find(objectID);
    if (found == pool_.end()) return;
    auto& boxes = found->second;
    auto holding = std::find_if(boxes.begin(), boxes.end(),
                                [&](const auto& box) { return box->containedObject().get() == entity; });
    if (holding != boxes.end()) {
        boxes.erase(holding);
    } else {
        std::erase_if(boxes, [](const auto& box) { return box->containedObject() == nullptr; });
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
        if (auto entity = std::dynamic_pointer_cast<KZMediaEntity>(box->containedObject())) entities.push_back(entity);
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

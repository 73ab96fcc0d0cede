/*
 * Keeps one pool per managed object context, mapping each object ID to the entities registered for
 * it, so that they can be found again from the ID alone. A process-wide registry finds the pool by
 * context; pools are created only on request, and entities whose context has no pool are not
 * recorded. The registry has its own lock and so does each pool. The registry lock is released
 * before a pool's lock is taken, and that order has to stay.
 */
#include "app/AssetLibrary/KZMediaLibraryNotificationPool.h"

#include <algorithm>
#include <cstddef>
#include <map>

namespace {

// The raw address is only the key and may be reused after a context dies; the weak pointer beside
// it tells whether the slot still belongs to a live context. The registry owns the pools but does
// not keep contexts alive.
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
    // Held over both lookup and insertion, so two threads asking for the same new context get the
    // same pool.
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

// Never creates a pool, and treats the slot of a dead context as absent without erasing it.
std::shared_ptr<KZMediaLibraryNotificationPool> KZMediaLibraryNotificationPool::existingPoolForContext(
    const NSManagedObjectContextPtr& context) {
    if (!context) return nullptr;
    auto& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    auto found = reg.pools.find(context.get());
    return found != reg.pools.end() && !found->second.first.expired() ? found->second.second : nullptr;
}

// Returns the context's pool, or null if an argument is null or the context has no pool.
std::shared_ptr<KZMediaLibraryNotificationPool> KZMediaLibraryNotificationPool::addEntityToNotificationPool(
    const KZMediaEntityPtr& entity, const NSManagedObjectPtr& managedObject) {
    if (!entity || !managedObject) return nullptr;
    auto pool = existingPoolForContext(managedObject->managedObjectContext());
    if (pool) pool->addEntity(entity, managedObject->objectID());
    return pool;
}

// The result has one slot per pair, null where nothing was recorded; surplus entries of the longer
// list are ignored. The lock is taken once per run of objects sharing a context: contexts A, A, B
// need two passes, not three locks.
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
        auto pool = existingPoolForContext(context);
        if (!pool) {
            ++index;
            continue;
        }
        std::lock_guard<std::mutex> guard(pool->lock_);
        // Room for the rest of the batch in one step, an upper bound: with 10 ids stored, count 6
        // and index 2, it reserves 14.
        pool->pool_.reserve(pool->pool_.size() + count - index);
        for (; index < count; ++index) {
            if (!entities[index] || !managedObjects[index]) continue;
            // Leaves index on the first object of the next context; the guard is released before
            // the outer loop looks up that pool.
            if (managedObjects[index]->managedObjectContext() != context) break;
            pool->addEntityLocked(entities[index], managedObjects[index]->objectID());
            pools[index] = pool;
        }
    }
    return pools;
}

void KZMediaLibraryNotificationPool::addEntity(const KZMediaEntityPtr& entity, const NSManagedObjectIDPtr& objectID) {
    if (!entity || !objectID) return;
    std::lock_guard<std::mutex> guard(lock_);
    addEntityLocked(entity, objectID);
}

bool KZMediaLibraryNotificationPool::Boxes::holds(const KZMediaEntity* wanted) const {
    bool found = false;
    // forEach visits all boxes, so an earlier hit has to be carried along.
    forEach([&](const Box& box) { found = found || box.holds(wanted); });
    return found;
}

// The first box is stored inline and more_ is used only from the second on. more_ must therefore
// be empty whenever first_ is, which removeAt maintains.
void KZMediaLibraryNotificationPool::Boxes::add(Box box) {
    if (empty()) {
        first_ = std::move(box);
    } else {
        more_.push_back(std::move(box));
    }
}

// Index 0 is first_ and index i is more_[i - 1]. Removing index 0 moves the front of more_ up, so
// no gap is left.
void KZMediaLibraryNotificationPool::Boxes::removeAt(std::size_t index) {
    if (index > 0) {
        more_.erase(more_.begin() + static_cast<std::ptrdiff_t>(index - 1));
    } else if (more_.empty()) {
        first_ = Box{};
    } else {
        first_ = std::move(more_.front());
        more_.erase(more_.begin());
    }
}

void KZMediaLibraryNotificationPool::Boxes::remove(const KZMediaEntity* entity) {
    if (empty()) return;
    if (first_.holds(entity)) return removeAt(0);
    for (std::size_t i = 0; i < more_.size(); ++i) {
        if (more_[i].holds(entity)) return removeAt(i + 1);
    }
    // Reached when no box holds the entity; boxes whose entity is gone are dropped instead. more_
    // is cleaned first, so the box moved up into first_ is not itself a gone one.
    std::erase_if(more_, [](const Box& box) { return box.gone(); });
    if (first_.gone()) removeAt(0);
}

// The caller must hold lock_, a std::mutex that the same thread cannot lock twice. Adding an
// entity already held for this ID changes nothing.
void KZMediaLibraryNotificationPool::addEntityLocked(const KZMediaEntityPtr& entity, const NSManagedObjectIDPtr& objectID) {
    if (!objectID) return;
    auto& boxes = pool_[objectID];
    if (boxes.holds(entity.get())) return;
    Box box;
    box.address = entity.get();
    box.container.setContainedObject(entity);
    boxes.add(std::move(box));
}

void KZMediaLibraryNotificationPool::removeEntity(const KZMediaEntity* entity, const NSManagedObjectIDPtr& objectID) {
    if (!entity || !objectID) return;
    std::lock_guard<std::mutex> guard(lock_);
    auto found = pool_.find(objectID);
    if (found == pool_.end()) return;
    found->second.remove(entity);
    // An ID without boxes is erased, so it does not linger in the map or in count().
    if (found->second.empty()) pool_.erase(found);
}

// Hands out owning pointers collected under the lock, so the caller can use them, and call the
// pool again, after it is released. Boxes that yield no entity are skipped but stay in place.
std::vector<KZMediaEntityPtr> KZMediaLibraryNotificationPool::mediaEntitiesForManagedObjectID(
    const NSManagedObjectIDPtr& objectID) const {
    std::vector<KZMediaEntityPtr> entities;
    if (!objectID) return entities;
    std::lock_guard<std::mutex> guard(lock_);
    auto found = pool_.find(objectID);
    if (found == pool_.end()) return entities;
    found->second.forEach([&](const Box& box) {
        if (auto entity = box.entity()) entities.push_back(std::move(entity));
    });
    return entities;
}

void KZMediaLibraryNotificationPool::removeEntitiesForManagedObjectID(const NSManagedObjectIDPtr& objectID) {
    std::lock_guard<std::mutex> guard(lock_);
    pool_.erase(objectID);
}

// Counts object IDs, not entities: two entities registered for one ID count as one.
std::size_t KZMediaLibraryNotificationPool::count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pool_.size();
}

#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "app/ApplicationSupport/KZWeakContainer.h"
#include "app/AssetLibrary/KZMediaEntity.h"
#include "platform/coredata/ns_managed_object.h"
#include "platform/coredata/ns_managed_object_context.h"

// The live entities bound to each stored object of one context: object id -> weak boxes of the
// entities, so the library can refresh or unbind what screens hold when the store changes. Each context
// has its own pool, found through the context, so several stores can live side by side.
class KZMediaLibraryNotificationPool {
public:
    // The pool of the context, made on first use; null for a null context. The library makes the pool
    // of its main-queue context; the entities bound to objects of a context without a pool (the
    // private fetch and import contexts) are not tracked, as nothing looks them up.
    static std::shared_ptr<KZMediaLibraryNotificationPool> notificationPoolForContext(
        const NSManagedObjectContextPtr& context);
    // The context's pool when one was made and the context lives; null otherwise.
    static std::shared_ptr<KZMediaLibraryNotificationPool> existingPoolForContext(const NSManagedObjectContextPtr& context);

    // Registers the entity under the object's id unless a box of the list already holds it, on the
    // object's queue. Nothing for a null entity or object, or an object whose context has no pool. Gives
    // the pool the entity went to (null where none), which the entity's destructor leaves on whatever
    // queue lets it go, through removeEntity and the object's id alone.
    static std::shared_ptr<KZMediaLibraryNotificationPool> addEntityToNotificationPool(
        const KZMediaEntityPtr& entity, const NSManagedObjectPtr& managedObject);
    // The same for each entity with the object at its index, taking each context's pool and lock once
    // for a run of objects of one context. Gives the pool each entity went to (null where none).
    static std::vector<std::shared_ptr<KZMediaLibraryNotificationPool>> addEntitiesToNotificationPool(
        const std::vector<KZMediaEntityPtr>& entities, const std::vector<NSManagedObjectPtr>& managedObjects);
    void addEntity(const KZMediaEntityPtr& entity, const NSManagedObjectIDPtr& objectID);
    // Removes the entity's box from the id's list, or when the entity is gone already (called from its
    // destructor), every box whose entity is gone; an emptied list leaves the pool. Any queue.
    void removeEntity(const KZMediaEntity* entity, const NSManagedObjectIDPtr& objectID);
    // The entities still alive in the id's list, in list order.
    std::vector<KZMediaEntityPtr> mediaEntitiesForManagedObjectID(const NSManagedObjectIDPtr& objectID) const;
    // Drops the id's list.
    void removeEntitiesForManagedObjectID(const NSManagedObjectIDPtr& objectID);
    std::size_t count() const;

private:
    // An entity in its weak box, with its address to find it by while it lives. The box sits in the
    // entry itself: binding an entity allocates no box of its own.
    struct Box {
        const KZMediaEntity* address = nullptr;
        KZWeakContainer container;
        KZMediaEntityPtr entity() const { return std::static_pointer_cast<KZMediaEntity>(container.containedObject()); }
        bool gone() const { return container.isEmpty(); }
        bool holds(const KZMediaEntity* wanted) const { return address == wanted && !gone(); }
    };
    // The boxes of one id in list order. Nearly every id has one entity, kept in place: adding and
    // removing it allocates nothing beyond the pool's own entry.
    class Boxes {
    public:
        bool empty() const { return !first_.address; }
        bool holds(const KZMediaEntity* wanted) const;
        void add(Box box);
        // Removes the entity's box; when none holds it, every box whose entity is gone.
        void remove(const KZMediaEntity* entity);
        template <class Visit>
        void forEach(Visit visit) const {
            if (empty()) return;
            visit(first_);
            for (const Box& box : more_) visit(box);
        }

    private:
        void removeAt(std::size_t index);
        Box first_;
        std::vector<Box> more_;
    };
    void addEntityLocked(const KZMediaEntityPtr& entity, const NSManagedObjectIDPtr& objectID);

    mutable std::mutex lock_;
    std::unordered_map<NSManagedObjectIDPtr, Boxes, NSManagedObjectIDHash, NSManagedObjectIDEqual> pool_;
};

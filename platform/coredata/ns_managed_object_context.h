#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/coredata/ns_fetch_request.h"
#include "platform/coredata/ns_managed_object.h"
#include "platform/coredata/ns_persistent_store_coordinator.h"
#include "platform/coredata/sqlite_statement.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"

inline const char* const NSManagedObjectContextWillSaveNotification = "NSManagedObjectContextWillSaveNotification";
inline const char* const NSManagedObjectContextDidSaveNotification = "NSManagedObjectContextDidSaveNotification";
inline const char* const NSManagedObjectContextObjectsDidChangeNotification =
    "NSManagedObjectContextObjectsDidChangeNotification";
// User info of did-save and objects-did-change: arrays of the context's objects.
inline const char* const NSInsertedObjectsKey = "inserted";
inline const char* const NSUpdatedObjectsKey = "updated";
inline const char* const NSDeletedObjectsKey = "deleted";
inline const char* const NSRefreshedObjectsKey = "refreshed";
// User info of did-save: arrays of the saved objects' ids, and for each updated id (same order) the
// array of the keys the save wrote.
inline const char* const NSInsertedObjectIDsKey = "inserted_objectIDs";
inline const char* const NSUpdatedObjectIDsKey = "updated_objectIDs";
inline const char* const NSDeletedObjectIDsKey = "deleted_objectIDs";
inline const char* const NSUpdatedObjectChangedKeysKey = "updated_changedKeys";

enum class NSManagedObjectContextConcurrencyType { NSMainQueueConcurrencyType, NSPrivateQueueConcurrencyType };
inline constexpr auto NSMainQueueConcurrencyType = NSManagedObjectContextConcurrencyType::NSMainQueueConcurrencyType;
inline constexpr auto NSPrivateQueueConcurrencyType = NSManagedObjectContextConcurrencyType::NSPrivateQueueConcurrencyType;

// A scratch pad of objects over a coordinator's store, bound to one dispatch queue: the main queue,
// or for a private context the queue given (a new serial queue when none is). Every call but
// performBlock and performBlockAndWait runs on that queue (checked in debug builds). Notifications
// are posted through the default centre on the context's queue, with the context as object.
class NSManagedObjectContext : public NSObject {
    struct Token {};

public:
    static std::shared_ptr<NSManagedObjectContext> initWithConcurrencyType(NSManagedObjectContextConcurrencyType type,
                                                                           DispatchQueuePtr queue = nullptr);
    NSManagedObjectContext(Token, NSManagedObjectContextConcurrencyType type, DispatchQueuePtr queue);
    ~NSManagedObjectContext() override;

    NSManagedObjectContextConcurrencyType concurrencyType() const { return type_; }
    const DispatchQueuePtr& queue() const { return queue_; }
    void performBlock(std::function<void()> block);
    void performBlockAndWait(std::function<void()> block);

    void setPersistentStoreCoordinator(NSPersistentStoreCoordinatorPtr coordinator);
    const NSPersistentStoreCoordinatorPtr& persistentStoreCoordinator() const { return coordinator_; }

    // A new object with a permanent id; attributes flagged to take the insertion date get now.
    // Null (and the error) for an unknown entity or without a store.
    NSManagedObjectPtr insertNewObjectForEntityForName(const std::string& entityName, NSErrorPtr* error = nullptr);
    // Marks the object deleted and applies the delete rules at once: cascading relationships delete
    // their objects, nullifying ones clear the inverse. Deleting a deleted object does nothing; a
    // deleted unsaved insert is forgotten.
    void deleteObject(const NSManagedObjectPtr& object);
    // deleteObject for each object, each delete rule applied with one statement a relationship for all.
    void deleteObjects(const std::vector<NSManagedObjectPtr>& objects);
    // Loads the faults among the context's objects: from the coordinator's cache, the rest with one
    // statement an entity. An object whose row is gone stays a fault.
    void loadObjects(const std::vector<NSManagedObjectPtr>& objects);
    // For each owner, the members of its to-many relationship of that name as valueForKey gives them,
    // loaded, read with one statement for all owners of an entity; empty for an owner that cannot be
    // loaded or has no such relationship.
    std::vector<std::vector<NSManagedObjectPtr>> toManyMembersOfObjects(const std::vector<NSManagedObjectPtr>& owners,
                                                                        const std::string& relationshipName);
    // The distinct stored values of an attribute of the objects that the owners (of one entity) reach
    // through a to-many relationship and then a to-one, read with one statement; none when the context
    // has unsaved changes (reads through its objects then apply them) or the names lead to no attribute.
    std::optional<std::vector<Value>> storedValuesThroughRelationships(const std::vector<NSManagedObjectPtr>& owners,
                                                                       const std::string& toManyName,
                                                                       const std::string& toOneName,
                                                                       const std::string& attributeName);
    // The context's object for the id, registering a fault when it has none (no store access).
    NSManagedObjectPtr objectWithID(const NSManagedObjectIDPtr& id);
    // Like objectWithID, loaded; null (and the error) when the row does not exist.
    NSManagedObjectPtr existingObjectWithID(const NSManagedObjectIDPtr& id, NSErrorPtr* error = nullptr);
    NSManagedObjectPtr objectRegisteredForID(const NSManagedObjectIDPtr& id) const;
    // objectWithID for each id (null for an id of another coordinator); while the rows taken from the
    // coordinator are still current, faults among the objects are loaded with them at once.
    std::vector<NSManagedObjectPtr> objectsWithIDs(const NSCachedRows& cached);
    // Makes, for the rows' ids, the objects objectsWithIDs would register in the context, each loaded
    // with its row when it has one, so that the context's queue only registers them. Runs on any queue:
    // it touches nothing of the context. objectsWithIDs drops the rows of the objects it registers when
    // the rows are no longer current.
    static void prepareObjects(NSCachedRows& cached, const std::shared_ptr<NSManagedObjectContext>& context);

    // Objects of the entity from the store, minus the context's deletions, with its inserted and
    // changed objects judged by their current values; sorted, then limited. Empty (and the error) on failure.
    std::vector<NSManagedObjectPtr> executeFetchRequest(const NSFetchRequest& request, NSErrorPtr* error = nullptr);
    // The ids of what executeFetchRequest would return, in its order, with the rows the coordinator
    // caches for them (as its cachedRows gives them); the context registers no objects for them unless
    // it holds unsaved changes of the entity. None (and the error) on failure.
    std::optional<NSCachedRows> executeFetchRequestForCachedRows(const NSFetchRequest& request,
                                                                 NSErrorPtr* error = nullptr);
    // What executeFetchRequest would return, counted; 0 (and the error) on failure.
    std::size_t countForFetchRequest(const NSFetchRequest& request, NSErrorPtr* error = nullptr);

    bool hasChanges() const;
    std::vector<NSManagedObjectPtr> insertedObjects() const;
    std::vector<NSManagedObjectPtr> updatedObjects() const;
    std::vector<NSManagedObjectPtr> deletedObjects() const;
    std::vector<NSManagedObjectPtr> registeredObjects() const;

    // Writes the changes in one transaction: will-save before, did-save after. Changed attributes are
    // written one by one, so a save keeps what other contexts saved to the other attributes of its
    // objects; an update of an object another context deleted meanwhile is dropped (and the object
    // becomes inaccessible). Without changes nothing is written or posted.
    bool save(NSErrorPtr* error = nullptr);
    // Forgets every object; the forgotten objects become inaccessible.
    void reset();
    // Applies another context's did-save to this one: registered objects take the saved values
    // (keeping their own unsaved changes), deleted ones become inaccessible; then posts
    // objects-did-change with the inserted, the updated registered and the deleted objects.
    void mergeChangesFromContextDidSaveNotification(const NSNotification& notification);
    // Reloads an object's stored values, dropping (mergeChanges false) or keeping its unsaved changes.
    void refreshObject(const NSManagedObjectPtr& object, bool mergeChanges);

    std::string description() const override;

private:
    friend class NSManagedObject;
    friend class ManagedObjectAccess;

    void checkQueue() const;
    sqlite3* connection(NSErrorPtr* error);
    bool loadObject(NSManagedObject& object, NSErrorPtr* error);
    StoredRowPtr readRow(const NSManagedObjectID& id, NSErrorPtr* error);
    NSManagedObjectPtr registerObject(const NSManagedObjectIDPtr& id);
    // objectWithID with one look-up of the id, for a caller that holds the context.
    NSManagedObjectPtr registeredOrNewObject(const NSManagedObjectIDPtr& id,
                                             const std::shared_ptr<NSManagedObjectContext>& self);
    // The registered object of the id, else the prepared one, registered (a fault unless its row is current).
    NSManagedObjectPtr registeredOrPreparedObject(const NSManagedObjectIDPtr& id, const NSManagedObjectPtr& prepared,
                                                  bool current);
    std::vector<NSManagedObjectPtr> toManyMembers(NSManagedObject& owner, const NSRelationshipDescription& relationship);
    // For each owner's key (owners of one entity), the keys of the members of the relationship: the
    // stored ones with the context's unsaved changes applied.
    std::map<std::int64_t, std::set<std::int64_t>> toManyMemberKeys(const std::vector<NSManagedObject*>& owners,
                                                                    const NSRelationshipDescription& relationship);
    void markChanged(NSManagedObject& object, const std::string& key);
    void setToOne(NSManagedObject& object, std::size_t toOneIndex, const NSManagedObjectPtr& target);
    void makeInaccessible(NSManagedObjectPtr object);
    // With `rows` given and no unsaved changes of the entity, the results' ids go there with their
    // cached rows (as the coordinator's cachedRows gives them) and no object is registered for them;
    // else the objects go to `out`.
    bool fetchRows(const NSFetchRequest& request, std::vector<NSManagedObjectPtr>* out, bool countOnly,
                   std::size_t* count, NSErrorPtr* error, NSCachedRows* rows = nullptr);
    bool writeChanges(const std::vector<NSManagedObjectPtr>& inserted, const std::vector<NSManagedObjectPtr>& updated,
                      const std::vector<NSManagedObjectPtr>& deleted, std::vector<NSManagedObjectPtr>* dropped,
                      NSErrorPtr* error);

    const NSManagedObjectContextConcurrencyType type_;
    const DispatchQueuePtr queue_;
    NSPersistentStoreCoordinatorPtr coordinator_;
    sqlite3* db_ = nullptr;
    SQLiteStatementCache statements_;
    // The connection's data version at its last fetch.
    std::optional<std::int64_t> dataVersion_;
    using ObjectMap =
        std::unordered_map<NSManagedObjectIDPtr, NSManagedObjectPtr, NSManagedObjectIDHash, NSManagedObjectIDEqual>;
    ObjectMap objects_;
    // The registered objects with unsaved changes, and those of a merge while its event runs.
    ObjectMap pending_;
    bool saving_ = false;
};

using NSManagedObjectContextPtr = std::shared_ptr<NSManagedObjectContext>;

#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/coredata/ns_managed_object_id.h"
#include "platform/coredata/ns_managed_object_model.h"
#include "platform/coredata/stored_row.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

inline const char* const NSSQLiteStoreType = "SQLite";
inline const char* const NSMigratePersistentStoresAutomaticallyOption = "NSMigratePersistentStoresAutomaticallyOption";
inline const char* const NSInferMappingModelAutomaticallyOption = "NSInferMappingModelAutomaticallyOption";

class NSPersistentStore {
public:
    NSPersistentStore(std::string type, NSURL url, ValueDictionary options)
        : type_(std::move(type)), url_(std::move(url)), options_(std::move(options)) {}
    const std::string& type() const { return type_; }
    const NSURL& URL() const { return url_; }
    const ValueDictionary& options() const { return options_; }

private:
    std::string type_;
    NSURL url_;
    ValueDictionary options_;
};

using NSPersistentStorePtr = std::shared_ptr<NSPersistentStore>;

class NSManagedObject;

// Cached rows of stored objects, taken in one step so that another context of the coordinator can
// load its objects for the ids without looking each row up again (NSManagedObjectContext::objectsWithIDs).
// The rows hold only while no cached row has changed since they were taken (generation); a row is
// null when the cache had none.
struct NSCachedRows {
    std::vector<NSManagedObjectIDPtr> ids;
    std::vector<StoredRowPtr> rows;
    const void* coordinator = nullptr;  // the coordinator whose cache the rows come from
    std::uint64_t generation = 0;
    // One object per id made ahead for the context named (NSManagedObjectContext::prepareObjects),
    // which registers them where it has none of its own; empty when none were made.
    std::vector<std::shared_ptr<NSManagedObject>> prepared;
    const void* preparedFor = nullptr;
};


// A cached row, the trust epoch in which a fetch last found it equal to the stored row (0: never),
// and the write sequence of the save that last wrote it (0: none).
struct NSStampedRow {
    StoredRowPtr row;
    std::uint64_t stamp = 0;
    std::uint64_t written = 0;
};

// Connects contexts to one SQLite store file of a model. The store is opened in WAL mode; each
// context has its own connection; writes are serialised here. Rows read or written by any context
// are kept in a cache shared by all contexts of the coordinator.
//
// A fetch trusts a cached row without comparing it with the stored one when the row is stamped with
// the current trust epoch and the fetch's connection has seen no commit of another connection since
// its previous fetch. The epoch moves on whenever a fetch's connection sees another connection's
// commit (the store's own contexts' or an outside writer's), so no row stamped before such a commit
// is trusted after it. A save caches the rows it wrote stamped with the epoch read before it began;
// a fetch that began before a save never replaces the rows the save wrote.
class NSPersistentStoreCoordinator : public std::enable_shared_from_this<NSPersistentStoreCoordinator> {
public:
    explicit NSPersistentStoreCoordinator(NSManagedObjectModelPtr model);
    ~NSPersistentStoreCoordinator();
    static std::shared_ptr<NSPersistentStoreCoordinator> initWithManagedObjectModel(NSManagedObjectModelPtr model) {
        return std::make_shared<NSPersistentStoreCoordinator>(std::move(model));
    }

    const NSManagedObjectModelPtr& managedObjectModel() const { return model_; }

    // Opens (creating when missing) the store file at a file URL. A store of another model version is
    // migrated in one transaction when both automatic options are true: entities, attributes and
    // relationships added or removed; a changed attribute kind fails. Only one store per coordinator.
    NSPersistentStorePtr addPersistentStoreWithType(const std::string& storeType, const std::string& configuration,
                                                    const NSURL& storeURL, const ValueDictionary& options,
                                                    NSErrorPtr* error);
    bool removePersistentStore(const NSPersistentStorePtr& store, NSErrorPtr* error);
    std::vector<NSPersistentStorePtr> persistentStores() const;

    // The id of a stored (or reserved) key of an entity.
    NSManagedObjectIDPtr objectIDFor(const NSEntityDescriptionPtr& entity, std::int64_t primaryKey) const;
    // Parses URIRepresentation(); null when it is not one of this coordinator's model.
    NSManagedObjectIDPtr managedObjectIDForURIRepresentation(const std::string& uri) const;

    // Used by the contexts.
    sqlite3* openConnection(NSErrorPtr* error);
    bool hasStore() const;
    std::int64_t reservePrimaryKey(const NSEntityDescription& entity);
    // The key the entity's next insertion gets: above every stored key, so a bound on the table's size.
    std::int64_t nextPrimaryKey(const NSEntityDescription& entity) const;
    std::mutex& writeMutex() { return writeMutex_; }
    StoredRowPtr cachedRow(const NSManagedObjectID& id) const;
    // Keeps the row with its stamp; replacing a row by another one counts as a change of the cache.
    void cacheRow(const NSManagedObjectID& id, StoredRowPtr row, std::uint64_t stamp = 0);
    NSStampedRow stampedRow(const NSManagedObjectID& id) const;
    // The cached rows of an entity's keys with their stamps (null rows where none is cached), under one
    // lock; with `generation` given, the cache's generation under the same lock (see NSCachedRows).
    std::vector<NSStampedRow> stampedRows(const NSEntityDescription& entity, const std::vector<std::int64_t>& keys,
                                          std::uint64_t* generation = nullptr) const;
    // cacheRow for rows of one entity by key read by a fetch that began at the write sequence given,
    // under one lock; rows a later save wrote stay as the save left them.
    void cacheRows(const NSEntityDescription& entity, const std::vector<std::pair<std::int64_t, StoredRowPtr>>& rows,
                   std::uint64_t stamp, std::uint64_t readSince);
    // The rows a save wrote, read back in its transaction, under one lock and a new write sequence.
    void cacheSavedRows(const std::vector<std::pair<NSManagedObjectIDPtr, StoredRowPtr>>& rows, std::uint64_t stamp);
    std::uint64_t writeSequence() const;
    std::uint64_t trustEpoch() const;
    // Ends the trust in every stamped row. Answers the new epoch when the epoch was still the one given
    // (no other connection has ended the trust since it was read), else the one given: a fetch that
    // read the epoch before its snapshot stamps its rows with the answer, so that they are trusted from
    // then on only when no commit it may have missed has been seen meanwhile.
    std::uint64_t advanceTrustEpoch(std::uint64_t readBefore);
    void forgetRow(const NSManagedObjectID& id);
    // The cached rows of the ids, under one lock.
    NSCachedRows cachedRows(std::vector<NSManagedObjectIDPtr> ids) const;
    // Whether no cached row has been replaced, added or dropped since the rows were taken.
    bool cachedRowsAreCurrent(const NSCachedRows& rows) const;

private:
    bool prepareSchema(sqlite3* db, const ValueDictionary& options, NSErrorPtr* error);

    NSManagedObjectModelPtr model_;
    mutable std::mutex mutex_;
    std::mutex writeMutex_;
    NSPersistentStorePtr store_;
    std::string path_;
    std::vector<std::int64_t> nextKey_;
    std::vector<std::unordered_map<std::int64_t, NSStampedRow>> rows_;
    std::uint64_t trustEpoch_ = 1;
    std::uint64_t writeSequence_ = 0;
    // Counts the changes of rows_.
    std::uint64_t rowsGeneration_ = 0;
};

using NSPersistentStoreCoordinatorPtr = std::shared_ptr<NSPersistentStoreCoordinator>;

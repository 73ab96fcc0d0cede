/*
 * Opens a coordinator's single SQLite store, brings its tables in line with the model, hands out
 * primary keys and keeps a shared cache of rows. Adding a store uses a short-lived connection: the
 * schema is created or migrated in one transaction, the next keys are read from the tables, and
 * only then are path and store published. Callers get connections of their own from
 * openConnection. One mutex guards the store, the key counters, the rows and three counters: the
 * generation tells whether a snapshot of rows is still current, the write sequence keeps late
 * reads from replacing newer rows, and the trust epoch tells whether something intervened since it
 * was read.
 */
#include "platform/coredata/ns_persistent_store_coordinator.h"

#include <filesystem>

#include "platform/coredata/core_data_errors.h"
#include "platform/coredata/sqlite_statement.h"
#include "platform/coredata/string_folding.h"
#include "platform/foundation/property_list.h"

namespace {

const char* const kMetadataTable = "Z_METADATA";

// The entity is part of the name because index names are shared by the whole SQLite database, not
// kept per table: persistentId of MediaItem gives Z_IDX_MediaItem_persistentId.
std::string indexName(const NSEntityDescription& entity, const std::string& column) {
    return quoted("Z_IDX_" + entity.name() + "_" + column);
}

std::string createIndexSQL(const NSEntityDescription& entity, const std::string& column) {
    return "CREATE INDEX IF NOT EXISTS " + indexName(entity, column) + " ON " + quoted(entity.name()) + "(" +
           quoted(column) + ");";
}

// Columns get no declared type, so SQLite applies no conversion to what is bound to them. To-many
// relationships have no column; they are read through the to-one on the other side. The order of
// key, attributes and to-ones holds for new tables only, since a column added by migration goes to
// the end.
std::string createTableSQL(const NSEntityDescription& entity) {
    std::string sql = "CREATE TABLE " + quoted(entity.name()) + " (Z_PK INTEGER PRIMARY KEY";
    for (const auto& a : entity.attributes()) sql += ", " + quoted(a.name);
    for (std::size_t r : entity.toOneRelationships()) sql += ", " + quoted(entity.relationships()[r].name);
    sql += ");";
    for (const auto& a : entity.attributes()) {
        if (a.indexed) sql += createIndexSQL(entity, a.name);
    }
    for (std::size_t r : entity.toOneRelationships()) sql += createIndexSQL(entity, entity.relationships()[r].name);
    return sql;
}

// False covers a missing table, where the statement cannot be prepared, as well as a missing key.
// prepareSchema takes both as a file without a model description.
bool readMetadata(sqlite3* db, const std::string& key, std::string* out) {
    SQLiteStatement select(db, std::string("SELECT Z_VALUE FROM ") + kMetadataTable + " WHERE Z_KEY = ?");
    if (!select.ok()) return false;
    select.bind(1, key);
    if (select.step() != SQLITE_ROW) return false;
    *out = select.columnText(0);
    return true;
}

// Z_KEY is the primary key, so REPLACE lets the same call serve a new store and a migrated one.
bool writeMetadata(sqlite3* db, const std::string& key, const std::string& value) {
    SQLiteStatement insert(db, std::string("INSERT OR REPLACE INTO ") + kMetadataTable + " (Z_KEY, Z_VALUE) VALUES (?, ?)");
    if (!insert.ok()) return false;
    insert.bind(1, key);
    insert.bind(2, value);
    return insert.step() == SQLITE_DONE;
}

// This text is saved in the store and compared character by character on the next open. A change
// in how descriptions are written therefore makes existing stores take the slower path that
// compares the models themselves.
std::string describe(const NSManagedObjectModel& model) {
    NSData data = NSPropertyListSerialization::dataWithPropertyList(model.modelDescription(),
                                                                    NSPropertyListSerialization::Format::XML);
    return std::string(data.begin(), data.end());
}

// One column of an entity's table as the model describes it: an attribute's kind or a to-one's
// destination, and whether the store indexes it (every to-one is indexed).
struct Column {
    bool relationship = false;
    std::string kindOrDestination;
    bool indexed = false;
};

// Keyed by name, so the order of declaration is lost and moving a property produces no statements.
// To-many relationships are left out because they have no column.
std::map<std::string, Column> columnsOf(const NSEntityDescription& entity) {
    std::map<std::string, Column> columns;
    for (const auto& a : entity.attributes()) columns[a.name] = {false, attributeTypeName(a.attributeType), a.indexed};
    for (std::size_t r : entity.toOneRelationships()) {
        columns[entity.relationships()[r].name] = {true, entity.relationships()[r].destinationEntityName, true};
    }
    return columns;
}

// A model description without the attributes' index flags: what the tables' contents depend on.
Value entitiesWithoutIndexes(const NSManagedObjectModel& model) {
    Value entities = model.modelDescription()["Entities"];
    for (Value& entity : *entities.asArray()) {
        // Both dereferences rely on modelDescription, which writes an Attributes array for each
        // entity even when it is empty.
        for (Value& attribute : *(*entity.asDictionary())["Attributes"].asArray()) attribute.asDictionary()->erase("Indexed");
    }
    return entities;
}

// The statements that turn the stored model's tables into the current model's; false with the
// reason when a column changed its kind or destination.
bool migrationSQL(const NSManagedObjectModel& stored, const NSManagedObjectModel& current, std::string* sql,
                  std::string* reason) {
    for (const auto& old : stored.entities()) {
        // SQLite drops a table's indexes along with it, so they need no statements of their own.
        // The rows of a removed entity are gone after this.
        if (!current.entityNamed(old->name())) *sql += "DROP TABLE " + quoted(old->name()) + ";";
    }
    for (const auto& entity : current.entities()) {
        auto old = stored.entityNamed(entity->name());
        if (!old) {
            *sql += createTableSQL(*entity);
            continue;
        }
        // Properties are matched by name alone, so a renamed one counts as removed and added, and
        // its values are lost. For example, going from a and an indexed b to a plain b and an
        // indexed c drops column a, drops the index on b, adds column c and creates its index.
        auto before = columnsOf(*old);
        auto after = columnsOf(*entity);
        for (const auto& [name, column] : before) {
            auto it = after.find(name);
            if (it == after.end()) {
                // The index has to go first: SQLite refuses to drop a column that an index still
                // uses.
                if (column.indexed) *sql += "DROP INDEX IF EXISTS " + indexName(*entity, name) + ";";
                *sql += "ALTER TABLE " + quoted(entity->name()) + " DROP COLUMN " + quoted(name) + ";";
            } else if (it->second.relationship != column.relationship ||
                       it->second.kindOrDestination != column.kindOrDestination) {
                *reason = entity->name() + "." + name + " changed from " + column.kindOrDestination + " to " +
                          it->second.kindOrDestination;
                // *sql may already hold statements for earlier entities; the caller must run none
                // of them after false.
                return false;
            } else if (column.indexed && !it->second.indexed) {
                *sql += "DROP INDEX IF EXISTS " + indexName(*entity, name) + ";";
            }
        }
        for (const auto& [name, column] : after) {
            auto old = before.find(name);
            // Added without a default, so existing rows hold NULL in the new column.
            if (old == before.end()) *sql += "ALTER TABLE " + quoted(entity->name()) + " ADD COLUMN " + quoted(name) + ";";
            // A column that was indexed before and still is keeps its index; only new or newly
            // indexed ones get one.
            if (column.indexed && (old == before.end() || !old->second.indexed)) *sql += createIndexSQL(*entity, name);
        }
    }
    return true;
}

}  // namespace

NSPersistentStoreCoordinator::NSPersistentStoreCoordinator(NSManagedObjectModelPtr model)
    : model_(std::move(model)) {
    // Both lists are addressed by an entity's index(), so they need one slot per entity of the
    // model. Keys start at 1. Without a model they stay empty, and no store can be added.
    std::size_t count = model_ ? model_->entities().size() : 0;
    nextKey_.assign(count, 1);
    rows_.resize(count);
}

NSPersistentStoreCoordinator::~NSPersistentStoreCoordinator() = default;

NSPersistentStorePtr NSPersistentStoreCoordinator::addPersistentStoreWithType(const std::string& storeType,
                                                                              const std::string&,
                                                                              const NSURL& storeURL,
                                                                              const ValueDictionary& options,
                                                                              NSErrorPtr* error) {
    if (!model_) {
        setCoreDataError(error, CoreDataErrorCode::ModelMissing, "The coordinator has no model");
        return nullptr;
    }
    if (storeType != NSSQLiteStoreType || !storeURL.isFileURL()) {
        setCoreDataError(error, CoreDataErrorCode::StoreOpen, "Only SQLite stores at file URLs are supported");
        return nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        if (store_) {
            setCoreDataError(error, CoreDataErrorCode::StoreOpen, "The coordinator already has a store");
            return nullptr;
        }
    }
    std::string path = storeURL.path();
    std::error_code ignored;
    // Has to be looked up before the open, as this connection may create a log of its own.
    const bool hadLog = std::filesystem::exists(path + "-wal", ignored);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        setCoreDataError(error, CoreDataErrorCode::StoreOpen, "Cannot open the store at " + path);
        // SQLite can return a handle even when the open fails, and it still has to be closed.
        // Closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 30000 milliseconds for another connection's lock before giving up with a busy
    // error.
    sqlite3_busy_timeout(db, 30000);
    // A store that cannot be opened is left as it was found: this connection never folds a log it found
    // into the file at its close (a log it made itself is empty and goes at the close), and the file's
    // journal mode is set only once its schema was read.
    if (hadLog) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // The order matters twice: a file refused by prepareSchema keeps its journal mode, and SQLite
    // cannot switch to WAL inside a transaction, so the schema must be committed first.
    bool ok = prepareSchema(db, options, error) && sqliteExecute(db, "PRAGMA journal_mode=WAL");
    if (ok) {
        std::vector<std::int64_t> next(model_->entities().size(), 1);
        for (const auto& entity : model_->entities()) {
            // MAX returns a row even for an empty table, holding NULL, which SQLite reads as the
            // integer 0, so the first key is 1. With 41 as the highest stored key, the next one is
            // 42.
            SQLiteStatement max(db, "SELECT MAX(Z_PK) FROM " + quoted(entity->name()));
            if (max.ok() && max.step() == SQLITE_ROW) next[entity->index()] = max.columnInteger(0) + 1;
        }
        // Counters, path and store change under one lock, so other threads see either no store or
        // a complete one.
        std::lock_guard lock(mutex_);
        nextKey_ = std::move(next);
        path_ = path;
        store_ = std::make_shared<NSPersistentStore>(storeType, storeURL, options);
    } else if (error && !*error) {
        // Fills in a general message only where prepareSchema left none, and must come before the
        // close because the text belongs to the open handle.
        setCoreDataError(error, CoreDataErrorCode::StoreOpen, std::string("Cannot read the store: ") + sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    // The lock above ended with its block, so the mutex is taken anew to read store_.
    std::lock_guard lock(mutex_);
    return ok ? store_ : nullptr;
}

bool NSPersistentStoreCoordinator::prepareSchema(sqlite3* db, const ValueDictionary& options, NSErrorPtr* error) {
    // IMMEDIATE takes the write lock before anything is read. Two connections opening a new file
    // therefore cannot both find it empty: the second waits and then reads the description that
    // the first one committed.
    if (!sqliteExecute(db, "BEGIN IMMEDIATE")) return false;
    // Returns false so that each failure can undo, report and leave in one statement. The rollback
    // comes first, so the file keeps its old tables and description.
    auto rollback = [&](CoreDataErrorCode code, const std::string& text) {
        sqliteExecute(db, "ROLLBACK");
        setCoreDataError(error, code, text);
        return false;
    };
    std::string storedDescription;
    std::string sql;
    std::string currentDescription = describe(*model_);
    // There are three cases. Without a description the file must be empty and gets new tables;
    // with a different one the stored model is compared and migrated; with the same one nothing is
    // written.
    if (!readMetadata(db, "model", &storedDescription)) {
        SQLiteStatement tables(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
        if (!tables.ok() || tables.step() != SQLITE_ROW) return rollback(CoreDataErrorCode::StoreOpen, "Not a store");
        // Tables without a model description belong to some other use of SQLite, so the file is
        // left as it is.
        if (tables.columnInteger(0) != 0) return rollback(CoreDataErrorCode::StoreOpen, "The file is not a store of this system");
        sql = std::string("CREATE TABLE ") + kMetadataTable + " (Z_KEY TEXT PRIMARY KEY, Z_VALUE);";
        for (const auto& entity : model_->entities()) sql += createTableSQL(*entity);
    } else if (storedDescription != currentDescription) {
        NSData bytes(storedDescription.begin(), storedDescription.end());
        auto stored = NSManagedObjectModel::modelWithDescription(NSPropertyListSerialization::propertyListWithData(bytes));
        if (!stored) return rollback(CoreDataErrorCode::StoreOpen, "The store's model description is unreadable");
        // A missing option counts as off, and both must be on before rows are changed. Only the
        // entities are compared below, so a new version identifier alone needs neither.
        auto option = [&](const char* key) {
            auto it = options.find(key);
            return it != options.end() && it->second.boolValue();
        };
        // Indexes added or dropped alone leave the rows as they are and need no migration options.
        if (entitiesWithoutIndexes(*stored) != entitiesWithoutIndexes(*model_) &&
            (!option(NSMigratePersistentStoresAutomaticallyOption) || !option(NSInferMappingModelAutomaticallyOption)))
            return rollback(CoreDataErrorCode::IncompatibleModel,
                            "The store was written by model version \"" + stored->versionIdentifier() + "\"");
        std::string reason;
        if (!migrationSQL(*stored, *model_, &sql, &reason))
            return rollback(CoreDataErrorCode::MigrationFailed, "Cannot migrate the store: " + reason);
    } else {
        // Nothing was written; the commit only ends the transaction and releases the lock.
        return sqliteExecute(db, "COMMIT");
    }
    std::string failure;
    // The script can be empty, for instance when only a delete rule changed. The metadata below is
    // still rewritten then, so that the next open finds equal descriptions.
    if (!sqliteExecute(db, sql, &failure)) return rollback(CoreDataErrorCode::MigrationFailed, failure);
    // Written in the same transaction as the tables. If the two could part, the next migration
    // would start from a description that does not match the columns.
    if (!writeMetadata(db, "model", currentDescription) || !writeMetadata(db, "version", model_->versionIdentifier()))
        return rollback(CoreDataErrorCode::StoreOpen, "Cannot write the store's metadata");
    return sqliteExecute(db, "COMMIT");
}

bool NSPersistentStoreCoordinator::removePersistentStore(const NSPersistentStorePtr& store, NSErrorPtr* error) {
    std::lock_guard lock(mutex_);
    if (!store || store != store_) {
        setCoreDataError(error, CoreDataErrorCode::StoreOpen, "The store is not one of this coordinator's");
        return false;
    }
    store_.reset();
    // An empty path is what makes openConnection fail from here on. Connections handed out earlier
    // are not closed.
    path_.clear();
    for (auto& rows : rows_) rows.clear();
    // Both counters move so that snapshots and epochs taken while the store was present no longer
    // match. They are not reset, since an old value could then match again.
    ++rowsGeneration_;
    ++trustEpoch_;
    return true;
}

std::vector<NSPersistentStorePtr> NSPersistentStoreCoordinator::persistentStores() const {
    std::lock_guard lock(mutex_);
    if (!store_) return {};
    return {store_};
}

bool NSPersistentStoreCoordinator::hasStore() const {
    std::lock_guard lock(mutex_);
    return store_ != nullptr;
}

NSManagedObjectIDPtr NSPersistentStoreCoordinator::objectIDFor(const NSEntityDescriptionPtr& entity,
                                                               std::int64_t primaryKey) const {
    // The coordinator's address is part of the ID's identity, so equal keys from two coordinators
    // do not compare equal. The ID does not keep the coordinator alive.
    return std::make_shared<NSManagedObjectID>(entity, primaryKey, this);
}

NSManagedObjectIDPtr NSPersistentStoreCoordinator::managedObjectIDForURIRepresentation(const std::string& uri) const {
    const std::string scheme = "x-mirovo-coredata://";
    if (uri.rfind(scheme, 0) != 0) return nullptr;
    std::string rest = uri.substr(scheme.size());
    auto slash = rest.find("/p");
    if (slash == std::string::npos) return nullptr;
    auto entity = model_->entityNamed(rest.substr(0, slash));
    std::string digits = rest.substr(slash + 2);
    // At most 18 digits are taken because such a number always fits in 64 bits, so stoll cannot
    // throw for range. The store is not asked whether the object exists.
    if (!entity || digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
        return nullptr;
    return objectIDFor(entity, std::stoll(digits));
}

// The caller owns the connection and closes it. It is opened without SQLite's own locking, so it
// must not be used by two threads at once.
sqlite3* NSPersistentStoreCoordinator::openConnection(NSErrorPtr* error) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        path = path_;
    }
    sqlite3* db = nullptr;
    // There is no CREATE flag, so a store file that has vanished gives an error and not a new,
    // empty database.
    if (path.empty() ||
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        setCoreDataError(error, CoreDataErrorCode::StoreOpen, "The coordinator has no open store");
        return nullptr;
    }
    sqlite3_busy_timeout(db, 30000);
    // This setting and the folding functions belong to a single connection, so they are set up
    // again for each one. In WAL mode NORMAL skips the sync at each commit: a power cut may lose
    // the latest commits but does not damage the file.
    sqliteExecute(db, "PRAGMA synchronous=NORMAL");
    registerFoldingFunctions(db);
    return db;
}

std::int64_t NSPersistentStoreCoordinator::reservePrimaryKey(const NSEntityDescription& entity) {
    std::lock_guard lock(mutex_);
    // Reading and raising the counter under one lock gives two threads different keys. A reserved
    // key is not handed back, so unsaved objects leave gaps.
    return nextKey_[entity.index()]++;
}

std::int64_t NSPersistentStoreCoordinator::nextPrimaryKey(const NSEntityDescription& entity) const {
    std::lock_guard lock(mutex_);
    return nextKey_[entity.index()];
}

StoredRowPtr NSPersistentStoreCoordinator::cachedRow(const NSManagedObjectID& id) const {
    std::lock_guard lock(mutex_);
    const auto& rows = rows_[id.entity()->index()];
    auto it = rows.find(id.primaryKey());
    // Null means either that the row was not cached or that forgetRow left an empty entry for it.
    return it == rows.end() ? nullptr : it->second.row;
}

void NSPersistentStoreCoordinator::cacheRow(const NSManagedObjectID& id, StoredRowPtr row, std::uint64_t stamp) {
    std::lock_guard lock(mutex_);
    NSStampedRow& cached = rows_[id.entity()->index()][id.primaryKey()];
    // Compares the pointers, not the contents, and must come before the move below. Storing the
    // same row again only renews its stamp and leaves snapshots current. The entry's written
    // sequence is not touched, as this is no save.
    if (cached.row != row) ++rowsGeneration_;
    cached.row = std::move(row);
    cached.stamp = stamp;
}

// Unlike cachedRow this also gives the stamp and the write sequence, copied together under the
// lock so that they belong to the same row.
NSStampedRow NSPersistentStoreCoordinator::stampedRow(const NSManagedObjectID& id) const {
    std::lock_guard lock(mutex_);
    const auto& rows = rows_[id.entity()->index()];
    auto it = rows.find(id.primaryKey());
    return it == rows.end() ? NSStampedRow{} : it->second;
}

void NSPersistentStoreCoordinator::cacheRows(const NSEntityDescription& entity,
                                             const std::vector<std::pair<std::int64_t, StoredRowPtr>>& rows,
                                             std::uint64_t stamp, std::uint64_t readSince) {
    std::lock_guard lock(mutex_);
    auto& cache = rows_[entity.index()];
    for (const auto& [key, row] : rows) {
        NSStampedRow& cached = cache[key];
        // Keeps what was saved or deleted after the read began: with readSince 5, an entry written
        // at 6 stays, while one written at 5 or earlier is replaced.
        if (cached.written > readSince) continue;
        if (cached.row != row) ++rowsGeneration_;
        cached.row = row;
        cached.stamp = stamp;
    }
}

void NSPersistentStoreCoordinator::cacheSavedRows(const std::vector<std::pair<NSManagedObjectIDPtr, StoredRowPtr>>& rows,
                                                  std::uint64_t stamp) {
    std::lock_guard lock(mutex_);
    // The rows of one save share a single new sequence number. They replace the cached ones
    // without a check, and reads that began before this point can no longer overwrite them through
    // cacheRows.
    ++writeSequence_;
    for (const auto& [id, row] : rows) rows_[id->entity()->index()][id->primaryKey()] = {row, stamp, writeSequence_};
    ++rowsGeneration_;
}

// To be taken before a query starts and passed to cacheRows as readSince. Taken after the query,
// it would hide a write made in between, and the older row would be cached over it.
std::uint64_t NSPersistentStoreCoordinator::writeSequence() const {
    std::lock_guard lock(mutex_);
    return writeSequence_;
}

// The result lines up with keys: found[i] belongs to keys[i] and is a default entry when nothing
// is cached. The generation is read under the same lock, so it describes the very state the rows
// were copied from.
std::vector<NSStampedRow> NSPersistentStoreCoordinator::stampedRows(const NSEntityDescription& entity,
                                                                    const std::vector<std::int64_t>& keys,
                                                                    std::uint64_t* generation) const {
    std::vector<NSStampedRow> found(keys.size());
    std::lock_guard lock(mutex_);
    if (generation) *generation = rowsGeneration_;
    const auto& rows = rows_[entity.index()];
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (auto it = rows.find(keys[i]); it != rows.end()) found[i] = it->second;
    }
    return found;
}

std::uint64_t NSPersistentStoreCoordinator::trustEpoch() const {
    std::lock_guard lock(mutex_);
    return trustEpoch_;
}

std::uint64_t NSPersistentStoreCoordinator::advanceTrustEpoch(std::uint64_t readBefore) {
    std::lock_guard lock(mutex_);
    // The epoch moves on in either case, but the caller gets the new value only if nobody else
    // moved it since readBefore. From 4 with readBefore 4 it becomes 5 and 5 is returned; had
    // another thread already made it 5, it becomes 6 and the caller gets 4, which is out of date.
    return ++trustEpoch_ == readBefore + 1 ? trustEpoch_ : readBefore;
}

void NSPersistentStoreCoordinator::forgetRow(const NSManagedObjectID& id) {
    std::lock_guard lock(mutex_);
    // The entry stays, empty, with the write's sequence: a fetch that read the row before it was deleted
    // must not cache it again (later loads by key would find the deleted row).
    rows_[id.entity()->index()][id.primaryKey()] = {nullptr, 0, ++writeSequence_};
    // Snapshots that still hold the deleted row stop being current.
    ++rowsGeneration_;
}

NSCachedRows NSPersistentStoreCoordinator::cachedRows(std::vector<NSManagedObjectIDPtr> ids) const {
    NSCachedRows cached;
    cached.ids = std::move(ids);
    // Uses cached.ids because the parameter was moved from in the line above.
    cached.rows.reserve(cached.ids.size());
    cached.coordinator = this;
    std::lock_guard lock(mutex_);
    cached.generation = rowsGeneration_;
    for (const auto& id : cached.ids) {
        StoredRowPtr row;
        // An ID that is null or belongs to another coordinator gives a null row in its place, so
        // rows and ids stay the same length. The coordinator is checked before the index, which
        // only has a meaning within its own model.
        if (id && id->coordinator() == this && id->entity()->index() < rows_.size()) {
            const auto& rows = rows_[id->entity()->index()];
            if (auto it = rows.find(id->primaryKey()); it != rows.end()) row = it->second.row;
        }
        cached.rows.push_back(std::move(row));
    }
    return cached;
}

bool NSPersistentStoreCoordinator::cachedRowsAreCurrent(const NSCachedRows& rows) const {
    std::lock_guard lock(mutex_);
    // One generation covers the whole cache, so a change to a row of another entity also makes a
    // snapshot stale. That can cost a needless refresh but does not miss a change.
    return rows.coordinator == this && rows.generation == rowsGeneration_;
}

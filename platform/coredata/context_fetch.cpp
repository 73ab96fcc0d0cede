#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/coredata/core_data_errors.h"
#include "platform/coredata/ns_managed_object_context.h"
#include "platform/coredata/predicate_sql.h"
#include "platform/coredata/sqlite_statement.h"

std::string storeColumnList(const NSEntityDescription& entity, const std::string& alias);
StoredRowPtr readStoredRow(const SQLiteStatement& statement, const NSEntityDescription& entity, int firstColumn);
// Whether the statement's current row, from the column given on, holds exactly the stored row's values.
bool storedRowMatches(const SQLiteStatement& statement, const NSEntityDescription& entity, int firstColumn,
                      const StoredRow& row);

namespace {

bool lessBySort(const NSManagedObjectPtr& a, const NSManagedObjectPtr& b, const std::vector<NSSortDescriptor>& sorts) {
    for (const auto& sort : sorts) {
        int c = compareStoreValues(storeScalar(a->valueForKey(sort.key)), storeScalar(b->valueForKey(sort.key)));
        if (c != 0) return sort.ascending ? c < 0 : c > 0;
    }
    return a->objectID()->primaryKey() < b->objectID()->primaryKey();
}

}  // namespace

bool NSManagedObjectContext::fetchRows(const NSFetchRequest& request, std::vector<NSManagedObjectPtr>* out,
                                       bool countOnly, std::size_t* count, NSErrorPtr* error,
                                       NSCachedRows* rowsOut) {
    checkQueue();
    auto entity = coordinator_ ? coordinator_->managedObjectModel()->entityNamed(request.entityName()) : nullptr;
    if (!entity) {
        setCoreDataError(error, CoreDataErrorCode::Fetch, "No entity " + request.entityName());
        return false;
    }
    for (const auto& sort : request.sortDescriptors()) {
        if (!entity->attributeNamed(sort.key)) {
            setCoreDataError(error, CoreDataErrorCode::Fetch, "Cannot sort " + entity->name() + " by " + sort.key);
            return false;
        }
    }
    sqlite3* db = connection(error);
    if (!db) return false;
    std::string where;
    std::vector<Value> parameters;
    if (request.predicate()) {
        std::string failure;
        if (!predicateToSQL(*request.predicate(), *entity, *coordinator_->managedObjectModel(), &where, &parameters,
                            &failure)) {
            setCoreDataError(error, CoreDataErrorCode::Fetch, "Cannot fetch with " + request.predicate()->predicateFormat() +
                                                                  ": " + failure);
            return false;
        }
    }
    std::vector<NSManagedObjectPtr> pending;
    bool pendingChanges = false;
    for (const auto& [id, object] : pending_) {
        if (id->entity() != entity || !object->hasChanges()) continue;
        pendingChanges = true;
        if (!object->deleted_ && (!request.predicate() || request.predicate()->evaluateWithObject(object)))
            pending.push_back(object);
    }
    // A sorted fetch without a limit in SQL sorts only the keys, then reads the rows unsorted and puts
    // them in the keys' order: wide rows stay out of SQLite's sorter. Both reads share one snapshot.
    const bool keysFirst = !countOnly && !request.sortDescriptors().empty() && !(request.fetchLimit() && !pendingChanges);
    const std::string from = " FROM " + quoted(entity->name()) + " t0" + (where.empty() ? "" : " WHERE " + where);
    std::string order = " ORDER BY ";
    for (const auto& sort : request.sortDescriptors()) order += "t0." + quoted(sort.key) + (sort.ascending ? " ASC, " : " DESC, ");
    order += "t0.Z_PK ASC";
    std::string sql = std::string("SELECT t0.Z_PK") + (countOnly ? "" : storeColumnList(*entity, "t0.")) + from;
    if (countOnly && !pendingChanges) {
        sql = "SELECT COUNT(*) FROM (" + sql + ")";
    } else if (!countOnly && !keysFirst) {
        sql += order;
        if (request.fetchLimit() && !pendingChanges) sql += " LIMIT " + std::to_string(request.fetchLimit());
    }
    struct Snapshot {
        sqlite3* db = nullptr;
        ~Snapshot() {
            if (db) sqliteExecute(db, "RELEASE fetch_snapshot");
        }
    } snapshot;
    // Rows are read in one snapshot. Its data version tells whether another connection committed
    // since this connection's last fetch; when none did, rows stamped with the trust epoch read
    // before the snapshot are still the stored ones.
    std::uint64_t epoch = 0, writes = 0;
    bool trusting = false;
    if (!countOnly) {
        epoch = coordinator_->trustEpoch();
        writes = coordinator_->writeSequence();
        if (!sqliteExecute(db, "SAVEPOINT fetch_snapshot")) {
            setCoreDataError(error, CoreDataErrorCode::Fetch, sqlite3_errmsg(db));
            return false;
        }
        snapshot.db = db;
        auto version = statements_.statement(db, "PRAGMA data_version");
        if (!version->ok() || version->step() != SQLITE_ROW) {
            setCoreDataError(error, CoreDataErrorCode::Fetch, sqlite3_errmsg(db));
            return false;
        }
        const std::int64_t dataVersion = version->columnInteger(0);
        trusting = dataVersion_ && *dataVersion_ == dataVersion;
        dataVersion_ = dataVersion;
        // The rows this fetch reads hold every commit seen so far: unless another connection saw one
        // meanwhile, they are trusted from the next fetch on.
        if (!trusting) epoch = coordinator_->advanceTrustEpoch(epoch);
    }
    std::vector<std::int64_t> sortedKeys;
    if (keysFirst) {
        auto keys = statements_.statement(db, "SELECT t0.Z_PK" + from + order);
        if (!keys->ok()) {
            setCoreDataError(error, CoreDataErrorCode::Fetch, sqlite3_errmsg(db));
            return false;
        }
        for (std::size_t i = 0; i < parameters.size(); ++i) keys->bind(static_cast<int>(i + 1), parameters[i]);
        int keyRC;
        while ((keyRC = keys->step()) == SQLITE_ROW) sortedKeys.push_back(keys->columnInteger(0));
        if (keyRC != SQLITE_DONE) {
            setCoreDataError(error, CoreDataErrorCode::Fetch, sqlite3_errmsg(db));
            return false;
        }
    }
    // The sorted keys' trusted rows need no second read; the others (possibly none) are read by their
    // keys when few against the table's size (handed over as one JSON array), else by a second scan of
    // the table. Either way a fetch runs the same statements whatever the rows and the cache hold.
    std::vector<NSStampedRow> known;
    std::uint64_t knownGeneration = 0;
    std::vector<std::int64_t> unknownKeys;
    if (keysFirst) {
        known = coordinator_->stampedRows(*entity, sortedKeys, &knownGeneration);
        for (std::size_t i = 0; i < sortedKeys.size(); ++i) {
            if (!trusting || !known[i].row || known[i].stamp != epoch) unknownKeys.push_back(sortedKeys[i]);
        }
    }
    // A row the second read gave, and where it was stamped when it was read from the store (none for a
    // cached row that still matched).
    struct ReadRow {
        StoredRowPtr row;
        std::size_t stampedAt;
    };
    constexpr std::size_t kNotRead = static_cast<std::size_t>(-1);
    std::unordered_map<std::int64_t, ReadRow> readRows;
    std::size_t rowsReadFromStore = 0;
    std::vector<NSManagedObjectPtr> results;
    // Ids only: without unsaved changes no result is skipped or added for its changes.
    const bool idsOnly = rowsOut && !countOnly && !pendingChanges;
    std::vector<NSManagedObjectIDPtr> resultIds;
    std::vector<StoredRowPtr> resultRows;
    std::vector<std::pair<std::int64_t, StoredRowPtr>> stamped;
    std::size_t stored = 0;
    // The current row of the select's key: a trusted cached row as it is, another cached row when
    // the stored one still matches it, else the stored row (and readAt tells where it was stamped).
    auto currentRow = [&](const SQLiteStatement& select, std::int64_t key, std::size_t* readAt = nullptr) {
        if (readAt) *readAt = kNotRead;
        NSStampedRow cached = coordinator_->stampedRow(*coordinator_->objectIDFor(entity, key));
        if (trusting && cached.row && cached.stamp == epoch) return cached.row;
        const bool matches = cached.row && storedRowMatches(select, *entity, 1, *cached.row);
        StoredRowPtr row = matches ? cached.row : readStoredRow(select, *entity, 1);
        if (readAt && !matches) *readAt = stamped.size();
        stamped.emplace_back(key, row);
        return row;
    };
    // Binds a stored row to the context's object of the key; false when the object has unsaved changes.
    const auto self = std::static_pointer_cast<NSManagedObjectContext>(shared_from_this());
    auto addResult = [&](std::int64_t key, StoredRowPtr row) {
        auto id = coordinator_->objectIDFor(entity, key);
        if (idsOnly) {
            ++stored;
            resultIds.push_back(std::move(id));
            if (keysFirst) resultRows.push_back(std::move(row));
            return true;
        }
        if (countOnly) {
            auto it = objects_.find(id);
            if (it != objects_.end() && it->second->hasChanges()) return false;
            ++stored;
            return true;
        }
        // One look-up: the registered object, else a new one registered for the id.
        NSManagedObjectPtr object = registeredOrNewObject(id, self);
        if (object->hasChanges()) return false;
        ++stored;
        if (object->fault_) {
            object->values_ = std::move(row);
            object->fault_ = false;
        }
        results.push_back(object);
        return true;
    };
    {
        const bool byKey = keysFirst && unknownKeys.size() * 8 < static_cast<std::size_t>(coordinator_->nextPrimaryKey(*entity));
        auto selectUse = statements_.statement(
            db, byKey ? "SELECT t0.Z_PK" + storeColumnList(*entity, "t0.") + " FROM " + quoted(entity->name()) +
                            " t0 WHERE t0.Z_PK IN (SELECT value FROM json_each(?))"
                      : sql);
        SQLiteStatement& select = *selectUse;
        if (!select.ok()) {
            setCoreDataError(error, CoreDataErrorCode::Fetch, sqlite3_errmsg(db));
            return false;
        }
        if (byKey) {
            select.bind(1, Value(jsonKeyArray(unknownKeys)));
        } else {
            for (std::size_t i = 0; i < parameters.size(); ++i) select.bind(static_cast<int>(i + 1), parameters[i]);
        }
        if (countOnly && !pendingChanges) {
            if (select.step() != SQLITE_ROW) {
                setCoreDataError(error, CoreDataErrorCode::Fetch, sqlite3_errmsg(db));
                return false;
            }
            std::size_t n = static_cast<std::size_t>(select.columnInteger(0));
            *count = request.fetchLimit() ? std::min(n, request.fetchLimit()) : n;
            return true;
        }
        if (keysFirst) readRows.reserve(unknownKeys.size());
        int rc;
        while ((rc = select.step()) == SQLITE_ROW) {
            const std::int64_t key = select.columnInteger(0);
            if (countOnly) {
                addResult(key, nullptr);
            } else if (keysFirst) {
                std::size_t readAt = kNotRead;
                StoredRowPtr row = currentRow(select, key, &readAt);
                if (readAt != kNotRead) ++rowsReadFromStore;
                readRows.emplace(key, ReadRow{std::move(row), readAt});
            } else {
                auto it = objects_.find(coordinator_->objectIDFor(entity, key));
                if (it != objects_.end() && it->second->hasChanges()) continue;
                addResult(key, currentRow(select, key));
            }
        }
        if (rc != SQLITE_DONE) {
            setCoreDataError(error, CoreDataErrorCode::Fetch, sqlite3_errmsg(db));
            return false;
        }
    }
    // The rows read from the store lie in the heap in the table's order. They are copied in the keys'
    // order, each into a block of its own, while the rows as read are still held (a block freed at once
    // would take the next copy back to where it was), so that whoever reads the results in order, as
    // lists and grids do, walks memory forward instead of missing the cache at every row.
    if (rowsReadFromStore > 0) {
        std::vector<ReadRow*> inOrder;
        inOrder.reserve(rowsReadFromStore);
        for (std::int64_t key : sortedKeys) {
            auto found = readRows.find(key);
            if (found == readRows.end() || found->second.stampedAt == kNotRead) continue;
            inOrder.push_back(&found->second);
        }
        std::vector<StoredRowPtr> asRead;
        asRead.reserve(inOrder.size());
        constexpr std::size_t kAhead = 8;
        for (std::size_t i = 0; i < inOrder.size(); ++i) {
            if (i + kAhead < inOrder.size()) inOrder[i + kAhead]->row->prefetch();
            ReadRow& read = *inOrder[i];
            StoredRowPtr& stampedRow = stamped[read.stampedAt].second;
            asRead.push_back(std::move(stampedRow));
            stampedRow = asRead.back()->packedCopy();
            read.row = stampedRow;
            read.stampedAt = kNotRead;
        }
    }
    if (!stamped.empty()) coordinator_->cacheRows(*entity, stamped, epoch, writes);
    if (keysFirst) {
        if (idsOnly) {
            resultIds.reserve(sortedKeys.size());
            resultRows.reserve(sortedKeys.size());
        } else {
            results.reserve(sortedKeys.size());
            objects_.reserve(objects_.size() + sortedKeys.size());
        }
        for (std::size_t i = 0; i < sortedKeys.size(); ++i) {
            StoredRowPtr row;
            if (trusting && known[i].row && known[i].stamp == epoch) {
                row = std::move(known[i].row);
            } else if (auto found = readRows.find(sortedKeys[i]); found != readRows.end()) {
                row = found->second.row;
            } else {
                continue;
            }
            addResult(sortedKeys[i], std::move(row));
        }
    }
    if (countOnly) {
        std::size_t n = stored + pending.size();
        *count = request.fetchLimit() ? std::min(n, request.fetchLimit()) : n;
        return true;
    }
    if (!pending.empty()) {
        results.insert(results.end(), pending.begin(), pending.end());
        std::stable_sort(results.begin(), results.end(), [&](const auto& a, const auto& b) {
            return lessBySort(a, b, request.sortDescriptors());
        });
    }
    if (idsOnly) {
        if (request.fetchLimit() && resultIds.size() > request.fetchLimit()) {
            resultIds.resize(request.fetchLimit());
            resultRows.resize(request.fetchLimit());
        }
        if (keysFirst && stamped.empty()) {
            // Every row is one the cache held when its generation was read with the trusted rows; a
            // change of the cache since then makes them not current, as for cachedRows.
            rowsOut->ids = std::move(resultIds);
            rowsOut->rows = std::move(resultRows);
            rowsOut->coordinator = coordinator_.get();
            rowsOut->generation = knownGeneration;
        } else {
            *rowsOut = coordinator_->cachedRows(std::move(resultIds));
        }
        return true;
    }
    if (request.fetchLimit() && results.size() > request.fetchLimit()) results.resize(request.fetchLimit());
    *out = std::move(results);
    return true;
}

std::vector<NSManagedObjectPtr> NSManagedObjectContext::executeFetchRequest(const NSFetchRequest& request,
                                                                            NSErrorPtr* error) {
    std::vector<NSManagedObjectPtr> results;
    std::size_t ignored = 0;
    fetchRows(request, &results, false, &ignored, error);
    return results;
}

std::optional<NSCachedRows> NSManagedObjectContext::executeFetchRequestForCachedRows(const NSFetchRequest& request,
                                                                                   NSErrorPtr* error) {
    std::vector<NSManagedObjectPtr> objects;
    NSCachedRows rows;
    std::size_t ignored = 0;
    if (!fetchRows(request, &objects, false, &ignored, error, &rows)) return std::nullopt;
    if (rows.coordinator) return rows;
    // Objects come back instead of ids where the context holds unsaved changes of the entity.
    std::vector<NSManagedObjectIDPtr> ids;
    ids.reserve(objects.size());
    for (const auto& object : objects) ids.push_back(object->objectID());
    return coordinator_->cachedRows(std::move(ids));
}

std::size_t NSManagedObjectContext::countForFetchRequest(const NSFetchRequest& request, NSErrorPtr* error) {
    std::size_t count = 0;
    std::vector<NSManagedObjectPtr> ignored;
    return fetchRows(request, &ignored, true, &count, error) ? count : 0;
}

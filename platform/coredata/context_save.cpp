/*
 * Writes a context's pending inserts, updates and deletes to SQLite in one transaction, then
 * brings the objects and the coordinator's row cache in line with what was stored. save() collects
 * the changes and calls writeChanges(), which alters objects and cache only after COMMIT; save()
 * then clears the change marks and posts a notification. Another context hands that notification
 * to mergeChangesFromContextDidSaveNotification(), which refreshes its own objects from cached
 * rows. Objects and cache share rows, so a shared row is copied before it is changed.
 */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/coredata/core_data_errors.h"
#include "platform/coredata/ns_managed_object_context.h"
#include "platform/coredata/sqlite_statement.h"

// The text is appended straight after "Z_PK" below, so it has to bring its own leading comma, and
// its order has to be the order of the columns in a StoredRow.
std::string storeColumnList(const NSEntityDescription& entity, const std::string& alias);
StoredRowPtr readStoredRow(const SQLiteStatement& statement, const NSEntityDescription& entity, int firstColumn);

namespace {

// A row holds the attributes first, then the to-one relationships. With 3 attributes, column 1 is
// attributes()[1], while column 4 is entry 4 - 3 = 1 of toOneRelationships(), itself an index into
// relationships(). The column must lie within the row: nothing here checks it.
std::string columnName(const NSEntityDescription& entity, std::size_t column) {
    if (column < entity.attributes().size()) return entity.attributes()[column].name;
    return entity.relationships()[entity.toOneRelationships()[column - entity.attributes().size()]].name;
}

// Whether a value bound to a column of the kind reads back as itself: a value of the kind's own
// form (SQLite stores a NaN as NULL).
bool storedValueReadsBackAsBound(NSAttributeType kind, StoredValueRef value) {
    switch (kind) {
    // A number bound to a text column would come back as text, so only the non-numeric forms pass;
    // null passes too.
    case NSAttributeType::String: return !std::holds_alternative<std::int64_t>(value) && !std::holds_alternative<double>(value);
    case NSAttributeType::Double:
    case NSAttributeType::Date: {
        const auto* number = std::get_if<double>(&value);
        // An empty value passes as null, but an integer does not: it would come back as a double.
        return number ? !std::isnan(*number) : std::holds_alternative<std::monostate>(value);
    }
    case NSAttributeType::Integer64:
    case NSAttributeType::Boolean: return !std::holds_alternative<double>(value) && !std::holds_alternative<std::string_view>(value);
    }
    return false;
}

Value objectArray(const std::vector<NSManagedObjectPtr>& objects) {
    Value::Array list;
    for (const auto& o : objects) list.push_back(Value(o));
    return list;
}

Value idArray(const std::vector<NSManagedObjectPtr>& objects) {
    Value::Array list;
    // Object IDs are held as pointers to const, which a Value does not take, hence the cast.
    for (const auto& o : objects) list.push_back(Value(std::const_pointer_cast<NSManagedObjectID>(o->objectID())));
    return list;
}

// A missing key or an entry that is not an array gives an empty list, and elements that are not
// object IDs are skipped, so callers need no checks of their own.
std::vector<NSManagedObjectIDPtr> idsIn(const ValueDictionary& info, const char* key) {
    std::vector<NSManagedObjectIDPtr> ids;
    auto it = info.find(key);
    if (it == info.end() || !it->second.isArray()) return ids;
    for (const Value& v : *it->second.asArray()) {
        if (auto id = v.asObjectOf<NSManagedObjectID>()) ids.push_back(id);
    }
    return ids;
}

}  // namespace

// Runs the whole save as one transaction. New rows are gathered in a local list and given to the
// objects and the cache only after COMMIT, so a failure at any statement leaves both as they were.
// Updated objects whose row no longer exists are not a failure: they are added to dropped, which
// must not be null.
bool NSManagedObjectContext::writeChanges(const std::vector<NSManagedObjectPtr>& inserted,
                                          const std::vector<NSManagedObjectPtr>& updated,
                                          const std::vector<NSManagedObjectPtr>& deleted,
                                          std::vector<NSManagedObjectPtr>* dropped, NSErrorPtr* error) {
    sqlite3* db = connection(error);
    if (!db) return false;
    // Held until return, so the cache updates at the end happen under the same lock as the
    // transaction they belong to.
    std::lock_guard lock(coordinator_->writeMutex());
    auto failed = [&](const std::string& what) {
        // The error is built before the ROLLBACK below, since sqlite3_errmsg() describes the
        // connection's most recent call and the rollback would replace the message.
        if (error) {
            *error = coreDataError(CoreDataErrorCode::Save, what + ": " + sqlite3_errmsg(db));
            // A disk without room says so as a failed file write does, so callers can tell the person.
            if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_FULL) {
                // The user info is copied, extended and put into a new error, which keeps the
                // domain, code and description of the first.
                ValueDictionary info = (*error)->userInfo();
                info[NSUnderlyingErrorKey] = Value(NSError::errorWithDomain(NSPOSIXErrorDomain, ENOSPC));
                *error = NSError::errorWithDomain((*error)->domain(), (*error)->code(), std::move(info));
            }
        }
        sqliteExecute(db, "ROLLBACK");
        return false;
    };
    // The rows the writes return are the stored ones: trusted in the epoch this save began in.
    const std::uint64_t epoch = coordinator_->trustEpoch();
    // IMMEDIATE takes the write lock now, not at the first write, so no other connection can
    // commit between the version check below and the updates that rely on it.
    if (!sqliteExecute(db, "BEGIN IMMEDIATE")) return failed("Cannot begin the save");
    // As for a fetch: when no other connection has committed since this connection's last fetch, a
    // cached row stamped with the epoch is the stored row, and an update of it needs no read-back.
    bool trusting = false;
    {
        auto version = statements_.statement(db, "PRAGMA data_version");
        // data_version changes when another connection commits, not through this connection's own
        // commits. With no dataVersion_ recorded yet, trusting stays false and each update reads
        // its row back.
        trusting = version->ok() && version->step() == SQLITE_ROW && dataVersion_ && *dataVersion_ == version->columnInteger(0);
    }
    // Keeps each written object with its stored row until the commit has succeeded.
    std::vector<std::pair<NSManagedObjectPtr, StoredRowPtr>> rows;
    rows.reserve(inserted.size() + updated.size());
    // Each insert and update returns the row as stored, so no second read is needed: SQLITE_ROW when
    // the statement wrote a row (kept with its object), SQLITE_DONE when it found none.
    auto writeReturningRow = [&](SQLiteStatement& statement, const NSManagedObjectPtr& object) {
        int rc = statement.step();
        if (rc != SQLITE_ROW) return rc;
        // Column 0 of the result is Z_PK, so the row's own columns start at 1.
        rows.emplace_back(object, readStoredRow(statement, *object->entity(), 1));
        // The second step runs the statement to its end; an error that shows only there is
        // returned in place of SQLITE_ROW.
        rc = statement.step();
        return rc == SQLITE_DONE ? SQLITE_ROW : rc;
    };
    std::unordered_map<const NSEntityDescription*, std::string> returning, insertSQL;
    auto returningOf = [&](const NSEntityDescription& entity) -> const std::string& {
        // A reference into an unordered_map stays valid when other entities are added, so the text
        // can be returned without a copy.
        std::string& text = returning[&entity];
        if (text.empty()) text = " RETURNING Z_PK" + storeColumnList(entity, "");
        return text;
    };
    // Changed values that all read back as bound are stored as the object holds them.
    auto readsBackAsBound = [](const NSEntityDescription& entity, const StoredRow& row, const std::vector<std::size_t>& columns) {
        for (std::size_t c : columns) {
            // Columns past the attributes are to-one relationships, which hold the destination's
            // integer key.
            const NSAttributeType kind = c < entity.attributes().size() ? entity.attributes()[c].attributeType : NSAttributeType::Integer64;
            if (!storedValueReadsBackAsBound(kind, row[c])) return false;
        }
        return true;
    };
    // Inserts keep reading their rows back: a store filled without the read-back was measured a third
    // slower to update afterwards.
    for (const auto& object : inserted) {
        const auto& entity = *object->entity();
        // Built once for each entity in this save and reused for its other objects.
        std::string& sql = insertSQL[&entity];
        if (sql.empty()) {
            std::string marks = "?";
            // One mark for the key and one for each column: a row of 2 values gives "?, ?, ?".
            for (std::size_t i = 0; i < object->values_->size(); ++i) marks += ", ?";
            sql = "INSERT INTO " + quoted(entity.name()) + " (Z_PK" + storeColumnList(entity, "") + ") VALUES (" + marks +
                  ")" + returningOf(entity);
        }
        auto insert = statements_.statement(db, sql);
        if (!insert->ok()) return failed("Cannot insert into " + entity.name());
        insert->bind(1, Value(static_cast<long long>(object->objectID()->primaryKey())));
        // Parameters count from 1 and the key has the first, so value 0 goes to parameter 2.
        for (std::size_t i = 0; i < object->values_->size(); ++i) insert->bindStored(static_cast<int>(i + 2), (*object->values_)[i]);
        // An insert must hand its row back, so SQLITE_DONE counts as a failure here, unlike for an
        // update.
        if (writeReturningRow(*insert, object) != SQLITE_ROW) return failed("Cannot insert into " + entity.name());
    }
    // The row columns of the object's changed keys, in row order.
    auto changedColumns = [](const NSManagedObject& object) {
        const auto& entity = *object.entity();
        std::vector<std::size_t> columns;
        for (const std::string& key : object.changed_) {
            if (auto attribute = entity.attributeIndex(key)) {
                columns.push_back(*attribute);
            } else if (auto toOne = entity.toOneIndex(key)) {
                // With 3 attributes, the to-one at index 1 is column 4. A to-many key matches
                // neither branch and adds no column.
                columns.push_back(entity.attributes().size() + *toOne);
            }
        }
        // changed_ is ordered by name, not by column. Sorting gives the row order othersEqual()
        // depends on, and one statement text for the same set of columns.
        std::sort(columns.begin(), columns.end());
        return columns;
    };
    // Whether the rows agree outside the sorted columns.
    auto othersEqual = [](const StoredRow& a, const StoredRow& b, const std::vector<std::size_t>& columns) {
        // Walks the row and the sorted list side by side: with columns {1, 3} of a 5-column row,
        // only 0, 2 and 4 are compared. Both rows must have the same size, which the caller tests
        // first.
        auto changed = columns.begin();
        for (std::size_t c = 0; c < a.size(); ++c) {
            if (changed != columns.end() && *changed == c) {
                ++changed;
            } else if (a[c] != b[c]) {
                return false;
            }
        }
        return true;
    };
    // One statement text for each entity, set of changed columns and read-back.
    std::map<std::tuple<const NSEntityDescription*, std::vector<std::size_t>, bool>, std::string> updateSQL;
    for (const auto& object : updated) {
        const auto& entity = *object->entity();
        const std::vector<std::size_t> columns = changedColumns(*object);
        // Only a to-many changed (its members' rows hold it): nothing of the object's own row to write.
        if (columns.empty()) continue;
        // The stored row with the changed columns as written, when the cached one is the stored one.
        StoredRowPtr known;
        // A value SQLite would store in another form rules this path out: the object would keep a
        // value that differs from its row.
        if (trusting && readsBackAsBound(entity, *object->values_, columns)) {
            const NSStampedRow cached = coordinator_->stampedRow(*object->objectID());
            // The row may be null, so it is tested before its size. A stamp from another epoch
            // says nothing about what is stored now, and the update then reads its row back.
            if (cached.row && cached.stamp == epoch && cached.row->size() == object->values_->size()) {
                if (othersEqual(*cached.row, *object->values_, columns)) {
                    // The object's row holds the stored values elsewhere (as when it was read from
                    // the cached row): it is the stored row, shared with the cache from now on.
                    known = object->values_;
                } else {
                    // The object's unchanged columns differ from the stored ones, so the stored
                    // ones win: the cached row is copied, since others may share it, and only the
                    // changed columns are laid over it.
                    auto row = std::make_shared<StoredRow>(*cached.row);
                    for (std::size_t c : columns) row->set(c, (*object->values_)[c]);
                    known = std::move(row);
                }
            }
        }
        std::string& sql = updateSQL[{&entity, columns, known != nullptr}];
        if (sql.empty()) {
            sql = "UPDATE " + quoted(entity.name()) + " SET ";
            // Columns are distinct, so comparing with front() finds the first one, which takes no
            // comma. Changed columns 0 and 2 give two assignments, each with its own mark.
            for (std::size_t c : columns) sql.append(c == columns.front() ? "" : ", ").append(quoted(columnName(entity, c))).append(" = ?");
            sql.append(" WHERE Z_PK = ?").append(known ? "" : returningOf(entity));
        }
        auto update = statements_.statement(db, sql);
        if (!update->ok()) return failed("Cannot update " + entity.name());
        int index = 1;
        for (std::size_t c : columns) update->bindStored(index++, (*object->values_)[c]);
        // index has moved past the changed columns: with two of them they are parameters 1 and 2,
        // and the key is parameter 3.
        update->bind(index, Value(static_cast<long long>(object->objectID()->primaryKey())));
        // A row that is no longer stored drops its object.
        int rc;
        if (known) {
            rc = update->step();
            // Without RETURNING, the step ends in SQLITE_DONE whether or not a row matched, so the
            // change count tells the two apart. A match is turned into SQLITE_ROW, the result
            // writeReturningRow() gives for it.
            if (rc == SQLITE_DONE && sqlite3_changes(db) > 0) {
                rows.emplace_back(object, std::move(known));
                rc = SQLITE_ROW;
            }
        } else {
            rc = writeReturningRow(*update, object);
        }
        // No row had this key, so the object is reported as dropped and the save goes on.
        if (rc == SQLITE_DONE) {
            dropped->push_back(object);
        } else if (rc != SQLITE_ROW) {
            return failed("Cannot update " + entity.name());
        }
    }
    for (const auto& object : deleted) {
        auto remove = statements_.statement(db, "DELETE FROM " + quoted(object->entity()->name()) + " WHERE Z_PK = ?");
        if (!remove->ok()) return failed("Cannot delete from " + object->entity()->name());
        remove->bind(1, Value(static_cast<long long>(object->objectID()->primaryKey())));
        // A row that is already gone also ends in SQLITE_DONE, so deleting it again is no failure.
        if (remove->step() != SQLITE_DONE) return failed("Cannot delete from " + object->entity()->name());
    }
    // Nothing in memory has changed up to here, so a commit that fails can still be answered with
    // a rollback.
    if (!sqliteExecute(db, "COMMIT")) return failed("Cannot commit the save");
    std::vector<std::pair<NSManagedObjectIDPtr, StoredRowPtr>> saved;
    saved.reserve(rows.size());
    for (const auto& [object, row] : rows) {
        saved.emplace_back(object->objectID(), row);
        // From here the object and the cache share the row; the next change goes through
        // mutableRow(), which copies it first.
        object->values_ = row;
    }
    coordinator_->cacheSavedRows(saved, epoch);
    // Done after the commit, so a save that rolls back does not lose cached rows.
    for (const auto& object : deleted) coordinator_->forgetRow(*object->objectID());
    for (const auto& object : *dropped) coordinator_->forgetRow(*object->objectID());
    return true;
}

// Returns true without writing when there is nothing to save or a save is already under way. On
// failure the change marks and pending_ stay as they were, so the same changes can be saved again.
bool NSManagedObjectContext::save(NSErrorPtr* error) {
    checkQueue();
    if (saving_ || !hasChanges()) return true;
    // An observer of the notification below that calls save() itself gets true at once and does
    // not start a second transaction.
    saving_ = true;
    auto self = std::static_pointer_cast<NSManagedObjectContext>(shared_from_this());
    // Posted before the changes are collected, so whatever an observer changes during it is part
    // of this save.
    NSNotificationCenter::defaultCenter().postNotificationName(NSManagedObjectContextWillSaveNotification, Value(self));
    auto inserted = insertedObjects();
    auto updated = updatedObjects();
    std::vector<NSManagedObjectPtr> deleted;
    for (auto& object : deletedObjects()) {
        // An object inserted and deleted since the last save has no row to delete.
        if (!object->inserted_) deleted.push_back(object);
    }
    std::vector<NSManagedObjectPtr> dropped;
    bool ok = writeChanges(inserted, updated, deleted, &dropped, error);
    // Cleared on success and failure alike, and before the closing notification, so that an
    // observer of it may save again.
    saving_ = false;
    if (!ok) return false;
    // changedKeys and saved are filled in the same loop: entry i of one belongs to entry i of the
    // other, and the merge below pairs them by index.
    Value::Array changedKeys;
    std::vector<NSManagedObjectPtr> saved;
    for (const auto& object : updated) {
        if (std::find(dropped.begin(), dropped.end(), object) != dropped.end()) continue;
        Value::Array keys;
        // The keys must be copied before changed_ is cleared further down.
        for (const auto& key : object->changed_) keys.push_back(key);
        changedKeys.push_back(keys);
        saved.push_back(object);
    }
    for (const auto& object : inserted) {
        object->inserted_ = false;
        object->changed_.clear();
    }
    for (const auto& object : saved) object->changed_.clear();
    for (const auto& object : inserted) pending_.erase(object->objectID());
    for (const auto& object : saved) pending_.erase(object->objectID());
    for (const auto& object : deleted) makeInaccessible(object);
    for (const auto& object : dropped) makeInaccessible(object);
    // Both objects and their IDs are sent: the objects belong to this context, while another
    // context looks up its own by ID.
    ValueDictionary info{
        {NSInsertedObjectsKey, objectArray(inserted)}, {NSUpdatedObjectsKey, objectArray(saved)},
        {NSDeletedObjectsKey, objectArray(deleted)},   {NSInsertedObjectIDsKey, idArray(inserted)},
        {NSUpdatedObjectIDsKey, idArray(saved)},       {NSDeletedObjectIDsKey, idArray(deleted)},
        {NSUpdatedObjectChangedKeysKey, changedKeys},
    };
    NSNotificationCenter::defaultCenter().postNotificationName(NSManagedObjectContextDidSaveNotification, Value(self),
                                                               std::move(info));
    return true;
}

// Brings this context up to date with a save made in another one. It reads only the IDs and
// changed keys, not the other context's objects. Local unsaved changes win over the merged values.
void NSManagedObjectContext::mergeChangesFromContextDidSaveNotification(const NSNotification& notification) {
    checkQueue();
    auto source = notification.object.asObjectOf<NSManagedObjectContext>();
    // A context's own save has already updated its objects.
    if (source.get() == this || !coordinator_) return;
    std::vector<NSManagedObjectPtr> inserted, updated, deleted;
    // Inserted IDs go through objectWithID(), while updated and deleted ones are looked up in
    // objects_ and skipped when this context does not hold them.
    for (const auto& id : idsIn(notification.userInfo, NSInsertedObjectIDsKey)) {
        if (auto object = objectWithID(id)) inserted.push_back(object);
    }
    auto updatedIDs = idsIn(notification.userInfo, NSUpdatedObjectIDsKey);
    // Static, so the reference below has something lasting to refer to when the entry is missing.
    static const Value noKeys;
    const auto keysEntry = notification.userInfo.find(NSUpdatedObjectChangedKeysKey);
    const Value& changedKeys = keysEntry == notification.userInfo.end() ? noKeys : keysEntry->second;
    for (std::size_t i = 0; i < updatedIDs.size(); ++i) {
        auto it = objects_.find(updatedIDs[i]);
        // Skipping leaves i in step with the changed keys.
        if (it == objects_.end()) continue;
        auto object = it->second;
        // A fault holds no loaded values to refresh.
        if (!object->fault_) {
            auto row = coordinator_->cachedRow(*object->objectID());
            if (row && object->changed_.empty()) {
                // Without local changes the cached row is simply shared.
                object->values_ = row;
            } else if (row) {
                for (std::size_t c = 0; c < row->size(); ++c) {
                    // Columns changed here keep their local value and the others take the saved
                    // one: if title was changed here and the other context saved title and author,
                    // only author is replaced. The first mutableRow() copies a shared row, and
                    // later passes write into that copy.
                    if (!object->changed_.count(columnName(*object->entity(), c))) object->mutableRow().set(c, (*row)[c]);
                }
            } else {
                // With no cached row, the object becomes a fault so that its next read loads it.
                // One with local changes keeps its values, which would otherwise be lost.
                object->fault_ = !object->hasChanges();
            }
        }
        if (const auto* keys = changedKeys[i].asArray()) {
            // Merged keys make isUpdated() true and show up in changedKeys() while the
            // notification runs, without counting as unsaved changes.
            for (const Value& key : *keys) object->mergedKeys_.insert(key.stringValue());
        }
        updated.push_back(object);
        // Entered for the length of the notification; the loop at the end takes it out again
        // unless the object has changes of its own.
        pending_[object->objectID()] = object;
    }
    for (const auto& id : idsIn(notification.userInfo, NSDeletedObjectIDsKey)) {
        auto it = objects_.find(id);
        if (it == objects_.end()) continue;
        deleted.push_back(it->second);
        makeInaccessible(it->second);
    }
    // Observers hear nothing when the save concerned no object of this context.
    if (inserted.empty() && updated.empty() && deleted.empty()) return;
    auto self = std::static_pointer_cast<NSManagedObjectContext>(shared_from_this());
    NSNotificationCenter::defaultCenter().postNotificationName(
        NSManagedObjectContextObjectsDidChangeNotification, Value(self),
        {{NSInsertedObjectsKey, objectArray(inserted)},
         {NSUpdatedObjectsKey, objectArray(updated)},
         {NSDeletedObjectsKey, objectArray(deleted)}});
    // Must follow the notification, since observers read the merged keys during it.
    for (const auto& object : updated) {
        object->mergedKeys_.clear();
        if (!object->hasChanges()) pending_.erase(object->objectID());
    }
}
